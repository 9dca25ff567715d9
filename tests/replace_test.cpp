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
#include "run/exit_status.h"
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
    const std::string program = program_anyone_can_run();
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

// The name of the file beside the list that begins with prefix, or "".
std::string file_beside(const std::string& dir, const std::string& prefix)
{
    const std::string names = new_lists_left(dir);
    const std::size_t at = names.find(prefix);
    return at == std::string::npos ? "" : names.substr(at, names.find('\n', at) - at);
}

// A stopped copy whose copy-in file has been made a link, a FIFO or
// another user's file is not finished from it: gate.usr stays as it was
// until the file is put back, and then the copy is finished.
TEST(Replace, AnOddOrForeignCopyInFileIsNotCopiedIn)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/big.ndl", net_list(1, 20000, "New"));
    write_file(dir + "/empty.ndl", NO_RECORDS);
    ASSERT_EQ(run_prelvik(dir, {"big.ndl", "/r"}).status, 0);
    const std::string whole = read_file(dir + "/gate.usr");
    struct odd {
        const char* what;
        bool (*make)(const std::string& path, const std::string& aside);
    };
    const odd cases[] = {
        {"a link", [](const std::string& path, const std::string& aside) { return symlink(aside.c_str(), path.c_str()) == 0; }},
        {"a FIFO", [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"another user's file", [](const std::string& path, const std::string& aside) {
             write_file(path, read_file(aside));
             return chown(path.c_str(), 12345, 12345) == 0;
         }},
    };
    for (const odd& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's file" && geteuid() != 0)
            continue;
        write_file(dir + "/gate.usr", "old\r\n");
        std::remove((dir + "/gateway.lst").c_str());
        ASSERT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/gateway.lst").c_str()), 0);
        // Killed as the copy's mark is set: its journal written, before its first byte.
        ASSERT_EQ(run_prelvik(dir, {"big.ndl", "/r"}, failing_call("fsetxattr", 1, true)).status, SIGNAL_STATUS_BASE + SIGKILL);
        const std::string copy_in = file_beside(dir, "gate.usr.copy-in-");
        ASSERT_NE(copy_in, "");
        const std::string aside = dir + "/../" + copy_in;
        ASSERT_EQ(rename((dir + "/" + copy_in).c_str(), aside.c_str()), 0);
        ASSERT_TRUE(c.make(dir + "/" + copy_in, aside));
        const program_run refused = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_NE(refused.output.find("Файл нового списка не принят: " + copy_in + "\n"), std::string::npos) << refused.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        std::remove((dir + "/" + copy_in).c_str());
        ASSERT_EQ(rename(aside.c_str(), (dir + "/" + copy_in).c_str()), 0);
        const program_run finished = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(finished.status, 0) << finished.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), whole);
        EXPECT_EQ(read_file(dir + "/gateway.lst"), whole);
        EXPECT_EQ(new_lists_left(dir), "");
    }
    remove_scratch_dir(dir);
}

// A run as an ordinary user in a shared folder: a journal it cannot read,
// or one a third user left there, stops it with gate.usr as it was.
TEST(Replace, AJournalTheRunCannotReadOrTrustStopsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const std::string program = program_anyone_can_run();
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    write_new_list_source(dir);
    write_file(dir + "/gate.usr", "old\r\n");
    ASSERT_EQ(chown((dir + "/gate.usr").c_str(), 65534, 65534), 0);
    const struct {
        const char* what;
        unsigned owner;
        mode_t mode;
        const char* said;
    } cases[] = {
        {"its own journal it may not read", 65534, 0, "Не удается прочитать журнал прерванного запуска: gate.usr.journal"},
        {"a third user's journal", 12345, 0644, "Журнал прерванного запуска не принят, список пользователей не тронут: gate.usr.journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir + "/gate.usr.journal", "prelvik journal 2\nappending 0 0 0 0 0 0 \n00000000\n");
        ASSERT_EQ(chown((dir + "/gate.usr.journal").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod((dir + "/gate.usr.journal").c_str(), c.mode), 0);
        for (const bool overwriting : {false, true}) {
            const program_run run = run_program_at(program, dir,
                                                   overwriting ? std::vector<std::string>{"a.ndl", "/r"} : std::vector<std::string>{"a.ndl"},
                                                   become_nobody);
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        }
        std::remove((dir + "/gate.usr.journal").c_str());
    }
    const program_run run = run_program_at(program, dir, {"a.ndl"}, become_nobody);
    EXPECT_EQ(run.status, 0) << run.output;
    remove_scratch_dir(dir);
    remove_scratch_dir(program.substr(0, program.rfind('/')));
}

} // namespace

// A /r run killed as its new list was to be renamed into place, the new
// list then replaced by something no run makes: the next run removes only
// what a run could have made, and ends well with the old list.
TEST(Replace, AStoppedRunsNewListIsRemovedOnlyWhereARunMadeIt)
{
    struct odd {
        const char* what;
        bool (*make)(const std::string& path, const std::string& kept);
    };
    const odd cases[] = {
        {"a link", [](const std::string& path, const std::string& kept) { return symlink(kept.c_str(), path.c_str()) == 0; }},
        {"a FIFO", [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"another user's file", [](const std::string& path, const std::string&) {
             write_file(path, "theirs\r\n");
             return chown(path.c_str(), 12345, 12345) == 0;
         }},
    };
    for (const odd& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's file" && geteuid() != 0)
            continue;
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,S,T,Alpha_One\r\n");
        write_file(dir + "/kept.txt", "kept\r\n");
        ASSERT_EQ(run_prelvik(dir, {"a.ndl", "/r"}, failing_call("rename", 1, true)).status, SIGNAL_STATUS_BASE + SIGKILL);
        const std::string fresh = file_beside(dir, "gate.usr.new-");
        ASSERT_NE(fresh, "");
        ASSERT_EQ(std::remove((dir + "/" + fresh).c_str()), 0);
        ASSERT_TRUE(c.make(dir + "/" + fresh, dir + "/kept.txt"));
        const program_run next = run_prelvik(dir, {"a.ndl"});
        EXPECT_EQ(next.status, 0) << next.output;
        struct stat st{};
        EXPECT_EQ(lstat((dir + "/" + fresh).c_str(), &st), 0) << "the odd file went";
        EXPECT_EQ(read_file(dir + "/kept.txt"), "kept\r\n");
        EXPECT_EQ(new_lists_left(dir).find("journal"), std::string::npos) << new_lists_left(dir);
        std::remove((dir + "/" + fresh).c_str());
        remove_scratch_dir(dir);
    }
}
