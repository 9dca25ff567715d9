// A member's name as UTF-8: as it is when it is UTF-8 already, else read as code page 866, the code page DOS packers wrote.
#pragma once

#include <span>
#include <string_view>

// Writes raw into out as UTF-8, as much as fits, terminated.
void name_as_utf8(std::string_view raw, std::span<char> out);
// Writes a wide name (UTF-16 where wchar_t has 16 bits, UTF-32 elsewhere)
// into out as UTF-8, as much as fits, terminated; false for an empty one.
bool wide_name_as_utf8(const wchar_t* wide, std::span<char> out);
