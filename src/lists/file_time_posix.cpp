// When a file was last changed, to the finest time the system keeps.
#include "lists/file_time.h"

#include <sys/stat.h>

bool modified_at(const char* path, std::int64_t& when)
{
    struct stat st{};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    when = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
