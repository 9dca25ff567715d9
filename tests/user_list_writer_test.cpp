// Tests of the user list's writer: lines with CR LF, lines longer than its buffer, and a failed write cut back to the last whole line.
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"
#include "userlist/user_list_writer.h"

namespace {

TEST(UserListWriter, WritesLinesWithCrLfWhateverTheirLength)
{
    const std::string dir = make_scratch_dir();
    const std::string long_line(WRITER_BUFFER_SIZE + 10, 'x');
    const int fd = open((dir + "/out").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    user_list_writer writer{};
    failure_reason why{};
    ASSERT_TRUE(writer_open(writer, fd, false, why));
    writer_put_line(writer, "abc");
    writer_put_line(writer, "");
    writer_put_line(writer, long_line);
    EXPECT_TRUE(writer_close(writer));
    EXPECT_EQ(read_file(dir + "/out"), "abc\r\n\r\n" + long_line + "\r\n");
    remove_scratch_dir(dir);
}

// A disk that fills in the middle of a write: the file keeps its whole
// lines only, and the failure stays with the writer.
TEST(UserListWriter, AFailedWriteIsCutBackToTheLastWholeLine)
{
    const std::string dir = make_scratch_dir();
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        limit_file_size(1000);
        const int fd = open((dir + "/out").c_str(), O_RDWR | O_CREAT, 0644);
        user_list_writer writer{};
        failure_reason why{};
        if (fd < 0 || !writer_open(writer, fd, true, why))
            _exit(3);
        for (int i = 0; i < 100; ++i)
            writer_put_line(writer, "a line of some thirty bytes..");
        const bool whole = writer_close(writer);
        _exit(!whole && writer.failed && writer.why.error == EFBIG && !writer.part_line_left ? 0 : 4);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    const std::string left = read_file(dir + "/out");
    EXPECT_EQ(left.size() % 31, 0u);
    EXPECT_LE(left.size(), 1000u);
    EXPECT_TRUE(whole_crlf_lines(left));
    remove_scratch_dir(dir);
}

} // namespace
