// The real lists of the shared corpus, each and all together, against the
// awk script of the benchmarks that does the same job another way.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

std::vector<std::string> corpus_lists()
{
    std::vector<std::string> lists;
    DIR* dir = opendir(PRELVIK_CORPUS_DIR);
    if (dir == nullptr)
        return lists;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && name.size() > 3 && name.substr(name.size() - 3) != ".md")
            lists.push_back(std::string(PRELVIK_CORPUS_DIR) + "/" + name);
    }
    closedir(dir);
    std::sort(lists.begin(), lists.end());
    return lists;
}

TEST(Corpus, RealListsGiveWhatTheAwkScriptGives)
{
    const std::vector<std::string> lists = corpus_lists();
    if (lists.empty() || std::system("command -v mawk >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the shared corpus and mawk";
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
    }
}

} // namespace
