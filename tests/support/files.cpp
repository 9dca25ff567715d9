// Test helpers for files: scratch folders, files written and read back, the files beside the user list.
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>


namespace {

// Every scratch folder a test process made goes when the process ends,
// whether or not its test got to remove it.
struct scratch_folders {
    std::vector<std::string> made;
    ~scratch_folders()
    {
        for (const std::string& dir : made)
            remove_scratch_dir(dir);
    }
};

// The object is built at the first call and destroyed at normal process exit, which is when the
// folders go. A forked child that leaves through _exit runs no destructor, so its parent's folders
// stay.
scratch_folders& scratch()
{
    static scratch_folders folders;
    return folders;
}

} // namespace

std::string make_scratch_dir()
{
    char name[] = "/tmp/prelvik-test-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    // EXPECT_NE does not leave the function, so a failed mkdtemp still needs a value to return: a
    // fixed name, not noted for removal.
    if (made == nullptr)
        return std::string("/tmp/prelvik-test-none");
    scratch().made.emplace_back(made);
    return std::string(made);
}

void remove_scratch_dir(const std::string& dir)
{
    struct stat st{};
    // The prefix keeps rm -rf to names of make_scratch_dir's pattern. The lstat skips the shell
    // for a folder that a test has already removed, since the destructor goes through them all
    // again.
    if (dir.rfind("/tmp/prelvik-test-", 0) == 0 && lstat(dir.c_str(), &st) == 0)
        std::system(("rm -rf '" + dir + "'").c_str());
}

void write_file(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream all;
    // An empty file sets failbit on all, yet str() still gives "", distinct from "<missing>".
    all << in.rdbuf();
    return all.str();
}

bool file_exists(const std::string& path)
{
    struct stat st{};
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string new_lists_left(const std::string& dir)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return "<no folder>";
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // The trailing dot leaves out gate.usr itself.
        if (name.rfind("gate.usr.", 0) == 0)
            found.push_back(name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& name : found)
        names += name + "\n";
    return names;
}

