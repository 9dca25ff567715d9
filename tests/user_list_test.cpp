// Tests of the user list file: header, record layout, opening modes, names in records.
#include <string>

#include <gtest/gtest.h>

#include "lists/text_stream.h"
#include "test_support.h"
#include "userlist/user_list.h"

namespace {

const std::string HEADER = user_list_header();

TEST(UserList, OverwriteStartsWithExactlyTheHeader)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "old contents\r\n");
    text_stream* s = open_user_list(dir + "/gate.usr", "w+b");
    ASSERT_NE(s, nullptr);
    write_user_list_header(s);
    ASSERT_TRUE(stream_close(s));
    EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER);
}

TEST(UserList, AppendKeepsEveryByteAndMendsAMissingLineEnd)
{
    const struct {
        const char* what;
        std::string before;
        bool add_record;
        std::string after;
    } cases[] = {
        {"missing file is created empty", "<missing>", false, ""},
        {"missing file gets the record without header", "<missing>", true, " 1:2/3.0            A\r\n"},
        {"whole old list", "; x\r\n 1:1/1.0            B\r\n", true, "; x\r\n 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"old last line without line end", " 1:1/1.0            B", true, " 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"old last line ending in a lone CR", " 1:1/1.0            B\r", true, " 1:1/1.0            B\r\r\n 1:2/3.0            A\r\n"},
        {"nothing added leaves the file as it was", " 1:1/1.0            B", false, " 1:1/1.0            B"},
        {"odd bytes stay", std::string("\x1a\0\xff", 3), true, std::string("\x1a\0\xff", 3) + "\r\n 1:2/3.0            A\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        if (c.before != "<missing>")
            write_file(dir + "/gate.usr", c.before);
        text_stream* s = open_user_list(dir + "/gate.usr", "a+b");
        ASSERT_NE(s, nullptr);
        if (c.add_record)
            write_user_record(" 1:2/3.0            A", s);
        ASSERT_TRUE(stream_close(s));
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.after);
    }
}

TEST(UserList, RecordPadsTheAddressTo20Columns)
{
    char record[RECORD_CAPACITY];
    EXPECT_EQ(build_user_record(record, {2, 45, 6, 0, false}, "John_Doe"), " 2:45/6.0           John Doe");
    EXPECT_EQ(std::string_view(" 2:45/6.0").size() + 11, ADDRESS_FIELD_WIDTH);
    EXPECT_EQ(build_user_record(record, {-32768, -32768, -32768, -32768, false}, "X"), " -32768:-32768/-32768.-32768X");
    char tiny[5];
    EXPECT_EQ(build_user_record(tiny, {1, 2, 3, 4, false}, "Name"), " 1:2");
}

TEST(ExtractRecordName, TakesTheNameBehindTheAddress)
{
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {" 2:45/6.0           John Doe", "John Doe"},
        {" 2:45/6.0           John Doe   ", "John Doe"},
        {"2:45/6.0 Inner  Spaces", "Inner  Spaces"},
        {" 2:45/6.0           ", ""},
        {" 2:45/6.0", ""},
        {"", ""},
        {"     ", ""},
        {" 32000:32000/32000.0Long Address", "Address"},
        {" 32000:32000/32000.0Word", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(extract_record_name(c.line), c.name);
    }
}

} // namespace
