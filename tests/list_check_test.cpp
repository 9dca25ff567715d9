// Tests of a list's own checks: the CRC-16 against a bit-at-a-time reference, the CRC its first line states, entries before the list's own Zone line.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/byte_stream.h"
#include "lists/crc16.h"
#include "lists/crc16_cpu.h"
#include "lists/list_check.h"
#include "userlist/list_records.h"

namespace {

// The CRC as the format describes it, a bit at a time.
std::uint16_t reference_crc(std::string_view bytes, std::uint16_t crc = 0)
{
    for (const char c : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1);
    }
    return crc;
}

TEST(Crc16, EqualsTheReferenceOnRandomBytesOfEveryLengthAndStart)
{
    EXPECT_EQ(reference_crc("123456789"), 0x31c3); // XMODEM's check value
    std::mt19937 random(29);
    std::string bytes(70000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    // Lengths around every step of the folding: blocks of 16, groups of 4,
    // the shortest run that folds.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {1023u, 1024u, 1025u, 4095u, 65536u, 69999u})
        lengths.push_back(n);
    for (const std::size_t n : lengths) {
        const std::size_t offset = n % 7; // not aligned
        const std::string_view part = std::string_view(bytes).substr(offset, n);
        const auto start = static_cast<std::uint16_t>(random());
        SCOPED_TRACE(n);
        const std::uint16_t want = reference_crc(part, start);
        ASSERT_EQ(crc16_update(start, part), want);
        ASSERT_EQ(crc16_update_by_table(start, part), want);
        // Continued in two pieces, anywhere.
        const std::size_t cut = n == 0 ? 0 : random() % n;
        ASSERT_EQ(crc16_update(crc16_update(start, part.substr(0, cut)), part.substr(cut)), want);
    }
}

// Both widths of folding this processor has, whichever crc16_update takes.
TEST(Crc16, EachWayOfFoldingEqualsTheReference)
{
    if (!cpu_can_fold())
        GTEST_SKIP() << "this processor does not fold";
    std::mt19937 random(16);
    std::string bytes(5000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    for (const bool wide : {false, true}) {
        if (wide && !cpu_can_fold_wide())
            continue;
        for (std::size_t blocks = CPU_FOLD_MIN_BLOCKS; blocks * 16 <= bytes.size(); blocks += 1 + blocks / 8) {
            SCOPED_TRACE(blocks);
            const auto start = static_cast<std::uint16_t>(random());
            unsigned char rest[16];
            cpu_fold(start, bytes.data(), blocks, rest, wide);
            const std::string_view rest_bytes(reinterpret_cast<const char*>(rest), sizeof rest);
            ASSERT_EQ(reference_crc(rest_bytes), reference_crc(std::string_view(bytes).substr(0, blocks * 16), start));
        }
    }
}

TEST(ListCheck, ReadsTheCrcAFirstLineStates)
{
    const struct {
        const char* line;
        bool stated;
        unsigned crc;
    } cases[] = {
        {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696", true, 21696},
        {";A Moscow Pointlist for Friday, April 11, 2008 -- Day number 102 : 09219", true, 9219},
        {";A x :65535  ", true, 65535},
        {";A x : 00000", false, 0},    // states none
        {";A x : 65536", false, 0},    // no CRC-16
        {";A x : 123456", false, 0},   // six digits
        {";A x 12345", false, 0},      // no colon
        {";A x : 12a45", false, 0},
        {"Zone,2,x : 12345", false, 0}, // a data line states nothing
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::uint16_t crc = 0;
        EXPECT_EQ(stated_crc(c.line, crc), c.stated);
        if (c.stated) {
            EXPECT_EQ(crc, c.crc);
        }
    }
}

// A stream that hands its bytes on in pieces of the sizes given, in turn:
// windows that end anywhere, between a CR and its LF too.
struct pieces {
    std::string bytes;
    std::vector<std::size_t> sizes;
    std::size_t at;
    std::size_t turn;
};

long long read_pieces(void* context, char* buf, std::size_t capacity)
{
    pieces& p = *static_cast<pieces*>(context);
    std::size_t n = p.sizes[p.turn++ % p.sizes.size()];
    n = std::min({n, capacity, p.bytes.size() - p.at});
    std::memcpy(buf, p.bytes.data() + p.at, n);
    p.at += n;
    return static_cast<long long>(n);
}

// Reads a list through the road as a run does; returns what the checks found.
list_verdict read_checked(const std::string& bytes, std::vector<std::size_t> sizes)
{
    pieces p{bytes, std::move(sizes), 0, 0};
    byte_stream* stream = stream_open_reader(read_pieces, &p);
    EXPECT_NE(stream, nullptr);
    static list_records road;
    road = list_records{};
    seen_names names{};
    records_begin_list(road, stream, names);
    while (records_next(road) != nullptr) {
    }
    stream_close(stream);
    return check_end(road.check);
}

// The body's bytes as the CRC counts them: each line with CR LF.
std::string with_crc(const std::string& body_crlf)
{
    char first[96];
    std::snprintf(first, sizeof first, ";A Test Nodelist for Friday -- Day number 003 : %05u", reference_crc(body_crlf));
    return first;
}

TEST(ListCheck, CountsEachLineWithCrLfWhateverItsEnds)
{
    const std::string body = ";A\r\nZone,2,Z,Place,Op_One,-,300\r\nHost,50,H,Place,Op_Two,-,300\r\n,1,S,T,Op_Three,-,300\r\n";
    const std::string first = with_crc(body);
    const auto lf_only = [](std::string s) {
        std::string out;
        for (const char c : s)
            if (c != '\r')
                out += c;
        return out;
    };
    const auto cr_only = [](std::string s) {
        std::string out;
        for (const char c : s)
            if (c != '\n')
                out += c;
        return out;
    };
    std::string mixed = body;
    mixed.erase(mixed.find("\r\nHost"), 1); // one bare LF among CR LF lines
    std::string flipped = body;
    flipped[flipped.find("Op_Three")] = 'o';
    const struct {
        const char* what;
        std::string list;
        bool wrong;
    } cases[] = {
        {"CR LF", first + "\r\n" + body, false},
        {"CR LF and an end-of-file byte, then anything", first + "\r\n" + body + "\x1a" + "junk\r\n", false},
        {"LF only", lf_only(first + "\r\n" + body), false},
        {"LF only with an end-of-file byte", lf_only(first + "\r\n" + body) + "\x1a", false},
        {"CR only", cr_only(first + "\r\n" + body), false},
        {"one bare LF", first + "\r\n" + mixed, false},
        {"the last line without its end", first + "\r\n" + body.substr(0, body.size() - 2), false},
        {"one byte changed", first + "\r\n" + flipped, true},
        {"one line lost", first + "\r\n" + body.substr(0, body.find("Host")), true},
        {"a blank line added", first + "\r\n" + body + "\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole, and in pieces that end anywhere, between CR and LF too.
        for (std::size_t piece = 258; piece < 300; ++piece) {
            SCOPED_TRACE(piece);
            const list_verdict v = read_checked(c.list, {piece, 1 << 20});
            EXPECT_TRUE(v.crc_checked);
            EXPECT_EQ(v.crc_wrong, c.wrong);
            std::uint16_t stated = 0;
            std::uint16_t counted = 0;
            ASSERT_TRUE(crc_of_list(c.list, stated, counted));
            EXPECT_EQ(v.counted, counted);
        }
        // Pieces shorter than a line, as a slow pipe gives them.
        for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{{1}, {3, 7, 2}, {80, 1}}) {
            SCOPED_TRACE(sizes.size());
            const list_verdict v = read_checked(c.list, sizes);
            EXPECT_TRUE(v.crc_checked);
            EXPECT_EQ(v.crc_wrong, c.wrong);
        }
    }
    EXPECT_FALSE(read_checked(body, {1 << 20}).crc_checked); // no CRC stated
}

TEST(ListCheck, RandomListsCountAsTheirCrLfCopy)
{
    std::mt19937 random(3);
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 200; ++round) {
        std::string crlf;
        std::string own;
        const int lines = static_cast<int>(random() % 2000);
        for (int i = 0; i < lines; ++i) {
            std::string line = "," + std::to_string(i) + ",S,T,Op_" + std::string(random() % 90, 'x');
            crlf += line + "\r\n";
            own += line + ends[round % 4 == 0 ? random() % 3 : 0];
        }
        const std::string first = with_crc(crlf);
        const std::size_t piece = round % 3 == 0 ? 1 + random() % 100 : 1 + random() % 5000;
        const list_verdict v = read_checked(first + ends[random() % 3] + own, {piece, 1 + random() % 300});
        SCOPED_TRACE(round);
        EXPECT_TRUE(v.crc_checked);
        EXPECT_FALSE(v.crc_wrong);
    }
}

TEST(ListCheck, NotesEntriesBeforeTheListsOwnZone)
{
    const struct {
        const char* what;
        std::string list;
        bool borrowed;
    } cases[] = {
        {"a world list", ";A x\r\nZone,2,Z,P,Op,-,300\r\nHost,50,H,P,Op,-,300\r\n,1,S,T,Op,-,300\r\n", false},
        {"a net segment", ";A x\r\nHost,5020,H,P,Op,-,300\r\n,1,S,T,Op,-,300\r\n", true},
        {"a pointlist of Boss lines", "Boss,2:5020/113\r\n,1,S,T,Op,-,300\r\n", false},
        {"points before their Boss", ",1,S,T,Op,-,300\r\nBoss,2:5020/113\r\n", true},
        {"comments only", ";A x\r\n;S y\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_checked(c.list, {1 << 20}).zone_borrowed, c.borrowed);
    }
}

} // namespace
