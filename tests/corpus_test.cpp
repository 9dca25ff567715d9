// The real lists the tests carry (tests/data), each and all together, against
// the awk script of the benchmarks that does the same job another way.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

std::vector<std::string> corpus_lists(bool packed_too = false)
{
    std::vector<std::string> lists;
    DIR* dir = opendir(PRELVIK_DATA_DIR);
    if (dir == nullptr)
        return lists;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // A NODEDIFF is no list, and the awk script reads no packed one.
        const bool packed = name.size() > 3 && name.substr(name.size() - 3) == ".xz";
        if (name[0] != '.' && name.size() > 3 && name.substr(name.size() - 3) != ".md" && name.find("nodediff") == std::string::npos &&
            (packed_too || !packed))
            lists.push_back(std::string(PRELVIK_DATA_DIR) + "/" + name);
    }
    closedir(dir);
    std::sort(lists.begin(), lists.end());
    return lists;
}

TEST(Corpus, RealListsGiveWhatTheAwkScriptGives)
{
    const std::vector<std::string> lists = corpus_lists();
    ASSERT_GE(lists.size(), 5u) << "the real lists in " PRELVIK_DATA_DIR;
    std::vector<std::vector<std::string>> runs;
    for (const std::string& list : lists)
        runs.push_back({list});
    runs.push_back(lists); // context and names carried from list to list
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run.size() == 1 ? run[0] : "all lists");
        const std::string dir = make_scratch_dir();
        std::vector<std::string> args = run;
        args.emplace_back("/r");
        ASSERT_EQ(run_prelvik(dir, args).status, 0);
        std::string cmd = "cd " + dir + " && LC_ALL=C mawk -f " PRELVIK_BENCH_DIR "/userlist.awk";
        for (const std::string& list : run)
            cmd += " '" + list + "'";
        ASSERT_EQ(std::system((cmd + " > awk.usr").c_str()), 0);
        const std::string ours = read_file(dir + "/gate.usr");
        EXPECT_GT(ours.size(), 100u);
        EXPECT_TRUE(ours == read_file(dir + "/awk.usr"));
        remove_scratch_dir(dir);
    }
}

// Records the gateway must get right, each read off its line in the list.
TEST(Corpus, KnownAddressesComeOutRight)
{
    const struct {
        const char* list;
        const char* record;
    } cases[] = {
        {"nodelistj_Z2DAILY.067", " 2:50/0.0           Alex Barinov\r\n"},     // from the Region 50 line
        {"nodelistj_Z2DAILY.067", " 2:31/123.0         Michael Mrak\r\n"},     // Austria, not 2:301
        {"nodelistj_Z2DAILY.067", " 1:102/0.0          Lee Green\r\n"},      // the host of net 102
        {"fidoip_pnt5020.ndl", " 2:5020/113.8       Vyacheslav Mezetsky\r\n"}, // a Point line under its Boss
        {"gitpan_t_pntlist2.005", " 2:550/357.3        Sergey Baidachni\r\n"}, // point 3 of Boss 2:550/357
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + ":" + c.record);
        const std::string dir = make_scratch_dir();
        ASSERT_EQ(run_prelvik(dir, {std::string(PRELVIK_DATA_DIR "/") + c.list, "/r"}).status, 0);
        EXPECT_NE(read_file(dir + "/gate.usr").find(std::string("\n") + c.record), std::string::npos);
        remove_scratch_dir(dir);
    }
}

#ifdef PRELVIK_HAVE_LIBARCHIVE
constexpr bool READS_PACKED_LISTS = true;
#else
constexpr bool READS_PACKED_LISTS = false;
#endif

// No real list raises the CRC alarm, whatever its line ends, packed or not.
TEST(Corpus, NoRealListRaisesACrcAlarm)
{
    const std::vector<std::string> lists = corpus_lists(READS_PACKED_LISTS);
    ASSERT_GE(lists.size(), 6u) << "the real lists in " PRELVIK_DATA_DIR;
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        const std::string dir = make_scratch_dir();
        const program_run run = run_prelvik(dir, {list, "/r"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.find("Внимание: контрольная сумма"), std::string::npos) << run.output;
        remove_scratch_dir(dir);
    }
}

} // namespace
