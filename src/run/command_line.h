// The command line: the lists and the mode taken apart, a switch told from a list, every list found before anything is touched, and the questions asked of the program.
#pragma once

#include <string_view>

#include "run/exit_status.h"
#include "run/options.h"
#include "run/run_state.h"

// Returns true when arg is a switch: a word behind '/'. "/r" is one, while
// an absolute path such as /var/spool/nodelist.362 has a second '/' and
// stays a list path.
[[nodiscard]] bool is_switch(std::string_view arg);

// Why a command line is refused.
enum class command_line { taken, too_many_lists, lists_after_switch, option_among_lists };

// Takes the rest of the command line apart into the run's options, from
// the argument the leading options left off at: its lists, its mode, the
// user list; an option among the lists is refused unless "--" came before
// them. Returns the argument that was refused in bad.
[[nodiscard]] command_line parse_command_line(int argc, char** argv, run_options& options, std::string_view& bad);
// Names a switch other than /r: a list at the root spelled with one '/' is
// one by the rules, and a run that reads nothing must not pass for one
// that read a list.
void note_other_switch(const run_options& options, int argc, char** argv);
// Chooses every list's file before the user list is touched, once, for
// the reading to take up (run.chosen): a missing one ends the run with the
// user list as it was, in either mode. Returns exit_status::done or the
// status to end with.
[[nodiscard]] exit_status choose_every_list(run_state& run);
// Closes the files chosen and not read, and lets the choices go.
void release_chosen_lists(run_state& run);
// --help (or -h, -?, /?) and --version, asked for on purpose: plain text to
// standard output, to be read or piped. Returns exit_status::done, or
// exit_status::file_error when the answer could not be written.
[[nodiscard]] exit_status answer_question(bool version);
