// One run's state and its ends: everything a run knows, made when it starts, and how a run that cannot finish ends.
#include "run/run_state.h"

#include "console/console.h"
#include "run/messages.h"
#include "run/progress_sign.h"
#include "run/signals.h"
#include "userlist/seen_names.h"

namespace {

// Ends the run by the signal that asked for it, with the user list whole.
[[noreturn]] void end_by_pending_signal(run_state& run)
{
    const int sig = signal_pending();
    sign_end(run.sign);
    static_cast<void>(end_unfinished(run, ending::stopped));
    release_user_list(run.user_list);
    close_seen_names(run.names);
    console_restore();
    log_end(run.log, SIGNAL_STATUS_BASE + sig);
    close_run_log(run.log);
    end_by_signal(sig);
}

} // namespace

exit_status end_unfinished(run_state& run, ending how)
{
    close_unfinished_user_list(run.user_list, how == ending::stopped && run.names_added > 0 && !overwriting(run));
    if (how != ending::failed_as_said && run.started)
        // What the list holds, not what was read: records still gathered when a write failed never got there.
        say_what_became_of_the_list(run.options.user_list, overwriting(run), overwriting(run) ? run.names_added : user_list_records_kept(run.user_list),
                                    user_list_existed(run.user_list), how == ending::stopped);
    console_show_cursor();
    console_flush();
    return exit_status::file_error;
}

void end_if_asked(run_state& run)
{
    if (signal_pending() != 0)
        end_by_pending_signal(run);
}

void take_terminal_back(run_state& run)
{
    if (!take_continued())
        return;
    console_take_back();
    console_hide_cursor();
    sign_resume(run.sign);
    console_flush();
}

exit_status report_write_failure(run_state& run, failure_reason why)
{
    say_write_failure(run.options.user_list, why);
    return end_unfinished(run);
}

exit_status report_no_memory(run_state& run)
{
    say_no_memory();
    return end_unfinished(run);
}
