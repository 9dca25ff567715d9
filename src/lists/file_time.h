// When a file was last changed, to the finest time the system keeps.
#pragma once

#include <cstdint>

// Sets when to the modification time of the regular file at path, in
// nanoseconds since 1970 (to 100 ns on Windows); false for anything else.
[[nodiscard]] bool modified_at(const char* path, std::int64_t& when);
