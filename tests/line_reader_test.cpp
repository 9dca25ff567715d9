// Tests of line input and output: the list's and the user list's readers, CR LF written, data lines told apart.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/byte_scan.h"
#include "system/byte_stream.h"
#include "lists/line_reader.h"
#include "support/files.h"
#include "support/streams.h"

namespace {

#include <cstring>

using line_reader = std::size_t (*)(std::span<char>, byte_stream*);

// The list reader as a copying one, for the tables.
std::size_t list_line_copied(std::span<char> buf, byte_stream* s)
{
    const list_line_view line = read_list_line(buf, s);
    std::memmove(buf.data(), line.text.data(), line.text.size());
    buf[line.text.size()] = '\0';
    return line.text.size();
}

struct named_reader {
    const char* name;
    line_reader read;
};
constexpr named_reader READERS[] = {{"list lines", list_line_copied}, {"user list lines", read_user_list_line}};

std::vector<std::string> read_all(std::string_view bytes, line_reader reader, std::size_t capacity = LINE_CAPACITY)
{
    byte_stream* s = stream_with(bytes);
    std::vector<std::string> lines;
    std::vector<char> buf(capacity);
    while (!stream_eof(s) && lines.size() < 100000) {
        const std::size_t n = reader(buf, s);
        EXPECT_EQ(buf[n], '\0');
        lines.emplace_back(buf.data(), n);
    }
    stream_close(s);
    return lines;
}

struct reader_case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

// Both readers end a line at CR LF, a bare LF or a bare CR.
TEST(LineReaders, EndLinesAtCrLfBareLfAndBareCr)
{
    const std::string long_line(300, 'x');
    const reader_case cases[] = {
        {"two lines with CR LF", "abc\r\ndef\r\n", {"abc", "def", ""}},
        {"no final line end", "abc\r\ndef", {"abc", "def"}},
        {"LF-only list", "a\nb\n", {"a", "b", ""}},
        {"a lone CR ends a line", "a\rb\nc", {"a", "b", "c"}},
        {"CR-only list", "a\rb\r", {"a", "b"}},
        {"CR CR LF is a line and an empty one", "a\r\r\nb", {"a", "", "b"}},
        {"empty file", "", {""}},
        {"over-long line keeps 255 bytes and drops the rest", long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next", ""}},
        {"over-long LF line", std::string(300, 'z') + "\nq", {std::string(255, 'z'), "q"}},
        {"exactly 255 bytes", std::string(255, 'y') + "\r\n", {std::string(255, 'y'), ""}},
        {"NUL inside a line is kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3), ""}},
    };
    for (const named_reader& reader : READERS) {
        SCOPED_TRACE(reader.name);
        for (const reader_case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(read_all(c.input, reader.read), c.lines);
        }
    }
}

// A list's text ends at its end mark wherever it stands: the line it is in
// ends there, a long line's past its 255th byte or past the buffer's end
// too, and the mark is left for the reader to see; a user list's lines
// keep the byte.
TEST(ReadListLine, EndsTheTextAtTheEndMark)
{
    const std::string far(STREAM_BUFFER_SIZE + 100, 'f');
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> lines; // the last ended by the mark
        std::size_t mark_at;
    } cases[] = {
        {"a mark after the last line end", "a\nb\n\x1a", {"a", "b", ""}, 4},
        {"a mark inside a line", "a\r\nb,c\x1a" "d\r\ne\r\n", {"a", "b,c"}, 6},
        {"a mark first", "\x1a" "a\r\n", {""}, 0},
        {"a mark past a line's 255th byte", std::string(300, 'x') + "\x1a\r\nz\r\n", {std::string(255, 'x')}, 300},
        {"a mark past the buffer's end", "a\r\n" + far + "\x1a" "z\r\n", {"a", std::string(255, 'f')}, 3 + far.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        byte_stream* s = stream_with(c.input);
        char spare[LINE_CAPACITY];
        std::vector<std::string> got;
        list_line_view line{};
        while (!line.at_end_mark && !stream_eof(s) && got.size() < 10) {
            line = read_list_line(spare, s);
            got.emplace_back(line.text);
        }
        EXPECT_TRUE(line.at_end_mark);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(stream_tell(s), static_cast<std::int64_t>(c.mark_at));
        stream_close(s);
    }
    EXPECT_EQ(read_all("a\nb\n\x1a", read_user_list_line), (std::vector<std::string>{"a", "b", "\x1a"}));
}

TEST(LineReaders, BufferEdgesDoNotSplitCrLf)
{
    // Lines long enough to put CR and LF on both sides of the stream's buffer edges.
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        std::string line(static_cast<std::size_t>(i % 251), static_cast<char>('a' + i % 26));
        input += line + "\r\n";
        expected.push_back(line);
    }
    expected.emplace_back();
    for (const named_reader& reader : READERS) {
        SCOPED_TRACE(reader.name);
        const std::vector<std::string> got = read_all(input, reader.read);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "line " << i;
    }
}

// The list reader, which copies only lines across the buffer's end, hands
// on the lines the copying reader reads, with the commas find_commas finds
// in them: lines of every length up to past 255, commas on both sides of
// the cut, every kind of line end, and lines across the stream's buffer edges;
// a CR LF it says it saw is there.
TEST(ReadListLine, AgreesWithTheCopyingReaderAndFindsTheCommas)
{
    std::mt19937 rng(15);
    std::string input;
    const char* ends[] = {"\r\n", "\n", "\r\n", "\rx\n"};
    while (input.size() < 3 * STREAM_BUFFER_SIZE) {
        std::string line(rng() % 300, 'a');
        // Some lines have their commas only near the cut.
        const std::size_t commas_from = rng() % 3 == 0 ? 250 : 0;
        for (std::size_t k = 0; k < line.size(); ++k)
            line[k] = k >= commas_from && rng() % 9 == 0 ? ',' : static_cast<char>('a' + rng() % 26);
        input += line + ends[rng() % 4];
    }
    const std::vector<std::string> expected = read_all(input, read_user_list_line);
    byte_stream* s = stream_with(input);
    char spare[LINE_CAPACITY];
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const list_line_view got = read_list_line(spare, s);
        ASSERT_EQ(got.text, expected[i]) << "line " << i;
        // The list's check takes the reader's word for a CR LF: it must lie
        // just behind the line, in the buffer.
        if (got.ends_crlf) {
            ASSERT_TRUE(s->rpos >= 2 && s->buf[s->rpos - 2] == '\r' && s->buf[s->rpos - 1] == '\n') << "line " << i;
        }
        std::size_t commas[LIST_LINE_COMMAS];
        const int found = find_commas(got.text, commas, LIST_LINE_COMMAS);
        ASSERT_EQ(got.commas, found) << "line " << i;
        for (int k = 0; k < found; ++k)
            ASSERT_EQ(got.comma[k], commas[k]) << "line " << i;
    }
    EXPECT_TRUE(stream_eof(s));
    stream_close(s);
}

TEST(IsDataLine, SkipsBlankAndCommentLines)
{
    const struct {
        const char* line;
        bool data;
    } cases[] = {
        {"", false}, {"   ", false}, {";A comment", false}, {"   ;x", false},
        {",1,a,b,c", true}, {"  ,1,a,b,c", true}, {"\t;x", true}, {"Zone,2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(is_data_line(c.line), c.data);
    }
}

} // namespace
