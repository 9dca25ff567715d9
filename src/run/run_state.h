// One run's state and its ends: everything a run knows, made when it starts, and how a run that cannot finish ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "run/exit_status.h"
#include "run/options.h"
#include "run/progress_sign.h"
#include "run/run_log.h"
#include "lists/list_issue.h"
#include "userlist/list_records.h"
#include "userlist/user_list.h"

using run_clock = std::chrono::steady_clock;

// The file chosen for one list argument, once, before the user list is
// touched, and carried to its reading.
struct chosen_list {
    list_choice choice; // its texts point into the buffers below or the argument
    int fd;             // the file opened by the check, for its reading; -1 for none
    char newest[PATH_CAPACITY];
    char passed_over[PATH_CAPACITY];
    char no_list[PATH_CAPACITY];
};

// Everything one run knows, made ({}) when it starts and handed to every step.
struct run_state {
    run_options options; // as the command line made them
    chosen_list* chosen; // one a list, in the options' order; nullptr until chosen
    run_log log;
    bool started; // the run has come as far as the user list
    bool list_in_place; // the user list holds all the run made: the new list in place, or every name appended
    user_list_state user_list;
    std::int64_t names_added;  // names written over the whole run
    std::int64_t name_matches; // records dropped as repeats over the whole run
    list_records road;
    seen_names names; // every name listed so far
    progress_sign sign;
};

// Returns true when the run writes a new list over the old one.
[[nodiscard]] inline bool overwriting(const run_state& run)
{
    return run.options.mode == list_mode::overwrite;
}

// How a run that cannot be finished ends.
enum class ending {
    failed,         // status 2: the last message says what became of the user list
    failed_as_said, // status 2, the user list's fate said already
    stopped,        // by a signal: names appended so far stay
};

// Ends a run that cannot be finished: records appended so far stay, whole;
// a new list is dropped and the old one stays as it was. A list this run
// created goes, unless a stopped run had appended names to it. Returns the
// status to end with.
[[nodiscard]] exit_status end_unfinished(run_state& run, ending how = ending::failed);
// Ends the run, the process too, when a signal asked for it.
void end_if_asked(run_state& run);
// After a stop: the terminal is taken back, the sign goes on on a fresh line.
void take_terminal_back(run_state& run);
// Says a write of the user list failed, and ends the run.
[[nodiscard]] exit_status report_write_failure(run_state& run, failure_reason why);
// Says memory ran out, and ends the run.
[[nodiscard]] exit_status report_no_memory(run_state& run);
