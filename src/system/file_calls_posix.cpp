// The few calls on files the program makes, one set a system (UTF-8 paths, 64-bit offsets), and the reasons they fail in the system's words.
#include "system/file_calls.h"
#include "system/file_calls_platform.h"
#include "system/ascii_fold.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

failure_reason errno_reason()
{
    return {errno != 0 ? errno : EIO, 0};
}

std::string_view describe_failure(failure_reason reason, std::span<char> text)
{
    if (reason.error == 0 || text.empty())
        return {};
    return copy_text(text, std::strerror(reason.error));
}

int file_open(const char* path, int flags)
{
    return ::open(path, flags | O_CLOEXEC, 0666);
}

int file_open_appending(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // Its writes wait as any file's do: a reader that is there takes them in turn.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    return fd;
}

int file_open_regular(const char* path)
{
    // The stat first, so that a FIFO is not even opened; the non-blocking
    // open guards against one put in its place in between.
    struct stat st{};
    if (::stat(path, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!file_is_regular(fd)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    return fd;
}

long long system_read(int fd, char* buf, std::size_t n)
{
    return ::read(fd, buf, n);
}

long long file_write(int fd, const char* buf, std::size_t n)
{
    return ::write(fd, buf, n);
}

std::int64_t file_seek(int fd, std::int64_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

bool file_cut(int fd, std::int64_t size)
{
    return ::ftruncate(fd, size) == 0;
}

bool file_sync(int fd)
{
    return ::fsync(fd) == 0;
}

bool file_close(int fd)
{
    return ::close(fd) == 0;
}

std::int64_t file_regular_size(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool path_facts_of(const char* path, path_facts& facts)
{
    facts = path_facts{};
    struct stat st{};
    if (::stat(path, &st) != 0)
        return errno == ENOENT;
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool is_link_to_nothing(const char* path)
{
    struct stat name{};
    struct stat target{};
    return ::lstat(path, &name) == 0 && S_ISLNK(name.st_mode) && ::stat(path, &target) != 0 && errno == ENOENT;
}

bool is_strangers_file(const char* path)
{
    struct stat name{};
    if (::lstat(path, &name) != 0 || name.st_uid == ::geteuid())
        return false;
    char folder[PATH_CAPACITY];
    const char* slash = std::strrchr(path, '/');
    const std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (!copy_path(folder, length == 0 ? std::string_view(".") : std::string_view(path, length)))
        return false;
    struct stat dir{};
    if (::stat(folder, &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && name.st_uid != dir.st_uid;
}

bool list_folder(const char* path, void (*each)(void* context, const char* name), void* context)
{
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return false;
    // readdir gives nullptr at the end and on a failure alike: errno tells them apart.
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        each(context, entry->d_name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

bool file_remove(const char* path)
{
    return ::unlink(path) == 0;
}

std::string_view root_file_path(std::string_view switch_like, std::span<char> out)
{
    const int n = std::snprintf(out.data(), out.size(), "/%.*s", static_cast<int>(switch_like.size()), switch_like.data());
    return n > 0 && static_cast<std::size_t>(n) < out.size() ? std::string_view(out.data(), static_cast<std::size_t>(n))
                                                              : std::string_view();
}

bool file_names_equal(std::string_view a, std::string_view b)
{
    return ascii_equal_fold(a, b);
}
