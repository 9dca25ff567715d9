// The lock every run on one user list takes: on the folder the list lies in, whatever path reaches it.
#pragma once

enum class lock_result {
    locked,
    locked_in_session, // locked, but only against runs of the same Windows session
    busy,              // another run holds it, or the wait was interrupted
    unlockable,        // the file system gives no lock
};

// Takes an exclusive lock on the folder at path, held until the program
// ends; with wait, waits a moment (at most a tenth of a second on Windows,
// until a signal on POSIX systems) for another run to let go.
[[nodiscard]] lock_result lock_folder(const char* path, bool wait);
