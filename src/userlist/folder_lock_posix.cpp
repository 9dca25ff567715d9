// The lock every run on one user list takes: on the folder the list lies in, whatever path reaches it, and on the list's own file.
#include "userlist/folder_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

lock_result take(std::intptr_t& handle, bool& open, bool& held, const char* path, int open_flags, bool wait, bool of_file)
{
    if (held)
        return lock_result::locked;
    // flock belongs to the file itself, however its path is spelled.
    if (!open) {
        handle = ::open(path, open_flags | O_CLOEXEC | O_NONBLOCK);
        // A file gone has nothing to share; one the run may not read is
        // shared through its folder's lock alone.
        if (handle < 0)
            return of_file && (errno == ENOENT || errno == EACCES) ? lock_result::locked : lock_result::unlockable;
        open = true;
    }
    if (::flock(static_cast<int>(handle), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
        held = true;
        return lock_result::locked;
    }
    return errno == EWOULDBLOCK || errno == EINTR ? lock_result::busy : lock_result::unlockable;
}

void release(std::intptr_t& handle, bool& open, bool& held)
{
    if (open)
        ::close(static_cast<int>(handle));
    handle = -1;
    open = false;
    held = false;
}

} // namespace

lock_result lock_folder(folder_lock& lock, const char* path, bool wait)
{
    return take(lock.folder, lock.folder_open, lock.folder_held, path, O_RDONLY | O_DIRECTORY, wait, false);
}

lock_result lock_file(folder_lock& lock, const char* path, bool wait)
{
    // The path is the file itself, its links followed already.
    return take(lock.file, lock.file_open, lock.file_held, path, O_RDONLY | O_NOFOLLOW, wait, true);
}

void unlock_all(folder_lock& lock)
{
    release(lock.file, lock.file_open, lock.file_held);
    release(lock.folder, lock.folder_open, lock.folder_held);
}
