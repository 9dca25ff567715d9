// Tests of the program in a real terminal (tmux): screen lines, colours, cursor.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(Terminal, ProcessingLineAndCursorAfterTheRun)
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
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

#define SGR(n) "\x1b[" #n "m"

// Runs command (ending in a prelvik run) in a terminal, presses Ctrl-C once
// the program shows its list, and checks that the terminal came back sane.
terminal_run interrupt_in_terminal(const std::string& dir, const std::string& command)
{
    const terminal_session session =
        start_in_terminal(dir, "stty -g > .stty-before; " + command + "; s=$?; stty -g > .stty-after; (exit $s)");
    EXPECT_TRUE(wait_for_screen(session, "Обрабатываем файл нод/поинтлиста", 5000));
    usleep(300 * 1000);
    send_keys(session, "C-c");
    const terminal_run run = finish_in_terminal(session);
    EXPECT_EQ(run.status, 130) << run.text;
    EXPECT_TRUE(run.cursor_visible);
    EXPECT_EQ(read_file(dir + "/.stty-before"), read_file(dir + "/.stty-after"));
    // The shell's own text comes in the terminal's default colours (tmux may
    // put the two resets on both sides of a line end).
    std::string joined = run.screen;
    std::erase(joined, '\n');
    EXPECT_NE(joined.find(SGR(39) SGR(49) "<end>"), std::string::npos) << testing::PrintToString(run.screen);
    return run;
}

TEST(Terminal, CtrlCWhileBlockedOnAPipe)
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
    const std::string dir = make_scratch_dir();
    interrupt_in_terminal(dir, "(printf 'Zone,2\\r\\nHost,50\\r\\n,1,S,T,Alpha_One\\r\\n'; sleep 30) | " PRELVIK_BINARY
                               " /dev/stdin");
    const std::string written = read_file(dir + "/gate.usr");
    EXPECT_TRUE(written.size() > 2 && written.substr(written.size() - 31) == " 2:50/1.0           Alpha One\r\n")
        << written;
}

TEST(Terminal, CtrlCDuringALongRun)
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
    const std::string dir = make_scratch_dir();
    // An endless list of new names keeps the run busy until it is stopped.
    interrupt_in_terminal(dir, "awk 'BEGIN { print \"Zone,2\\r\"; for (i = 0; ; i++) printf \",%d,S,T,Name_%d\\r\\n\", i % 30000, i }' | " PRELVIK_BINARY
                               " /dev/stdin /r");
    // Cut short, a new list never takes the old one's place.
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
    EXPECT_EQ(new_lists_left(dir), "");
}

} // namespace
