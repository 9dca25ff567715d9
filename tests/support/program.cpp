// Test helpers for runs of the built program: in a scratch folder, without a terminal, its output and exit status taken.
#include "support/program.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run/exit_status.h"
#include "support/files.h"

// Runs a binary in a forked child and turns its wait status into a single number. start_program
// prepares the child and replaces it with the binary. run_program_at then collects the output
// through a pipe before it reaps the child, while start_prelvik leaves the reaping to its caller,
// as peak_kib does with wait4. Callers shape the child through the setup hook, which changes
// nothing in the test process itself.
int decode_status(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return SIGNAL_STATUS_BASE + WTERMSIG(raw);
    return -1;
}

namespace {

int start_program(const char* binary, const std::string& dir, const std::vector<std::string>& args, int out_fd,
                  const std::function<void()>& setup, int err_fd = -2)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // A new session has no controlling terminal, as under cron.
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    // Standard error joins standard output unless it is kept apart: the
    // order of the two is the program's, as a terminal shows it.
    dup2(err_fd == -2 ? STDOUT_FILENO : err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
    dup2(null_fd, STDIN_FILENO);
    // Russian in a UTF-8 locale, whatever the test runner's own, unless
    // setup asks for another language or locale: its word is the last.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    if (setup)
        setup();
    // Nothing of the test's own may stay open in the program, a pipe's writer least of all.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
}

} // namespace

int start_prelvik(const std::string& dir, const std::vector<std::string>& args, int out_fd,
                  const std::function<void()>& setup)
{
    return start_program(PRELVIK_BINARY, dir, args, out_fd, setup);
}

program_run run_prelvik(const std::string& dir, const std::vector<std::string>& args,
                        const std::function<void()>& setup)
{
    return run_program_at(PRELVIK_BINARY, dir, args, setup);
}

program_run run_program_at(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                           const std::function<void()>& setup)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {-1, ""};
    const pid_t child = start_program(binary.c_str(), dir, args, pipe_fds[1], setup);
    // The parent must close its own writing end, or the read below would never see the end of the
    // output.
    close(pipe_fds[1]);
    std::string output;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
    // waiting first would hang both.
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    return {decode_status(raw), output};
}

std::string program_anyone_can_run()
{
    const std::string bin = make_scratch_dir();
    const std::string program = bin + "/prelvik";
    // A copy that failed leaves a path no run can start: its test fails there.
    static_cast<void>(std::system(("cp " PRELVIK_BINARY " " + program + " && chmod 755 " + bin + " " + program).c_str()));
    return program;
}

program_run_apart run_prelvik_apart(const std::string& dir, const std::vector<std::string>& args,
                                     const std::function<void()>& setup, const std::string& binary)
{
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return {-1, "", ""};
    const pid_t child = start_program(binary.empty() ? PRELVIK_BINARY : binary.c_str(), dir, args, out_pipe[1], setup, err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::string texts[2];
    // Both pipes are read as they fill, so that neither writer waits on the other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                texts[k].append(buf, static_cast<std::size_t>(n));
                continue;
            }
            close(fds[k].fd);
            fds[k].fd = -1;
            --open_count;
        }
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    return {decode_status(raw), texts[0], texts[1]};
}

std::function<void()> failing_call(const std::string& call, int at, bool kill_there, const std::string& count_file)
{
    // The lambda runs later, in the child, so it captures copies of the arguments. An empty call
    // sets up no failure and leaves just the preload and, if asked for, the counting.
    return [=] {
        setenv("LD_PRELOAD", PRELVIK_FAIL_CALLS, 1);
        // The library comes before the sanitizers' runtime in a sanitized build.
        const char* asan = getenv("ASAN_OPTIONS");
        // The option is appended to keep what the environment already holds: "a=1" becomes
        // "a=1:verify_asan_link_order=0".
        setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        if (!call.empty()) {
            setenv("PRELVIK_FAIL_CALL", call.c_str(), 1);
            setenv("PRELVIK_FAIL_AT", std::to_string(at).c_str(), 1);
            setenv("PRELVIK_FAIL_KILL", kill_there ? "1" : "0", 1);
        }
        if (!count_file.empty())
            setenv("PRELVIK_COUNT_FILE", count_file.c_str(), 1);
    };
}

std::function<void()> failing_call_with(const std::string& call, int at, int error)
{
    const std::function<void()> preload = failing_call(call, at, false);
    return [=] {
        preload();
        setenv("PRELVIK_FAIL_ERRNO", std::to_string(error).c_str(), 1);
    };
}

std::function<void()> signal_at_call(const std::string& call, int at, int sig)
{
    const std::function<void()> preload = failing_call(call, at, false);
    return [=] {
        preload();
        setenv("PRELVIK_FAIL_SIGNAL", std::to_string(sig).c_str(), 1);
    };
}

long peak_kib(const std::string& dir, const std::vector<std::string>& args)
{
    const int child = start_prelvik(dir, args);
    int raw = 0;
    struct rusage usage{};
    // wait4 reports this child's usage alone, where getrusage would give the largest of all
    // children reaped so far.
    wait4(child, &raw, 0, &usage);
    return usage.ru_maxrss;
}

void limit_file_size(long bytes)
{
    // The hard limit is lowered too, so an unprivileged process cannot raise it again. It survives
    // execv, so a setup can call this for the program.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

process_facts facts_of_process(int pid, int sig)
{
    process_facts facts{};
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = read_file(proc + "/status");
    const std::size_t state = status.find("\nState:\t");
    const std::size_t caught = status.find("\nSigCgt:\t");
    if (state == std::string::npos || caught == std::string::npos)
        return facts;
    const char letter = status[state + 8];
    facts.alive = letter != 'Z' && letter != 'X';
    facts.sleeping = letter == 'S';
    const unsigned long long mask = std::strtoull(status.c_str() + caught + 9, nullptr, 16);
    facts.catches = ((mask >> (sig - 1)) & 1) != 0;
    const std::string io = read_file(proc + "/io");
    const std::size_t rchar = io.find("rchar: ");
    facts.bytes_read = rchar == std::string::npos ? 0 : std::atoll(io.c_str() + rchar + 7);
    return facts;
}

int wait_for_end(int pid)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int raw = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        const pid_t got = waitpid(pid, &raw, WNOHANG);
        if (got == pid)
            return raw;
        if (got < 0)
            return -1;
        usleep(500);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return -1;
}

bool wait_for_process(int pid, int sig, const std::function<bool(const process_facts&)>& ready)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        const process_facts facts = facts_of_process(pid, sig);
        if (!facts.alive)
            return false;
        if (ready(facts))
            return true;
        usleep(500);
    }
    return false;
}
