// Signals on POSIX systems: a run asked to end, and a run stopped with Ctrl-Z and continued.
#include "run/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/console.h"
#include "system/file_calls.h"
#include "run/exit_status.h"

namespace {

// Lock-free, so a handler may set it; the read-ahead thread reads it too.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile std::sig_atomic_t continued = 0;
// The mask the process had before the run's end signals were held; only the run's own thread touches these.
bool holding = false;
sigset_t before_holding;

// The signals a run takes, and what each had before, to be put back.
constexpr int TAKEN[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ};
constexpr std::size_t TAKEN_COUNT = sizeof TAKEN / sizeof TAKEN[0];
struct sigaction found[TAKEN_COUNT];
bool kept[TAKEN_COUNT];

// The signals that end a run, held once its end is decided.
sigset_t end_signals()
{
    sigset_t ends;
    sigemptyset(&ends);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ends, sig);
    return ends;
}

void note_signal(int signal_number)
{
    pending.store(signal_number);
}

// Installs handler for sig unless sig was ignored when the program started
// (under nohup, or in a shell's background job).
void catch_unless_ignored(int sig, void (*handler)(int), int flags)
{
    struct sigaction was{};
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN)
        return;
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

// Ctrl-Z: the terminal gets its cursor and colours back before the program
// stops; the run takes them again once it is continued.
void stop_politely(int)
{
    const int saved_errno = errno;
    console_restore_from_handler();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t only_stop;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only_stop, nullptr);
    std::raise(SIGTSTP);
    // Here the program has been continued; a stop is no reason to give up a read.
    catch_unless_ignored(SIGTSTP, stop_politely, SA_RESTART);
    continued = 1;
    errno = saved_errno;
}

} // namespace

void catch_signals()
{
    pending.store(0);
    continued = 0;
    for (std::size_t i = 0; i < TAKEN_COUNT; ++i)
        kept[i] = sigaction(TAKEN[i], nullptr, &found[i]) == 0;
    // No SA_RESTART: a read that waits must come back, so that the run can end.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        catch_unless_ignored(sig, note_signal, 0);
    catch_unless_ignored(SIGTSTP, stop_politely, SA_RESTART);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A long line, or a file read block by block, must not keep the signal waiting either.
    file_reads_stop_on(&pending);
}

void release_signals()
{
    file_reads_stop_on(nullptr);
    if (holding) {
        // What came once the end was decided was too late for this run, and
        // is no signal for whoever called it: it goes unanswered.
        const sigset_t ends = end_signals();
        const timespec now{};
        while (sigtimedwait(&ends, nullptr, &now) > 0) {
        }
        sigprocmask(SIG_SETMASK, &before_holding, nullptr);
        holding = false;
    }
    for (std::size_t i = 0; i < TAKEN_COUNT; ++i)
        if (kept[i])
            sigaction(TAKEN[i], &found[i], nullptr);
    pending.store(0);
    continued = 0;
}

int hold_end_signals()
{
    const sigset_t ends = end_signals();
    if (!holding && sigprocmask(SIG_BLOCK, &ends, &before_holding) == 0)
        holding = true;
    return pending.load();
}

int signal_pending()
{
    return pending.load();
}

bool take_continued()
{
    if (continued == 0)
        return false;
    continued = 0;
    return true;
}

void end_by_signal(int sig)
{
    // The parent sees the signal itself, as a shell expects of a stopped program.
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    std::_Exit(SIGNAL_STATUS_BASE + sig);
}
