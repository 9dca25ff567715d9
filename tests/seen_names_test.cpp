// Tests of the seen-names store: which records are dropped, the counters, the progress sign.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "run/run_state.h"
#include "test_support.h"
#include "userlist/seen_names.h"

namespace {

void fresh_store()
{
    reset_run_state();
    close_seen_names();
    ASSERT_TRUE(create_seen_names());
}

std::string rec(const std::string& name)
{
    return " 2:50/1.0           " + name;
}

TEST(SeenNames, FirstOccurrenceWinsByTheNameRules)
{
    const struct {
        const char* what;
        std::vector<std::string> records;
        std::vector<int> answers; // 1: seen before, 0: new
    } cases[] = {
        {"Latin letters fold", {rec("John Doe"), rec("JOHN DOE"), rec("john doe")}, {0, 1, 1}},
        {"Cyrillic letters do not fold", {rec(cp866("Иван Петров")), rec(cp866("ИВАН ПЕТРОВ")), rec(cp866("Иван Петров"))}, {0, 0, 1}},
        {"inner spacing counts", {rec("Ann Lee"), rec("Ann  Lee"), rec("AnnLee")}, {0, 0, 0}},
        {"outer spacing does not", {rec("Ann Lee"), rec("Ann Lee   "), " 2:50/2.0   Ann Lee"}, {0, 1, 1}},
        {"empty names are always new", {rec(""), rec(""), " 2:50/1.0", rec("")}, {0, 0, 0, 0}},
        {"digits and punctuation are exact", {rec("Op-1"), rec("op-1"), rec("Op_1"), rec("Op-2")}, {0, 1, 0, 0}},
        {"a repeat after many others", {rec("A"), rec("B"), rec("C"), rec("D"), rec("a")}, {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_store();
        int added = 0;
        int matched = 0;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(c.records[i]);
            EXPECT_EQ(add_if_new_name(c.records[i]), c.answers[i]);
            (c.answers[i] != 0 ? matched : added) += 1;
        }
        EXPECT_EQ(current_run().names_added, added);
        EXPECT_EQ(current_run().name_matches, matched);
    }
    close_seen_names();
}

TEST(SeenNames, SeededNamesAreSeenButNotCounted)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", ";\r\n; header\r\n\r\n" + rec("Old Name") + "\r\n   \r\n" + rec("Second  ") + "\r\n");
    fresh_store();
    seed_from_file(dir + "/gate.usr");
    EXPECT_EQ(add_if_new_name(rec("OLD NAME")), 1);
    EXPECT_EQ(add_if_new_name(rec("Second")), 1);
    EXPECT_EQ(add_if_new_name(rec("header")), 0);
    EXPECT_EQ(current_run().names_added, 1);
    EXPECT_EQ(current_run().name_matches, 2);
    // A missing user list seeds nothing.
    fresh_store();
    seed_from_file(dir + "/missing.usr");
    EXPECT_EQ(add_if_new_name(rec("Old Name")), 0);
    close_seen_names();
}

// The frames drawn into the capture, as "sign percent" pieces behind each move.
std::vector<std::string> frames_drawn(std::string_view screen, std::string_view move)
{
    std::vector<std::string> frames;
    for (std::size_t at = screen.find(move); at != std::string_view::npos; at = screen.find(move, at + 1))
        frames.emplace_back(screen.substr(at + move.size(), 6));
    return frames;
}

TEST(ProgressSign, FirstRecordDrawsStepZeroAtTheSignsPlace)
{
    console_open_capture(40, 5);
    fresh_store();
    run_state& run = current_run();
    run.progress_x = 40;
    run.progress_y = 5;
    run.list_size = 1000;
    run.list_pos = 0;
    EXPECT_EQ(add_if_new_name(rec("First")), 0);
    EXPECT_EQ(console_captured(), std::string(CSI "5;40H") + "-    %");
    EXPECT_EQ(run.scan_step, 1);
    close_seen_names();
}

TEST(ProgressSign, TurnsEveryHundredPassesAndWrapsAt400)
{
    console_open_capture(1, 1);
    fresh_store();
    run_state& run = current_run();
    run.progress_x = 7;
    run.progress_y = 3;
    run.list_size = 3000;
    // 30 new names make 1 + 2 + ... + 30 = 465 passes: steps 0 to 400, then 1 to 64.
    for (int i = 0; i < 30; ++i) {
        run.list_pos = 100 * i;
        EXPECT_EQ(add_if_new_name(rec("Name " + std::to_string(i))), 0);
    }
    EXPECT_EQ(run.scan_step, 65);
    // Step 100 falls in the 14th search (passes 92..105), made at list_pos 1300 of 3000.
    const std::vector<std::string> frames = frames_drawn(console_captured(), CSI "3;7H");
    const std::vector<std::string> expected = {"-    %", "\\  43%", "|  63%", "/  80%", "-  90%"};
    EXPECT_EQ(frames, expected);
    close_seen_names();
}

TEST(ProgressSign, PercentIsTruncatedAndZeroShowsBlank)
{
    const struct {
        long long pos, size;
        long percent;
    } cases[] = {{0, 100, 0}, {1, 3, 33}, {2, 3, 66}, {999, 1000, 99}, {1000, 1000, 100}, {5, 0, 0},
                 {1LL << 40, 1LL << 41, 50}, {2, 1, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(progress_percent(c.pos, c.size), c.percent);
    }
    console_open_capture(1, 1);
    run_state& run = current_run();
    run.progress_x = 2;
    run.progress_y = 2;
    run.list_size = 3;
    run.list_pos = 2;
    draw_progress(200);
    run.list_pos = 0;
    draw_progress(300);
    EXPECT_EQ(console_captured(), std::string(CSI "2;2H") + "|  66%" + CSI "2;2H" + "/    %");
}

} // namespace
