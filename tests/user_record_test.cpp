// Tests of the record layout: the padded address, and the name taken back out.
#include <string>

#include <gtest/gtest.h>

#include "userlist/user_record.h"

namespace {

TEST(UserRecord, PadsTheAddressTo20Columns)
{
    char record[RECORD_CAPACITY];
    EXPECT_EQ(build_user_record(record, {2, 45, 6, 0, false}, "John_Doe"), " 2:45/6.0           John Doe");
    EXPECT_EQ(build_user_record(record, {-32768, -32768, -32768, -32768, false}, "X"), " -32768:-32768/-32768.-32768X");
    EXPECT_EQ(build_user_record(record, {-1, 10, -3, 9, false}, "N"), " -1:10/-3.9         N");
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

// The quick way to a built record's name must find what extract_record_name
// finds, the user list's names being read back that way: addresses on both
// sides of column 20, names with spaces and underscores around and inside.
TEST(BuiltRecordName, FindsWhatExtractRecordNameFinds)
{
    const address_context addresses[] = {
        {2, 45, 6, 0, false},       {2, 5020, 1234, 5, false},   {32000, 32000, 1, 1, false},
        {32000, 32000, 32000, 0, false}, {-32768, -32768, -32768, -32768, false},
    };
    const char* names[] = {"John_Doe", "_John_Doe_", "  John  ", "John Doe Jr", "___", "", "X", "Long_Name_Of_An_Operator"};
    char record[RECORD_CAPACITY];
    for (const address_context& at : addresses) {
        for (const char* name : names) {
            const std::string_view built = build_user_record(record, at, name);
            SCOPED_TRACE(std::string(built));
            EXPECT_EQ(built_record_name(built), extract_record_name(built));
        }
    }
}

} // namespace
