// How a command and a text line are written on each system: a word quoted as the system's shell or command line takes it back whole, and a line's end.
#pragma once

#include <cstddef>
#include <string_view>

// Appends arg to out (from len, within capacity) as the system's command
// line takes it back as one word: as it stands where every byte of it
// stands for itself there, else quoted; returns the new length, or len
// where the whole word would not fit.
[[nodiscard]] std::size_t append_command_word(char* out, std::size_t len, std::size_t capacity, std::string_view arg);
// The end of a text file's line on this system: LF, or CR LF on Windows.
[[nodiscard]] std::string_view text_line_end();

// The system's own parts of the rule above.
// Whether c, a byte no command line takes for its own anywhere, needs no
// quoting on this system either (Windows' path separator).
[[nodiscard]] bool plain_on_this_system(char c);
// Appends arg quoted as the system's command line parts words; len where it would not fit.
[[nodiscard]] std::size_t append_quoted_word(char* out, std::size_t len, std::size_t capacity, std::string_view arg);
