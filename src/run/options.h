// One run's options, made once from its command line and passed down: the options it begins with (quiet, the log, the questions asked of the program, -- before lists named with a '-'), the lists, the mode and the user list.
#pragma once

#include <span>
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
    unknown,          // an option the program does not know, or an argument to one that takes none: bad names it
    argument_missing, // an option's argument missing or empty (--log last, --log=): bad names the option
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

// One option a run takes: how it is spelled, what the help says of it and
// what it sets (one of flag, value and asks). Its texts are the
// catalogue's msgids, said through tr.
struct option_row {
    std::string_view name;                          // the long name, behind "--"
    std::string_view letters = {};                  // its one-letter names, each behind '-'
    const char* argument = nullptr;                 // the argument's name in the help; nullptr: it takes none
    const char* help = nullptr;                     // what the help says of it; nullptr leaves it out of the help
    const char* argument_missing = nullptr;         // what is said when it is given without its argument
    bool run_options::*flag = nullptr;              // set by an option without an argument
    std::string_view run_options::*value = nullptr; // set to the option's argument
    options_result asks = options_result::taken;    // a question (help, version), answered alone
};

// Returns every option a run takes, in the order the help shows them.
[[nodiscard]] std::span<const option_row> option_rows();
// Returns the row of an option as the command line spells it ("-q",
// "--log", "--log=FILE"), or nullptr for none.
[[nodiscard]] const option_row* option_named(std::string_view argument);
// Takes the options in front of the lists apart as getopt_long does with
// "+": options up to the first argument that is none or up to "--"; a long
// option's argument as "--log FILE" or "--log=FILE", a letter's as "-x ARG"
// or "-xARG"; no abbreviations, no letters run together; the lists and the mode
// behind them are the command line's (parse_command_line).
[[nodiscard]] options_result parse_options(int argc, char** argv, run_options& options);
// Returns true when argument would be taken for an option among the lists: a word behind '-'.
[[nodiscard]] bool looks_like_option(std::string_view argument);
