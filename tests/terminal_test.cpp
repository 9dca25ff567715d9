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
