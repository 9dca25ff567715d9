// The file calls only Windows has: a file another program holds without sharing waited out, by the one rule every call on such a file follows, and a file opened to look at its state alone.
#pragma once

// Returns true when why, an error of Windows, says another program holds
// the file: a sharing or a lock violation.
[[nodiscard]] bool is_held_file(unsigned long why);
// Waits before the next try of a call whose file is held, counting tries
// (0 before the first wait); false once the file has been waited for as
// long as any held file is, a few seconds: it is then told as busy.
[[nodiscard]] bool wait_for_holder(int& tries);
// Opens path (UTF-8) to look at what it is (its size, its number, its
// time), reading none of its bytes: that way no sharing another program
// that holds it allows shuts it out. -1 with errno set, as file_open.
[[nodiscard]] int file_open_for_state(const char* path);
