// The operator's commands on Windows: cmd.exe's words, each path in double quotes.
#include "run/operator_commands_platform.h"

command_words shell_command_words()
{
    // Windows keeps no mark on a file: the unmark line is a remark alone.
    return {"del ", "copy /b /y ", " ", "rem ", "attrib -r "};
}

bool put_quoted(std::span<char> out, std::size_t& len, std::string_view path)
{
    // No Windows name holds a double quote.
    if (len + path.size() + 2 >= out.size())
        return false;
    out[len++] = '"';
    for (const char c : path)
        out[len++] = c;
    out[len++] = '"';
    return true;
}
