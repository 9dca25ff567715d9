// Tests of the start-up banner and the usage screen, on a terminal and without one.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

#define SGR(n) "\x1b[" #n "m"

const std::string BANNER_SCREEN = "\n\n" SGR(97) SGR(40) "Ярослав Прельвиков (2:5020/2026)\n"
                                  "Представляет:\n" SGR(32)
                                  "Программа конвертации нодлиста/поинтлиста в список имен для гейта Morvesa\n";
const std::string USAGE_TEXT =
    "Укажите пожалуйста аргументы:\n"
    "prelvik.exe [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\n"
    "Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"
    "В конце параметр /r говорит о создании нового списка и удалению старого,\n"
    "по умолчанию будет добавление к старому.\n"
    "При совпадении имен остается то имя которое встретилось первым";

TEST(Banner, UsageScreenInATerminal)
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
    const std::string dir = make_scratch_dir();
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY);
    EXPECT_EQ(run.status, 1);
    // Light blue text, the full stop in light grey, then the terminal's own colours again.
    const std::string expected = BANNER_SCREEN + SGR(94) + USAGE_TEXT + SGR(37) ".\n" SGR(39) SGR(49) "<end>";
    EXPECT_EQ(run.screen.substr(0, expected.size()), expected);
    EXPECT_TRUE(run.cursor_visible);
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
}

TEST(Banner, RunLeavesLightGreyThenTheTerminalDefaults)
{
    if (!have_tmux())
        GTEST_SKIP() << "tmux is not installed";
    const std::string dir = make_scratch_dir();
    const terminal_run run = run_in_terminal(dir, PRELVIK_BINARY " /r");
    EXPECT_EQ(run.status, 0);
    const std::string expected = BANNER_SCREEN + SGR(37) "Открываем файл списка пользователей в режиме перезаписи: gate.usr\n";
    EXPECT_EQ(run.screen.substr(0, expected.size()), expected);
    EXPECT_NE(run.screen.find("Всего добавлено 0 имен.\n" SGR(39) SGR(49) "<end>"), std::string::npos) << run.screen;
}

TEST(Banner, UsageWithoutATerminalIsPlainText)
{
    const std::string dir = make_scratch_dir();
    const program_run run = run_prelvik(dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "\n\nЯрослав Прельвиков (2:5020/2026)\nПредставляет:\n"
                          "Программа конвертации нодлиста/поинтлиста в список имен для гейта Morvesa\n" +
                              USAGE_TEXT + ".\n");
    EXPECT_FALSE(file_exists(dir + "/gate.usr"));
}

} // namespace
