// How a text shows on a screen: the cells a character takes, the UTF-8 character at a place, control bytes escaped.
#pragma once

#include <cstddef>
#include <string_view>

// Screen cells the code point takes: two for wide ones, none for combining marks, else one.
[[nodiscard]] int cells_of(char32_t c);
// Reads the UTF-8 character at text[at], or a lone byte where the bytes
// are no UTF-8 (a terminal shows one cell for it); returns its length.
std::size_t next_character(std::string_view text, std::size_t at, char32_t& c);
// Hands bytes to sink with their control bytes as \xNN: below 0x20, 0x7F,
// and where the bytes are UTF-8 (text always, paths where the locale's are)
// the C1 controls U+0080 to U+009F, which a terminal would take as commands.
void write_escaped(std::string_view bytes, bool utf8, void (*sink)(std::string_view));
