// Tests of the console's state: each open begins a run's afresh, nothing of an earlier one's kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "support/files.h"

namespace {

// Standard output taken to a file for the while of one test.
struct output_to_file {
    int saved;
    explicit output_to_file(const char* path)
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~output_to_file()
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
};

struct kept_lines {
    std::string lines;
};

bool keep_line(void* context, message_kind, std::string_view line)
{
    static_cast<kept_lines*>(context)->lines.append(line).append("|");
    return true;
}

} // namespace

// A run that never reached console_close leaves nothing for the next: not
// its log's sink, its lost output, its column.
TEST(Console, EachOpenBeginsAfresh)
{
    const std::string dir = make_scratch_dir();
    kept_lines first;
    kept_lines second;
    {
        const output_to_file full("/dev/full");
        console_open(true);
        console_tee_lines(keep_line, &first);
        console_begin(message_kind::note);
        console_text("lost");
        console_flush();
        EXPECT_TRUE(console_output_lost());
    }
    const std::string out = dir + "/out";
    {
        const output_to_file file(out.c_str());
        console_open(true);
        EXPECT_FALSE(console_output_lost());
        EXPECT_EQ(console_column(), 0);
        console_begin(message_kind::note);
        console_text("note\n");
        console_tee_lines(keep_line, &second);
        console_text("kept\n");
        console_close();
    }
    EXPECT_EQ(first.lines, "");
    EXPECT_EQ(second.lines, "kept|");
    EXPECT_EQ(read_file(out), "note\nkept\n");
    remove_scratch_dir(dir);
}

// What console_close gives back is what a program that never opened it has.
TEST(Console, CloseForgetsTheRun)
{
    const std::string dir = make_scratch_dir();
    kept_lines lines;
    const std::string out = dir + "/out";
    {
        const output_to_file file(out.c_str());
        console_open(true, true);
        console_tee_lines(keep_line, &lines);
        console_begin(message_kind::note);
        console_text("quiet ");
        console_close();
        console_begin(message_kind::note);
        console_text("said\n");
        console_flush();
    }
    EXPECT_EQ(lines.lines, "");
    EXPECT_EQ(read_file(out), "said\n");
    remove_scratch_dir(dir);
}
