// The options a command line begins with: quiet, the log, the questions asked of the program, and -- before lists named with a '-'.
#pragma once

#include <string_view>

// What the options asked for.
enum class options_result {
    taken,            // the lists (if any) begin at first_list
    help,             // --help, -h, -?, /?
    version,          // --version
    unknown,          // an option the program does not know: bad names it
    log_without_file, // --log as the last argument, or --log= with nothing
};

struct run_options {
    bool quiet;               // -q, --quiet: warnings and errors only
    std::string_view log;     // --log FILE: dated lines appended to FILE
    int first_list;           // the argument the lists begin at
    bool lists_after_dashes;  // "--" ended the options: every later argument is a list or /r
    std::string_view bad;     // the option not taken
};

// Takes the options in front of the lists apart.
[[nodiscard]] options_result parse_options(int argc, char** argv, run_options& options);
// Returns true when argument would be taken for an option among the lists: a word behind '-'.
[[nodiscard]] bool looks_like_option(std::string_view argument);
