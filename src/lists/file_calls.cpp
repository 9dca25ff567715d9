// The calls on files every system shares: a path made ready for them.
#include "lists/file_calls.h"

#include <cerrno>
#include <cstring>

failure_reason errno_reason()
{
    return {errno != 0 ? errno : EIO, 0};
}

bool copy_path(std::span<char> out, std::string_view path)
{
    if (out.empty() || path.size() >= out.size() || path.find('\0') != std::string_view::npos)
        return false;
    std::memcpy(out.data(), path.data(), path.size());
    out[path.size()] = '\0';
    return true;
}
