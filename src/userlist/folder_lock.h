// The lock every run on one user list takes: on the folder the list lies in, whatever path reaches it, and on the list's own file.
#pragma once

#include <cstdint>

enum class lock_result {
    locked,
    locked_in_session, // locked, but only against runs of the same Windows session
    busy,              // another run holds it, or the wait was interrupted
    unlockable,        // the file system gives no lock
};

// The locks one run holds; the run makes it empty ({}) and lets go of it
// with unlock_all, however the run ends.
struct folder_lock {
    std::intptr_t folder; // the system's handle of the folder's lock, while folder_open
    std::intptr_t file;   // the system's handle of the list file's lock, while file_open
    bool folder_open;
    bool file_open;
    bool folder_held;
    bool file_held;
    bool session_only;
};

// Takes an exclusive lock on the folder at path, held until unlock_all;
// with wait, waits a moment (at most a tenth of a second on Windows, until
// a signal on POSIX systems) for another run to let go.
[[nodiscard]] lock_result lock_folder(folder_lock& lock, const char* path, bool wait);
// Takes an exclusive lock on the existing file at path as well, so that
// runs reaching one file through hard links in several folders take turns;
// waits as lock_folder does. A file that has gone since is locked (there is
// nothing to share).
[[nodiscard]] lock_result lock_file(folder_lock& lock, const char* path, bool wait);
// Lets go of every lock held.
void unlock_all(folder_lock& lock);
