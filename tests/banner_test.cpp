// Tests of the start-up banner and the usage screen, on a terminal and without one.
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/files.h"
#include "support/program.h"
#include "support/terminal.h"
#include "support/texts.h"

namespace {

using BannerOnATerminal = TerminalTest;

// The program is run in a scratch folder, on a terminal or with its output captured, and what it
// shows is compared with texts from the support helpers. The exit status and the absence of
// gate.usr tell whether a run stopped at its help or went on to work. This text is what a terminal
// run must begin with, colour sequences included.
const std::string BANNER_SCREEN = "\n\n" SCREEN_WHITE SCREEN_ON_BLACK + credit_line() + "\n"
                                  "Представляет:\n" SCREEN_GREEN
                                  "Программа конвертации нодлиста/поинтлиста в список имен для гейта Morvesa\n";
// Kept without its closing full stop, which the tests add themselves because a terminal shows it
// in another colour.
const std::string USAGE_TEXT = usage_text();

TEST_F(BannerOnATerminal, TheUsageScreenHasItsColours)
{
    const std::string dir = make_scratch_dir();
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY);
    EXPECT_EQ(run.status, 1);
    // Light blue text, the full stop in light grey, then the terminal's own colours again.
    const std::string expected = BANNER_SCREEN + SCREEN_LIGHT_BLUE + USAGE_TEXT + SCREEN_LIGHT_GREY ".\n" SCREEN_DEFAULT_COLOURS "<end>";
    // The front of the screen is compared, up to and including the end mark, so whatever follows
    // it does not matter.
    EXPECT_EQ(run.screen.substr(0, expected.size()), expected);
    EXPECT_TRUE(run.cursor_visible);
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
}

TEST_F(BannerOnATerminal, RunLeavesLightGreyThenTheTerminalDefaults)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,Sys,Town,Alpha_One,-,300\r\n");
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " a.ndl /r");
    EXPECT_EQ(run.status, 0);
    const std::string expected = BANNER_SCREEN + SCREEN_LIGHT_GREY "Открываем файл списка пользователей в режиме перезаписи: gate.usr\n";
    EXPECT_EQ(run.screen.substr(0, expected.size()), expected);
    EXPECT_NE(run.screen.find("Всего добавлено 1 имен.\n" SCREEN_DEFAULT_COLOURS "<end>"), std::string::npos) << run.screen;
}

TEST(Banner, UsageWithoutATerminalIsPlainText)
{
    const std::string dir = make_scratch_dir();
    const program_run run = run_prelvik(dir, {});
    EXPECT_EQ(run.status, 1);
    // The whole output must match, so a single colour sequence in it would fail the test.
    EXPECT_EQ(run.output, banner_text() + USAGE_TEXT + ".\n");
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
}

TEST(Banner, HelpAndVersionTouchNoFile)
{
    const struct {
        const char* arg;
        std::string output;
    } cases[] = {
        {"--help", help_text()},
        {"-h", help_text()},
        {"/?", help_text()},
        {"-?", help_text()},
        {"--version", credit_line() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const std::string dir = make_scratch_dir();
        // The /r behind each switch would by itself open the user list for overwriting: the
        // missing gate.usr shows that the switch wins.
        const program_run run = run_prelvik(dir, {c.arg, "/r"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_FALSE(file_exists(dir + "/gate.usr"));
        remove_scratch_dir(dir);
    }
}

// In a terminal too, the text goes where standard output goes.
TEST_F(BannerOnATerminal, HelpGoesWhereStandardOutputGoes)
{
    const std::string dir = make_scratch_dir();
    // The redirection is part of the command line, so standard output is a file while the program
    // still runs in a terminal.
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " --help > help.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir + "/help.txt"), help_text());
    EXPECT_EQ(run.text.find("Укажите"), std::string::npos);
    remove_scratch_dir(dir);
}

} // namespace
