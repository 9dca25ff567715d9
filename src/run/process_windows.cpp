// The process's surroundings on each system: its standard descriptors, its clock and the name it is run by.
#include "run/process.h"

#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

void keep_standard_descriptors_taken()
{
    // Started without a console and standard handles (DETACHED_PROCESS, as
    // schedulers and mailers start programs), descriptors 0 to 2 lead
    // nowhere and every message would fail: they get the null device, as
    // on Unix, and the run does its work unseen.
    for (int fd = 0; fd <= 2; ++fd) {
        const std::intptr_t handle = ::_get_osfhandle(fd);
        if (handle != -1 && handle != -2 && handle != 0)
            continue;
        const int null_fd = ::_open("NUL", fd == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_BINARY);
        if (null_fd < 0)
            continue;
        if (null_fd != fd) {
            static_cast<void>(::_dup2(null_fd, fd));
            ::_close(null_fd);
        }
        const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        SetStdHandle(standard[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
}

std::string_view program_file_name()
{
    return "prelvik.exe";
}

// The manual the Windows ZIP holds beside the program, as its build made it.
#ifndef PRELVIK_MANUAL_FILE
#define PRELVIK_MANUAL_FILE "README.md"
#endif

std::string_view manual_reference()
{
    return PRELVIK_MANUAL_FILE;
}

std::chrono::steady_clock::time_point steady_now()
{
    // The performance counter never fails from Windows XP on.
    LARGE_INTEGER frequency{};
    LARGE_INTEGER count{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&count);
    const long long per_second = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    const long long whole = count.QuadPart / per_second;
    const long long part = count.QuadPart % per_second * 1000000000LL / per_second;
    const auto since = std::chrono::seconds(whole) + std::chrono::nanoseconds(part);
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
}

void local_time_now(std::tm& now)
{
    const std::time_t seconds = std::time(nullptr);
    if (::localtime_s(&now, &seconds) != 0)
        now = std::tm{};
}
