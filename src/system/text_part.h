// Parts of a text by position, bounded: a start past the end gives an empty part.
#pragma once

#include <cstddef>
#include <string_view>

// string_view::substr throws on a start past the end, and its throw alone
// ties the program to the C++ runtime's library; these clamp instead.

// Returns text from byte from on; empty, at the text's end, when from is past it.
[[nodiscard]] constexpr std::string_view text_from(std::string_view text, std::size_t from)
{
    const std::size_t at = from < text.size() ? from : text.size();
    return std::string_view(text.data() + at, text.size() - at);
}

// Returns at most length bytes of text from byte from on; empty when from is past its end.
[[nodiscard]] constexpr std::string_view text_part(std::string_view text, std::size_t from, std::size_t length)
{
    const std::string_view rest = text_from(text, from);
    return length < rest.size() ? std::string_view(rest.data(), length) : rest;
}

// Returns a reason as a library or the system gives it, without the line
// end and blanks it may end with: the line is ended where it is shown,
// and a quote of it closes behind its last word.
[[nodiscard]] constexpr std::string_view reason_words(std::string_view words)
{
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '\t'))
        words.remove_suffix(1);
    return words;
}
