// The options a command line begins with: quiet, the log, the questions asked of the program, and -- before lists named with a '-'.
#include "run/options.h"

#include "system/text_part.h"

bool looks_like_option(std::string_view argument)
{
    // "-" alone is a file's name, as most tools take it.
    return argument.size() > 1 && argument.front() == '-';
}

options_result parse_options(int argc, char** argv, run_options& options)
{
    options = run_options{};
    options.user_list = USER_LIST_NAME;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (arg == "--") {
            options.lists_after_dashes = true;
            ++at;
            break;
        }
        if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--log" || text_part(arg, 0, 6) == "--log=") {
            if (arg == "--log" && at + 1 == argc)
                return options_result::log_without_file;
            options.log = arg == "--log" ? std::string_view(argv[++at]) : text_from(arg, 6);
            if (options.log.empty())
                return options_result::log_without_file;
        } else if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?") {
            // "/?" is how help is asked for on Windows.
            return options_result::help;
        } else if (arg == "--version") {
            return options_result::version;
        } else if (looks_like_option(arg)) {
            options.bad = arg;
            return options_result::unknown;
        } else {
            break;
        }
    }
    options.first_list = at;
    return options_result::taken;
}
