// Commands and text lines on POSIX systems: a word quoted as a POSIX shell reads it, lines ending in LF.
#include "run/command_text.h"

std::string_view text_line_end()
{
    return "\n";
}

bool plain_on_this_system(char)
{
    return false;
}

// In single quotes, where a shell takes every byte as it stands; a quote
// itself ends them, is given escaped, and opens them again: 'it'\''s'.
std::size_t append_quoted_word(char* out, std::size_t len, std::size_t capacity, std::string_view arg)
{
    std::size_t n = len;
    auto put = [&](std::string_view s) {
        if (n > capacity || s.size() > capacity - n)
            return false;
        for (const char c : s)
            out[n++] = c;
        return true;
    };
    // A control byte inside single quotes would be logged escaped, and so
    // name another file: such a word goes in $'...', each control as \xNN.
    bool controls = false;
    for (const char c : arg)
        controls = controls || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (controls) {
        constexpr char HEX[] = "0123456789abcdef";
        if (!put("$'"))
            return len;
        for (const char c : arg) {
            const auto b = static_cast<unsigned char>(c);
            const char escaped[4] = {'\\', 'x', HEX[b >> 4], HEX[b & 15]};
            const bool ok = b < 0x20 || b == 0x7F ? put(std::string_view(escaped, 4))
                            : c == '\'' || c == '\\' ? put(c == '\'' ? "\\'" : "\\\\")
                                                      : put(std::string_view(&c, 1));
            if (!ok)
                return len;
        }
        return put("'") ? n : len;
    }
    if (!put("'"))
        return len;
    for (const char c : arg)
        if (!(c == '\'' ? put("'\\''") : put(std::string_view(&c, 1))))
            return len;
    return put("'") ? n : len;
}
