// When a word of a command is quoted: one rule for every system, the quoting itself in command_text_*.cpp.
#include "run/command_text.h"

#include <cstring>

namespace {

// Letters, digits, the bytes of non-ASCII characters and the punctuation
// that no shell nor cmd.exe takes for its own, in a path or an option.
bool stands_for_itself(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80)
        return true;
    return (c != '\0' && std::strchr("_-./:,+=@", c) != nullptr) || plain_on_this_system(c);
}

} // namespace

std::size_t append_command_word(char* out, std::size_t len, std::size_t capacity, std::string_view arg)
{
    bool plain = !arg.empty();
    for (const char c : arg)
        plain = plain && stands_for_itself(c);
    if (!plain)
        return append_quoted_word(out, len, capacity, arg);
    if (len > capacity || arg.size() > capacity - len)
        return len;
    std::memcpy(out + len, arg.data(), arg.size());
    return len + arg.size();
}
