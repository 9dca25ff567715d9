// Packed lists unpacked only as far as a look needs, or by a second thread ahead of their reading: what is taken and read as the walk in turn takes and reads it, every failure told alike, no thread left behind.
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "system/byte_stream.h"
#include "archives/list_archive.h"
#include "lists/list_kind.h"
#include "system/read_ahead.h"
#include "run/exit_status.h"
#include "support/archives.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

int threads_now()
{
    // A sanitizer starts a thread of its own with the first thread a
    // process makes: it is made here, before anything is counted.
    static const bool helpers_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(helpers_started);
    int n = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (const dirent* e = readdir(tasks))
        n += e->d_name[0] != '.';
    closedir(tasks);
    return n;
}

// The threads, given a second for those that have ended to go: the system
// takes a joined thread off the process's list a moment after the join.
int threads_settled(int expected)
{
    int n = threads_now();
    for (int i = 0; i < 1000 && n > expected; ++i) {
        usleep(1000);
        n = threads_now();
    }
    return n;
}

// Gives the bytes of a pattern in pieces of its own size, then its end or
// a failure; counts the calls made after that, which must be none.
struct piece_source {
    std::size_t total;
    std::size_t piece;
    bool fails;
    std::size_t given;
    bool ended;
    int calls_after_end;
};

char pattern_byte(std::size_t at)
{
    return static_cast<char>('a' + at * 7 % 23);
}

long long give_pieces(void* context, char* buf, std::size_t capacity)
{
    piece_source& s = *static_cast<piece_source*>(context);
    if (s.ended) {
        ++s.calls_after_end;
        return 0;
    }
    std::size_t n = s.total - s.given;
    n = n < s.piece ? n : s.piece;
    n = n < capacity ? n : capacity;
    if (n == 0) {
        s.ended = true;
        return s.fails ? -1 : 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        buf[i] = pattern_byte(s.given + i);
    s.given += n;
    return static_cast<long long>(n);
}

TEST(ReadAhead, GivesTheBytesInOrderThenTheEndOrFailureThatStays)
{
    const std::size_t full = STREAM_BUFFER_SIZE;
    const struct {
        std::size_t total;
        std::size_t piece;
        bool fails;
    } cases[] = {
        {0, 100, false},           {0, 100, true},
        {1, 100, false},           {5 * full, full, false},
        {4 * full, full, true},  {3 * full + 12345, 1000, false},
        {9 * full + 1, 70001, true},
    };
    const int before = threads_now();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " bytes in pieces of " << c.piece << (c.fails ? ", failing" : ""));
        piece_source source{c.total, c.piece, c.fails, 0, false, 0};
        read_ahead* ahead = start_read_ahead(give_pieces, &source);
        if (ahead == nullptr)
            GTEST_SKIP() << "one processor: lists are read in turn";
        // Copied out in pieces of the caller's size, and lent as blocks, in turn.
        std::string got;
        char buf[7001];
        long long n = 0;
        for (int turn = 0;; ++turn) {
            char* block = nullptr;
            n = turn % 3 == 2 ? read_ahead_block(ahead, &block) : read_ahead_bytes(ahead, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(block != nullptr ? block : buf, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, c.fails ? -1 : 0);
        EXPECT_EQ(read_ahead_bytes(ahead, buf, sizeof buf), n);
        char* last_block = nullptr;
        EXPECT_EQ(read_ahead_block(ahead, &last_block), n);
        ASSERT_EQ(got.size(), c.total);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != pattern_byte(i);
        EXPECT_EQ(wrong, 0u);
        // What the reader did, up to its end, is seen by its caller.
        EXPECT_TRUE(source.ended);
        stop_read_ahead(ahead);
        EXPECT_EQ(source.calls_after_end, 0);
        EXPECT_EQ(threads_settled(before), before);
    }
}

TEST(ReadAhead, StoppedAnywhereItsThreadEndsAndCallsTheReaderNoMore)
{
    const int before = threads_now();
    for (const std::size_t read_first : {std::size_t{0}, std::size_t{1}, STREAM_BUFFER_SIZE, 3 * STREAM_BUFFER_SIZE + 5}) {
        SCOPED_TRACE(read_first);
        // Far more than the blocks ahead hold: the thread waits for room.
        piece_source source{std::size_t{1} << 30, 65536, false, 0, false, 0};
        read_ahead* ahead = start_read_ahead(give_pieces, &source);
        if (ahead == nullptr)
            GTEST_SKIP() << "one processor: lists are read in turn";
        std::vector<char> buf(read_first + 1);
        std::size_t got = 0;
        while (got < read_first) {
            const long long n = read_ahead_bytes(ahead, buf.data(), read_first - got);
            ASSERT_GT(n, 0);
            got += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(threads_now(), before + 1);
        stop_read_ahead(ahead);
        EXPECT_EQ(threads_settled(before), before);
        const std::size_t given = source.given;
        usleep(20 * 1000);
        EXPECT_EQ(source.given, given);
        EXPECT_LT(given, std::size_t{16} << 20);
    }
}

const std::string NET = "Zone,2\r\nHost,50\r\n";

// A list of many buffers' worth, each name its own.
std::string big_list(int entries)
{
    std::string list = NET;
    for (int i = 1; i <= entries; ++i)
        list += join({",", std::to_string(i % 30000 + 1), ",Station_", std::to_string(i), ",Place,Operator_",
                      std::to_string(i * 7919LL % 1000003), ",-Unpublished-,300,CM,XA\r\n"});
    return list;
}

std::string flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

// For a run's setup: the run may use one processor only, and reads in turn.
void one_processor()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Packed every common way, a list far past the first buffer gives what the
// plain list gives; damaged past that buffer, where the second thread
// unpacks it, the run fails as one that reads in turn does, with the same
// words, and the old list stays.
TEST(ReadAhead, APackedListReadAheadGivesAndFailsAsOneReadInTurn)
{
    const std::string list = big_list(60000);
    const std::string zip = archive_bytes(packing::zip, {{"net.ndl", list}});
    const std::string gz = archive_bytes(packing::gzip, {{"net.ndl", list}});
    const std::string txz = archive_bytes(packing::tar_xz, {{"README", "Lists\r\n"}, {"net.ndl", list}});
    const std::string tbz = archive_bytes(packing::tar_bzip2, {{"net.ndl", list}});
    const std::string tzst = archive_bytes(packing::tar_zstd, {{"net.ndl", list}});
    const std::string nested = archive_bytes(packing::zip_stored, {{"inner.zip", zip}, {"more.ndl", NET + ",1,S,T,More\r\n"}});
    const std::string plain_dir = make_scratch_dir();
    write_file(plain_dir + "/net.ndl", list);
    ASSERT_EQ(run_prelvik(plain_dir, {"net.ndl", "/r"}).status, 0);
    const std::string from_plain = read_file(plain_dir + "/gate.usr");
    remove_scratch_dir(plain_dir);
    const struct {
        const char* what;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"ZIP", zip, true},
        {"gzip", gz, true},
        {"tar.xz", txz, true},
        {"tar.bz2", tbz, true},
        {"tar.zst", tzst, true},
        {"ZIP: a byte of the data late on", flipped(zip, zip.size() * 3 / 4), false},
        {"ZIP: cut short late on", zip.substr(0, zip.size() * 3 / 4), false},
        {"gzip: a byte of the data late on", flipped(gz, gz.size() * 3 / 4), false},
        {"gzip: its CRC", flipped(gz, gz.size() - 6), false},
        {"gzip: cut short late on", gz.substr(0, gz.size() * 3 / 4), false},
        {"tar.xz: a byte of the data late on", flipped(txz, txz.size() * 3 / 4), false},
        {"tar.bz2: a byte of the data late on", flipped(tbz, tbz.size() * 3 / 4), false},
        {"tar.zst: cut short late on", tzst.substr(0, tzst.size() * 3 / 4), false},
        {"a ZIP inside a ZIP: the inner one's byte late on", flipped(nested, nested.find("PK\x01\x02") * 3 / 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/NODELIST.Z62", c.bytes);
        write_file(dir + "/gate.usr", "old\r\n");
        const program_run ahead = run_prelvik(dir, {"NODELIST.Z62", "/r"});
        const std::string after_ahead = read_file(dir + "/gate.usr");
        write_file(dir + "/gate.usr", "old\r\n");
        const program_run in_turn = run_prelvik(dir, {"NODELIST.Z62", "/r"}, one_processor);
        EXPECT_EQ(ahead.status, c.whole ? 0 : 2) << ahead.output;
        // The seconds a list took are the machine's, not the run's.
        const std::regex seconds("  [0-9]+ сек");
        EXPECT_EQ(std::regex_replace(ahead.output, seconds, "  N сек"), std::regex_replace(in_turn.output, seconds, "  N сек"));
        EXPECT_EQ(in_turn.status, ahead.status);
        if (c.whole) {
            EXPECT_EQ(after_ahead, from_plain);
        } else {
            EXPECT_EQ(after_ahead, "old\r\n");
            // The reason follows the file's name.
            EXPECT_NE(ahead.output.find("NODELIST.Z62\n"), std::string::npos) << ahead.output;
        }
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.whole ? from_plain : "old\r\n");
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

// Read part of the way, read whole, or damaged: a walk ends its thread.
TEST(ReadAhead, AWalkLeavesNoThreadBehind)
{
    const std::string list = big_list(40000);
    const std::string gz = archive_bytes(packing::gzip, {{"net.ndl", list}});
    const std::string dir = make_scratch_dir();
    write_file(dir + "/whole.gz", gz);
    write_file(dir + "/damaged.gz", flipped(gz, gz.size() * 3 / 4));
    const int before = threads_now();
    const struct {
        const char* file;
        std::size_t read; // how much of the list is read before the walk ends
        walk_step last;
    } cases[] = {
        {"whole.gz", std::string::npos, walk_step::done},
        {"damaged.gz", std::string::npos, walk_step::damaged},
        {"whole.gz", 0, walk_step::list},
        {"whole.gz", STREAM_BUFFER_SIZE + 1, walk_step::list},
        {"damaged.gz", list.size() / 2, walk_step::list},
    };
    bool ahead_seen = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " read to " << c.read);
        const opened_stream opened = stream_open(dir + "/" + c.file);
        ASSERT_NE(opened.stream, nullptr);
        list_walk* walk = open_list_walk(opened.stream, LIST_RULES);
        ASSERT_NE(walk, nullptr);
        walk_next next = next_list(*walk);
        ASSERT_EQ(next.step, walk_step::list);
        std::size_t read = 0;
        while (read < c.read) {
            const std::string_view bytes = stream_peek(next.list);
            if (bytes.empty())
                break;
            const std::size_t n = bytes.size() < c.read - read ? bytes.size() : c.read - read;
            stream_skip(next.list, n);
            read += n;
            ahead_seen = ahead_seen || threads_now() > before;
        }
        if (c.last != walk_step::list)
            next = next_list(*walk);
        EXPECT_EQ(next.step, c.last);
        close_list_walk(walk);
        EXPECT_EQ(threads_settled(before), before);
        EXPECT_TRUE(stream_close(opened.stream));
    }
    // On a machine of one processor there is nothing to see.
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        EXPECT_TRUE(ahead_seen);
    }
    remove_scratch_dir(dir);
}

// What a walk's steps were: each member taken or passed over, and each
// list's first bytes.
std::string steps_of(const std::string& path, bool glance)
{
    const opened_stream opened = stream_open(path);
    if (opened.stream == nullptr)
        return "<unopened>";
    list_walk* walk = glance ? open_list_glance(opened.stream, LIST_RULES) : open_list_walk(opened.stream, LIST_RULES);
    std::string steps;
    for (walk_next next = next_list(*walk);; next = next_list(*walk)) {
        steps += std::to_string(static_cast<int>(next.step)) + " " + std::string(next.member) + "\n";
        if (next.step == walk_step::list)
            steps += std::string(stream_gather(next.list).substr(0, 4096)) + "\n";
        else if (next.step != walk_step::passed_over)
            break;
    }
    close_list_walk(walk);
    stream_close(opened.stream);
    return steps;
}

// A glance at the first list's first lines takes the members the whole walk
// takes, where the first 64 KiB of one do not tell what it is too.
TEST(ReadAhead, AGlanceTakesWhatTheWholeWalkTakes)
{
    std::string prose;
    while (prose.size() < 100000)
        prose += "Weekly changes to the nodelist follow, apply them to last week's list.\r\n";
    std::string late_list = ";A A list whose prologue runs long\r\n";
    while (late_list.size() < 70000)
        late_list += ";S Notes of the zone coordinator, of the hosts and of every hub in turn.\r\n";
    late_list += NET + ",1,S,T,Late_Op,-,300\r\n";
    const std::vector<std::pair<std::string, std::string>> members = {
        {"README.TXT", prose}, {"LATE.NDL", late_list}, {"NET.NDL", NET + ",2,S,T,Early_Op,-,300\r\n"}};
    const std::string dir = make_scratch_dir();
    for (const packing how : {packing::zip, packing::tar_gzip, packing::tar_xz}) {
        SCOPED_TRACE(static_cast<int>(how));
        write_archive(dir + "/lists", how, members);
        const std::string whole = steps_of(dir + "/lists", false);
        EXPECT_EQ(steps_of(dir + "/lists", true), whole);
        EXPECT_NE(whole.find(" LATE.NDL\n;A A list"), std::string::npos) << whole;
    }
    remove_scratch_dir(dir);
}

// A signal stops a run while its packed list is unpacked ahead: the run
// ends by the signal at once and the old list stays.
TEST(ReadAhead, ASignalEndsARunReadingAhead)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "old\r\n");
    write_archive(dir + "/NODELIST.Z62", packing::zip, {{"net.ndl", big_list(400000)}});
    const pid_t child = start_prelvik(dir, {"NODELIST.Z62", "/r"});
    // Records past the list's first buffer are being written.
    const auto far_enough = [&dir] {
        const std::string left = new_lists_left(dir);
        const std::size_t at = left.find("gate.usr.new-");
        struct stat st{};
        return at != std::string::npos && stat((dir + "/" + left.substr(at, left.find('\n', at) - at)).c_str(), &st) == 0 &&
            st.st_size > 1 << 20;
    };
    for (int i = 0; i < 20000 && !far_enough(); ++i)
        usleep(500);
    // Held still while the signal is sent, so that it comes mid-list.
    kill(child, SIGSTOP);
    EXPECT_TRUE(far_enough());
    kill(child, SIGTERM);
    kill(child, SIGCONT);
    int raw = 0;
    waitpid(child, &raw, 0);
    EXPECT_EQ(decode_status(raw), SIGNAL_STATUS_BASE + SIGTERM);
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
    EXPECT_EQ(new_lists_left(dir), "");
    remove_scratch_dir(dir);
}

} // namespace
