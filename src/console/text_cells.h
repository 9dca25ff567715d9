// How many screen cells a character takes, and the UTF-8 character at a place in a text.
#pragma once

#include <cstddef>
#include <string_view>

// Screen cells the code point takes: two for wide ones, none for combining marks, else one.
[[nodiscard]] int cells_of(char32_t c);
// Reads the UTF-8 character at text[at], or a lone byte where the bytes
// are no UTF-8 (a terminal shows one cell for it); returns its length.
std::size_t next_character(std::string_view text, std::size_t at, char32_t& c);
