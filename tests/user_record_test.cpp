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
