// The operator's commands on POSIX systems: sh's words, each path in single quotes.
#include "run/operator_commands_platform.h"

command_words shell_command_words()
{
    // cat through the shell's redirection: the file keeps its names, owner and mode.
    return {"rm -- ", "cat -- ", " > ", "setfattr -x user.prelvik.journal -- ", "chattr -a -- "};
}

bool put_quoted(std::span<char> out, std::size_t& len, std::string_view path)
{
    // A quote inside is closed, escaped and opened again: '\''.
    std::size_t need = 2;
    for (const char c : path)
        need += c == '\'' ? 4 : 1;
    if (len + need >= out.size())
        return false;
    out[len++] = '\'';
    for (const char c : path) {
        if (c == '\'') {
            for (const char q : std::string_view("'\\''"))
                out[len++] = q;
        } else {
            out[len++] = c;
        }
    }
    out[len++] = '\'';
    return true;
}
