// Issues of a list: which names are issues of a base, and which issue is the newest.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lists/list_issue.h"
#include "support/files.h"
#include "support/issues.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

// Tests three layers of picking a list's issue: the name check alone, the choice among files in a
// scratch directory, and whole program runs judged by their status, messages and gate.usr. The
// directory tests write the files first and then give them fixed modification times through
// set_modified, because the choice goes by time before day number. Each directory is removed at
// the end of its use, so files of one case can't enter the next.
TEST(ListIssue, TellsWhichNamesAreIssuesOfABase)
{
    const struct {
        const char* name;
        bool issue;
        // Three digits count whole, while a letter stands in for the first: nodelist.Z67 gives 67
        // and NodeList.a05 gives 5.
        int day;
    } cases[] = {
        {"nodelist.362", true, 362}, {"NODELIST.003", true, 3}, {"nodelist.Z67", true, 67}, {"NodeList.a05", true, 5},
        {"nodelist", false, 0},      {"nodelist.36", false, 0}, {"nodelist.3620", false, 0}, {"nodelist.txt", false, 0},
        {"nodelist.Z6a", false, 0},  {"nodelist_362", false, 0}, {"nodelists.362", false, 0}, {"xnodelist.362", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so a match that left the day unset would fail below.
        int day = -1;
        EXPECT_EQ(is_issue_of(c.name, "nodelist", day), c.issue);
        // For names that are no issue the table's 0 is filler, and what the call leaves in day is
        // not tested.
        if (c.issue) {
            EXPECT_EQ(day, c.day);
        }
    }
}

TEST(ListIssue, TheNewestIssueIsRead)
{
    constexpr long DEC_27_1996 = 851644800;
    constexpr long JAN_3_1997 = 852249600;
    constexpr long MAR_8_2025 = 1741392000;
    const struct {
        const char* what;
        std::vector<std::pair<std::string, long>> files; // name, modification time
        std::string chosen;                              // "" when none
    } cases[] = {
        {"the later time wins over the higher number", {{"nodelist.362", DEC_27_1996}, {"nodelist.003", JAN_3_1997}}, "nodelist.003"},
        {"on equal times the later day, across the year's turn",
         {{"nodelist.003", JAN_3_1997}, {"nodelist.362", JAN_3_1997}}, "nodelist.003"},
        {"on equal times the later day", {{"nodelist.100", JAN_3_1997}, {"nodelist.099", JAN_3_1997}}, "nodelist.100"},
        {"an archive of the newest issue", {{"nodelist.003", JAN_3_1997}, {"NODELIST.Z67", MAR_8_2025}}, "NODELIST.Z67"},
        {"other names do not count", {{"nodelist.txt", MAR_8_2025}, {"nodelist.3620", MAR_8_2025}, {"nodelist.362", DEC_27_1996}},
         "nodelist.362"},
        {"no issue at all", {{"nodelist.txt", MAR_8_2025}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        for (const auto& [name, when] : c.files) {
            write_file(dir + "/" + name, "");
            set_modified(dir + "/" + name, when);
        }
        char chosen[4096];
        char skipped[4096];
        const std::string base = dir + "/nodelist";
        const list_choice choice = choose_list_file(base, chosen, skipped, {});
        EXPECT_EQ(std::string(choice.path), c.chosen.empty() ? base : dir + "/" + c.chosen);
        remove_scratch_dir(dir);
    }
}

TEST(ListIssue, ARunReadsTheNewestIssueOfABase)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/nodelist.362", "Zone,2\r\nHost,50\r\n,1,S,T,Old_Issue\r\n");
    write_file(dir + "/nodelist.003", "Zone,2\r\nHost,50\r\n,1,S,T,New_Issue\r\n");
    set_modified(dir + "/nodelist.362", 851644800);
    set_modified(dir + "/nodelist.003", 852249600);
    program_run run = run_prelvik(dir, {"nodelist", "/r"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Обрабатываем файл нод/поинтлиста: nodelist.003  0 сек."), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), user_list_header() + " 2:50/1.0           New Issue\r\n");
    // A file of the name itself is read as it is.
    write_file(dir + "/nodelist", "Zone,2\r\nHost,50\r\n,1,S,T,Named_File\r\n");
    run = run_prelvik(dir, {"nodelist", "/r"});
    EXPECT_EQ(read_file(dir + "/gate.usr"), user_list_header() + " 2:50/1.0           Named File\r\n");
    // A newer issue in ARC is named, and the newest one that can be read is read.
    std::remove((dir + "/nodelist").c_str());
    write_file(dir + "/NODELIST.A10", std::string("\x1a\x08NODELIST.010\0\x10\x00\x00\x00", 20) + std::string(60, 'x'));
    set_modified(dir + "/NODELIST.A10", 853000000);
    run = run_prelvik(dir, {"nodelist", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Внимание: более новый выпуск списка программа не читает, распакуйте его: NODELIST.A10\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), user_list_header() + " 2:50/1.0           New Issue\r\n");
    // When every issue is in ARC or ARJ, the newest is the one refused.
    const std::string arc_dir = make_scratch_dir();
    for (const auto& [name, when] : {std::pair<std::string, long>{"NODELIST.A03", 852249600}, {"NODELIST.A10", 852854400},
                                     {"NODELIST.A62", 851644800}}) {
        write_file(arc_dir + "/" + name, std::string("\x1a\x08NODELIST.010\0\x10\x00\x00\x00", 20) + std::string(60, 'x'));
        set_modified(arc_dir + "/" + name, when);
    }
    run = run_prelvik(arc_dir, {"nodelist", "/r"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Архивы этого вида программа не читает, распакуйте список: NODELIST.A10\n"), std::string::npos)
        << run.output;
    remove_scratch_dir(arc_dir);
    // No issue: the usual message.
    run = run_prelvik(dir, {"pointlist", "/r"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Не удается открыть нод/поинтлист: pointlist\nНет такого файла или папки\n"
                              "Выпусков этого списка тоже нет: pointlist.NNN, pointlist.?NN\n"),
              std::string::npos)
        << run.output;
    remove_scratch_dir(dir);
}

// The newest issue of a base that cannot be opened is named, not only the base.
TEST(ListIssue, ANewestIssueThatCannotBeOpenedIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    write_file(dir + "/nodelist.362", "Zone,2\r\nHost,50\r\n,1,S,T,Old_Issue\r\n");
    write_file(dir + "/nodelist.003", "Zone,2\r\nHost,50\r\n,1,S,T,New_Issue\r\n");
    set_modified(dir + "/nodelist.362", 851644800);
    set_modified(dir + "/nodelist.003", 852249600);
    ASSERT_EQ(chmod((dir + "/nodelist.003").c_str(), 0600), 0);
    write_file(dir + "/gate.usr", "keep\r\n");
    ASSERT_EQ(chown((dir + "/gate.usr").c_str(), 65534, 65534), 0);
    const program_run run = run_program_at(program_anyone_can_run(), dir, {"nodelist", "/r"}, [] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
    });
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("Не удается открыть нод/поинтлист: nodelist.003\nНет прав доступа\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    remove_scratch_dir(dir);
}

// In a sticky folder anyone may write to, a file named like an issue that
// belongs to neither the user nor the folder's owner is never read: anyone
// may have put it there, newer or made to fit a diff's CRC.
TEST(ListIssue, AnotherUsersIssueInAFolderAnyoneMayWriteToFailsTheRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    constexpr long DEC_27_1996 = 851644800;
    constexpr long JAN_3_1997 = 852249600;
    constexpr long JAN_10_1997 = 852854400;
    const std::string KEEP = "keep\r\n";
    const struct {
        const char* what;
        std::string name;  // a file of another user (65534), or "" for none
        std::string bytes;
        std::string arg;
        std::string said;  // "" for a run that succeeds
    } cases[] = {
        {"a newer issue of the base", "nodelist.017", issue(17, {"Zone,1", "Host,50", ",1,S,T,Intruder,-,300"}), "nodelist",
         "Выпуск списка в общей папке принадлежит другому пользователю, список не принят: nodelist.017\n"},
        {"a copy of the issue a diff applies to", "copy.362", issue(362, BODY_362), "nodediff.010",
         "Файл этого дня в общей папке принадлежит другому пользователю: copy.362\n"},
        {"a copy of the issue, through the base", "copy.362", issue(362, BODY_362), "nodelist",
         "Файл этого дня в общей папке принадлежит другому пользователю: copy.362\n"},
        {"the user's own files alone", "", "", "nodelist", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        for (const auto& [name, bytes, when] : {std::tuple<std::string, std::string, long>{"nodelist.362", issue(362, BODY_362), DEC_27_1996},
                                                 {"nodediff.003", diff_003(), JAN_3_1997},
                                                 {"nodediff.010", diff_010(), JAN_10_1997},
                                                 {c.name, c.bytes, JAN_10_1997 + 86400}}) {
            if (name.empty())
                continue;
            write_file(dir + "/" + name, bytes);
            set_modified(dir + "/" + name, when);
        }
        if (!c.name.empty()) {
            ASSERT_EQ(chown((dir + "/" + c.name).c_str(), 65534, 65534), 0);
        }
        write_file(dir + "/gate.usr", KEEP);
        const program_run run = run_prelvik(dir, {c.arg, "/r"});
        EXPECT_EQ(run.status, c.said.empty() ? 0 : 2) << run.output;
        if (c.said.empty()) {
            EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records({{1, "Alpha One"}, {4, "Delta Four"}, {3, "Gamma Three"}}));
        } else {
            EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        }
        // The folder's owner may put issues there as the user may.
        if (!c.name.empty()) {
            ASSERT_EQ(chown((dir + "/" + c.name).c_str(), 0, 0), 0);
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown((dir + "/" + c.name).c_str(), 65534, 65534), 0);
            EXPECT_EQ(run_prelvik(dir, {c.arg, "/r"}).status, 0);
        }
        remove_scratch_dir(dir);
    }
}

} // namespace
