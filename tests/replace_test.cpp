// The new list taking the old one's place: what the gateway relies on stays, and nothing a killed run left lingers.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"
#include "userlist/replace.h"

namespace {

const std::string NEW_LIST = user_list_header() + " 2:50/1.0           New Name\r\n";

void write_new_list_source(const std::string& dir)
{
    write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,S,T,New_Name\r\n");
}

void become_nobody()
{
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(125);
}

struct stat stat_of(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// The gateway may know the list by a second name: both show the new list.
TEST(Replace, AListWithASecondNameIsCopiedIntoPlace)
{
    const std::string dir = make_scratch_dir();
    write_new_list_source(dir);
    write_file(dir + "/gate.usr", "old\r\n");
    ASSERT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/gateway.lst").c_str()), 0);
    const ino_t inode = stat_of(dir + "/gate.usr").st_ino;
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), NEW_LIST);
    EXPECT_EQ(read_file(dir + "/gateway.lst"), NEW_LIST);
    EXPECT_EQ(stat_of(dir + "/gate.usr").st_ino, inode);
    EXPECT_EQ(new_lists_left(dir), "");
    remove_scratch_dir(dir);
}

TEST(Replace, TheOldListsAclStays)
{
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setfacl (package acl)";
    const std::string dir = make_scratch_dir();
    write_new_list_source(dir);
    write_file(dir + "/gate.usr", "old\r\n");
    if (std::system(("setfacl -m u:daemon:r " + dir + "/gate.usr 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    char before[4096];
    const ssize_t before_len = getxattr((dir + "/gate.usr").c_str(), "system.posix_acl_access", before, sizeof before);
    ASSERT_GT(before_len, 0);
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), NEW_LIST);
    char after[4096];
    const ssize_t after_len = getxattr((dir + "/gate.usr").c_str(), "system.posix_acl_access", after, sizeof after);
    EXPECT_EQ(std::string(after, after_len > 0 ? static_cast<std::size_t>(after_len) : 0),
              std::string(before, static_cast<std::size_t>(before_len)));
    remove_scratch_dir(dir);
}

// A run as another user than the list's owner, where it may write the list:
// the owner, group and mode stay; in a folder it may not write, it says why.
TEST(Replace, ARunAsAnotherUserKeepsTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    // A copy of the program nobody can reach, wherever the build lies and whoever owns it.
    const std::string bin = make_scratch_dir();
    ASSERT_EQ(std::system(("cp " PRELVIK_BINARY " " + bin + "/prelvik && chmod 755 " + bin + " " + bin + "/prelvik").c_str()), 0);
    const std::string program = bin + "/prelvik";
    const std::string dir = make_scratch_dir();
    write_new_list_source(dir);
    write_file(dir + "/gate.usr", "old\r\n");
    ASSERT_EQ(chown((dir + "/gate.usr").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((dir + "/gate.usr").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    program_run run = run_program_at(program, dir, {"a.ndl", "/r"}, become_nobody);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), NEW_LIST);
    const struct stat st = stat_of(dir + "/gate.usr");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(new_lists_left(dir), "");

    // The folder closed to the user: appending works, a new list cannot be written beside the old one.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    write_file(dir + "/gate.usr", "old\r\n");
    run = run_program_at(program, dir, {"a.ndl", "/r"}, become_nobody);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Новый список пользователей пишется рядом со старым, а в эту папку писать нельзя: " + dir + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
    run = run_program_at(program, dir, {"a.ndl"}, become_nobody);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n 2:50/1.0           New Name\r\n");
    remove_scratch_dir(dir);
}

// A run killed while it writes its new list leaves it behind; the next run
// that holds the lock removes it, and only it: the operator's files of any
// name stay.
TEST(Replace, NewListsOfKilledRunsAreRemoved)
{
    const std::string dir = make_scratch_dir();
    write_new_list_source(dir);
    write_file(dir + "/gate.usr", "old\r\n");
    const std::string operators = "gate.usr.backup\ngate.usr.copy-in-Ab12Cd\ngate.usr.new-241224\ngate.usr.new-backup\n";
    for (const char* name : {"gate.usr.backup", "gate.usr.new-backup", "gate.usr.new-241224", "gate.usr.copy-in-Ab12Cd"})
        write_file(dir + "/" + name, "mine\r\n");
    ASSERT_EQ(mkfifo((dir + "/slow.ndl").c_str(), 0600), 0);
    const int child = start_prelvik(dir, {"slow.ndl", "/r"});
    // The run has begun its new list and waits for its list's writer.
    // The journal and the new list it names are both there.
    const auto files_beside = [&dir] {
        const std::string names = new_lists_left(dir);
        return std::count(names.begin(), names.end(), '\n');
    };
    for (int i = 0; i < 200 && files_beside() < 6; ++i)
        usleep(10 * 1000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_NE(new_lists_left(dir), operators);
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Удалено недописанных списков от прерванных запусков: 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(new_lists_left(dir), operators);
    EXPECT_EQ(read_file(dir + "/gate.usr"), NEW_LIST);
    remove_scratch_dir(dir);
}

} // namespace
