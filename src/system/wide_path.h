// Paths for the wide-character calls of Windows: UTF-8 inside the program, UTF-16 at the system.
#pragma once

#include <cstddef>

// The longest path Windows takes, with its long-path prefix, in wide characters.
constexpr std::size_t WIDE_PATH_CAPACITY = 32768;

// Writes path (UTF-8) into out as a full UTF-16 path the wide calls take,
// past 260 characters too; false when it cannot be converted.
[[nodiscard]] bool to_wide_path(const char* path, wchar_t* out, std::size_t capacity);
// Writes text (UTF-16) into out as UTF-8; false when it does not fit.
[[nodiscard]] bool to_utf8(const wchar_t* text, char* out, std::size_t capacity);
