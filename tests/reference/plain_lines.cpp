// Lines as the program must read them, by the plainest code: the reference the line readers and the linear store share.
#include "reference/plain_lines.h"

std::vector<std::string> plain_lines(std::string_view bytes, std::size_t keep)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else if (lines.back().size() < keep) {
            lines.back() += c;
        }
    }
    if (!bytes.empty() && bytes.back() == '\r')
        lines.pop_back();
    return lines;
}
