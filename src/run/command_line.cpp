// The command line: the lists and the mode taken apart, a switch told from a list, every list found before anything is touched, and the questions asked of the program.
#include "run/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "console/console.h"
#include "system/ascii_fold.h"
#include "system/byte_stream.h"
#include "lists/list_issue.h"
#include "run/banner.h"
#include "run/messages.h"
#include "run/options.h"

bool is_switch(std::string_view arg)
{
    return !arg.empty() && arg.front() == '/' && arg.find('/', 1) == std::string_view::npos;
}

namespace {

// Why a list named on the command line cannot be read: which file, and the system's reason.
struct choice_failure {
    bool failed;
    bool issue_refused;   // the base's issue could not be looked at, or is a stranger's: said as the choice
    std::string_view file; // the file to name: the argument, or the issue chosen for it
    failure_reason why;
};

// Chooses the file for a list named on the command line, the file itself
// or the newest issue of its base, and opens it as the run reads it.
// Returns why it cannot be read, as a value the caller says once.
choice_failure choose_list(std::string_view argument, chosen_list& chosen)
{
    chosen.fd = -1;
    chosen.choice = choose_list_file(argument, chosen.newest, chosen.passed_over, chosen.no_list);
    const list_choice& choice = chosen.choice;
    // A folder that cannot be listed whole hides which issue is the newest.
    if (choice.problem == choice_problem::folder_unreadable)
        return {true, false, argument, choice.why};
    if (choice.problem == choice_problem::issue_unreadable || choice.problem == choice_problem::strangers_issue)
        return {true, true, choice.path, choice.why};
    // A FIFO or a device is found as it is; opening one would wait for its writer.
    if (choice.special)
        return {};
    failure_reason why{};
    chosen.fd = stream_open_descriptor(choice.path, why);
    if (chosen.fd >= 0)
        return {};
    // The issue chosen for a base is named: the base alone does not say which file failed.
    const bool issue_named = choice.path.data() != argument.data() && why.error != ENOENT;
    return {true, false, issue_named ? choice.path : argument, why};
}

} // namespace

// A switch other than /r is named: "/NODELIST.052" is a switch by the rules,
// and a run that reads nothing must not pass for one that read a list.
void note_other_switch(const run_options& options, int argc, char** argv)
{
    const int at = options.first_list + options.list_count;
    if (at >= argc || !is_switch(argv[at]) || ascii_equal_fold(argv[at], "/r"))
        return;
    say_other_switch(argv[at]);
}

command_line parse_command_line(int argc, char** argv, run_options& options, std::string_view& bad)
{
    options.user_list = USER_LIST_NAME;
    options.list_count = 0;
    int arg = options.first_list;
    // "-q" behind the lists is a misplaced option far more often than a list.
    for (int k = arg; k < argc && !options.lists_after_dashes; ++k) {
        if (looks_like_option(argv[k])) {
            bad = argv[k];
            return command_line::option_among_lists;
        }
    }
    while (arg < argc && !is_switch(argv[arg])) {
        if (options.list_count == MAX_LISTS)
            return command_line::too_many_lists;
        options.lists[options.list_count++] = argv[arg++];
    }
    // Any other switch appends; note_other_switch names it, since a list
    // at the root such as /NODELIST.052 is one by this rule.
    options.mode = arg < argc && ascii_equal_fold(argv[arg], "/r") ? list_mode::overwrite : list_mode::append;
    // Lists behind the switch would be dropped without a word: "/r
    // nodelist" would leave a user list of its header only.
    if (arg + 1 < argc)
        return command_line::lists_after_switch;
    // "/r" alone starts the user list afresh with its header only; the run
    // says so on standard error, as a crontab whose list variable came out
    // empty must not pass for a good night.
    return command_line::taken;
}

exit_status choose_every_list(run_state& run)
{
    const run_options& options = run.options;
    const std::size_t count = options.list_count > 0 ? static_cast<std::size_t>(options.list_count) : 1;
    run.chosen = static_cast<chosen_list*>(std::calloc(count, sizeof(chosen_list)));
    if (run.chosen == nullptr)
        return report_no_memory(run);
    for (int i = 0; i < options.list_count; ++i)
        run.chosen[i].fd = -1;
    for (int i = 0; i < options.list_count; ++i) {
        const choice_failure failure = choose_list(options.lists[i], run.chosen[i]);
        if (!failure.failed)
            continue;
        if (failure.issue_refused)
            say_choice_failed(run.chosen[i].choice);
        else
            say_missing_list(failure.file, failure.why);
        say_user_list_untouched(options.user_list);
        return exit_status::file_error;
    }
    return exit_status::done;
}

void release_chosen_lists(run_state& run)
{
    if (run.chosen == nullptr)
        return;
    for (int i = 0; i < run.options.list_count; ++i) {
        if (run.chosen[i].fd >= 0)
            static_cast<void>(file_close(run.chosen[i].fd));
    }
    std::free(run.chosen);
    run.chosen = nullptr;
}

exit_status answer_question(bool version)
{
    console_open(true);
    if (version)
        console_text("prelvik " PRELVIK_VERSION "\n");
    else
        show_help();
    console_restore();
    // An answer that did not reach its reader (a full disk) is no answer.
    const exit_status answered = console_output_lost() ? exit_status::file_error : exit_status::done;
    console_close();
    return answered;
}

