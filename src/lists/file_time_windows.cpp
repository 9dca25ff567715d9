// When a file was last changed, to the finest time the system keeps.
#include "lists/file_time.h"

#include <windows.h>

bool modified_at(const char* path, std::int64_t& when)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // 100 ns steps since 1601; the Unix epoch lies 11644473600 seconds later.
    const std::int64_t ticks = static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    when = (ticks - 116444736000000000LL) * 100;
    return true;
}
