// Signals on Windows: Ctrl-C, Ctrl-Break and a request to end the run.
#include "run/signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "system/file_calls.h"
#include "run/exit_status.h"

namespace {

// Lock-free, so a handler may set it; the read-ahead thread reads it too.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals a run takes, and the handler each had before, to be put back.
constexpr int TAKEN[] = {SIGINT, SIGTERM, SIGBREAK};
constexpr int TAKEN_COUNT = 3;
void (*found[TAKEN_COUNT])(int);

// Set once the run's end is decided: a signal after it is too late to change it.
std::atomic<bool> held{false};

void note_signal(int signal_number)
{
    // The runtime puts the default back before it calls a handler.
    std::signal(signal_number, note_signal);
    if (!held.load())
        pending.store(signal_number);
}

} // namespace

void catch_signals()
{
    pending.store(0);
    held.store(false);
    for (int i = 0; i < TAKEN_COUNT; ++i)
        found[i] = std::signal(TAKEN[i], note_signal);
    // A long line, or a file read block by block, must not keep the signal waiting either.
    file_reads_stop_on(&pending);
}

void release_signals()
{
    file_reads_stop_on(nullptr);
    for (int i = 0; i < TAKEN_COUNT; ++i)
        if (found[i] != SIG_ERR)
            std::signal(TAKEN[i], found[i]);
    pending.store(0);
}

int hold_end_signals()
{
    held.store(true);
    return pending.load();
}

int signal_pending()
{
    return pending.load();
}

bool take_continued()
{
    return false;
}

void end_by_signal(int sig)
{
    // Windows ends a program by Ctrl-C with 3; scripts written for both
    // systems look for 128 + n, and Ctrl-Break is Ctrl-C's other key.
    std::_Exit(SIGNAL_STATUS_BASE + (sig == SIGBREAK ? SIGINT : sig));
}
