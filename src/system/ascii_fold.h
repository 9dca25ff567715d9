// ASCII by its own rules, whatever the locale: case folded ('a' to 'z' count as 'A' to 'Z', every other byte as itself), digits told.
#pragma once

#include <string_view>

// Returns true for '0' to '9' only.
[[nodiscard]] constexpr bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

[[nodiscard]] constexpr unsigned char ascii_fold(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - ('a' - 'A')) : b;
}

// Returns true when a and b are equal with ASCII letters folded.
[[nodiscard]] constexpr bool ascii_equal_fold(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_fold(a[i]) != ascii_fold(b[i]))
            return false;
    return true;
}
