// Tests of NODEDIFFs: applied in memory to their issue, in chains, refused with their reasons, and a base's newest issue made from lists and diffs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "lists/list_check.h"
#include "lists/list_diff.h"
#include "lists/list_source.h"
#include "support/files.h"
#include "support/issues.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

// Stands in gate.usr before a run that must fail. Finding it there unchanged afterwards shows that
// the run neither appended to the user list nor replaced it.
const std::string KEEP = "keep\r\n";

TEST(ListDiff, TellsADiffFromAList)
{
    const struct {
        const char* what;
        std::string head;
        bool diff;
    } cases[] = {
        {"a diff", diff_003(), true},
        {"a diff cut after its first command", diff_003().substr(0, diff_003().find("A1")), true},
        {"a list", issue(362, BODY_362), false},
        {"a command behind a data line", "Zone,2\r\nC12\r\n", false},
        {"a command with no count, to be refused as one", ";A x\r\nC\r\n", true},
        {"a data line beginning with D", ";A x\r\nDown,5,S,T,Op\r\n", false},
        {"one line", ";A x : 12345\r\n", false},
        {"a blank line before the first command, to be refused as a diff", ";A x\r\n\r\nC12\r\n", true},
        {"a blank line before a comment", ";A x\r\n\r\n;A y\r\n", false},
        {"its first line's ';' lost, to be refused as a diff", diff_003().substr(1), true},
        {"a byte before its first line, to be refused as a diff", "\xef\xbb\xbf" + diff_003(), true},
        {"its first line lost, to be refused as a diff", diff_003().substr(diff_003().find("\r\n") + 2), true},
        {"a data line that is no list line before a count that is no number", "Title\r\nDay 003\r\n", false},
        {"its first command damaged, to be refused as a diff", [] {
             std::string d = diff_003();
             d[d.find("\r\nD1") + 2] = 'X';
             return d;
         }(), true},
        {"its first command lost, to be refused as a diff", [] {
             std::string d = diff_003();
             return d.erase(d.find("\r\nD1") + 2, 4);
         }(), true},
        {"a real list's first lines hold no command", read_file(PRELVIK_DATA_DIR "/cfido_NODELIST.346").substr(0, 4096), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looks_like_diff(c.head), c.diff);
    }
}

TEST(ListDiff, AppliesCommandsOrSaysWhyNot)
{
    const std::string old = issue(362, BODY_362);
    const std::string first = first_of(old);
    const std::string made_003 = issue(3, BODY_003);
    std::string lf_old;
    for (const char c : old)
        if (c != '\r')
            lf_old += c;
    const struct {
        const char* what;
        std::string old;
        std::string diff;
        diff_problem problem;
        std::string made; // when none
    } cases[] = {
        {"copy, delete, add", old, diff_003(), diff_problem::none, made_003},
        {"an LF-only issue gives CR LF lines", lf_old, diff_003(), diff_problem::none, made_003},
        {"the old issue's end-of-file byte is no line", old + "\x1a", diff_003(), diff_problem::none, made_003},
        {"a copy past the end", old, lines_crlf({first, "C9"}), diff_problem::past_end, ""},
        {"a delete past the end", old, lines_crlf({first, "C1", "D6"}), diff_problem::past_end, ""},
        {"a count that is no number", old, lines_crlf({first, "C1x"}), diff_problem::bad_count, ""},
        {"no command", old, lines_crlf({first, "C1", "Zone,2"}), diff_problem::bad_command, ""},
        {"a blank line before the first command", old, lines_crlf({first, "", "C6"}), diff_problem::bad_command, ""},
        {"cut inside an add", old, lines_crlf({first, "D5", "A3", ";A one", ";A two"}), diff_problem::add_cut_short, ""},
        {"one byte changed", old, [&] {
             std::string d = diff_003();
             d[d.find("Gamma")] = 'g';
             return d;
         }(),
         diff_problem::crc_wrong, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        held_bytes out{};
        diff_failure failure{};
        const bool applied = apply_diff(c.old, c.diff, out, failure);
        EXPECT_EQ(applied, c.problem == diff_problem::none) << static_cast<int>(failure.problem);
        EXPECT_EQ(failure.problem, c.problem);
        if (applied) {
            EXPECT_EQ(std::string(out.data, out.size), c.made);
        } else {
            // The line of the diff, or the CRC the issue built has.
            EXPECT_GT(failure.problem == diff_problem::crc_wrong ? failure.crc_made : failure.line, 0);
        }
        release_bytes(out);
    }
}

// The real diff the tests carry (tests/data/SOURCES.md), unpacked into dir.
bool unpack_real_lists(const std::string& dir)
{
    const std::string data = PRELVIK_DATA_DIR;
    // The second xz runs only if the first succeeded, so a zero status means that both files were
    // unpacked. A missing xz gives a nonzero status, and the caller then skips its test.
    return std::system(("xz -dc '" + data + "/nodelist.362.xz' > '" + dir + "/nodelist.362' && xz -dc '" + data +
                        "/nodediff.003.xz' > '" + dir + "/nodediff.003'")
                           .c_str()) == 0;
}

// The 64-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps modulo
// 2^64. It lets the test check nearly three megabytes against one constant instead of a stored
// copy.
std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended where char is signed, and
        // would then flip the upper 56 bits of h as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(ListDiff, TheRealDiffGivesDay003ByteForByte)
{
    const std::string dir = make_scratch_dir();
    if (!unpack_real_lists(dir))
        GTEST_SKIP() << "needs xz (xz-utils) to unpack tests/data";
    held_bytes out{};
    diff_failure failure{};
    ASSERT_TRUE(apply_diff(read_file(dir + "/nodelist.362"), read_file(dir + "/nodediff.003"), out, failure)) << static_cast<int>(failure.problem);
    // Copied before release_bytes, since the checks and the file written below still need the
    // bytes.
    const std::string made(out.data, out.size);
    release_bytes(out);
    // Day 003 as published, with CR LF lines, without its end-of-file byte.
    EXPECT_EQ(made.size(), 2864637u);
    EXPECT_EQ(fnv1a(made), 0x4e539100cb74d1e6ull);
    std::uint16_t stated = 0;
    std::uint16_t counted = 0;
    // Counts the CRC over the finished bytes again, apart from the check apply_diff makes. It
    // returns true only when the first line states a sum to compare with.
    ASSERT_TRUE(crc_of_list(made, stated, counted));
    EXPECT_EQ(stated, 2616);
    EXPECT_EQ(counted, 2616);

    // A run given the diff reads the issue it makes, and says so; the base does the same.
    write_file(dir + "/built.003", made);
    // Reads the finished issue as a plain list. The user list it gives is the measure for the two
    // runs below, which have to build the issue themselves.
    ASSERT_EQ(run_prelvik(dir, {"built.003", "/r"}).status, 0);
    const std::string want = read_file(dir + "/gate.usr");
    for (const std::string arg : {"nodediff.003", "nodelist"}) {
        SCOPED_TRACE(arg);
        // Removes the user list of the run before, which would otherwise satisfy the comparison
        // even if this run wrote nothing.
        std::remove((dir + "/gate.usr").c_str());
        if (arg == "nodelist")
            std::rename((dir + "/built.003").c_str(), (dir + "/other.003").c_str());
        const program_run run = run_prelvik(dir, {arg, "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Собран выпуск списка 003: nodelist.362 + nodediff.003\n"), std::string::npos) << run.output;
        // This word opens the program's warnings, so a correct build must not print it anywhere.
        EXPECT_EQ(run.output.find("Внимание"), std::string::npos) << run.output;
        // Compared inside EXPECT_TRUE, so a failure does not print two whole user lists.
        EXPECT_TRUE(read_file(dir + "/gate.usr") == want);
    }
    remove_scratch_dir(dir);
}

// Midnights UTC, 604800 seconds apart, matching the day numbers in the file names: 362 + 7 = 369,
// less the 366 days of 1996, is 003.
constexpr long DEC_27_1996 = 851644800;
constexpr long JAN_3_1997 = 852249600;
constexpr long JAN_10_1997 = 852854400;
constexpr long JAN_17_1997 = 853459200;

// The files given, then a hundred other lists named for day 362 beside them.
std::vector<std::pair<std::string, std::pair<std::string, long>>> with_lists_of_day_362(
    std::vector<std::pair<std::string, std::pair<std::string, long>>> files)
{
    // Adds net0.362 to net99.362, with the same day number and time as the real issue. Only their
    // first lines tell them apart from the one the diff belongs to.
    for (int i = 0; i < 100; ++i)
        files.push_back({"net" + std::to_string(i) + ".362", {lines_crlf({";A Net List -- Day number 362", ",1,N,T,Op,-U-,300"}), DEC_27_1996}});
    return files;
}

TEST(ListDiff, ARunBuildsTheNewestIssueOfABaseThroughAChain)
{
    const std::string gate_010 = issue_records({{1, "Alpha One"}, {4, "Delta Four"}, {3, "Gamma Three"}});
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::pair<std::string, long>>> files; // name, bytes, modification time
        std::vector<std::string> args;
        std::string line; // a line the output holds
        std::string gate_usr;
    } cases[] = {
        {"a chain of two diffs",
         {{"nodelist.362", {issue(362, BODY_362), DEC_27_1996}},
          {"nodediff.003", {diff_003(), JAN_3_1997}},
          {"nodediff.010", {diff_010(), JAN_10_1997}}},
         {"nodelist", "/r"},
         "Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n",
         gate_010},
        {"the last diff of a chain given by name",
         {{"nodelist.362", {issue(362, BODY_362), DEC_27_1996}},
          {"nodediff.003", {diff_003(), JAN_3_1997}},
          {"nodediff.010", {diff_010(), JAN_10_1997}}},
         {"nodediff.010", "/r"},
         "Собран выпуск списка 010: nodelist.362 + nodediff.003 + nodediff.010\n",
         gate_010},
        {"a full issue beside the chain is taken whole",
         {{"nodelist.362", {issue(362, BODY_362), DEC_27_1996}},
          {"nodelist.003", {issue(3, BODY_003), JAN_3_1997}},
          {"nodediff.010", {diff_010(), JAN_10_1997}}},
         {"nodelist", "/r"},
         "Собран выпуск списка 010: nodelist.003 + nodediff.010\n",
         gate_010},
        {"a full issue newer than the diff",
         {{"nodelist.362", {issue(362, BODY_362), DEC_27_1996}},
          {"nodediff.003", {diff_003(), JAN_3_1997}},
          {"nodelist.010", {issue(10, BODY_010), JAN_10_1997}}},
         {"nodelist", "/r"},
         "Обрабатываем файл нод/поинтлиста: nodelist.010  0 сек.\n",
         gate_010},
        {"an issue among many lists of its day",
         with_lists_of_day_362({{"nodelist.362", {issue(362, BODY_362), DEC_27_1996}}, {"nodediff.003", {diff_003(), JAN_3_1997}}}),
         {"nodediff.003", "/r"},
         "Собран выпуск списка 003: nodelist.362 + nodediff.003\n",
         issue_records({{1, "Alpha One"}, {3, "Gamma Three"}})},
        {"upper-case FidoNet names",
         {{"NODELIST.362", {issue(362, BODY_362), DEC_27_1996}}, {"NODEDIFF.003", {diff_003(), JAN_3_1997}}},
         {"NODELIST", "/r"},
         "Собран выпуск списка 003: NODELIST.362 + NODEDIFF.003\n",
         issue_records({{1, "Alpha One"}, {3, "Gamma Three"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        for (const auto& [name, file] : c.files) {
            write_file(dir + "/" + name, file.first);
            set_modified(dir + "/" + name, file.second);
        }
        const program_run run = run_prelvik(dir, c.args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.gate_usr);
        remove_scratch_dir(dir);
    }
}

// A diff whose new first line states what stands for its CRC instead.
std::string with_made_crc(std::string diff, const std::string& crc)
{
    const std::string made = first_of(issue(3, BODY_003));
    return diff.replace(diff.find(made), made.size(), made.substr(0, made.rfind(" : ")) + crc);
}

TEST(ListDiff, ADiffThatCannotBeAppliedFailsTheRunAndKeepsTheUserList)
{
    std::string flipped = diff_003();
    flipped[flipped.find("Gamma")] = 'g';
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string reason; // the lines the output holds
    } cases[] = {
        {"a changed byte",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", flipped}},
         "Разностный файл не применен, список не принят: nodediff.003\nКонтрольная сумма нового выпуска "},
        {"a copy past the end",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", lines_crlf({first_of(issue(362, BODY_362)), "C9"})}},
         "Разностный файл не применен, список не принят: nodediff.003\nКоманда в строке 2 выходит за конец старого выпуска, в "
         "нем 6 строк\n"},
        {"a count that is no number",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", lines_crlf({first_of(issue(362, BODY_362)), "Cfive"})}},
         "Разностный файл не применен, список не принят: nodediff.003\nВ строке 2 число строк команды - не число\n"},
        {"alone",
         {{"nodediff.003", diff_003()}},
         "Разностный файл не применен, список не принят: nodediff.003\nНет выпуска, к которому он относится: день 362\n"
         "Первая строка искомого выпуска: " +
             first_of(issue(362, BODY_362)) + "\n"},
        {"its issue not there, but another",
         {{"nodelist.355", issue(355, BODY_362)}, {"nodediff.003", diff_003()}},
         "Нет выпуска, к которому он относится: день 362\n"},
        {"the middle of a chain missing",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.010", diff_010()}},
         "Разностный файл не применен, список не принят: nodediff.010\nНет выпуска, к которому он относится: день 003\n"},
        {"its first line's ';' lost: never read as a list",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", diff_003().substr(1)}},
         "Разностный файл не применен, список не принят: nodediff.003\nНет выпуска, к которому он относится: день 362\n"
         "Первая строка искомого выпуска: " + first_of(issue(362, BODY_362)).substr(1) + "\n"},
        {"its first line lost: never read as a list",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", diff_003().substr(diff_003().find("\r\n") + 2)}},
         "Разностный файл не применен, список не принят: nodediff.003\nНет выпуска, к которому он относится\n"
         "Первая строка искомого выпуска: D1\n"},
        {"its first command damaged: never read as a list",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", [] {
              std::string d = diff_003();
              d[d.find("\r\nD1") + 2] = 'd';
              return d;
          }()}},
         "Разностный файл не применен, список не принят: nodediff.003\nВ строке 2 нет команды C, D или A\n"},
        {"its new first line stating no CRC, an added name changed: nothing would tell",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", with_made_crc(flipped, "")}},
         "Разностный файл не применен, список не принят: nodediff.003\n"
         "В первой строке нового выпуска нет контрольной суммы, которую можно проверить\n"},
        {"its new first line stating a CRC above 65535",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", with_made_crc(diff_003(), " : 99999")}},
         "В первой строке нового выпуска нет контрольной суммы, которую можно проверить\n"},
        {"its new first line stating 00000, none",
         {{"nodelist.362", issue(362, BODY_362)}, {"nodediff.003", with_made_crc(diff_003(), " : 00000")}},
         "В первой строке нового выпуска нет контрольной суммы, которую можно проверить\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        for (const auto& [name, bytes] : c.files)
            write_file(dir + "/" + name, bytes);
        write_file(dir + "/gate.usr", KEEP);
        const std::string diff = c.files.back().first;
        // Appending, and starting anew behind another list: the user list stays as it was.
        write_file(dir + "/a.ndl", issue(1, {"Zone,2,Z,P,Op,-,300", ",1,S,T,First_List,-,300"}));
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{diff}, {"a.ndl", diff, "/r"}}) {
            const program_run run = run_prelvik(dir, args);
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
        }
        remove_scratch_dir(dir);
    }
}

TEST(ListCheck, APlainListsCrcAndZoneAreToldInANote)
{
    const std::string good = issue(362, BODY_362);
    std::string flipped = good;
    flipped[flipped.find("Beta")] = 'b';
    std::string lf_only;
    for (const char c : good)
        if (c != '\r')
            lf_only += c;
    const std::string segment = issue(338, {"Host,5020,H,P,Host_Moscow,-,300", ",1,S,T,Node_One,-,300"});
    const struct {
        const char* what;
        std::vector<std::string> lists; // read with /r unless appended says otherwise
        std::string note;               // "" for none
        bool appended = false;
        int status = 0;
    } cases[] = {
        {"a sound list", {"good.362"}, ""},
        {"an LF-only copy", {"lf.362"}, ""},
        {"one byte changed, appended", {"flipped.362"},
         "Внимание: контрольная сумма списка не совпадает с указанной в его первой строке (указана " +
             first_of(good).substr(first_of(good).size() - 5) + ", посчитана ",
         true},
        // A list cut or damaged on its way never starts the user list anew.
        {"one byte changed, with /r", {"flipped.362"},
         "Контрольная сумма списка не совпадает с указанной в его первой строке (указана " +
             first_of(good).substr(first_of(good).size() - 5) + ", посчитана ",
         false, 2},
        {"cut short, with /r", {"good.362", "cut.362"},
         "Контрольная сумма списка не совпадает с указанной в его первой строке (указана ", false, 2},
        {"a net segment alone", {"net.338"},
         "Внимание: записи списка идут раньше его собственной строки Zone, их адреса взяли зону 0: net.338\n"},
        {"a net segment behind a world list", {"good.362", "net.338"},
         "Внимание: записи списка идут раньше его собственной строки Zone, их адреса взяли зону 2 предыдущего списка: net.338\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/good.362", good);
        write_file(dir + "/lf.362", lf_only);
        write_file(dir + "/flipped.362", flipped);
        write_file(dir + "/net.338", segment);
        write_file(dir + "/cut.362", good.substr(0, good.size() * 2 / 3));
        write_file(dir + "/gate.usr", "old\r\n");
        std::vector<std::string> args = c.lists;
        if (!c.appended)
            args.emplace_back("/r");
        const program_run run = run_prelvik(dir, args);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.status != 0) {
            EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        }
        if (c.note.empty()) {
            EXPECT_EQ(run.output.find("Внимание"), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find(c.note), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.lists.back() + "\n"), std::string::npos) << run.output;
        }
        remove_scratch_dir(dir);
    }
}

} // namespace
