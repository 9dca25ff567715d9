// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#include "userlist/user_list_file.h"
#include "userlist/user_list_file_platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "system/byte_stream.h"

namespace {

// Links followed before the path is taken for a loop, as the system does.
constexpr int MAX_LINK_HOPS = 40;
// The attribute that marks a copy in place under way.
constexpr const char* MARK_ATTRIBUTE = "user.prelvik.journal";

// Linux's fs.protected_symlinks rule: in a sticky folder that others may
// write to, a link is followed only when it is the follower's own or the
// folder owner's.
bool may_follow(const struct stat& link, const char* folder)
{
    struct stat dir{};
    if (::stat(folder, &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Moves place.path on to what the link there points to; false (why set)
// when the link cannot be read or its target's path does not fit.
bool step_along_link(user_list_place& place, failure_reason& why)
{
    char link[PATH_CAPACITY];
    const ssize_t n = ::readlink(place.path, link, sizeof link - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link - 1) {
        why = n < 0 ? errno_reason() : failure_reason{ENAMETOOLONG, 0};
        return false;
    }
    link[n] = '\0';
    // place.dir is a copy of its own, so the new path can be written over the old one.
    const int len = link[0] == '/' ? std::snprintf(place.path, sizeof place.path, "%s", link)
                                   : std::snprintf(place.path, sizeof place.path, "%s/%s", place.dir, link);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof place.path) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    return true;
}

} // namespace

std::size_t last_separator(std::string_view path)
{
    // A backslash is a letter of a name here.
    return path.rfind('/');
}

user_list_problem find_behind_path(user_list_place& place, failure_reason& why)
{
    // Link by link, as the system would follow them, so that each one's
    // owner and folder can be looked at.
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (!set_user_list_folder(place)) {
            why = {ENAMETOOLONG, 0};
            return user_list_problem::cannot_open;
        }
        struct stat st{};
        if (::lstat(place.path, &st) != 0) {
            if (errno == ENOENT)
                return user_list_problem::none;
            why = errno_reason();
            return user_list_problem::cannot_open;
        }
        if (!S_ISLNK(st.st_mode)) {
            place.exists = true;
            return S_ISREG(st.st_mode) ? user_list_problem::none : user_list_problem::not_regular;
        }
        if (!may_follow(st, place.dir))
            return user_list_problem::foreign_link;
        if (!step_along_link(place, why))
            return user_list_problem::cannot_open;
    }
    why = {ELOOP, 0};
    return user_list_problem::cannot_open;
}

int open_user_list_file(const user_list_place& place, bool append, failure_reason& why)
{
    const int flags = append ? O_RDWR | O_CREAT | O_APPEND : O_RDWR;
    const int fd = ::open(place.path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = errno_reason();
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        why = {EINVAL, 0};
        return -1;
    }
    why = {};
    return fd;
}

bool full_folder_path(const char* dir, std::span<char> out)
{
    char full[PATH_MAX];
    return ::realpath(dir, full) != nullptr && copy_path(out, full);
}

bool sync_folder(const char* dir, failure_reason& why)
{
    // Some file systems cannot sync a folder at all, and say so.
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        why = errno_reason();
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

namespace {

void take_state(const struct stat& st, list_state& state)
{
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::int64_t>(st.st_size);
    state.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.owner = st.st_uid;
    state.names = static_cast<std::int64_t>(st.st_nlink);
}

} // namespace

bool list_state_of(int fd, list_state& state, failure_reason& why)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        why = errno_reason();
        return false;
    }
    take_state(st, state);
    return true;
}

bool list_state_at(const char* path, list_state& state, failure_reason& why)
{
    struct stat st{};
    if (::stat(path, &st) != 0) {
        why = errno_reason();
        return false;
    }
    take_state(st, state);
    return true;
}

int open_beside(const char* path, std::uint64_t owner, beside_problem& problem, failure_reason& why)
{
    problem = beside_problem::none;
    why = {};
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno_reason();
        problem = errno == ENOENT ? beside_problem::missing : errno == ELOOP ? beside_problem::link : beside_problem::unreadable;
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = beside_problem::not_regular;
    else if (st.st_uid != ::geteuid() && st.st_uid != owner)
        problem = beside_problem::foreign;
    if (problem != beside_problem::none) {
        ::close(fd);
        return -1;
    }
    return fd;
}

mark_result set_list_mark(int fd, std::string_view name_path)
{
    if (::fsetxattr(fd, MARK_ATTRIBUTE, name_path.data(), name_path.size(), 0) == 0)
        return mark_result::set;
    if (errno != ENOTSUP && errno != EOPNOTSUPP)
        return mark_result::failed;
    // Without the mark a run through another of the file's names, in
    // another folder, cannot find the journal: a file with more names than
    // one does without it only where it has no other name.
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return mark_result::failed;
    if (st.st_nlink > 1) {
        errno = EOPNOTSUPP;
        return mark_result::failed;
    }
    return mark_result::unsupported;
}

bool read_list_mark(const char* path, std::span<char> out)
{
    if (out.empty())
        return false;
    const ssize_t n = ::getxattr(path, MARK_ATTRIBUTE, out.data(), out.size() - 1);
    if (n < 0 && errno == ERANGE) {
        // A mark longer than any path is still a mark: it is refused, not passed over.
        copy_text(out, "?");
        return true;
    }
    if (n < 0)
        return false;
    out[static_cast<std::size_t>(n)] = '\0';
    return true;
}

bool list_mark_absent(const char* path)
{
    return ::getxattr(path, MARK_ATTRIBUTE, nullptr, 0) < 0 && errno == ENODATA;
}

// An append-only or immutable file refuses the removal of an attribute it
// does not have: a mark that is not there is off.
bool clear_list_mark(int fd)
{
    if (::fremovexattr(fd, MARK_ATTRIBUTE) == 0 || errno == ENODATA || errno == ENOTSUP)
        return true;
    return ::fgetxattr(fd, MARK_ATTRIBUTE, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

bool clear_list_mark_at(const char* path)
{
    if (::removexattr(path, MARK_ATTRIBUTE) == 0 || errno == ENODATA || errno == ENOTSUP || errno == ENOENT)
        return true;
    return ::getxattr(path, MARK_ATTRIBUTE, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP || errno == ENOENT);
}
