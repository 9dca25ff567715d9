// Tests of the program in a real terminal (tmux): screen lines, colours, cursor.
#include <algorithm>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/console.h"
#include "run/exit_status.h"
#include "support/files.h"
#include "support/program.h"
#include "support/terminal.h"
#include "support/texts.h"

namespace {

using Terminal = TerminalTest;

TEST_F(Terminal, TheProcessingLineShowsTheTimeAndTheCursorComesBack)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,Sys,Town,Alpha_One,-,300\r\n");
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " a.ndl /r");
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("Обрабатываем файл нод/поинтлиста: a.ndl  0 сек.\n Всего найдено 0 совпадений имен.\n"),
              std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("Всего добавлено 1 имен."), std::string::npos) << run.text;
    EXPECT_TRUE(run.cursor_visible);
}

} // namespace

namespace {

// The program run with args by a shell that first leaves its process id in
// .pid, for the test to see where the run is.
std::string prelvik_leaving_pid(const std::string& args)
{
    return "sh -c 'echo $$ > .pid; exec " PRELVIK_BINARY " " + args + "'";
}

// Returns true when the pipe the process reads as its standard input holds no byte unread.
bool input_drained(int pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
    int unread = -1;
    const bool drained = fd >= 0 && ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
    if (fd >= 0)
        close(fd);
    return drained;
}

// Runs command (ending in a prelvik run started by prelvik_leaving_pid) in
// a terminal, presses key once the program shows its list and is as ready
// says, and checks that the run ended by that key's signal and that the
// terminal came back sane.
terminal_run stop_in_terminal(const std::string& dir, const std::string& command, const std::string& key, int signal_number,
                              const std::function<bool(int pid, const process_facts&)>& ready)
{
    const terminal_session session =
        start_in_terminal(dir, "stty -g > .stty-before; " + command + "; s=$?; stty -g > .stty-after; (exit $s)");
    EXPECT_TRUE(wait_for_screen(session, "Обрабатываем файл нод/поинтлиста", 5000));
    const int pid = std::atoi(read_file(dir + "/.pid").c_str());
    EXPECT_TRUE(pid > 0 && wait_for_process(pid, signal_number, [&](const process_facts& facts) { return ready(pid, facts); }))
        << "the run never got where the key was to find it";
    send_keys(session, key);
    const terminal_run run = finish_in_terminal(session);
    EXPECT_EQ(run.status, SIGNAL_STATUS_BASE + signal_number) << run.text;
    EXPECT_TRUE(run.cursor_visible);
    EXPECT_EQ(read_file(dir + "/.stty-before"), read_file(dir + "/.stty-after"));
    // The terminal's own colours are back once the program has gone (tmux
    // may put the two resets on both sides of a line end).
    std::string joined = run.screen;
    std::erase(joined, '\n');
    EXPECT_NE(joined.find(SCREEN_DEFAULT_COLOURS, joined.find("Обрабатываем файл нод/поинтлиста")), std::string::npos)
        << testing::PrintToString(run.screen);
    return run;
}

// Ctrl-C and Ctrl-\ while the run waits on a pipe: the record read so far
// stays, whole, and the terminal is as it was.
TEST_F(Terminal, AStopKeyWhileBlockedOnAPipeKeepsTheRecordsAndTheTerminal)
{
    const struct {
        const char* key;
        int signal_number;
    } keys[] = {{"C-c", SIGINT}, {"'C-\\'", SIGQUIT}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const std::string dir = make_scratch_dir();
        // The record is in the pipe, the run has read it all and waits for more.
        stop_in_terminal(dir, "(printf 'Zone,2\\r\\nHost,50\\r\\n,1,S,T,Alpha_One\\r\\n'; touch .written; sleep 30) | " + prelvik_leaving_pid("/dev/stdin"),
                         k.key, k.signal_number, [&dir](int pid, const process_facts& facts) {
                             return facts.catches && facts.sleeping && file_exists(dir + "/.written") && input_drained(pid);
                         });
        const std::string written = read_file(dir + "/gate.usr");
        EXPECT_TRUE(written.size() >= 31 && written.substr(written.size() - 31) == " 2:50/1.0           Alpha One\r\n")
            << written;
    }
}

TEST_F(Terminal, CtrlCDuringALongRunLeavesNoNewList)
{
    const std::string dir = make_scratch_dir();
    // An endless list of new names keeps the run busy until it is stopped.
    stop_in_terminal(dir, "awk 'BEGIN { print \"Zone,2\\r\"; for (i = 0; ; i++) printf \",%d,S,T,Name_%d\\r\\n\", i % 30000, i }' | " +
                              prelvik_leaving_pid("/dev/stdin /r"),
                     "C-c", SIGINT, [](int, const process_facts& facts) { return facts.catches && facts.bytes_read > (1 << 20); });
    // Cut short, a new list never takes the old one's place.
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
    EXPECT_EQ(new_lists_left(dir), "");
}

} // namespace

namespace {

std::size_t count_of(const std::string& text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

TEST_F(Terminal, RedirectedOutputIsPlainTextAndTheScreenStaysQuiet)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", net_list(1, 3, "Name"));
    const terminal_run to_file = run_in_terminal(dir, PRELVIK_BINARY " a.ndl /r >> night.log 2>&1");
    EXPECT_EQ(to_file.status, 0);
    const std::string log = read_file(dir + "/night.log");
    EXPECT_NE(log.find("Обрабатываем файл нод/поинтлиста: a.ndl  0 сек.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(to_file.text.find("Обрабатываем"), std::string::npos) << to_file.text;

    const terminal_run to_pipe = run_in_terminal(dir, PRELVIK_BINARY " a.ndl /r | tail -1");
    EXPECT_NE(to_pipe.text.find("Всего добавлено 3 имен.\n<end>"), std::string::npos) << to_pipe.text;
    EXPECT_EQ(to_pipe.text.find("Обрабатываем"), std::string::npos) << to_pipe.text;
    EXPECT_EQ(to_pipe.output.find('\x1b'), std::string::npos);
}

TEST_F(Terminal, WhatIsTypedAheadReachesTheShell)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", net_list(1, 3, "Name"));
    const terminal_session session =
        start_in_terminal(dir, "while [ ! -e .typed ]; do sleep 0.05; done; " PRELVIK_BINARY
                               " a.ndl a.ndl /r; read -r typed; echo \"typed=<$typed>\"");
    send_keys(session, "'echo typed' Enter");
    // The program starts only once the terminal has echoed what was typed ahead.
    EXPECT_TRUE(wait_for_screen(session, "echo typed", 20000));
    write_file(dir + "/.typed", "");
    const terminal_run run = finish_in_terminal(session);
    EXPECT_NE(run.text.find("typed=<echo typed>"), std::string::npos) << run.text;
}

TEST_F(Terminal, TheSignNeverWrapsOrScrolls)
{
    // Processing lines of 72 to 80 columns: on a 40-column screen the name
    // ends on the second row at columns 32 to 40, on an 80-column one at 72 to 80.
    const std::string dir = make_scratch_dir();
    write_file(dir + "/list.ndl", net_list(1, 2000, "Name"));
    std::string runs;
    for (int len = 36; len <= 44; ++len) {
        const std::string name = std::string(static_cast<std::size_t>(len - 4), 'n') + ".ndl";
        ASSERT_EQ(symlink("list.ndl", (dir + "/" + name).c_str()), 0);
        runs += join({runs.empty() ? "" : "; ", PRELVIK_BINARY " ", name, " /r"});
    }
    for (const auto& [width, height] : {std::pair{40, 10}, std::pair{80, 24}}) {
        SCOPED_TRACE(width);
        const terminal_run run = run_in_terminal(dir, "seq 1 30; " + runs, width, height);
        EXPECT_EQ(run.status, 0);
        // A frame that wrapped or scrolled would stay behind in the scrollback.
        EXPECT_EQ(run.scrollback.find('%'), std::string::npos) << run.scrollback;
    }
}

// Wide characters (CJK, emoji) take two cells each: the time goes behind
// the name's end, which stays whole, and the sign never wraps.
TEST_F(Terminal, ANameOfWideCharactersStaysWholeBeforeTheTime)
{
    const std::string dir = make_scratch_dir();
    const std::string names[] = {"日本語のリスト.ndl", "\xf0\x9f\x93\xa1\xf0\x9f\x93\xa1.ndl", "ｆｕｌｌ.ndl", "e\xcc\x81te\xcc\x81.ndl"};
    std::string runs;
    for (const std::string& name : names) {
        write_file(dir + "/" + name, net_list(1, 3000, "Name"));
        runs += join({runs.empty() ? "" : "; ", PRELVIK_BINARY " '", name, "' /r"});
    }
    // A name that ends two cells short of a 60-column screen's edge: no room for the sign.
    const std::string near_edge = "漢字漢字漢字漢字漢字.ndl"; // 34 + 24 cells
    write_file(dir + "/" + near_edge, net_list(1, 3000, "Name"));
    runs += join({"; " PRELVIK_BINARY " '", near_edge, "' /r"});
    const terminal_run run = run_in_terminal(dir, runs, 60, 40);
    EXPECT_EQ(run.status, 0) << run.text;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(run.scrollback.find("Обрабатываем файл нод/поинтлиста: " + name + "  0 сек."), std::string::npos)
            << run.scrollback;
    }
    EXPECT_NE(run.scrollback.find("Обрабатываем файл нод/поинтлиста: " + near_edge), std::string::npos) << run.scrollback;
    EXPECT_EQ(run.scrollback.find('%'), std::string::npos) << run.scrollback;
}

TEST_F(Terminal, ALongRunSendsFewUpdates)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/big.ndl", net_list(1, 400000, "Name"));
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " big.ndl big.ndl /r");
    EXPECT_EQ(run.status, 0);
    // Each frame ends in '%'; at about 20 a second even a slow machine sends a few hundred at most.
    EXPECT_GT(count_of(run.output, '%'), 0u);
    EXPECT_LT(count_of(run.output, '%'), 300u);
    EXPECT_LT(run.output.size(), 20000u);
}

TEST_F(Terminal, NamesCannotSteerTheScreen)
{
    const std::string dir = make_scratch_dir();
    const std::string name = "x\x1b]2;HACKED\a\x1b[2J.ndl";
    write_file(dir + "/" + name, net_list(1, 3, "Name"));
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " x*.ndl /r");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.text.find("Обрабатываем файл нод/поинтлиста: x\\x1b]2;HACKED\\x07\\x1b[2J.ndl  0 сек."), std::string::npos)
        << run.text;
    EXPECT_EQ(run.title.find("HACKED"), std::string::npos) << run.title;
    // The banner is still on the screen: nothing cleared it.
    EXPECT_NE(run.text.find("Представляет:"), std::string::npos);
}

// Waits until the screen shows text, or gives up after timeout_ms.
bool wait_for_text(const terminal_session& session, const std::string& text, int timeout_ms)
{
    return wait_for_screen(session, text, timeout_ms);
}

TEST_F(Terminal, CtrlZGivesTheTerminalBackAndFgTakesItAgain)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/first.ndl", net_list(1, 3, "Name"));
    const terminal_session session = start_shell_in_terminal(dir);
    ASSERT_TRUE(wait_for_text(session, "$", 5000));
    // The last record comes once the test says so, after the job is stopped and taken back.
    send_keys(session, join({"'(cat first.ndl; tmux -L " + session.name + " wait-for late; printf \",9,S,T,Late_One\\r\\n\") | " PRELVIK_BINARY
                             " /dev/stdin /r' Enter"}));
    // The cursor was hidden before the processing line was written.
    ASSERT_TRUE(wait_for_text(session, "Обрабатываем файл", 5000));
    EXPECT_FALSE(cursor_shown(session));
    send_keys(session, "C-z");
    ASSERT_TRUE(wait_for_text(session, "Stopped", 5000)) << screen_text(session);
    EXPECT_TRUE(cursor_shown(session));
    // The shell's word once the job has ended, spelled apart on the typed line.
    send_keys(session, "\"fg; echo job''ended\" Enter");
    std::system(("tmux -L " + session.name + " wait-for -S late").c_str());
    ASSERT_TRUE(wait_for_text(session, "Всего добавлено 4 имен.", 10000)) << screen_text(session);
    ASSERT_TRUE(wait_for_text(session, "jobended", 10000)) << screen_text(session);
    EXPECT_TRUE(cursor_shown(session));
    const std::string screen = screen_text(session);
    // The shell's own lines are all still there; the run went on below them.
    EXPECT_NE(screen.find("Stopped"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Всего добавлено 4 имен."), std::string::npos) << screen;
    EXPECT_LT(screen.find("Stopped"), screen.find("Всего добавлено 4 имен.")) << screen;
    std::system(("tmux -L " + session.name + " kill-server >/dev/null 2>&1").c_str());
    EXPECT_EQ(read_file(dir + "/gate.usr").substr(user_list_header().size()),
              " 2:50/1.0           Name 1\r\n 2:50/2.0           Name 2\r\n 2:50/3.0           Name 3\r\n"
              " 2:50/9.0           Late One\r\n");
}

TEST_F(Terminal, ABackgroundJobWritesPlainText)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", net_list(1, 3, "Name"));
    const terminal_session session = start_shell_in_terminal(dir);
    ASSERT_TRUE(wait_for_text(session, "$", 5000));
    send_keys(session, "'" PRELVIK_BINARY " a.ndl /r & wait; echo job''ended' Enter");
    ASSERT_TRUE(wait_for_text(session, "Всего добавлено 3 имен.", 5000)) << screen_text(session);
    // Whatever the job wrote after its last line is on the screen once the shell has seen it end.
    ASSERT_TRUE(wait_for_text(session, "jobended", 5000)) << screen_text(session);
    const std::string screen = capture("tmux -L " + session.name + " capture-pane -e -p -t " + session.name);
    std::system(("tmux -L " + session.name + " kill-server >/dev/null 2>&1").c_str());
    // No colour, and so no cursor moves either, came from the job.
    EXPECT_NE(screen.find("\nprelvik " PRELVIK_VERSION), std::string::npos) << testing::PrintToString(screen);
    EXPECT_EQ(screen.find(SCREEN_WHITE), std::string::npos) << testing::PrintToString(screen);
}

} // namespace
