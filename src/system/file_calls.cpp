// The part of the file calls every system shares: the one bounded copy, a path made ready for the system, reads that stop when asked.
#include "system/file_calls.h"

#include <cerrno>
#include <cstring>

#include "system/file_calls_platform.h"

std::string_view copy_text(std::span<char> out, std::string_view text)
{
    if (out.empty())
        return {};
    const std::size_t n = text.size() < out.size() - 1 ? text.size() : out.size() - 1;
    // An empty view may hold no pointer at all.
    if (n > 0)
        std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
    return std::string_view(out.data(), n);
}

bool copy_path(std::span<char> out, std::string_view path)
{
    if (out.empty() || path.size() >= out.size() || path.find('\0') != std::string_view::npos)
        return false;
    return copy_text(out, path).size() == path.size();
}

bool file_is_regular(int fd)
{
    return file_regular_size(fd) >= 0;
}

std::int64_t file_size(int fd)
{
    const std::int64_t size = file_regular_size(fd);
    return size > 0 ? size : 0;
}

namespace {

const std::atomic<int>* stop_flag = nullptr;

} // namespace

void file_reads_stop_on(const std::atomic<int>* flag)
{
    stop_flag = flag;
}

long long file_read(int fd, char* buf, std::size_t n)
{
    if (stop_flag != nullptr && stop_flag->load(std::memory_order_relaxed) != 0) {
        errno = EINTR;
        return -1;
    }
    return system_read(fd, buf, n);
}

long long file_read_through(int fd, char* buf, std::size_t n)
{
    for (;;) {
        const long long got = system_read(fd, buf, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
