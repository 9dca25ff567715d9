// One run's options, made once from its command line and passed down: the options it begins with (quiet, the log, the questions asked of the program, -- before lists named with a '-'), the lists, the mode and the user list.
#pragma once

#include <string_view>

#include "userlist/user_list.h"

constexpr int MAX_LISTS = 50;

// The user list a run writes when none other is named.
constexpr std::string_view USER_LIST_NAME = "gate.usr";

// What the options asked for.
enum class options_result {
    taken,            // the lists (if any) begin at first_list
    help,             // --help, -h, -?, /?
    version,          // --version
    unknown,          // an option the program does not know: bad names it
    log_without_file, // --log as the last argument, or --log= with nothing
};

struct run_options {
    std::string_view user_list;       // the user list's path
    list_mode mode;                   // appended to, or overwritten with a new list
    std::string_view lists[MAX_LISTS]; // point into the command line, in its order
    int list_count;
    bool quiet;               // -q, --quiet: warnings and errors only
    std::string_view log;     // --log FILE: dated lines appended to FILE
    int first_list;           // the argument the lists begin at
    bool lists_after_dashes;  // "--" ended the options: every later argument is a list or /r
    std::string_view bad;     // the option not taken
};

// Takes the options in front of the lists apart; the lists and the mode
// behind them are the command line's (parse_command_line).
[[nodiscard]] options_result parse_options(int argc, char** argv, run_options& options);
// Returns true when argument would be taken for an option among the lists: a word behind '-'.
[[nodiscard]] bool looks_like_option(std::string_view argument);
