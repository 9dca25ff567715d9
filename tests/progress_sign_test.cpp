// Tests of the progress sign: its place behind the name, its frames, its pacing.
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "console/console.h"
#include "run/progress_sign.h"
#include "support/terminal.h"

namespace {

// The move back to the sign's place at column n.
std::string to_column(int n)
{
    return "\r" CSI + std::to_string(n) + "C";
}

TEST(ProgressSign, FramesFallOnTheOldSearchsLines)
{
    const struct {
        std::uint64_t before, passes;
        int frame;
    } cases[] = {
        {0, 0, -1},    {0, 1, 0},      {1, 99, -1},    {1, 100, 100},  {100, 1, 100},        {0, 401, 400},
        {400, 1, 400}, {401, 100, 100}, {0, 1000, 100}, {250, 60, 300}, {(1ULL << 40), 100, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        SCOPED_TRACE(c.passes);
        EXPECT_EQ(last_frame_of_search(c.before, c.passes), c.frame);
    }
}

TEST(ProgressSign, PercentIsTruncatedAndZeroShowsBlank)
{
    const struct {
        std::int64_t pos, size;
        long percent;
    } cases[] = {{0, 100, 0}, {1, 3, 33}, {2, 3, 66}, {999, 1000, 99}, {1000, 1000, 100}, {5, 0, 0},
                 {1LL << 40, 1LL << 41, 50}, {2, 1, 200}, {-5, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(progress_percent(c.pos, c.size), c.percent);
    }
}

// Marks the place in the terminal's bytes from which a test looks.
void mark()
{
    console_flush();
    (void)!write(STDOUT_FILENO, "\x01", 1);
}

// The bytes behind the last mark.
std::string behind_mark(const std::string& bytes)
{
    const std::size_t at = bytes.rfind('\x01');
    return at == std::string::npos ? "<no mark>" : bytes.substr(at + 1);
}

TEST(ProgressSign, StandsBehindTheNameAndGoesAtTheEnd)
{
    const std::string drawn = drawn_on_a_terminal(80, [] {
        progress_sign sign{};
        console_text("Обрабатываем файл нод/поинтлиста: a.ndl ");
        sign_begin(sign);
        mark();
        // A search of 201 lines from the first: line 201 showed step 200.
        sign_passes(sign, 201, 2, 3);
        sign_end(sign);
        // The cursor is back where the sign began.
        console_text(std::to_string(console_column()));
    });
    EXPECT_EQ(behind_mark(drawn), to_column(40) + "|  66%" + to_column(40) + std::string(SEQ_CLEAR_LINE_END) + "40");
}

// The sign's time, moved on by the test alone: frames are paced by what
// the test does, not by how fast the machine runs it.
std::chrono::steady_clock::time_point test_time{};
std::chrono::steady_clock::time_point test_clock()
{
    return test_time;
}

TEST(ProgressSign, DrawnAtMostTwentyTimesASecondAndOnceMoreAtTheEnd)
{
    const auto draw_many = [](progress_sign& sign) {
        sign.clock = test_clock;
        console_text("x ");
        sign_begin(sign);
        mark();
        // Searches of 100 lines each: every one shows a frame.
        for (int i = 0; i < 1000; ++i)
            sign_passes(sign, 100, i, 1000);
    };
    // The first frame at once; the rest wait for their time, the last for the end.
    EXPECT_EQ(behind_mark(drawn_on_a_terminal(80,
                                              [&] {
                                                  progress_sign sign{};
                                                  draw_many(sign);
                                              })),
              to_column(2) + "-    %");
    EXPECT_EQ(behind_mark(drawn_on_a_terminal(80,
                                              [&] {
                                                  progress_sign sign{};
                                                  draw_many(sign);
                                                  sign_end(sign);
                                              })),
              to_column(2) + "-    %" + to_column(2) + "/  99%" + to_column(2) + std::string(SEQ_CLEAR_LINE_END));
    const std::string paced = drawn_on_a_terminal(80, [] {
        progress_sign sign{};
        sign.clock = test_clock;
        console_text("x ");
        sign_begin(sign);
        mark();
        sign_passes(sign, 100, 0, 1);
        // Within 50 ms not a frame more, however many records come.
        test_time += std::chrono::milliseconds(49);
        for (int i = 0; i < 256; ++i)
            sign_passes(sign, 100, 1, 3);
        test_time += std::chrono::milliseconds(11);
        // The clock is looked at only now and then: within a few hundred records.
        for (int i = 0; i < 256; ++i)
            sign_passes(sign, 100, 1, 2);
    });
    EXPECT_EQ(behind_mark(paced), to_column(2) + "-    %" + to_column(2) + "-  50%");
}

TEST(ProgressSign, NeverWritesIntoTheLastColumn)
{
    // Behind names that end near the edge of a 40-column screen: the frame
    // takes six columns and leaves the last one free; a name that filled
    // its row leaves the cursor waiting to wrap.
    const struct {
        int end;  // where the name ends
        int column; // where the sign stands, -1 for nowhere
    } cases[] = {
        {30, 30}, {33, 33}, {34, -1}, {39, -1}, {40, -1}, {41, 1}, {45, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        const std::string drawn = drawn_on_a_terminal(40, [&c] {
            progress_sign sign{};
            console_text(std::string(static_cast<std::size_t>(c.end), 'n'));
            sign_begin(sign);
            mark();
            sign_passes(sign, 1, 0, 1);
            sign_end(sign);
        });
        EXPECT_EQ(behind_mark(drawn),
                  c.column < 0 ? "" : to_column(c.column) + "-    %" + to_column(c.column) + std::string(SEQ_CLEAR_LINE_END));
    }
}

} // namespace
