// The parts of a path: the folder it is in and the file's own name, parted at the last '/' or '\'.
#pragma once

#include <string_view>

#include "system/text_part.h"

// Returns the file's own name: the path behind its last separator, or all of it.
[[nodiscard]] constexpr std::string_view path_file_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : text_from(path, slash + 1);
}

// Returns the folder part with its last separator ("lists/" of "lists/a.ndl"); empty for a bare name.
[[nodiscard]] constexpr std::string_view path_folder(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : text_part(path, 0, slash + 1);
}
