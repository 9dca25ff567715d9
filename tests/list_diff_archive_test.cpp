// Tests of NODEDIFFs that arrive packed: a zipped diff applied, and a chain of packed issues and diffs.
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/files.h"
#include "support/issues.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

TEST(ListDiffPacked, AZippedDiffIsAppliedAsAPlainOneIs)
{
    const struct {
        const char* what;
        bool packed_issue;
        bool readme_first; // a long text without list lines before the diff in its archive
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"the diff given", false, false, {"NODEDIFF.Z03", "/r"}, "Собран выпуск списка 003: NODELIST.362 + NODEDIFF.Z03\n"},
        {"the base", false, false, {"NODELIST", "/r"}, "Собран выпуск списка 003: NODELIST.362 + NODEDIFF.Z03\n"},
        {"the issue packed too", true, false, {"NODELIST", "/r"}, "Собран выпуск списка 003: NODELIST.Z62 + NODEDIFF.Z03\n"},
        {"the diff behind a long README", false, true, {"NODEDIFF.Z03", "/r"},
         "Собран выпуск списка 003: NODELIST.362 + NODEDIFF.Z03\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        if (c.packed_issue)
            write_archive(dir + "/NODELIST.Z62", packing::zip, {{"NODELIST.362", issue(362, BODY_362)}});
        else
            write_file(dir + "/NODELIST.362", issue(362, BODY_362));
        set_modified(dir + (c.packed_issue ? "/NODELIST.Z62" : "/NODELIST.362"), 851644800);
        std::string readme;
        while (readme.size() < 100000)
            readme += "Weekly changes to the nodelist follow in NODEDIFF.003, apply them to last week's list.\r\n";
        if (c.readme_first)
            write_archive(dir + "/NODEDIFF.Z03", packing::zip, {{"README.TXT", readme}, {"NODEDIFF.003", diff_003()}});
        else
            write_archive(dir + "/NODEDIFF.Z03", packing::zip, {{"NODEDIFF.003", diff_003()}});
        set_modified(dir + "/NODEDIFF.Z03", 852249600);
        const program_run run = run_prelvik(dir, c.args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records({{1, "Alpha One"}, {3, "Gamma Three"}}));
        remove_scratch_dir(dir);
    }
    // A diff that is not the archive's first member is built as its turn
    // comes, from the issue beside the archive, and named as its member.
    {
        const std::string dir = make_scratch_dir();
        write_file(dir + "/NODELIST.362", issue(362, BODY_362));
        write_archive(dir + "/WEEKLY.ZIP", packing::zip,
                      {{"POINTS.PNT", "Boss,2:50/1\r\n,7,S,T,Point_Seven,-,300\r\n"}, {"NODEDIFF.003", diff_003()}});
        const program_run run = run_prelvik(dir, {"WEEKLY.ZIP", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Собран выпуск списка 003: NODELIST.362 + WEEKLY.ZIP:NODEDIFF.003\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"),
                  user_list_header() + " 2:50/1.7           Point Seven\r\n" +
                      issue_records({{1, "Alpha One"}, {3, "Gamma Three"}}).substr(user_list_header().size()));
        remove_scratch_dir(dir);
    }
    // Behind a plain list in its archive, the diff is built from the issue
    // packed beside the archive, as one packed alone is, and named as its
    // member wherever it is named.
    for (const bool issue_there : {true, false}) {
        SCOPED_TRACE(issue_there ? "its issue packed beside it" : "no issue beside it");
        const std::string dir = make_scratch_dir();
        if (issue_there)
            write_archive(dir + "/nodelist.z62", packing::zip, {{"nodelist.362", issue(362, BODY_362)}});
        write_archive(dir + "/bundle.zip", packing::zip,
                      {{"other.ndl", "Boss,2:50/1\r\n,7,S,T,Point_Seven,-,300\r\n"}, {"nodediff.003", diff_003()}});
        write_file(dir + "/gate.usr", "kept\r\n");
        const program_run run = run_prelvik(dir, {"bundle.zip", "/r"});
        if (issue_there) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find("Собран выпуск списка 003: nodelist.z62 + bundle.zip:nodediff.003\n"), std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"),
                      user_list_header() + " 2:50/1.7           Point Seven\r\n" +
                          issue_records({{1, "Alpha One"}, {3, "Gamma Three"}}).substr(user_list_header().size()));
        } else {
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find("Разностный файл не применен, список не принят: bundle.zip:nodediff.003\n"), std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), "kept\r\n");
        }
        remove_scratch_dir(dir);
    }
    // A chain of packed diffs, each found by its first line.
    const std::string dir = make_scratch_dir();
    write_archive(dir + "/NODELIST.Z62", packing::zip, {{"NODELIST.362", issue(362, BODY_362)}});
    write_archive(dir + "/NODEDIFF.Z03", packing::zip, {{"NODEDIFF.003", diff_003()}});
    write_archive(dir + "/NODEDIFF.Z10", packing::zip, {{"NODEDIFF.010", diff_010()}});
    set_modified(dir + "/NODELIST.Z62", 851644800);
    set_modified(dir + "/NODEDIFF.Z03", 852249600);
    set_modified(dir + "/NODEDIFF.Z10", 852854400);
    const program_run run = run_prelvik(dir, {"NODELIST", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Собран выпуск списка 010: NODELIST.Z62 + NODEDIFF.Z03 + NODEDIFF.Z10\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), issue_records({{1, "Alpha One"}, {4, "Delta Four"}, {3, "Gamma Three"}}));
    remove_scratch_dir(dir);
}

} // namespace

namespace {

const std::string KEEP = "keep\r\n";
const std::string POINTS = "Boss,2:50/1\r\n,7,S,T,Point_Seven,-,300\r\n";

// A packed diff's archive is read whole: the lists beside the diff in it
// are read in turn, and damage anywhere in it fails the run.
TEST(ListDiffPacked, APackedDiffsArchiveIsReadWholeWithEveryCheck)
{
    const std::string both = archive_bytes(packing::zip_stored, {{"NODEDIFF.003", diff_003()}, {"POINTS.PNT", POINTS}});
    std::string bad_second = both;
    bad_second[bad_second.find("Point_Seven")] = 'p';
    const struct {
        const char* what;
        std::string bytes;
        int status;
        std::string gate_usr;
    } cases[] = {
        {"a pointlist beside the diff", both, 0, issue_records({{1, "Alpha One"}, {3, "Gamma Three"}}) + " 2:50/1.7           Point Seven\r\n"},
        {"a damaged second member", bad_second, 2, KEEP},
        {"a cut central directory", both.substr(0, both.size() - 12), 2, KEEP},
    };
    for (const auto& c : cases) {
        for (const std::string arg : {"NODEDIFF.Z03", "NODELIST"}) {
            SCOPED_TRACE(std::string(c.what) + ", given " + arg);
            const std::string dir = make_scratch_dir();
            write_file(dir + "/NODELIST.362", issue(362, BODY_362));
            set_modified(dir + "/NODELIST.362", 851644800);
            write_file(dir + "/NODEDIFF.Z03", c.bytes);
            set_modified(dir + "/NODEDIFF.Z03", 852249600);
            write_file(dir + "/gate.usr", KEEP);
            const program_run run = run_prelvik(dir, {arg, "/r"});
            EXPECT_EQ(run.status, c.status) << run.output;
            if (c.status != 0) {
                EXPECT_NE(run.output.find("NODEDIFF.Z03\n"), std::string::npos) << run.output;
            }
            // The library's words end their line once, never with an escaped line end.
            EXPECT_EQ(run.output.find("\\x0a"), std::string::npos) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), c.gate_usr);
            remove_scratch_dir(dir);
        }
    }
}

// Damage to a member's text, or (archive_cut) the archive itself cut short
// in its central directory, the member's data whole.
TEST(ListDiffPacked, ADamagedPackedDiffAnywhereInAChainFailsTheRunAndIsNamed)
{
    struct harm_case {
        diff_damage damage;
        bool archive_cut;
    };
    std::vector<harm_case> harms;
    for (const diff_damage& damage : DIFF_DAMAGES)
        harms.push_back({damage, false});
    harms.push_back({{"its archive cut in its directory", [](const std::string& d) { return d; }}, true});
    const auto pack = [](const std::string& dir, const std::string& name, const std::string& member, const std::string& text,
                         bool cut) {
        const std::string bytes = archive_bytes(packing::zip, {{member, text}});
        write_file(dir + "/" + name, cut ? bytes.substr(0, bytes.size() - 12) : bytes);
    };
    for (const harm_case& c : harms) {
        const diff_damage& harm = c.damage;
        for (const std::string place : {"NODEDIFF.Z03", "NODEDIFF.Z10", "NODELIST.Z62"}) {
            // A list's own text is checked by the CRC of what is built from it.
            if (place == "NODELIST.Z62" && !c.archive_cut)
                continue;
            for (const std::string arg : {"NODELIST", "NODEDIFF.Z10"}) {
                SCOPED_TRACE(std::string(harm.what) + " in " + place + ", given " + arg);
                const std::string dir = make_scratch_dir();
                pack(dir, "NODELIST.Z62", "NODELIST.362", issue(362, BODY_362), place == "NODELIST.Z62");
                pack(dir, "NODEDIFF.Z03", "NODEDIFF.003", place == "NODEDIFF.Z03" ? harm.make(diff_003()) : diff_003(),
                     place == "NODEDIFF.Z03" && c.archive_cut);
                pack(dir, "NODEDIFF.Z10", "NODEDIFF.010", place == "NODEDIFF.Z10" ? harm.make(diff_010()) : diff_010(),
                     place == "NODEDIFF.Z10" && c.archive_cut);
                set_modified(dir + "/NODELIST.Z62", 851644800);
                set_modified(dir + "/NODEDIFF.Z03", 852249600);
                set_modified(dir + "/NODEDIFF.Z10", 852854400);
                write_file(dir + "/gate.usr", KEEP);
                const program_run run = run_prelvik(dir, {arg, "/r"});
                EXPECT_EQ(run.status, 2) << run.output;
                EXPECT_NE(run.output.find(place + "\n"), std::string::npos) << run.output;
                EXPECT_EQ(read_file(dir + "/gate.usr"), KEEP);
                remove_scratch_dir(dir);
            }
        }
    }
}

} // namespace
