// The user list among other runs and the operator's surroundings: runs that wait for one another, hard links in two folders, a folder's default ACL, a link with a backslash, a kill in the middle of a copy in place, a long closing statement.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/exit_status.h"

#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string WAITING = "Ожидаем освобождения файла списка пользователей: gate.usr\n";

// Waits until text appears in the file at path, at most about two seconds.
bool appears(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 400; ++i) {
        if (read_file(path).find(text) != std::string::npos)
            return true;
        usleep(5 * 1000);
    }
    return false;
}

// Feeds a FIFO list its bytes, which lets the run holding it go on.
void feed(const std::string& fifo, const std::string& bytes)
{
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

int wait_for(pid_t child)
{
    int raw = 0;
    waitpid(child, &raw, 0);
    return decode_status(raw);
}

// The first night: a /r run makes gate.usr while an append run waits for
// it; the waiting run then fails, and must not take the new list for one
// it made itself.
TEST(UserListRuns, AWaitingRunThatFailsKeepsTheListTheFirstRunMade)
{
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(mkfifo((dir + "/slow.ndl").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/unreadable.ndl").c_str(), 0700), 0);
    const pid_t first = start_prelvik(dir, {"slow.ndl", "/r"});
    ASSERT_TRUE(appears(dir + "/gate.usr.journal", "writing-new"));
    const std::string log = dir + "/../" + dir.substr(dir.rfind('/') + 1) + ".second";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t second = start_prelvik(dir, {"unreadable.ndl"}, out);
    close(out);
    ASSERT_TRUE(appears(log, WAITING));
    feed(dir + "/slow.ndl", net_list(1, 3));
    EXPECT_EQ(wait_for(first), 0);
    EXPECT_EQ(wait_for(second), 2) << read_file(log);
    EXPECT_NE(read_file(log).find("Список пользователей оставлен как был: gate.usr"), std::string::npos) << read_file(log);
    EXPECT_EQ(read_file(dir + "/gate.usr"), user_list_header() + net_record(1, "Operator 1") + net_record(2, "Operator 2") +
                                                net_record(3, "Operator 3"));
    std::remove(log.c_str());
    remove_scratch_dir(dir);
}

// Two folders that hold one gate.usr under two names: their runs take turns.
TEST(UserListRuns, HardLinksInTwoFoldersTakeTurns)
{
    const std::string one = make_scratch_dir();
    const std::string two = make_scratch_dir();
    write_file(one + "/gate.usr", "old\r\n");
    ASSERT_EQ(link((one + "/gate.usr").c_str(), (two + "/gate.usr").c_str()), 0);
    ASSERT_EQ(mkfifo((one + "/slow.ndl").c_str(), 0600), 0);
    write_file(two + "/b.ndl", net_list(1, 2000, "Second"));
    const pid_t first = start_prelvik(one, {"slow.ndl", "/r"});
    ASSERT_TRUE(appears(one + "/gate.usr.journal", "writing-new"));
    const std::string log = one + ".second";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t second = start_prelvik(two, {"b.ndl", "/r"}, out);
    close(out);
    ASSERT_TRUE(appears(log, WAITING));
    feed(one + "/slow.ndl", net_list(1, 2000, "First"));
    EXPECT_EQ(wait_for(first), 0);
    EXPECT_EQ(wait_for(second), 0) << read_file(log);
    // The second run came last, whole.
    const std::string now = read_file(one + "/gate.usr");
    EXPECT_EQ(now.find("First"), std::string::npos);
    EXPECT_NE(now.find("Second 2000"), std::string::npos);
    EXPECT_EQ(read_file(two + "/gate.usr"), now);
    std::remove(log.c_str());
    remove_scratch_dir(one);
    remove_scratch_dir(two);
}

// The new list has the old one's modes and ACL exactly: none of what the
// folder's default ACL would give a new file.
TEST(UserListRuns, AFoldersDefaultAclIsNotGivenToTheNewList)
{
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setfacl (package acl)";
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", net_list(1, 3));
    write_file(dir + "/gate.usr", "old\r\n");
    ASSERT_EQ(chmod((dir + "/gate.usr").c_str(), 0640), 0);
    if (std::system(("setfacl -d -m u:daemon:rw " + dir + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    char acl[4096];
    EXPECT_LT(getxattr((dir + "/gate.usr").c_str(), "system.posix_acl_access", acl, sizeof acl), 0);
    struct stat st{};
    ASSERT_EQ(stat((dir + "/gate.usr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    remove_scratch_dir(dir);
}

// A backslash is a letter of a file name here, not a folder's end.
TEST(UserListRuns, ALinkToANameWithABackslashIsLockedAndReplaced)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", net_list(1, 3));
    write_file(dir + "/my\\list.usr", "old\r\n");
    ASSERT_EQ(symlink("my\\list.usr", (dir + "/gate.usr").c_str()), 0);
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("не заблокирован"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/my\\list.usr"), user_list_header() + net_record(1, "Operator 1") + net_record(2, "Operator 2") +
                                                    net_record(3, "Operator 3"));
    struct stat st{};
    ASSERT_EQ(lstat((dir + "/gate.usr").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    remove_scratch_dir(dir);
}

// A kill -9 while the new list is copied into the old one's file: the next
// run finishes the copy first and says so.
TEST(UserListRuns, AKillInTheMiddleOfACopyInPlaceIsFinishedByTheNextRun)
{
    const std::string dir = make_scratch_dir();
    const std::string big = net_list(1, 400000, "New");
    write_file(dir + "/a.ndl", big);
    write_file(dir + "/empty.ndl", NO_RECORDS);
    // The whole new list, as a run that is not stopped writes it.
    ASSERT_EQ(run_prelvik(dir, {"a.ndl", "/r"}).status, 0);
    const std::string whole = read_file(dir + "/gate.usr");
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        write_file(dir + "/gate.usr", "old\r\n");
        std::remove((dir + "/gateway.lst").c_str());
        ASSERT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/gateway.lst").c_str()), 0);
        const pid_t child = start_prelvik(dir, {"a.ndl", "/r"});
        // The copy has begun once the old list grows.
        struct stat st{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((stat((dir + "/gate.usr").c_str(), &st) != 0 || st.st_size <= 5) && std::chrono::steady_clock::now() < deadline)
            ;
        kill(child, SIGKILL);
        const int status = wait_for(child);
        const std::string left = read_file(dir + "/gate.usr");
        caught = status == SIGNAL_STATUS_BASE + SIGKILL && left != whole && left != "old\r\n";
        const program_run next = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(next.status, 0) << next.output;
        const std::string now = read_file(dir + "/gate.usr");
        EXPECT_TRUE(now == whole || now == "old\r\n") << now.size() << " bytes";
        EXPECT_EQ(read_file(dir + "/gateway.lst"), now);
        if (caught) {
            EXPECT_EQ(now, whole);
            EXPECT_NE(next.output.find("Закончено копирование нового списка пользователей, прерванное прошлым запуском: gate.usr"),
                      std::string::npos)
                << next.output;
        }
        EXPECT_EQ(new_lists_left(dir), "");
    }
    EXPECT_TRUE(caught) << "no kill landed in the middle of the copy";
    remove_scratch_dir(dir);
}

// A run that fails before it adds a name leaves the list byte for byte,
// the DOS end marks it would have cut off too, and says so.
TEST(UserListRuns, ARunThatFailsBeforeItsFirstNameLeavesTheListAsItWas)
{
    const std::string dir = make_scratch_dir();
    const std::string old = "; mine\r\n 2:50/1.0            Old Name\r\n\x1a\x1a";
    write_file(dir + "/gate.usr", old);
    ASSERT_EQ(mkdir((dir + "/unreadable.ndl").c_str(), 0700), 0);
    const program_run run = run_prelvik(dir, {"unreadable.ndl"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Список пользователей оставлен как был: gate.usr"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), old);
    remove_scratch_dir(dir);
}

// Appending to an old list sizes the index for the names read, once: over
// an old list far larger or far smaller than the list, or holding its
// names already, it peaks no higher than a new list of all the names.
TEST(UserListRuns, AppendingPeaksNoHigherThanANewList)
{
    // No big text is held here: a forked run's peak counts its parent's pages too.
    const std::string dir = make_scratch_dir();
    write_file(dir + "/big.ndl", net_list(1, 300000));
    write_file(dir + "/small.ndl", net_list(300001, 301000));
    const long new_list = peak_kib(dir, {"big.ndl", "/r"});
    std::filesystem::copy_file(dir + "/gate.usr", dir + "/big.usr");
    write_file(dir + "/small.usr", net_record(300001, "Operator 300001"));
    const struct {
        const char* what;
        const char* old_list;
        const char* list;
    } cases[] = {
        {"an old list holding the list's names", "big.usr", "big.ndl"},
        {"an old list far larger than the list", "big.usr", "small.ndl"},
        {"an old list far smaller than the list", "small.usr", "big.ndl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(dir + "/" + c.old_list, dir + "/gate.usr", std::filesystem::copy_options::overwrite_existing);
        const long appending = peak_kib(dir, {c.list});
        EXPECT_LT(appending, new_list + 2 * 1024) << appending << " KiB appending, " << new_list << " KiB new";
    }
    remove_scratch_dir(dir);
}

// The closing statement of a run that appended many names and then failed
// is shown whole, however long its number.
TEST(UserListRuns, TheClosingStatementIsShownWholeAfterALongAppend)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "; mine\r\n");
    write_file(dir + "/a.ndl", net_list(1, 150000));
    ASSERT_EQ(mkdir((dir + "/unreadable.ndl").c_str(), 0700), 0);
    const program_run run = run_prelvik(dir, {"a.ndl", "unreadable.ndl"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Список пользователей сохранен с добавленными до ошибки именами: 150000.\n"), std::string::npos)
        << run.output;
    remove_scratch_dir(dir);
}

} // namespace

namespace {

// A journal that no run could have written whole is dropped with a note,
// and nothing else is touched; a copy the journal tells of whose whole new
// list has gone is no success.
TEST(UserListRuns, AJournalThatCannotBeFollowedIsSaidSo)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "; mine\r\n");
    write_file(dir + "/a.ndl", net_list(1, 1));
    write_file(dir + "/gate.usr.journal", "prelvik journal 1\nappending 3 \nffffffff\n");
    program_run run = run_prelvik(dir, {"a.ndl"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Внимание: журнал прерванного запуска не читается и удален, ничего другого не тронуто: gate.usr.journal"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "; mine\r\n" + net_record(1, "Operator 1"));
    EXPECT_EQ(new_lists_left(dir), "");

    // A run killed in the middle of its copy into a list with a second
    // name, whose whole new list is then removed by hand.
    write_file(dir + "/big.ndl", net_list(1, 20000, "New"));
    ASSERT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/gateway.lst").c_str()), 0);
    const std::string counts = dir + ".counts";
    const std::string kept = read_file(dir + "/gate.usr");
    run = run_prelvik(dir, {"big.ndl", "/r"}, failing_call("", 0, false, counts));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string made = read_file(counts);
    std::remove(counts.c_str());
    const int writes = std::atoi(made.c_str() + made.find("write ") + 6);
    write_file(dir + "/gate.usr", kept);
    // The copy's blocks are the run's last writes.
    run = run_prelvik(dir, {"big.ndl", "/r"}, failing_call("write", writes - 3, true));
    ASSERT_EQ(run.status, SIGNAL_STATUS_BASE + SIGKILL) << run.output;
    const std::string left = new_lists_left(dir);
    const std::size_t at = left.find("gate.usr.copy-in-");
    ASSERT_NE(at, std::string::npos) << left;
    std::remove((dir + "/" + left.substr(at, left.find('\n', at) - at)).c_str());
    const std::string before = read_file(dir + "/gate.usr");
    run = run_prelvik(dir, {"a.ndl"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: gate.usr"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), before);
    remove_scratch_dir(dir);
}

// A journal whose check holds but that names a file no run makes beside
// the list (the list itself, another file of the folder) is not followed:
// the operator's files stay as they are.
TEST(UserListRuns, AJournalNamingAnotherFileTouchesNoFile)
{
    const auto journal = [](const std::string& line) {
        const std::string body = "prelvik journal 1\n" + line + "\n";
        std::uint32_t hash = 2166136261u;
        for (const char c : body)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        char check[16];
        std::snprintf(check, sizeof check, "%08x\n", static_cast<unsigned>(hash));
        return body + check;
    };
    const std::string mine = "1:1/1               Keep Me\r\n";
    for (const std::string line : {"writing-new 0 gate.usr", "writing-new 0 keep.ndl", "copying-in 28 gate.usr",
                                   "copying-in 5 keep.ndl", "writing-new 0 gate.usr.new-", "copying-in 28 gate.usr.journal", "copying-in 28 gate.usr.new-AB"}) {
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", mine);
        write_file(dir + "/keep.ndl", "keep\n");
        write_file(dir + "/a.ndl", net_list(1, 1));
        write_file(dir + "/gate.usr.journal", journal(line));
        write_file(dir + "/gate.usr.new-AB", "1:1/9               Cut Of\r\n");
        const program_run run = run_prelvik(dir, {"a.ndl"});
        EXPECT_EQ(run.status, 0) << line << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), mine + net_record(1, "Operator 1")) << line << run.output;
        EXPECT_EQ(read_file(dir + "/keep.ndl"), "keep\n") << line;
        remove_scratch_dir(dir);
    }

    // A link left at the journal's name, to a file not there: no run writes through it.
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", mine);
    write_file(dir + "/a.ndl", net_list(1, 1));
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/gate.usr.journal").c_str()), 0);
    const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), mine) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
    remove_scratch_dir(dir);
}

// Whatever lies at the journal's name or the copy-in file's that a run did
// not leave there is not followed: a link (dangling too), a FIFO, a folder,
// another user's file in a shared folder. The run stops with status 2,
// naming it and what to do, gate.usr as it was; once it is gone, the next run goes on.
TEST(UserListRuns, OddOrForeignJournalsAreRefusedNamed)
{
    const std::string mine = "; mine\r\n";
    const std::string evil = " 1:1/1.0             Evil\r\n";
    struct odd {
        const char* what;
        const char* named;
        std::function<void(const std::string&)> plant;
        bool needs_root;
    };
    const auto chown_nobody = [](const std::string& path) { return lchown(path.c_str(), 65534, 65534) == 0; };
    const odd cases[] = {
        {"a dangling link", "gate.usr.journal",
         [](const std::string& dir) { ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/gate.usr.journal").c_str()), 0); }, false},
        {"a link to the operator's file", "gate.usr.journal",
         [](const std::string& dir) { ASSERT_EQ(symlink((dir + "/a.ndl").c_str(), (dir + "/gate.usr.journal").c_str()), 0); }, false},
        {"a FIFO", "gate.usr.journal", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/gate.usr.journal").c_str(), 0600), 0); }, false},
        {"a folder", "gate.usr.journal", [](const std::string& dir) { ASSERT_EQ(mkdir((dir + "/gate.usr.journal").c_str(), 0700), 0); }, false},
        {"another user's journal in a shared folder", "gate.usr.journal",
         [&](const std::string& dir) {
             ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
             write_file(dir + "/gate.usr.copy-in-EVIL01", evil);
             write_file(dir + "/gate.usr.journal", "prelvik journal 2\ncopying-in 28 0 0 0 0 0 gate.usr.copy-in-EVIL01\n00000000\n");
             ASSERT_TRUE(chown_nobody(dir + "/gate.usr.journal"));
             ASSERT_TRUE(chown_nobody(dir + "/gate.usr.copy-in-EVIL01"));
         },
         true},
    };
    for (const odd& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0)
            continue;
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", mine);
        write_file(dir + "/a.ndl", net_list(1, 1));
        c.plant(dir);
        for (const char* arg : {"a.ndl", "/r"}) {
            const program_run run = run_prelvik(dir, arg[0] == '/' ? std::vector<std::string>{"a.ndl", arg} : std::vector<std::string>{arg});
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find(std::string("не принят, список пользователей не тронут: ") + c.named), std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), mine);
            EXPECT_EQ(read_file(dir + "/a.ndl"), net_list(1, 1));
        }
        std::filesystem::remove_all(dir + "/gate.usr.journal");
        const program_run next = run_prelvik(dir, {"a.ndl"});
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), mine + net_record(1, "Operator 1"));
        remove_scratch_dir(dir);
    }
}

// A part left behind that is only the list's own DOS end marks is no record
// of a run: it stays, and nothing is said of a record cut.
TEST(UserListRuns, EndMarksBehindAStoppedAppendAreNoCutRecord)
{
    const std::string dir = make_scratch_dir();
    const std::string old = "; mine\r\n\x1a\x1a";
    write_file(dir + "/gate.usr", old);
    write_file(dir + "/a.ndl", net_list(1, 1));
    write_file(dir + "/empty.ndl", NO_RECORDS);
    // Killed once the journal is written, before the marks are cut.
    const program_run first = run_prelvik(dir, {"a.ndl"}, failing_call("ftruncate", 1, true));
    ASSERT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL) << first.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), old);
    const program_run next = run_prelvik(dir, {"empty.ndl"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(next.output.find("оборвана"), std::string::npos) << next.output;
    // The run appends, and cuts the marks off as every appending run does.
    EXPECT_EQ(read_file(dir + "/gate.usr"), "; mine\r\n");
    remove_scratch_dir(dir);
}

// An append through one name torn by a kill: a run through a hard link in
// another folder finds the journal by the mark on the file, cuts the part
// record off, and only then appends.
TEST(UserListRuns, ATornAppendThroughOneNameIsCutByARunThroughAnother)
{
    const std::string one = make_scratch_dir();
    const std::string two = make_scratch_dir();
    write_file(one + "/gate.usr", "; mine\r\n");
    ASSERT_EQ(link((one + "/gate.usr").c_str(), (two + "/gate.usr").c_str()), 0);
    write_file(one + "/a.ndl", net_list(1, 3));
    write_file(two + "/b.ndl", net_list(4, 5));
    // Killed at its first record's write, after the journal's.
    const program_run first = run_prelvik(one, {"a.ndl"}, failing_call("write", 2, true));
    ASSERT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL) << first.output;
    ASSERT_TRUE(appears(one + "/gate.usr.journal", "appending"));
    // What a write torn by the kill would have left.
    write_file(one + "/gate.usr", "; mine\r\n 2:50/1.0           Oper");
    const program_run other = run_prelvik(two, {"b.ndl"});
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_NE(other.output.find("Последняя запись списка пользователей оборвана и удалена:  2:50/1.0           Oper"), std::string::npos)
        << other.output;
    EXPECT_EQ(read_file(two + "/gate.usr"), "; mine\r\n" + net_record(4, "Operator 4") + net_record(5, "Operator 5"));
    EXPECT_EQ(new_lists_left(one), "");
    remove_scratch_dir(one);
    remove_scratch_dir(two);
}

} // namespace

namespace {

// Sets or clears the append-only flag of the file at path; false where the
// file system or the user cannot.
bool set_append_only(const std::string& path, bool on, int flag = FS_APPEND_FL)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

} // namespace

// An append-only gate.usr (chattr +a) takes records but no mark and no cut:
// each night appends and leaves nothing behind for the next.
TEST(UserListRuns, AnAppendOnlyListIsAppendedToNightAfterNight)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "; mine\r\n");
    write_file(dir + "/a.ndl", net_list(1, 2));
    write_file(dir + "/b.ndl", net_list(3, 3));
    if (!set_append_only(dir + "/gate.usr", true)) {
        remove_scratch_dir(dir);
        GTEST_SKIP() << "the file system or the user sets no append-only flag";
    }
    const program_run first = run_prelvik(dir, {"a.ndl"});
    const program_run next = run_prelvik(dir, {"b.ndl"});
    const std::string left = new_lists_left(dir);
    set_append_only(dir + "/gate.usr", false);
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("журнал"), std::string::npos) << first.output;
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "; mine\r\n" + net_record(1, "Operator 1") + net_record(2, "Operator 2") +
                                                net_record(3, "Operator 3"));
    EXPECT_EQ(left.find("journal"), std::string::npos) << left;

    // A part record a stopped append left in it cannot be cut off while the
    // flag stays: every run stops with status 2 and the command that allows it.
    const std::string whole = read_file(dir + "/gate.usr");
    write_file(dir + "/c.ndl", net_list(4, 4));
    // The records' write is the append's last.
    const int writes = [&] {
        const std::string aside = make_scratch_dir();
        write_file(aside + "/gate.usr", whole);
        write_file(aside + "/c.ndl", net_list(4, 4));
        const std::string counts = aside + ".counts";
        EXPECT_EQ(run_prelvik(aside, {"c.ndl"}, failing_call("", 0, false, counts)).status, 0);
        const std::string made = read_file(counts);
        std::remove(counts.c_str());
        remove_scratch_dir(aside);
        return std::atoi(made.c_str() + made.find("write ") + 6);
    }();
    ASSERT_EQ(run_prelvik(dir, {"c.ndl"}, failing_call("write", writes, true)).status, SIGNAL_STATUS_BASE + SIGKILL);
    {
        std::ofstream part(dir + "/gate.usr", std::ios::binary | std::ios::app);
        part << " 2:50/4.0           Oper";
    }
    ASSERT_TRUE(set_append_only(dir + "/gate.usr", true));
    const program_run stuck = run_prelvik(dir, {"b.ndl"});
    EXPECT_EQ(stuck.status, 2) << stuck.output;
    const std::string words = "Файл нельзя укоротить; разрешите это и запустите программу снова: ";
    const std::size_t at = stuck.output.find(words);
    ASSERT_NE(at, std::string::npos) << stuck.output;
    const std::string command = stuck.output.substr(at + words.size(), stuck.output.find('\n', at) - at - words.size());
    ASSERT_EQ(std::system(("cd '" + dir + "' && " + command).c_str()), 0) << command;
    const program_run settled = run_prelvik(dir, {"b.ndl"});
    EXPECT_EQ(settled.status, 0) << settled.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), whole);

    // /r on an append-only list, any run on an immutable one: refused with the command that allows it.
    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        SCOPED_TRACE(flag == FS_APPEND_FL ? "append-only" : "immutable");
        const std::string before = read_file(dir + "/gate.usr");
        ASSERT_TRUE(set_append_only(dir + "/gate.usr", true, flag));
        const program_run refused = run_prelvik(dir, {"a.ndl", "/r"});
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), before);
        const std::string allow = "Файл списка пользователей защищен от изменений; чтобы снять защиту: ";
        const std::size_t from = refused.output.find(allow);
        ASSERT_NE(from, std::string::npos) << refused.output;
        const std::string given = refused.output.substr(from + allow.size(), refused.output.find('\n', from) - from - allow.size());
        ASSERT_EQ(std::system(("cd '" + dir + "' && " + given).c_str()), 0) << given;
        EXPECT_EQ(run_prelvik(dir, {"a.ndl", "/r"}).status, 0);
    }
    remove_scratch_dir(dir);
}
