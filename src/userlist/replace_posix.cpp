// The new list of an overwrite run on POSIX systems: created, given the old list's modes, renamed or copied into place.
#include "userlist/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "lists/file_calls.h"

namespace {

// Where the system keeps a file's access ACL, as one attribute.
constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";

char new_path[PATH_CAPACITY];
char target_path[PATH_CAPACITY];
char target_dir[PATH_CAPACITY];
int old_fd = -1;
bool in_place = false;
// The copy goes through this, a block at a time.
char copy_buffer[1 << 18];

void close_old()
{
    if (old_fd >= 0)
        ::close(old_fd);
    old_fd = -1;
}

// Gives the new list the old one's ACL; false when the old one has an
// ACL the new one cannot be given.
bool take_old_acl(int fd)
{
    // Room for an ACL of some 500 entries; a list with a larger one is
    // copied into the old one's file instead.
    constexpr std::size_t ACL_CAPACITY = 4096;
    char acl[ACL_CAPACITY];
    const ssize_t n = ::fgetxattr(old_fd, ACL_ATTRIBUTE, acl, sizeof acl);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP;
    return ::fsetxattr(fd, ACL_ATTRIBUTE, acl, static_cast<std::size_t>(n), 0) == 0;
}

// Gives the new list the owner, group, mode and ACL of the old one, or
// the mode a new file would get. Where that cannot be done, the new list
// is copied into the old one at the end. Returns false (errno set) when
// not even the old list can be looked at.
bool take_old_modes(int fd)
{
    if (old_fd < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(fd, 0666 & ~mask) == 0;
    }
    struct stat old{};
    struct stat now{};
    if (::fstat(old_fd, &old) != 0 || ::fstat(fd, &now) != 0)
        return false;
    // The gateway may know the list by another name too; a rename would
    // leave that name on the old list.
    if (old.st_nlink > 1)
        in_place = true;
    if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        in_place = true;
    if (::fchmod(fd, old.st_mode & 07777) != 0 || !take_old_acl(fd))
        in_place = true;
    return true;
}

// Writes n bytes at offset; false (errno set) when they did not all get there.
bool write_at(int fd, const char* data, std::size_t n, off_t offset)
{
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, data, n, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

// Copies the new list, open as fd, over the old one's bytes, in the old one's own file.
replace_result copy_from(int fd, int& error)
{
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        error = errno;
        return replace_result::failed;
    }
    // Room first, without changing what a reader sees: a full disk then
    // stops the copy before it has touched the old list.
    if (::fallocate(old_fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
        error = errno;
        return replace_result::failed;
    }
    for (off_t at = 0; at < size;) {
        const std::size_t want = size - at < static_cast<off_t>(sizeof copy_buffer) ? static_cast<std::size_t>(size - at)
                                                                                      : sizeof copy_buffer;
        const ssize_t got = ::pread(fd, copy_buffer, want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !write_at(old_fd, copy_buffer, static_cast<std::size_t>(got), at)) {
            error = got == 0 ? EIO : errno;
            return at == 0 ? replace_result::failed : replace_result::failed_half_copied;
        }
        at += got;
    }
    if (::ftruncate(old_fd, size) != 0 || ::fsync(old_fd) != 0) {
        error = errno;
        return replace_result::failed_half_copied;
    }
    const int closing = ::close(old_fd);
    old_fd = -1;
    if (closing != 0) {
        error = errno;
        return replace_result::failed_half_copied;
    }
    return replace_result::done;
}

replace_result copy_into_old(int& error)
{
    const int fd = ::open(new_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return replace_result::failed;
    }
    const replace_result copied = copy_from(fd, error);
    ::close(fd);
    if (copied != replace_result::done)
        return copied;
    if (::unlink(new_path) != 0) {
        error = errno;
        return replace_result::done_new_list_left;
    }
    new_path[0] = '\0';
    return replace_result::done;
}

// Renames the new list over the old one and puts the folder on disk.
replace_result rename_over_old(int& error)
{
    if (::rename(new_path, target_path) != 0) {
        error = errno;
        return replace_result::failed;
    }
    new_path[0] = '\0';
    close_old();
    // The new name is only safe on disk once the folder is; some file
    // systems cannot sync a folder at all, and say so.
    const int dir = ::open(target_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        error = errno;
        if (dir >= 0)
            ::close(dir);
        return replace_result::done_unsynced;
    }
    ::close(dir);
    return replace_result::done;
}

} // namespace

int begin_new_list(const char* target, const char* dir, int old, failure_reason& why)
{
    abandon_new_list();
    old_fd = old;
    in_place = false;
    why = {};
    if (!copy_path(target_path, target) || !copy_path(target_dir, dir)) {
        close_old();
        why = {ENAMETOOLONG, 0};
        return -1;
    }
    const int len = std::snprintf(new_path, sizeof new_path, "%s%.*sXXXXXX", target, static_cast<int>(NEW_LIST_MARK.size()),
                                  NEW_LIST_MARK.data());
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof new_path) {
        new_path[0] = '\0';
        close_old();
        why = {ENAMETOOLONG, 0};
        return -1;
    }
    const int fd = ::mkostemp(new_path, O_CLOEXEC);
    if (fd < 0) {
        why = errno_reason();
        new_path[0] = '\0';
        close_old();
        return -1;
    }
    if (!take_old_modes(fd)) {
        why = errno_reason();
        ::close(fd);
        abandon_new_list();
        return -1;
    }
    return fd;
}

std::string_view new_list_path()
{
    return new_path;
}

replace_result put_new_list_in_place(failure_reason& why)
{
    why = {};
    if (new_path[0] == '\0') {
        why = {ENOENT, 0};
        return replace_result::failed;
    }
    int error = 0;
    const replace_result result = in_place ? copy_into_old(error) : rename_over_old(error);
    why = {error, 0};
    if (result == replace_result::failed)
        abandon_new_list();
    close_old();
    return result;
}

void abandon_new_list()
{
    if (new_path[0] != '\0')
        ::unlink(new_path);
    new_path[0] = '\0';
    close_old();
}

void forget_new_list()
{
    new_path[0] = '\0';
}

int remove_stale_new_lists(const char* target, const char* dir)
{
    const char* slash = std::strrchr(target, '/');
    const std::string_view base = slash != nullptr ? slash + 1 : target;
    DIR* folder = ::opendir(dir);
    if (folder == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (!is_new_list_name(entry->d_name, base))
            continue;
        char path[PATH_CAPACITY];
        const int len = std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
        struct stat st{};
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof path || ::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}
