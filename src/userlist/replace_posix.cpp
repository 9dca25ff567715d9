// The new list of an overwrite run on POSIX systems: created with the old list's modes, renamed over it, or its file written into.
#include "userlist/replace_platform.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "userlist/user_list_file.h"

namespace {

// Where the system keeps a file's access ACL, as one attribute.
constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";
// Room for an ACL of some 500 entries; a list with a larger one is copied
// into the old one's file instead.
constexpr std::size_t ACL_CAPACITY = 4096;

// Gives the new list exactly the old one's ACL: none where the old one has
// none, whatever the folder's default ACL gave the new file. False when
// that cannot be done.
bool copy_old_acl(int old_fd, int fd)
{
    char acl[ACL_CAPACITY];
    const ssize_t n = ::fgetxattr(old_fd, ACL_ATTRIBUTE, acl, sizeof acl);
    if (n >= 0)
        return ::fsetxattr(fd, ACL_ATTRIBUTE, acl, static_cast<std::size_t>(n), 0) == 0;
    if (errno != ENODATA && errno != ENOTSUP)
        return false;
    return ::fremovexattr(fd, ACL_ATTRIBUTE) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Gives the new list the owner, group, mode and ACL of the old one, or
// the mode a new file would get. Where that cannot be done, the new list
// is copied into the old one at the end. Returns false (errno set) when
// not even the old list can be looked at.
bool copy_old_modes(new_list& fresh, int fd)
{
    if (!fresh.has_old) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(fd, 0666 & ~mask) == 0;
    }
    struct stat old{};
    struct stat now{};
    if (::fstat(fresh.old_fd, &old) != 0 || ::fstat(fd, &now) != 0)
        return false;
    // The gateway may know the list by another name too; a rename would
    // leave that name on the old list.
    if (old.st_nlink > 1)
        fresh.in_place = true;
    if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        fresh.in_place = true;
    // The ACL first: setting one sets the mode's group bits too.
    if (!copy_old_acl(fresh.old_fd, fd) || ::fchmod(fd, old.st_mode & 07777) != 0)
        fresh.in_place = true;
    return true;
}

} // namespace

int create_new_list_file(new_list& fresh, failure_reason& why)
{
    const int fd = ::open(fresh.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno_reason();
        return -1;
    }
    if (!copy_old_modes(fresh, fd)) {
        why = errno_reason();
        ::close(fd);
        ::unlink(fresh.path);
        return -1;
    }
    return fd;
}

replace_result rename_over_old(new_list& fresh, failure_reason& why)
{
    if (::rename(fresh.path, fresh.target) != 0) {
        why = errno_reason();
        return replace_result::failed;
    }
    // The new name is only safe on disk once the folder is.
    return sync_folder(fresh.dir, why) ? replace_result::done : replace_result::done_unsynced;
}

bool rename_to_free_name(const char* from, const char* to, failure_reason& why)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        why = errno_reason();
        return false;
    }
    // A file system without the flag: a second name, then the first goes.
    if (::link(from, to) != 0) {
        why = errno_reason();
        return false;
    }
    static_cast<void>(::unlink(from));
    return true;
}

bool reserve_room(int fd, std::int64_t size, failure_reason& why)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 || (errno != ENOSPC && errno != EDQUOT))
        return true;
    why = errno_reason();
    return false;
}

std::uint64_t unique_seed()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(::getpid()) << 17);
}
