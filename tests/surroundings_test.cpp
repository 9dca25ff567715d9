// End-to-end runs in hostile surroundings: closed descriptors, full disks,
// hand-edited user lists, endless input and signals at awkward moments.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/exit_status.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string HEADER = user_list_header();

// A child that writes a pipe: piece(n) gives its n-th piece, and an empty
// piece ends the writing (the child then waits to be killed). Returns the
// child, and the pipe's end to read in read_end.
pid_t start_pipe_writer(const std::function<std::string(long)>& piece, int& read_end)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        for (long n = 0;; ++n) {
            const std::string bytes = piece(n);
            if (bytes.empty())
                pause();
            if (write(fds[1], bytes.data(), bytes.size()) <= 0)
                _exit(0);
        }
    }
    close(fds[1]);
    read_end = fds[0];
    return writer;
}

void stop_pipe_writer(pid_t writer, int read_end)
{
    close(read_end);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

TEST(Surroundings, ClosedStandardDescriptorsNeverReceiveTheUserList)
{
    for (const int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        for (const char* mode : {"/x", "/r"}) {
            SCOPED_TRACE(mode);
            const std::string dir = make_scratch_dir();
            write_file(dir + "/gate.usr", " 2:50/90.0          Keep Me\r\n 2:50/91.0          Keep Me Too\r\n");
            write_file(dir + "/a.ndl", net_list(1, 4));
            const program_run run = run_prelvik(dir, {"a.ndl", mode}, [closed] { close(closed); });
            EXPECT_EQ(run.status, 0);
            const std::string records = net_record(1, "Operator 1") + net_record(2, "Operator 2") + net_record(3, "Operator 3") +
                net_record(4, "Operator 4");
            EXPECT_EQ(read_file(dir + "/gate.usr"),
                      (std::string(mode) == "/r" ? HEADER
                                                 : " 2:50/90.0          Keep Me\r\n 2:50/91.0          Keep Me Too\r\n") +
                          records);
            remove_scratch_dir(dir);
        }
    }
}

// A full disk in three forms: file-size limits that stop the run at its
// first flush and later, and a small tmpfs where the test may mount one.
// Either way the run fails whole, the old list stays or gains whole
// records only, and an append once there is room gives what one clean run
// gives.
TEST(Surroundings, AFullDiskThenRoomAgain)
{
    const std::string list = net_list(1, 3000);
    const std::string old = "; old list\r\n" + net_record(9999, "Old Name");
    const std::string clean_dir = make_scratch_dir();
    write_file(clean_dir + "/gate.usr", old);
    write_file(clean_dir + "/a.ndl", list);
    ASSERT_EQ(run_prelvik(clean_dir, {"a.ndl"}).status, 0);
    const std::string clean = read_file(clean_dir + "/gate.usr");

    // 0 for the tmpfs; a file-size limit makes the write fail with "File
    // too large" instead of the program being killed.
    for (const long limit : {4096L, 20000L, 0L})
    for (const char* mode : {"/r", "/x"}) {
        const bool tmpfs = limit == 0;
        SCOPED_TRACE((tmpfs ? std::string("tmpfs ") : "ulimit " + std::to_string(limit) + " ") + mode);
        const std::string dir = make_scratch_dir();
        const std::string disk = dir + "/disk";
        ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
        if (tmpfs && (geteuid() != 0 || mount("prelvik-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)) {
            remove_scratch_dir(dir);
            GTEST_SKIP() << "a small tmpfs needs root and a system that lets the test mount one";
        }
        write_file(disk + "/gate.usr", old);
        write_file(dir + "/a.ndl", list);
        const program_run full = run_prelvik(disk, {"../a.ndl", mode}, [limit] {
            if (limit > 0)
                limit_file_size(limit);
        });
        EXPECT_EQ(full.status, 2);
        EXPECT_NE(full.output.find(join({"Ошибка записи в файл списка пользователей: gate.usr\n", tmpfs ? "" : "Файл слишком велик\n"})),
                  std::string::npos)
            << full.output;
        const std::string after = read_file(disk + "/gate.usr");
        if (std::string(mode) == "/r") {
            EXPECT_EQ(after, old);
        }
        EXPECT_EQ(after.substr(0, old.size()), old);
        EXPECT_TRUE(whole_crlf_lines(after)) << after.substr(after.size() > 40 ? after.size() - 40 : 0);
        EXPECT_EQ(new_lists_left(disk), "");
        if (tmpfs) {
            ASSERT_EQ(mount("prelvik-test", disk.c_str(), "tmpfs", MS_REMOUNT, "size=4m"), 0);
        }
        EXPECT_EQ(run_prelvik(disk, {"../a.ndl"}).status, 0);
        EXPECT_TRUE(read_file(disk + "/gate.usr") == clean);
        if (tmpfs)
            umount(disk.c_str());
        remove_scratch_dir(dir);
    }
    remove_scratch_dir(clean_dir);
}

TEST(Surroundings, HandEditedUserListsAreAppendedToNameByName)
{
    const struct {
        const char* what;
        std::string old;
        std::string after; // what the run adds behind the old bytes
    } cases[] = {
        {"LF line ends", " 2:50/1.0           Operator 1\n 2:50/2.0           Operator 2\n", net_record(3, "Operator 3")},
        {"CR line ends", " 2:50/1.0           Operator 1\r 2:50/2.0           Operator 2\r", net_record(3, "Operator 3")},
        {"mixed, last line without end", " 2:50/1.0           Operator 1\r\n 2:50/2.0           Operator 2",
         "\r\n" + net_record(3, "Operator 3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", c.old);
        write_file(dir + "/a.ndl", net_list(1, 3));
        const program_run run = run_prelvik(dir, {"a.ndl"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("Всего добавлено 1 имен."), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.old + c.after);
        remove_scratch_dir(dir);
    }
}

TEST(Surroundings, ADosEndMarkIsDroppedBeforeTheNewRecords)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", net_record(7, "Old One") + "\x1a");
    write_file(dir + "/a.ndl", net_list(1, 1));
    EXPECT_EQ(run_prelvik(dir, {"a.ndl"}).status, 0);
    EXPECT_EQ(read_file(dir + "/gate.usr"), net_record(7, "Old One") + net_record(1, "Operator 1"));
    remove_scratch_dir(dir);
}

// Where a run is to be when the signal comes.
enum class run_at {
    waiting,         // waiting in a call, with everything it was given read (or nothing to read)
    reading_endless, // well into an endless list: a megabyte of it read
};

// Returns true when the pipe writer has written all it writes (it waits in
// pause) and the bytes in the pipe behind fd are all read; true where there is no pipe.
bool drained(pid_t writer, int fd)
{
    int unread = 0;
    return fd < 0 || (facts_of_process(writer, SIGKILL).sleeping && ioctl(fd, FIONREAD, &unread) == 0 && unread == 0);
}

// Starts the program on list (with stdin from stdin_fd when not -1), waits
// until it is where the signal is to find it, sends sig and returns the
// status it ended with: the signal is acted on where the run waits, with
// nothing more coming through the pipe to wake it.
int interrupt(const std::string& dir, const std::vector<std::string>& args, int sig, run_at at,
                                 pid_t writer = -1, int stdin_fd = -1)
{
    const pid_t child = start_prelvik(dir, args, -1, [stdin_fd] {
        if (stdin_fd >= 0)
            dup2(stdin_fd, STDIN_FILENO);
    });
    const bool there = wait_for_process(child, sig, [&](const process_facts& facts) {
        if (!facts.catches)
            return false;
        return at == run_at::reading_endless ? facts.bytes_read > (std::int64_t{1} << 20)
                                             : facts.sleeping && drained(writer, stdin_fd);
    });
    EXPECT_TRUE(there) << "the run never got where the signal was to find it";
    kill(child, sig);
    const int raw = wait_for_end(child);
    EXPECT_NE(raw, -1) << "the run did not end by the signal";
    return raw == -1 ? -1 : decode_status(raw);
}

// Each signal that asks a run to end ends it wherever it waits, by that
// signal, with the user list whole: a new list never takes
// the old one's place, and records appended before the signal stay.
TEST(Surroundings, SignalsAreActedOnWhereverTheRunIs)
{
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(mkfifo((dir + "/nobody.ndl").c_str(), 0600), 0);
    const std::string records = ",1,Sys,Town,Alpha_One,-,300\r\n,2,Sys,Town,Beta_Two,-,300\r\n";
    const std::string gzip_start("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xf3\xca\xcf\x4b", 14);
    const struct {
        const char* what;
        std::string bytes; // what comes through the pipe
        bool endless;      // over and over, or once and then nothing more
        const char* mode;
        std::string after; // what the user list holds afterwards
    } cases[] = {
        {"one endless line", "x", true, "/r", "old\r\n"},
        {"endless lines", ",1,S,T,Name\r\n", true, "/r", "old\r\n"},
        // The archive library waiting inside its own calls for a gzip stream that stalls.
        {"a stalled gzip stream", gzip_start, false, "/r", "old\r\n"},
        {"records, then a wait, overwrite", "Zone,2\r\nHost,50\r\n" + records, false, "/r", "old\r\n"},
        {"records, then a wait, append", "Zone,2\r\nHost,50\r\n" + records, false, "/x",
         "old\r\n" + net_record(1, "Alpha One") + net_record(2, "Beta Two")},
    };
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            write_file(dir + "/gate.usr", "old\r\n");
            // An endless list comes in blocks of whole copies of its bytes.
            std::string block;
            while (block.size() + c.bytes.size() <= (c.endless ? std::size_t{65536} : c.bytes.size()))
                block += c.bytes;
            int read_end = -1;
            const pid_t writer =
                start_pipe_writer([&](long n) { return c.endless || n == 0 ? block : std::string(); }, read_end);
            ASSERT_GT(writer, 0);
            const int status =
                interrupt(dir, {"/dev/stdin", c.mode}, sig, c.endless ? run_at::reading_endless : run_at::waiting, writer, read_end);
            stop_pipe_writer(writer, read_end);
            EXPECT_EQ(status, SIGNAL_STATUS_BASE + sig);
            EXPECT_EQ(read_file(dir + "/gate.usr"), c.after);
            EXPECT_EQ(new_lists_left(dir), "");
        }
        {
            SCOPED_TRACE("opening a FIFO nobody writes to");
            write_file(dir + "/gate.usr", "old\r\n");
            const int status = interrupt(dir, {"nobody.ndl", "/r"}, sig, run_at::waiting);
            EXPECT_EQ(status, SIGNAL_STATUS_BASE + sig);
            EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
            EXPECT_EQ(new_lists_left(dir), "");
        }
    }
    remove_scratch_dir(dir);
}

TEST(Surroundings, ASignalEndsARunWhoseNewListIsBeingSynced)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "old\r\n");
    // Endless entries, every one with a name of its own, some 60 KB a piece.
    int read_end = -1;
    const pid_t writer = start_pipe_writer(
        [](long n) {
            std::string chunk = n == 0 ? "Zone,2\r\nHost,50\r\n" : "";
            for (long k = n * 1000; k < (n + 1) * 1000; ++k)
                chunk += ",1,Sys,Place,Operator_" + std::to_string(k) + ",-Unpublished-,300,CM\r\n";
            return chunk;
        },
        read_end);
    ASSERT_GT(writer, 0);
    const pid_t child = start_prelvik(dir, {"/dev/stdin", "/r"}, -1, [read_end] { dup2(read_end, STDIN_FILENO); });
    // Past the size where syncing along the way begins.
    const auto big_enough = [&dir] {
        const std::string left = new_lists_left(dir);
        const std::size_t at = left.find("gate.usr.new-");
        struct stat st{};
        return at != std::string::npos && stat((dir + "/" + left.substr(at, left.find('\n', at) - at)).c_str(), &st) == 0 &&
            st.st_size > (std::int64_t{20} << 20);
    };
    for (int i = 0; i < 600 && !big_enough(); ++i)
        usleep(50 * 1000);
    EXPECT_TRUE(big_enough());
    kill(child, SIGTERM);
    const int raw = wait_for_end(child);
    stop_pipe_writer(writer, read_end);
    EXPECT_TRUE(raw != -1 && WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM);
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
    EXPECT_EQ(new_lists_left(dir), "");
    remove_scratch_dir(dir);
}

} // namespace
