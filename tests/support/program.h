// Test helpers for runs of the built program: in a scratch folder, without a terminal, its output and exit status taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct program_run {
    int status;         // exit status, or SIGNAL_STATUS_BASE + the signal's number
    std::string output; // what the program wrote to standard output
};

// A run whose standard output and standard error were kept apart.
struct program_run_apart {
    int status;
    std::string out;
    std::string err;
};

// Runs the built program in dir without a controlling terminal, standard
// error joined to standard output; setup runs in the child just before the program starts.
program_run run_prelvik(const std::string& dir, const std::vector<std::string>& args,
                        const std::function<void()>& setup = {});
// Runs the built program (or the one at binary) as run_prelvik does, its two channels kept apart.
program_run_apart run_prelvik_apart(const std::string& dir, const std::vector<std::string>& args,
                                     const std::function<void()>& setup = {}, const std::string& binary = "");
// Returns the path of a copy of the built program that any user can run,
// wherever the build lies and whoever owns it (a root's home is closed to others).
std::string program_anyone_can_run();
// Starts the built program in dir without a controlling terminal, standard
// output to out_fd (or /dev/null when -1); returns its process id.
int start_prelvik(const std::string& dir, const std::vector<std::string>& args, int out_fd = -1,
                  const std::function<void()>& setup = {});
// Runs the program at binary (a copy of the built one) as run_prelvik runs the built one.
program_run run_program_at(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                           const std::function<void()>& setup = {});
// What the system tells of a running program, read from /proc.
struct process_facts {
    bool alive;
    bool sleeping;        // waiting in a call: a read, a FIFO's open
    bool catches;         // its own handler is in place for the signal asked about
    long long bytes_read; // by its reads so far
};
process_facts facts_of_process(int pid, int sig);
// Waits until the program's facts are as ready says, or it has ended;
// returns whether they came to be. Bounded only against a program that
// hangs, by far more than any machine takes.
bool wait_for_process(int pid, int sig, const std::function<bool(const process_facts&)>& ready);
// Waits until the program has ended and returns its wait status; -1 (the
// program killed) when it has not, bounded only against a program that
// hangs, by far more than any machine takes.
int wait_for_end(int pid);
// The exit status a wait gives, as program_run has it.
int decode_status(int raw);
// For a run's setup: its file calls go through the failing library, where
// the at-th call named call fails (or, with kill_there, kills the run);
// with count_file, the counts of every call are written there at exit.
std::function<void()> failing_call(const std::string& call, int at, bool kill_there, const std::string& count_file = "");
// For a run's setup: as failing_call, the call failing with error instead of ENOSPC.
std::function<void()> failing_call_with(const std::string& call, int at, int error);
// For a run's setup: signal sig comes at the at-th call named call, which is then made as asked.
std::function<void()> signal_at_call(const std::string& call, int at, int sig);
// Runs the built program in dir and returns its peak memory in KiB.
long peak_kib(const std::string& dir, const std::vector<std::string>& args);
// Limits, in the calling process, the size of files it writes.
void limit_file_size(long bytes);
