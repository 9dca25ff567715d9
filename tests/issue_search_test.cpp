// Tests of the issue search: a base's newest issue and the issue a diff applies to, with every doubt on the way a refusal that keeps the user list.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lists/crc16.h"
#include "lists/issue_search.h"
#include "support/files.h"
#include "support/issues.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

constexpr long DEC_27_1996 = 851644800;
constexpr long JAN_3_1997 = 852249600;
constexpr long JAN_10_1997 = 852854400;
constexpr long ONE_WEEK = 7 * 86400;
const std::string KEEP = "keep\r\n";
const std::string NOT_APPLIED = "Разностный файл не применен, список не принят: ";

struct file_at {
    std::string name;
    std::string bytes;
    long when;
};

void lay_out(const std::string& dir, const std::vector<file_at>& files)
{
    for (const file_at& f : files) {
        write_file(dir + "/" + f.name, f.bytes);
        set_modified(dir + "/" + f.name, f.when);
    }
}

// The chain 362 -> 003 -> 010, with the bytes of one file replaced.
std::vector<file_at> chain_with(const std::string& name = "", const std::string& bytes = "")
{
    std::vector<file_at> files = {{"nodelist.362", issue(362, BODY_362), DEC_27_1996},
                                  {"nodediff.003", diff_003(), JAN_3_1997},
                                  {"nodediff.010", diff_010(), JAN_10_1997}};
    for (file_at& f : files)
        if (f.name == name)
            f.bytes = bytes;
    return files;
}

const std::string GATE_003 = issue_records({{1, "Alpha One"}, {3, "Gamma Three"}});
const std::string GATE_010 = issue_records({{1, "Alpha One"}, {4, "Delta Four"}, {3, "Gamma Three"}});


TEST(IssueSearch, ADamagedDiffAnywhereInAChainFailsTheRunAndIsNamed)
{
    for (const diff_damage& harm : DIFF_DAMAGES) {
        for (const std::string place : {"nodediff.003", "nodediff.010"}) {
            for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"nodelist"}, {"nodediff.010", "/r"}}) {
                SCOPED_TRACE(std::string(harm.what) + " in " + place + ", given " + args[0]);
                const std::string dir = make_scratch_dir();
                const std::string original = place == "nodediff.003" ? diff_003() : diff_010();
                lay_out(dir, chain_with(place, harm.make(original)));
                write_file(dir + "/gate.usr", KEEP);
                const program_run run = run_prelvik(dir, args);
                EXPECT_EQ(run.status, 2) << run.output;
                EXPECT_NE(run.output.find(place + "\n"), std::string::npos) << run.output;
                EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
                remove_scratch_dir(dir);
            }
        }
    }
}

// Makes a socket at path, as a program serving it would leave one.
void make_socket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof at.sun_path);
    std::snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    close(fd);
}

TEST(IssueSearch, FifosDevicesSocketsAndFoldersNamedLikeIssuesAreNeverOpened)
{
    const struct {
        const char* what;
        std::string name;
        char kind; // f FIFO, d folder, c device (a link to /dev/zero), s socket
    } cases[] = {
        {"a FIFO of the day a diff applies to", "JUNK.362", 'f'},
        {"a FIFO named as the newest issue", "nodelist.017", 'f'},
        {"a folder of the day", "archive.003", 'd'},
        {"a folder named as the newest diff", "nodediff.017", 'd'},
        {"a device of the day, never ending", "zero.362", 'c'},
        {"a device named as the newest issue", "nodelist.017", 'c'},
        {"a socket of the day", "sock.003", 's'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        lay_out(dir, chain_with());
        const std::string path = dir + "/" + c.name;
        if (c.kind == 'f')
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (c.kind == 'd')
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else if (c.kind == 'c')
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        else
            make_socket(path);
        for (const std::string arg : {"nodelist", "nodediff.010"}) {
            SCOPED_TRACE(arg);
            const program_run run = run_prelvik(dir, {arg, "/r"});
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n"), std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), GATE_010);
        }
        remove_scratch_dir(dir);
    }
}

// A folder listing that fails after each of its entries in turn: the run
// fails and keeps the user list, wherever the listing was made.
TEST(IssueSearch, AFolderListingThatFailsPartWayOrANameThatCannotBeLookedAtFailsTheRun)
{
    const std::string dir = make_scratch_dir();
    lay_out(dir, chain_with());
    write_file(dir + "/readme.txt", "not a list\r\n");
    write_file(dir + "/gate.usr", KEEP);
    const std::string counts = dir + "/counts";
    ASSERT_EQ(run_prelvik(dir, {"nodelist"}, failing_call("", 0, false, counts)).status, 0);
    int listed = 0;
    {
        const std::string text = read_file(counts);
        const std::size_t at = text.find("readdir ");
        ASSERT_NE(at, std::string::npos) << text;
        listed = std::atoi(text.c_str() + at + 8);
    }
    std::remove(counts.c_str());
    // Each listing reads its seven entries and the end; three are made at least.
    ASSERT_GE(listed, 24);
    for (int at = 1; at <= listed; ++at) {
        SCOPED_TRACE("readdir #" + std::to_string(at));
        write_file(dir + "/gate.usr", KEEP);
        const auto failing = failing_call("readdir", at, false);
        const program_run run = run_prelvik(dir, {"nodelist", "/r"}, [&] {
            failing();
            setenv("PRELVIK_FAIL_ERRNO", "5", 1);
        });
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("Ошибка ввода-вывода\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
    }
    // A name that cannot be looked at may be the newest issue: a link that
    // loops, or a link to nothing (its issue on a drive not there), named.
    const struct {
        const char* what;
        const char* name;
        const char* target;
        const char* reason;
    } links[] = {
        {"a link that loops", "nodelist.017", "nodelist.017", "Слишком много символических ссылок в пути\n"},
        {"a link to nothing", "nodelist.024", "/nonexistent/nodelist.024", "Нет такого файла или папки\n"},
        {"a diff's link to nothing", "nodediff.031", "gone.031", "Нет такого файла или папки\n"},
        {"the list named, a link to nothing: no base", "nodelist", "/nonexistent/nodelist", "Нет такого файла или папки\n"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.what);
        write_file(dir + "/gate.usr", KEEP);
        ASSERT_EQ(symlink(l.target, (dir + "/" + l.name).c_str()), 0);
        for (const char* mode : {"/r", "/a"}) {
            const program_run run = run_prelvik(dir, {"nodelist", mode});
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find(std::string("Не удается проверить выпуск списка, новейший выпуск списка не найти: ") +
                                      l.name + "\n" + l.reason),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        }
        std::remove((dir + "/" + l.name).c_str());
    }
    remove_scratch_dir(dir);
}

// Changes three bytes of text from at on, none a comma, so that crc_of
// gives want; false when no three do.
bool forge(std::string& text, std::size_t at, const std::function<unsigned(const std::string&)>& crc_of, unsigned want)
{
    for (char a = '!'; a <= '~'; ++a)
        for (char b = '!'; b <= '~'; ++b)
            for (char c = '!'; c <= '~'; ++c) {
                if (a == ',' || b == ',' || c == ',')
                    continue;
                text[at] = a;
                text[at + 1] = b;
                text[at + 2] = c;
                if (crc_of(text) == want)
                    return true;
            }
    return false;
}

// A copy of issue 362 with three bytes of its first node's name changed,
// and three of the line the diff deletes, so that both its own CRC and
// that of the issue the diff makes of it hold.
std::string forged_362()
{
    std::string alpha = BODY_362[3];
    const std::size_t at = alpha.find("One");
    std::vector<std::string> made = BODY_003;
    const auto made_crc = [&](const std::string& line) {
        made[3] = line;
        return unsigned{crc16_update(0, lines_crlf(made))};
    };
    EXPECT_TRUE(forge(alpha, at, made_crc, crc16_update(0, lines_crlf(BODY_003))));
    std::vector<std::string> body = BODY_362;
    body[3] = alpha;
    std::string beta = body[4];
    const auto own_crc = [&](const std::string& line) {
        body[4] = line;
        return unsigned{crc16_update(0, lines_crlf(body))};
    };
    EXPECT_TRUE(forge(beta, beta.find("Two"), own_crc, crc16_update(0, lines_crlf(BODY_362))));
    body[4] = beta;
    return first_of(issue(362, BODY_362)) + "\r\n" + lines_crlf(body);
}

// A copy of issue 003 with three bytes of its first node's name changed so
// that its own CRC holds; an issue built behind it from lines appended at
// its end then holds the CRC it states too.
std::string forged_003()
{
    std::vector<std::string> body = BODY_003;
    std::string alpha = body[3];
    const auto own_crc = [&](const std::string& line) {
        body[3] = line;
        return unsigned{crc16_update(0, lines_crlf(body))};
    };
    EXPECT_TRUE(forge(alpha, alpha.find("One"), own_crc, crc16_update(0, lines_crlf(BODY_003))));
    body[3] = alpha;
    return first_of(issue(3, BODY_003)) + "\r\n" + lines_crlf(body);
}

// A diff of day 010 that appends its node behind the whole of issue 003.
std::string diff_010_appending()
{
    std::vector<std::string> body_010 = BODY_003;
    body_010.push_back(",4,S,T,Delta_Four,-,300");
    return lines_crlf({first_of(issue(3, BODY_003)), "D1", "A1", first_of(issue(10, body_010)), "C5", "A1", ",4,S,T,Delta_Four,-,300"});
}

// A forged full issue of the day beside the chain that builds it: both fit
// the diff the run applies, and make different issues, so neither is used.
TEST(IssueSearch, AForgedFullIssueBesideTheChainThatBuildsItIsNoIssue)
{
    const std::string dir = make_scratch_dir();
    lay_out(dir, chain_with("nodediff.010", diff_010_appending()));
    write_file(dir + "/nodelist.003", forged_003());
    set_modified(dir + "/nodelist.003", JAN_3_1997);
    write_file(dir + "/gate.usr", KEEP);
    const program_run run = run_prelvik(dir, {"nodediff.010", "/r"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("подходят несколько разных файлов"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nodelist.003"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
    // The real issue alone beside the chain is one issue: it is built on.
    write_file(dir + "/nodelist.003", issue(3, BODY_003));
    set_modified(dir + "/nodelist.003", JAN_3_1997);
    const program_run built = run_prelvik(dir, {"nodediff.010", "/r"});
    EXPECT_EQ(built.status, 0) << built.output;
    remove_scratch_dir(dir);
}

TEST(IssueSearch, TheIssueADiffAppliesToIsTheFileOfItsDayWhoseResultHasTheStatedCrc)
{
    const std::string first_362 = first_of(issue(362, BODY_362));
    std::vector<std::string> edited = BODY_362;
    edited[3] = ",1,S,T,Alpha_Edited,-,300";
    const std::string copy_362 = first_362 + "\r\n" + lines_crlf(edited);
    std::string decoy_diff = diff_003();
    decoy_diff[decoy_diff.find("Gamma")] = 'g';
    const struct {
        const char* what;
        std::vector<file_at> more;
        bool real_issue; // nodelist.362 is there
        int status;
        std::vector<std::string> said; // lines the output holds
        std::string gate_usr;
    } cases[] = {
        {"an edited copy named before the issue", {{"a.362", copy_362, JAN_3_1997}}, true, 0,
         {"Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n"}, GATE_010},
        {"an edited copy named after the issue", {{"z.362", copy_362, JAN_3_1997}}, true, 0,
         {"Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n"}, GATE_010},
        {"a damaged diff of the day beside the real one", {{"other.003", decoy_diff, DEC_27_1996}}, true, 0,
         {"Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n"}, GATE_010},
        {"only edited copies", {{"a.362", copy_362, DEC_27_1996}, {"z.362", copy_362, DEC_27_1996}}, false, 2,
         {NOT_APPLIED + "nodediff.003\n", "Ни один выпуск дня 362 с нужной первой строкой не дает указанной контрольной суммы\n",
          "a.362", "z.362", "Первая строка искомого выпуска: " + first_362 + "\n"},
         KEEP},
        // A full list that states its own CRC is checked before a diff is built on it.
        {"one edited copy", {{"a.362", copy_362, DEC_27_1996}}, false, 2,
         {NOT_APPLIED + "nodediff.003\n", "Контрольная сумма выпуска ", ": a.362\n"}, KEEP},
        // Where two files of the day make different issues, both with the
        // CRCs they state, neither is beyond doubt; copies of one issue are one.
        {"a forged copy beside the issue", {{"a.362", forged_362(), DEC_27_1996}}, true, 2,
         {NOT_APPLIED + "nodediff.003\n",
          "Выпуску дня 362 с нужной первой строкой подходят несколько разных файлов, неясно, какой из них верный\n", "Подходят: ",
          "a.362", "nodelist.362"},
         KEEP},
        {"a copy of the issue beside it", {{"a.362", issue(362, BODY_362), DEC_27_1996}}, true, 0, {"Собран выпуск списка 010: "},
         GATE_010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        std::vector<file_at> files = chain_with();
        if (!c.real_issue)
            files.erase(files.begin());
        files.insert(files.end(), c.more.begin(), c.more.end());
        lay_out(dir, files);
        write_file(dir + "/gate.usr", KEEP);
        const program_run run = run_prelvik(dir, {"nodelist", "/r"});
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& line : c.said)
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.gate_usr);
        remove_scratch_dir(dir);
    }
}

// The issue of week k over a list of week 0: one node more each week.
int day_of_week(int k)
{
    return (7 * k) % 365 + 1;
}

std::vector<std::string> body_of_week(int k)
{
    std::vector<std::string> body = {";A", "Zone,2,Z,Place,Zone_Two,-,300", "Host,50,H,Place,Host_Fifty,-,300",
                                     ",1,S,T,Alpha_One,-,300"};
    for (int i = 1; i <= k; ++i)
        body.push_back("," + std::to_string(i + 1) + ",S,T,Week_" + std::to_string(i) + ",-,300");
    return body;
}

std::string three_digits(int day)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", day);
    return text;
}

std::string diff_of_week(int k)
{
    const std::vector<std::string> old = body_of_week(k - 1);
    return lines_crlf({first_of(issue(day_of_week(k - 1), old)), "D1", "A1", first_of(issue(day_of_week(k), body_of_week(k))),
                       "C" + std::to_string(old.size()), "A1", body_of_week(k).back()});
}

TEST(IssueSearch, EveryWeeklyDiffOfMoreThanAYearGivesTheNewestIssue)
{
    for (const int weeks : {27, 52, 80}) {
        SCOPED_TRACE(std::to_string(weeks) + " weeks");
        const std::string dir = make_scratch_dir();
        std::vector<file_at> files = {{"nodelist.001", issue(1, body_of_week(0)), DEC_27_1996}};
        std::string made = "nodelist.001";
        std::vector<std::pair<int, std::string>> nodes = {{1, "Alpha One"}};
        for (int k = 1; k <= weeks; ++k) {
            const std::string name = "nodediff." + three_digits(day_of_week(k));
            files.push_back({name, diff_of_week(k), DEC_27_1996 + k * ONE_WEEK});
            made += " + " + name;
            nodes.emplace_back(k + 1, "Week " + std::to_string(k));
        }
        lay_out(dir, files);
        const program_run run = run_prelvik(dir, {"nodelist", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        // Every name it was made from, however long the line.
        EXPECT_NE(run.output.find("Собран выпуск списка " + three_digits(day_of_week(weeks)) + ": " + made + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records(nodes));
        remove_scratch_dir(dir);
    }
}

// A small list of 30 lines whose last node changes at step k.
std::vector<std::string> body_of_step(int k)
{
    std::vector<std::string> body = {";A", "Zone,2,Z,Place,Zone_Two,-,300", "Host,50,H,Place,Host_Fifty,-,300"};
    for (int i = 1; i <= 26; ++i)
        body.push_back("," + std::to_string(i) + ",S,T,Node_" + std::to_string(i) + ",-,300");
    body.push_back(",99,S,T,Step_" + std::to_string(k) + ",-,300");
    return body;
}

// The diff that makes step k of day_k out of step k - 1 of day_before.
std::string diff_of_step(int k, int day_before, int day_k)
{
    return lines_crlf({first_of(issue(day_before, body_of_step(k - 1))), "D1", "A1", first_of(issue(day_k, body_of_step(k))),
                       "C29", "D1", "A1", body_of_step(k).back()});
}

std::string step_records(int k)
{
    std::vector<std::pair<int, std::string>> nodes;
    for (int i = 1; i <= 26; ++i)
        nodes.emplace_back(i, "Node " + std::to_string(i));
    nodes.emplace_back(99, "Step " + std::to_string(k));
    return issue_records(nodes);
}

// The chain's bound is charged by the bytes really read and built: a long
// chain of small diffs is built, however many files of a day are tried on
// the way; one longer than the run takes is refused with its bound, naming
// the diff it was to be built for.
TEST(IssueSearch, ALongChainOfSmallDiffsIsChargedByWhatItReadsAndBuilds)
{
    const struct {
        const char* what;
        int steps;
        bool one_day; // every issue is of day 003, so every diff is a file of the day tried at each step
        int status;
        std::string said;
    } cases[] = {
        {"1,400 weekly diffs", 1400, false, 0, "Собран выпуск списка "},
        {"300 diffs of day 003", 300, true, 0, "Собран выпуск списка 003: nodelist.003 + d0001.003 + d0002.003"},
        {"a chain longer than a run takes", MAX_CHAIN_STEPS + 1, false, 2,
         "Цепочка разностных файлов длиннее " + std::to_string(MAX_CHAIN_STEPS) + " шагов\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        const auto day = [&](int k) { return c.one_day ? 3 : day_of_week(k); };
        write_file(dir + "/nodelist." + three_digits(day(0)), issue(day(0), body_of_step(0)));
        std::string last;
        for (int k = 1; k <= c.steps; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "%c%04d.%03d", c.one_day ? 'd' : 'w', k, day(k));
            write_file(dir + "/" + name, diff_of_step(k, day(k - 1), day(k)));
            last = name;
        }
        write_file(dir + "/gate.usr", KEEP);
        const program_run run = run_prelvik(dir, {last, "/r"});
        EXPECT_EQ(run.status, c.status) << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output.substr(0, 2000);
        if (c.status == 0) {
            EXPECT_EQ(read_file(dir + "/gate.usr"), step_records(c.steps));
        } else {
            EXPECT_NE(run.output.find(NOT_APPLIED + last + "\n"), std::string::npos) << run.output.substr(0, 2000);
            EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        }
        remove_scratch_dir(dir);
    }
}

TEST(IssueSearch, AChainThatLoopsIsRefusedWithItsFilesNamed)
{
    const std::string first_003 = first_of(issue(3, BODY_003));
    const std::string first_010 = first_of(issue(10, BODY_010));
    const struct {
        const char* what;
        std::vector<file_at> files;
        std::string named;
    } cases[] = {
        {"two diffs that make each other's issue",
         {{"nodediff.003", lines_crlf({first_010, "D1", "A1", first_003, "C5"}), JAN_3_1997},
          {"nodediff.010", lines_crlf({first_003, "D1", "A1", first_010, "C5"}), JAN_10_1997}},
         "nodediff.010\n"},
        {"a diff that makes the issue it applies to", {{"nodediff.010", lines_crlf({first_010, "C6"}), JAN_10_1997}}, "nodediff.010\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        lay_out(dir, c.files);
        write_file(dir + "/gate.usr", KEEP);
        const program_run run = run_prelvik(dir, {"nodelist", "/r"});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("Цепочка разностных файлов замыкается на выпуск, который уже собирает\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(NOT_APPLIED + c.named), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        remove_scratch_dir(dir);
    }
}

TEST(IssueSearch, AFileWithoutAListLineIsRefusedWhenNamedAndPassedOverByABase)
{
    const std::string no_list = "В файле нет ни одной строки нод/поинтлиста, список не принят: ";
    const std::string no_records = "В нод/поинтлисте нет ни одной записи, список пользователей не перезаписан: ";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a lone first line", first_of(issue(3, BODY_003)) + "\r\n"},
        {"comments only", ";A one\r\n;A two\r\n;\r\n"},
        {"a README", "Weekly changes to the nodelist follow.\r\nApply them to last week's list.\r\n"},
        {"only CR bytes", std::string(100000, '\r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", KEEP);
        lay_out(dir, {{"nodelist.362", issue(362, BODY_362), DEC_27_1996}, {"nodelist.003", c.bytes, JAN_3_1997}});
        // Named, in either mode, and behind a sound list: refused; starting
        // the user list anew, as a list that gives no record.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"nodelist.003"}, {"nodelist.003", "/r"}, {"nodelist.362", "nodelist.003", "/r"}}) {
            const program_run run = run_prelvik(dir, args);
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find((args.back() == "/r" ? no_records : no_list) + "nodelist.003\n"), std::string::npos) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        }
        // Chosen by a base: the newest issue that is a list, the empty one named.
        const program_run run = run_prelvik(dir, {"nodelist", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Внимание: в более новом выпуске списка нет ни одной строки нод/поинтлиста, он пропущен: "
                                  "nodelist.003\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records({{1, "Alpha One"}, {2, "Beta Two"}}));
        remove_scratch_dir(dir);
    }
    // Every newer issue passed over is named, newest first.
    {
        const std::string dir = make_scratch_dir();
        lay_out(dir, {{"nodelist.362", issue(362, BODY_362), DEC_27_1996},
                      {"nodelist.008", "", JAN_3_1997},
                      {"nodelist.015", ";A comments only\r\n", JAN_10_1997}});
        const program_run run = run_prelvik(dir, {"nodelist", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Внимание: в более новых выпусках списка нет ни одной строки нод/поинтлиста, они пропущены: "
                                  "nodelist.015, nodelist.008\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records({{1, "Alpha One"}, {2, "Beta Two"}}));
        remove_scratch_dir(dir);
    }
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", KEEP);
    const program_run run = run_prelvik(dir, {"/dev/null"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(no_list + "/dev/null\n"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
    remove_scratch_dir(dir);
}

TEST(IssueSearch, AListEndsAtItsEndOfFileByteAndAStatedCrcAbove65535IsWrong)
{
    const std::string list = issue(362, BODY_362);
    std::string big_crc = list;
    big_crc.replace(list.find("\r\n") - 5, 5, "99999");
    const struct {
        const char* what;
        std::string bytes;
        std::string note;
        std::string gate_usr;
    } cases[] = {
        {"a line behind the end mark", list + "\x1a,9,S,T,After_End,-,300\r\n",
         "Внимание: за концом файла (байт 1A) в списке есть еще текст, он не прочитан: l.362\n",
         issue_records({{1, "Alpha One"}, {2, "Beta Two"}})},
        {"line ends and marks behind the end mark", list + "\x1a\r\n\x1a", "", issue_records({{1, "Alpha One"}, {2, "Beta Two"}})},
        {"a CRC no CRC-16 can be", big_crc,
         "Внимание: в первой строке списка указана контрольная сумма 99999, а CRC-16 не бывает больше 65535: l.362\n",
         issue_records({{1, "Alpha One"}, {2, "Beta Two"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/l.362", c.bytes);
        const program_run run = run_prelvik(dir, {"l.362", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        if (c.note.empty()) {
            EXPECT_EQ(run.output.find("Внимание"), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find(c.note), std::string::npos) << run.output;
        }
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.gate_usr);
        remove_scratch_dir(dir);
    }
}

TEST(IssueSearch, AnOldListsLastRecordRunningIntoTheEndMarkIsSeen)
{
    const std::string dir = make_scratch_dir();
    const std::string old = "; mine\r\n" + net_record(1, "Alpha One");
    write_file(dir + "/gate.usr", old.substr(0, old.size() - 2) + "\x1a");
    write_file(dir + "/l.362", issue(362, BODY_362));
    const program_run run = run_prelvik(dir, {"l.362"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"),
              old + " 2:2/0.0            Zone Two\r\n 2:50/0.0           Host Fifty\r\n" + net_record(2, "Beta Two"));
    remove_scratch_dir(dir);
}

} // namespace
