// Commands and text lines on Windows: a word quoted as CommandLineToArgvW and the C runtime part a command line, lines ending in CR LF.
#include "run/command_text.h"

std::string_view text_line_end()
{
    return "\r\n";
}

bool plain_on_this_system(char c)
{
    return c == '\\';
}

// In double quotes, where a space is part of the word. Backslashes are
// taken as they stand except before a quote: there each is doubled and the
// quote escaped, and the run of them before the closing quote is doubled.
std::size_t append_quoted_word(char* out, std::size_t len, std::size_t capacity, std::string_view arg)
{
    std::size_t n = len;
    auto put = [&](char c, std::size_t times) {
        if (n > capacity || times > capacity - n)
            return false;
        for (std::size_t i = 0; i < times; ++i)
            out[n++] = c;
        return true;
    };
    if (!put('"', 1))
        return len;
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        const bool quote = c == '"';
        if (!put('\\', quote ? backslashes * 2 + 1 : backslashes) || !put(c, 1))
            return len;
        backslashes = 0;
    }
    return put('\\', backslashes * 2) && put('"', 1) ? n : len;
}
