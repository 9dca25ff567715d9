// The process's surroundings on each system: its standard descriptors, its clock and the name it is run by.
#include "run/process.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

void keep_standard_descriptors_taken()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd)
            ::close(null_fd);
    }
}

std::string_view program_file_name()
{
    return "prelvik";
}

std::string_view manual_reference()
{
    return "man prelvik";
}

std::chrono::steady_clock::time_point steady_now()
{
    // The clock steady_clock reads here too; it cannot fail for a valid clock.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

void local_time_now(std::tm& now)
{
    const std::time_t seconds = std::time(nullptr);
    if (::localtime_r(&seconds, &now) == nullptr)
        now = std::tm{};
}
