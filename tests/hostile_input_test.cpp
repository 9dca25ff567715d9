// Hostile input and faults end to end: odd lists, odd user lists, huge files, two runs at once.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lists/line_reader.h"
#include "system/byte_stream.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string HEADER = user_list_header();
// Sets the context for the node lines that follow: after it, ",1,S,T,A" comes out as 2:50/1.0 with
// the name A.
const std::string NET = "Zone,2\r\nHost,50\r\n";

std::string garbage(std::size_t size)
{
    // The seed is fixed, so each run gets the same bytes and a failure can be repeated.
    std::mt19937 rng(2026);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xff);
    return bytes;
}

TEST(HostileInput, OddListsGiveWholeRecordsAndSucceed)
{
    const struct {
        const char* what;
        std::string list;
        std::string records; // "<any>" when only the shape is checked
    } cases[] = {
        // A list ends at its end-of-file byte: the garbage has none, to be read through.
        {"binary garbage after a first line of text", "Zone,2\r\n" + [] {
             std::string bytes = garbage(300000);
             for (char& c : bytes)
                 if (c == '\x1a')
                     c = 'z';
             return bytes;
         }(),
         "<any>"},
        // A name ends at its NUL, as a zero-terminated text would.
        {"NUL bytes inside lines", NET + std::string(",1,S\0ys,T,Nul_\0Name,x\r\n,2,S,T,\0,x\r\n,3,S,T,Nul_Last\0\r\n", 53),
         " 2:50/1.0           Nul \r\n 2:50/2.0           \r\n 2:50/3.0           Nul Last\r\n"},
        {"a 1 MiB line", NET + ",1," + std::string(1 << 20, 'x') + ",T,Long,x\r\n,2,S,T,After_Long\r\n",
         " 2:50/2.0           After Long\r\n"},
        {"100,000 CR bytes before the list", std::string(100000, '\r') + NET + ",7,S,T,After_Crs\r", " 2:50/7.0           After Crs\r\n"},
        {"a list ending in 0x1A", NET + ",3,S,T,Last_One\r\n\x1a", " 2:50/3.0           Last One\r\n"},
        {"lines with 300 commas", NET + ",3" + std::string(300, ',') + "\r\n,4,a,b,Comma_Name" + std::string(300, ',') + "\r\n",
         " 2:50/3.0           \r\n 2:50/4.0           Comma Name\r\n"},
        {"a lone CR at the very end", NET + ",5,S,T,Cr_End\r", " 2:50/5.0           Cr End\r\n"},
        {"a CR-only list", "Zone,2\rHost,50\r,1,S,T,Cr_One\r,2,S,T,Cr_Two\r",
         " 2:50/1.0           Cr One\r\n 2:50/2.0           Cr Two\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/list.ndl", c.list);
        const program_run run = run_prelvik(dir, {"list.ndl", "/r"});
        EXPECT_EQ(run.status, 0);
        const std::string written = read_file(dir + "/gate.usr");
        EXPECT_TRUE(whole_crlf_lines(written));
        EXPECT_EQ(written.substr(0, HEADER.size()), HEADER);
        if (c.records != "<any>") {
            EXPECT_EQ(written, HEADER + c.records);
        }
    }
}

TEST(HostileInput, ListsOver2GiBAreReadWhole)
{
    // A hole of 2.5 GiB (one long line of NUL bytes, cut), then real lines.
    const std::string dir = make_scratch_dir();
    const std::string path = dir + "/huge.ndl";
    // 5 << 29 is 2,684,354,560, more than a signed 32-bit offset holds. The 5 is made an off_t
    // before the shift, as a plain int would overflow.
    const off_t hole = (off_t{5} << 29);
    const std::string tail = "\r\n" + NET + ",7,S,T,Far_Away\r\n";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A list begins with a line of text; binary bytes from the start are no list.
    ASSERT_EQ(write(fd, ";\r\n", 3), 3);
    // Writing past the end leaves a gap that reads as NUL bytes, so the size is reached without
    // writing 2.5 GiB of data.
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
    close(fd);

    byte_stream* s = stream_open(path).stream;
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(stream_seek(s, 0, seek_from::end));
    EXPECT_EQ(stream_tell(s), hole + static_cast<off_t>(tail.size()));
    // The tail starts with CR LF, so hole + 2 is the start of "Zone,2". That line takes 8 bytes
    // with its line end, which puts the position after it at hole + 10.
    ASSERT_TRUE(stream_seek(s, hole + 2, seek_from::start));
    char spare[LINE_CAPACITY];
    EXPECT_EQ(read_list_line(spare, s).text, "Zone,2");
    EXPECT_EQ(stream_tell(s), hole + 10);
    stream_close(s);

    const program_run run = run_prelvik(dir, {"huge.ndl", "/r"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + " 2:50/7.0           Far Away\r\n");
}

// A second run waits while a first one holds the user list, reading its
// list from a pipe, and then works on the list the first one left: the
// old one appended to, or the new one that took its place.
TEST(HostileInput, TwoRunsOnOneUserListTakeTurns)
{
    const struct {
        const char* first_mode;
        std::string old;
        std::string expected;
    } cases[] = {
        {"/x", "", " 2:50/1.0           First Run\r\n 2:50/2.0           First Again\r\n 2:50/9.0           Second Run\r\n"},
        {"/r", "old\r\n", HEADER + " 2:50/1.0           First Run\r\n 2:50/2.0           First Again\r\n 2:50/9.0           Second Run\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_mode);
        const std::string dir = make_scratch_dir();
        if (!c.old.empty())
            write_file(dir + "/gate.usr", c.old);
        ASSERT_EQ(mkfifo((dir + "/slow.ndl").c_str(), 0600), 0);
        write_file(dir + "/b.ndl", NET + ",9,S,T,Second_Run\r\n");
        const pid_t first = start_prelvik(dir, {"slow.ndl", c.first_mode});
        const int writer = open((dir + "/slow.ndl").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::string part = NET + ",1,S,T,First_Run\r\n";
        ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        // The first run holds the user list once it waits for more of its list.
        ASSERT_TRUE(wait_for_process(first, SIGINT, [writer](const process_facts& facts) {
            int unread = 0;
            return facts.catches && facts.sleeping && ioctl(writer, FIONREAD, &unread) == 0 && unread == 0;
        }));

        // An appending run comes while the first one waits for its list.
        int out_pipe[2];
        ASSERT_EQ(pipe(out_pipe), 0);
        const pid_t second = start_prelvik(dir, {"b.ndl"}, out_pipe[1]);
        close(out_pipe[1]);
        EXPECT_TRUE(wait_for_process(second, SIGINT, [](const process_facts& facts) { return facts.catches && facts.sleeping; }))
            << "the second run did not wait";
        int raw = 0;

        const std::string rest = ",2,S,T,First_Again\r\n";
        ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(writer);
        ASSERT_EQ(waitpid(first, &raw, 0), first);
        EXPECT_EQ(decode_status(raw), 0);
        std::string output;
        char buf[4096];
        for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;)
            output.append(buf, static_cast<std::size_t>(n));
        close(out_pipe[0]);
        ASSERT_EQ(waitpid(second, &raw, 0), second);
        EXPECT_EQ(decode_status(raw), 0);
        EXPECT_NE(output.find("Ожидаем освобождения файла списка пользователей: gate.usr\n"), std::string::npos) << output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.expected);
        remove_scratch_dir(dir);
    }
}

} // namespace

namespace {

TEST(HostileInput, ForeignLinkInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    const std::string dir = make_scratch_dir();
    // World-writable with the sticky bit, the way /tmp is set up: others may put links here.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const std::string victim = dir + "/victim";
    write_file(victim, "precious\r\n");
    write_file(dir + "/a.ndl", NET + ",1,S,T,A\r\n");
    // One target exists and must keep its bytes; the other doesn't, and must not be created
    // through the link.
    for (const char* target : {"victim", "dangling"}) {
        SCOPED_TRACE(target);
        const std::string link = dir + "/gate.usr";
        // Clears the link of the pass before, as symlink fails on a name already taken. On the
        // first pass there is nothing to remove and the result is ignored.
        unlink(link.c_str());
        ASSERT_EQ(symlink(target, link.c_str()), 0);
        // lchown changes the owner of the link itself; chown would follow it to the target.
        ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        for (const char* mode : {"/r", "/x"}) {
            SCOPED_TRACE(mode);
            const program_run run = run_prelvik(dir, {"a.ndl", mode});
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.output.find("Файл списка пользователей - чужая ссылка в общей папке: gate.usr\n"), std::string::npos)
                << run.output;
            EXPECT_EQ(read_file(victim), "precious\r\n");
            EXPECT_FALSE(file_exists(dir + "/dangling"));
        }
    }
    // The folder owner's own link is followed.
    ASSERT_EQ(lchown((dir + "/gate.usr").c_str(), 0, 0), 0);
    EXPECT_EQ(run_prelvik(dir, {"a.ndl", "/r"}).status, 0);
    EXPECT_EQ(read_file(dir + "/dangling"), HEADER + " 2:50/1.0           A\r\n");
    remove_scratch_dir(dir);
}

TEST(HostileInput, AReaderNeverSeesAPartOfTheList)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/big.ndl", net_list(1, 150000, "Name"));
    const std::string old = HEADER + " 2:50/1.0           Old One\r\n";
    write_file(dir + "/gate.usr", old);
    const pid_t child = start_prelvik(dir, {"big.ndl", "/r"});
    std::size_t final_size = 0;
    int seen_old = 0;
    int seen_other = 0;
    // waitpid returns 0 as long as the child runs, so the size is sampled over and over until the
    // call that reaps it.
    for (int raw = 0; waitpid(child, &raw, WNOHANG) == 0;) {
        struct stat st{};
        if (stat((dir + "/gate.usr").c_str(), &st) == 0) {
            if (static_cast<std::size_t>(st.st_size) == old.size())
                ++seen_old;
            else if (final_size == 0)
                final_size = static_cast<std::size_t>(st.st_size);
            else if (static_cast<std::size_t>(st.st_size) != final_size)
                ++seen_other;
        }
    }
    const std::string written = read_file(dir + "/gate.usr");
    // Shows that the polling did look while the old list was still in place; otherwise the zero
    // below would prove little.
    EXPECT_GT(seen_old, 0);
    EXPECT_EQ(seen_other, 0);
    // final_size stays 0 when the child ended before a sample caught the new list.
    EXPECT_TRUE(final_size == 0 || final_size == written.size());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 150000 + 5);
    remove_scratch_dir(dir);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif

TEST(HostileInput, NoMemoryForTheIndexIsNoSuccess)
{
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    const std::string dir = make_scratch_dir();
    const std::string list = net_list(1, 300000, "Person");
    write_file(dir + "/twice.ndl", list + list);
    write_file(dir + "/one.ndl", net_list(1, 1, "Person"));
    // The least address space the program starts in here, whatever its
    // libraries take, and a little more: too little for 300,000 names.
    const auto limited = [](rlim_t bytes) {
        return [bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        };
    };
    rlim_t base = 4u << 20;
    while (base < (512u << 20) && run_prelvik(dir, {"one.ndl"}, limited(base)).status != 0)
        base += 1u << 20;
    write_file(dir + "/gate.usr", "old\r\n");
    for (const char* mode : {"/r", "/x"}) {
        SCOPED_TRACE(mode);
        const program_run run = run_prelvik(dir, {"twice.ndl", mode}, limited(base + (3u << 20)));
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("Не хватает памяти для списка имен.\n"), std::string::npos) << run.output;
        const std::string after = read_file(dir + "/gate.usr");
        if (std::string(mode) == "/r") {
            EXPECT_EQ(after, "old\r\n");
        } else {
            EXPECT_TRUE(whole_crlf_lines(after));
            EXPECT_LT(std::count(after.begin(), after.end(), '\n'), 300001);
        }
    }
    remove_scratch_dir(dir);
}

} // namespace
