// Test helpers for the terminal: the program run in a tmux pane, its screen read back, keys typed into it; the console on a pseudo-terminal.
#include "support/terminal.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "support/files.h"
#include "support/texts.h"

namespace {

bool have_tmux()
{
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace

std::string drawn_on_a_terminal(int width, const std::function<void()>& draw)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const winsize size{40, static_cast<unsigned short>(width), 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    const std::string slave_name = ptsname(master);
    // Held open across the fork, so that the terminal's other side has been
    // open even if the child fails before it opens its own: the reads below
    // then end, instead of waiting for a side that never comes.
    const int held = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own whose terminal is the pseudo-terminal, with
        // the child in its foreground: a screen as a run at a prompt has.
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0)
            _exit(126);
        // Only now: the other side is never without an open end until the child ends.
        close(held);
        ioctl(slave, TIOCSCTTY, 0);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        dup2(slave, STDOUT_FILENO);
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        console_open();
        draw();
        console_flush();
        _exit(0);
    }
    close(held);
    // Once the child has gone, its terminal has no other side and a read
    // ends with what it wrote: no byte is left behind.
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
    return bytes;
}

void TerminalTest::SetUp()
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
}

std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

namespace {

// The tmux servers of a test keep their sockets in a folder of the test's
// own (tmux takes TMUX_TMPDIR for /tmp), taken away when the test ends:
// none is left in /tmp, whatever server a test left running.
std::string& socket_folder()
{
    static std::string folder;
    return folder;
}

void remove_socket_folder()
{
    if (!socket_folder().empty())
        std::system(("rm -rf " + shell_quote(socket_folder())).c_str());
}

void use_own_socket_folder()
{
    if (!socket_folder().empty())
        return;
    char folder[] = "/tmp/prelvik-tmux-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        ADD_FAILURE() << "no folder for tmux's sockets";
        return;
    }
    socket_folder() = folder;
    setenv("TMUX_TMPDIR", folder, 1);
    std::atexit(remove_socket_folder);
}

terminal_session new_session(const std::string& dir)
{
    static int counter = 0;
    use_own_socket_folder();
    return terminal_session{join({"prelvik-test-", std::to_string(getpid()), "-", std::to_string(counter++)}), dir};
}

// Logs every byte written to the pane into dir/.pane-output.
void log_pane_output(const terminal_session& session)
{
    std::system(("tmux -L " + session.name + " pipe-pane -o -t " + session.name + " " +
                 shell_quote("cat >> " + shell_quote(session.dir + "/.pane-output")))
                    .c_str());
}

} // namespace

terminal_session start_in_terminal(const std::string& dir, const std::string& command, int width, int height)
{
    const terminal_session session = new_session(dir);
    // What an earlier run in the same folder left must not be taken for this one's.
    for (const char* left : {"/.done", "/.status", "/.pane-output"})
        unlink((dir + left).c_str());
    // The shell stays open after the program so the screen can be read; its
    // trap keeps it alive through a Ctrl-C or Ctrl-\, which its children take as usual.
    const std::string script = "trap : INT QUIT; cd " + shell_quote(dir) + "; " + command + "; echo $? > .status; echo '<end>'; touch .done; exec sleep 60";
    // The shell waits for a word from the test before the command, so that
    // the pane's output is logged from its first byte.
    const std::string start = "tmux -L " + session.name + " -f /dev/null new-session -d -s " + session.name + " -x " +
        std::to_string(width) + " -y " + std::to_string(height) + " env LANG=C.UTF-8 TERM=screen sh -c " +
        shell_quote("tmux -L " + session.name + " wait-for go; " + script);
    if (std::system(start.c_str()) != 0)
        ADD_FAILURE() << "tmux did not start";
    log_pane_output(session);
    std::system(("tmux -L " + session.name + " wait-for -S go").c_str());
    return session;
}

terminal_session start_shell_in_terminal(const std::string& dir)
{
    const terminal_session session = new_session(dir);
    const std::string start = "tmux -L " + session.name + " -f /dev/null new-session -d -s " + session.name +
        " -x 120 -y 40 -c " + shell_quote(dir) + " env LANG=C.UTF-8 TERM=screen PS1='$ ' bash --norc --noprofile -i";
    if (std::system(start.c_str()) != 0)
        ADD_FAILURE() << "tmux did not start";
    log_pane_output(session);
    return session;
}

std::string screen_text(const terminal_session& session)
{
    return capture("tmux -L " + session.name + " capture-pane -p -t " + session.name);
}

bool cursor_shown(const terminal_session& session)
{
    return capture("tmux -L " + session.name + " display-message -p -t " + session.name + " '#{cursor_flag}'") == "1\n";
}

bool wait_for_screen(const terminal_session& session, const std::string& text, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (capture("tmux -L " + session.name + " capture-pane -p -t " + session.name).find(text) != std::string::npos)
            return true;
        usleep(50 * 1000);
    }
    return false;
}

void send_keys(const terminal_session& session, const std::string& keys)
{
    std::system(("tmux -L " + session.name + " send-keys -t " + session.name + " " + keys).c_str());
}

terminal_run finish_in_terminal(const terminal_session& session)
{
    const std::string tmux = "tmux -L " + session.name + " ";
    for (int i = 0; i < 400 && !file_exists(session.dir + "/.done"); ++i)
        usleep(50 * 1000);
    // The shell's last word is on the screen once tmux has drawn all before it.
    static_cast<void>(wait_for_screen(session, "<end>", 20000));
    terminal_run run{"", "", -1, false, "", "", ""};
    run.screen = capture(tmux + "capture-pane -e -p -t " + session.name);
    run.text = capture(tmux + "capture-pane -p -t " + session.name);
    run.cursor_visible = cursor_shown(session);
    run.scrollback = capture(tmux + "capture-pane -p -S - -E - -t " + session.name);
    run.title = capture(tmux + "display-message -p -t " + session.name + " '#{pane_title}'");
    run.output = read_file(session.dir + "/.pane-output");
    std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
    const std::string s = read_file(session.dir + "/.status");
    run.status = s == "<missing>" ? -1 : std::atoi(s.c_str());
    return run;
}

terminal_run run_in_terminal(const std::string& dir, const std::string& command, int width, int height)
{
    return finish_in_terminal(start_in_terminal(dir, command, width, height));
}
