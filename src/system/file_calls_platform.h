// The file calls' platform side, private to src/system/file_calls: the system's own read.
#pragma once

#include <cstddef>

// Reads up to n bytes with the system's call; the count, 0 at the end, -1 with errno set.
[[nodiscard]] long long system_read(int fd, char* buf, std::size_t n);
