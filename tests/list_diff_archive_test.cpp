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
    // comes, from the plain issue beside the archive.
    {
        const std::string dir = make_scratch_dir();
        write_file(dir + "/NODELIST.362", issue(362, BODY_362));
        write_archive(dir + "/WEEKLY.ZIP", packing::zip,
                      {{"POINTS.PNT", "Boss,2:50/1\r\n,7,S,T,Point_Seven,-,300\r\n"}, {"NODEDIFF.003", diff_003()}});
        const program_run run = run_prelvik(dir, {"WEEKLY.ZIP", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Собран выпуск списка 003: NODELIST.362 + WEEKLY.ZIP\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"),
                  user_list_header() + " 2:50/1.7           Point Seven\r\n" +
                      issue_records({{1, "Alpha One"}, {3, "Gamma Three"}}).substr(user_list_header().size()));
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
