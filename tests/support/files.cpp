// Test helpers for files: scratch folders, files written and read back, streams on bytes, the user list's state.
#include "support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "lists/byte_stream.h"
#include "userlist/old_list.h"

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
    if (made == nullptr)
        return std::string("/tmp/prelvik-test-none");
    scratch().made.emplace_back(made);
    return std::string(made);
}

std::string join(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

void remove_scratch_dir(const std::string& dir)
{
    struct stat st{};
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
    all << in.rdbuf();
    return all.str();
}

bool file_exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

void seed_from_file(seen_names& names, const std::string& path)
{
    byte_stream* old_list = stream_open(path).stream;
    if (old_list == nullptr)
        return;
    failure_reason why{};
    EXPECT_EQ(seed_from_user_list(names, old_list, why), seed_result::done);
    stream_close(old_list);
}

byte_stream* stream_with(std::string_view bytes)
{
    static int counter = 0;
    static const std::string dir = make_scratch_dir();
    const std::string path = dir + "/stream" + std::to_string(counter++);
    write_file(path, bytes);
    return stream_open(path).stream;
}

void limit_file_size(long bytes)
{
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string new_lists_left(const std::string& dir)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return "<no folder>";
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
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

bool whole_crlf_lines(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            return false;
        at = end + 2;
    }
    return true;
}
