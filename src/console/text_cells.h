// How a text shows on a screen: the cells a character takes, the UTF-8 character at a place, control bytes escaped.
#pragma once

#include <cstddef>
#include <string_view>

// Screen cells the code point takes: two for wide ones, none for combining marks, else one.
[[nodiscard]] int cells_of(char32_t c);
// Reads the UTF-8 character at text[at], or a lone byte where the bytes
// are no UTF-8 (a terminal shows one cell for it); returns its length.
std::size_t next_character(std::string_view text, std::size_t at, char32_t& c);
// The character at text[at] as it is shown: its length, and whether a
// terminal could take it as a command, so that it is shown as \xNN, each
// of its bytes: below 0x20, 0x7F and the C1 controls; in UTF-8 (text
// always, paths where the locale's are) U+0080 to U+009F and every byte
// that is no part of a character, in an 8-bit charset (ISO-8859, KOI8-R)
// the bytes 0x80 to 0x9F.
struct shown_character {
    std::size_t length;
    bool escaped;
};
[[nodiscard]] shown_character character_shown(std::string_view text, std::size_t at, bool utf8);
// Hands bytes to sink with every character character_shown escapes as \xNN.
void write_escaped(std::string_view bytes, bool utf8, void (*sink)(std::string_view));
