// The operator's commands on POSIX systems: sh's words, each path in single quotes.
#include "run/operator_commands_platform.h"

command_words shell_command_words()
{
    // cat through the shell's redirection: the file keeps its names, owner and mode.
    return {"rm -- ", "cat -- ", " > ", "setfattr -x user.prelvik.journal -- ", "chattr -a -i -- "};
}
