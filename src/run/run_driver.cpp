// The run driver: one run from its command line to its end, the user list found, locked, started and finished around the lists read into it.
#include "run/run_driver.h"

#include <string_view>

#include "console/catalogue.h"
#include "console/console.h"
#include "system/byte_stream.h"
#include "run/banner.h"
#include "run/command_line.h"
#include "run/list_reading.h"
#include "run/messages.h"
#include "run/options.h"
#include "run/run_log.h"
#include "run/process.h"
#include "run/progress_sign.h"
#include "run/run_state.h"
#include "run/signals.h"
#include "userlist/old_list.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

namespace {

// Waits until no other run works on the user list; a file system without
// locks is said once and then lived with. problem is what the list was
// found to be once the lock was had.
void wait_for_user_list_lock(run_state& run, user_list_problem& problem, failure_reason& why)
{
    lock_result got = lock_user_list(run.user_list, false, problem, why);
    if (got == lock_result::busy) {
        say_waiting_for_lock(run.options.user_list);
        while ((got = lock_user_list(run.user_list, true, problem, why)) == lock_result::busy)
            end_if_asked(run);
    }
    if (got == lock_result::locked_in_session || got == lock_result::unlockable)
        say_lock_warning(run.options.user_list, got);
    end_if_asked(run);
}

// Takes the names of the old list into the store before appending to it.
exit_status seed_from_old_list(run_state& run)
{
    failure_reason why{};
    byte_stream* old_list = read_old_list(run.user_list, why);
    const seed_result seeded = old_list != nullptr ? seed_from_user_list(run.names, old_list, why) : seed_result::read_failed;
    stream_close(old_list);
    end_if_asked(run);
    if (seeded == seed_result::no_memory)
        return report_no_memory(run);
    if (seeded == seed_result::read_failed) {
        say_old_list_unreadable(run.options.user_list, why);
        return end_unfinished(run);
    }
    return exit_status::done;
}

// Finishes or undoes what a stopped run left on the user list, and says
// so; returns exit_status::done to go on, or the status to end with.
exit_status recover_stopped_run(run_state& run)
{
    failure_reason why{};
    const recovery_report report = recover_user_list(run.user_list, why);
    say_recovery(run.options.user_list, report, dropped_cut_record(run.user_list), why);
    switch (report.what) {
    case recovery::copy_unfinished:
    case recovery::copy_left_over:
        return end_unfinished(run, ending::failed_as_said);
    case recovery::journal_unreadable:
    case recovery::cut_failed:
    case recovery::journal_refused:
    case recovery::copy_in_refused:
    case recovery::copy_other_file:
    case recovery::copy_list_changed:
    case recovery::mark_orphaned:
        return end_unfinished(run);
    default:
        return exit_status::done;
    }
}

// Finds, locks and opens the user list, and starts it: what a stopped run
// left finished first, the old names remembered in append mode, the header
// in overwrite mode. Returns exit_status::done or the status to end with.
exit_status start_user_list(run_state& run)
{
    failure_reason why{};
    user_list_problem problem = find_user_list(run.user_list, run.options.user_list, why);
    run.started = true;
    if (!say_user_list_problem(run.options.user_list, problem, why))
        return end_unfinished(run);
    wait_for_user_list_lock(run, problem, why);
    if (!say_user_list_problem(run.options.user_list, problem, why))
        return end_unfinished(run);
    // Without a lock too: what a stopped run left is finished before anything else.
    const exit_status recovered = recover_stopped_run(run);
    if (recovered != exit_status::done)
        return recovered;
    if (!open_user_list(run.user_list, run.options.mode, why)) {
        say_user_list_not_opened(run.options.user_list, why, new_list_folder_refused(run.user_list));
        return end_unfinished(run);
    }
    if (!overwriting(run))
        return seed_from_old_list(run);
    write_user_list_header(run.user_list);
    return exit_status::done;
}

// Closes the user list, putting a new one in place; returns the exit status.
exit_status finish(run_state& run)
{
    failure_reason why{};
    const replace_result finished = finish_user_list(run.user_list, why);
    say_finish(run.options.user_list, finished, why, new_list_file(run.user_list));
    switch (finished) {
    case replace_result::failed:
    case replace_result::failed_busy:
        return end_unfinished(run);
    case replace_result::failed_half_copied:
        // The whole new list stays, named in the journal for the next run.
        forget_new_list(run.user_list.fresh);
        return end_unfinished(run, ending::failed_as_said);
    case replace_result::done_unsynced:
        return end_unfinished(run, ending::failed_as_said);
    case replace_result::done_new_list_left:
        forget_new_list(run.user_list.fresh);
        break;
    case replace_result::done:
        break;
    }
    run.list_in_place = true;
    if (user_list_unjournaled(run.user_list))
        say_unjournaled(run.options.user_list);
    if (overwriting(run) && run.options.list_count == 0)
        say_header_only(run.options.user_list);
    say_total(run.names_added);
    // Messages lost on the way fail the run at its end, with the words for it.
    return exit_status::done;
}

// Says that messages did not reach standard output or standard error;
// false when none was lost there (the log's own losses are said apart).
bool say_if_output_lost()
{
    const console_losses lost = console_lost_streams();
    if (!lost.output && !lost.errors)
        return false;
    say_output_lost(lost.output, lost.errors, lost.error);
    return true;
}

// Reads every list into the open user list and closes it; returns the exit status.
exit_status read_lists_and_finish(run_state& run)
{
    console_hide_cursor();
    for (int i = 0; i < run.options.list_count; ++i) {
        const exit_status status = process_list(run, run.options.lists[i], run.chosen[i]);
        if (status != exit_status::done)
            return status;
    }
    console_show_cursor();
    close_seen_names(run.names);
    say_closing(run.options.user_list);
    if (console_output_lost()) {
        static_cast<void>(say_if_output_lost());
        return end_unfinished(run);
    }
    return finish(run);
}

// The command line taken apart and every list chosen, before anything is
// touched. Returns exit_status::done to go on, or the status to end with.
exit_status take_command_line(run_state& run, int argc, char** argv)
{
    show_banner();
    if (run.options.first_list >= argc) {
        show_usage();
        return exit_status::usage;
    }
    std::string_view bad;
    const command_line taken = parse_command_line(argc, argv, run.options, bad);
    if (taken == command_line::option_among_lists) {
        say_option_refused(option_refusal::among_lists, bad);
        return exit_status::usage;
    }
    note_other_switch(run.options, argc, argv);
    if (taken != command_line::taken) {
        say_command_line_refused(taken);
        return exit_status::usage;
    }
    return choose_every_list(run);
}

// The run once its lists are chosen: the user list started, the lists read
// into it, and finished.
exit_status run_chosen(run_state& run)
{
    say_mode(run.options.user_list, overwriting(run));
    // Nothing is touched for a run whose messages cannot be written.
    if (console_output_lost()) {
        if (say_if_output_lost())
            say_user_list_untouched(run.options.user_list);
        return exit_status::file_error;
    }
    create_seen_names(run.names);
    const exit_status started = start_user_list(run);
    if (started != exit_status::done)
        return started;
    return read_lists_and_finish(run);
}

// The run is over: from here no signal changes how it ends. Messages or
// log lines lost fail it, said where they still can be, and a failure or
// a signal once the user list holds all the run made says so. Returns the
// status the log's last line and the process both give.
int settle_run_end(run_state& run, exit_status status)
{
    console_flush();
    const int sig = hold_end_signals();
    if (console_output_lost()) {
        static_cast<void>(say_if_output_lost());
        status = exit_status::file_error;
    }
    if (run.log.failed)
        say_log_failed(run.options.log, run.log.why);
    if ((sig != 0 || status != exit_status::done) && run.list_in_place)
        say_list_in_place(run.options.user_list, overwriting(run), overwriting(run) ? run.names_added : user_list_records_kept(run.user_list));
    console_flush();
    return sig != 0 ? SIGNAL_STATUS_BASE + sig : static_cast<int>(status);
}

// A run with its options taken: the log opened before anything else, and
// its last line written once the run is over. Returns the status to end with.
// Whether the log is one of the lists chosen so far.
bool log_is_a_chosen_list(const run_state& run)
{
    for (int i = 0; run.chosen != nullptr && i < run.options.list_count; ++i) {
        const chosen_list& chosen = run.chosen[i];
        const std::string_view path = chosen.choice.path.empty() ? std::string_view(run.options.lists[i]) : chosen.choice.path;
        if (log_is_a_list(run.log, chosen.fd, path))
            return true;
    }
    return false;
}

int run_with_log(run_state& state, int argc, char** argv)
{
    if (state.options.log.empty()) {
        exit_status status = take_command_line(state, argc, argv);
        if (status == exit_status::done)
            status = run_chosen(state);
        return settle_run_end(state, status);
    }
    // Names first: the open would make the file a link to nothing leads to.
    if (const log_clash clash = log_names_a_run_file(state.options.log, state.options.user_list); clash != log_clash::none) {
        show_banner();
        say_log_is_a_run_file(state.options.log, clash == log_clash::journal);
        return static_cast<int>(exit_status::file_error);
    }
    if (!open_run_log(state.log, state.options.log)) {
        show_banner();
        say_log_not_opened(state.options.log, state.log.why, state.log.foreign_link);
        return static_cast<int>(exit_status::file_error);
    }
    if (const log_clash clash = log_is_a_run_file(state.log, state.options.user_list, argc, argv, state.options.first_list);
        clash != log_clash::none) {
        drop_refused_log(state.log);
        show_banner();
        say_log_is_a_run_file(state.options.log, clash == log_clash::journal);
        return static_cast<int>(exit_status::file_error);
    }
    // Not a line goes into the log before it is known to be none of the lists.
    if (!hold_log_lines(state.log)) {
        drop_refused_log(state.log);
        show_banner();
        say_no_memory();
        return static_cast<int>(exit_status::file_error);
    }
    console_tee_lines(hold_console_line, &state.log);
    exit_status status = take_command_line(state, argc, argv);
    if (log_is_a_chosen_list(state)) {
        console_flush();
        console_tee_lines(nullptr, nullptr);
        drop_refused_log(state.log);
        say_log_is_a_run_file(state.options.log, false);
        return settle_run_end(state, exit_status::file_error);
    }
    console_flush();
    log_start(state.log, argc, argv);
    release_held_lines(state.log);
    console_tee_lines(log_console_line, &state.log);
    if (status == exit_status::done)
        status = run_chosen(state);
    int ending = settle_run_end(state, status);
    console_tee_lines(nullptr, nullptr);
    log_end(state.log, ending);
    const bool failed_before = state.log.failed;
    close_run_log(state.log);
    // The last line itself, or the close, lost: the log fails the run too.
    if (state.log.failed && !failed_before) {
        say_log_failed(state.options.log, state.log.why);
        if (ending == 0 && state.list_in_place)
            say_list_in_place(state.options.user_list, overwriting(state),
                              overwriting(state) ? state.names_added : user_list_records_kept(state.user_list));
        if (ending == 0)
            ending = static_cast<int>(exit_status::file_error);
    }
    return ending;
}

// Options the run does not take end it before anything is done.
exit_status refuse_options(options_result asked, const run_options& options)
{
    show_banner();
    say_option_refused(asked == options_result::unknown ? option_refusal::unknown : option_refusal::argument_missing, options.bad);
    return exit_status::usage;
}

} // namespace

exit_status run_program(int argc, char** argv)
{
    keep_standard_descriptors_taken();
    catalogue_choose();
    run_options options{};
    const options_result asked = parse_options(argc, argv, options);
    if (asked == options_result::help || asked == options_result::version)
        return answer_question(asked == options_result::version);
    console_open(false, options.quiet);
    catch_signals();
    run_state state{};
    state.options = options;
    state.log.fd = -1;
    const int ending = asked != options_result::taken ? static_cast<int>(refuse_options(asked, options)) : run_with_log(state, argc, argv);
    release_chosen_lists(state);
    release_user_list(state.user_list);
    console_restore();
    // A signal that came while the new list was copied into place ends the
    // run once the copy is whole, as the signal asked.
    if (const int sig = signal_pending(); sig != 0)
        end_by_signal(sig);
    // The process is left as the run found it: its handlers, locale and
    // console modes put back, nothing of this run's kept for the next.
    release_signals();
    console_close();
    return static_cast<exit_status>(ending);
}
