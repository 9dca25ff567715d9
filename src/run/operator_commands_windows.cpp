// The operator's commands on Windows: cmd.exe's words, each path in double quotes.
#include "run/operator_commands_platform.h"

command_words shell_command_words()
{
    // Windows keeps no mark on a file: the unmark line is a remark alone.
    return {"del ", "copy /b /y ", " ", "rem ", "attrib -r "};
}

