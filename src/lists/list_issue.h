// Issues of a list: the newest BASE.NNN, or its archive BASE.?NN, beside a base name.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Returns true when name is an issue of base: base (ASCII letters folded),
// a dot, then three digits or a letter and two digits; day is its number.
[[nodiscard]] bool is_issue_of(std::string_view name, std::string_view base, int& day);
// Returns the file to read for the list argument path: path itself when
// anything is there, else the newest issue of it (its path written into
// buffer), else path, which then fails to open as any missing file does.
[[nodiscard]] std::string_view choose_list_file(std::string_view path, std::span<char> buffer);
// Finds the newest issue of the list base at path in its folder: the
// latest modification time, ties to the later day number. Writes its path
// into chosen and returns its length, or 0 when the folder holds none.
[[nodiscard]] std::size_t find_newest_issue(std::string_view path, std::span<char> chosen);
