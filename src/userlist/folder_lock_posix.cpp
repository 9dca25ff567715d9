// The lock every run on one user list takes: on the folder the list lies in, whatever path reaches it.
#include "userlist/folder_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Held from the lock to the end of the run; the exit closes it.
int lock_fd = -1;

} // namespace

lock_result lock_folder(const char* path, bool wait)
{
    // flock belongs to the folder itself, however its path is spelled.
    if (lock_fd < 0) {
        lock_fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_fd < 0)
            return lock_result::unlockable;
    }
    if (::flock(lock_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
        return lock_result::locked;
    return errno == EWOULDBLOCK || errno == EINTR ? lock_result::busy : lock_result::unlockable;
}
