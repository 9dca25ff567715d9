// Tests of the road from list lines to keyed records: the padded address, the name, the key, the order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference/linear_store.h"
#include "support/records.h"
#include "userlist/record_format.h"
#include "userlist/seen_names.h"

namespace {

TEST(ListRecords, PadTheAddressTo20Columns)
{
    const struct {
        std::vector<std::string> lines;
        std::string record;
    } cases[] = {
        {{"Zone,2", "Host,45", ",6,S,T,John_Doe"}, " 2:45/6.0           John Doe\r\n"},
        // The longest address there is leaves no room for padding.
        {{"Zone,-32768", "Host,-32768", "Boss,-32768:-32768/-32768", ",-32768,S,T,X"}, " -32768:-32768/-32768.-32768X\r\n"},
        {{"Zone,-1", "Host,10", ",-3,S,T,N", "Point,9,S,T,N"}, " -1:10/-3.0         N\r\n -1:10/-3.9         N\r\n"},
        // A field that does not fit is cut at the record's 255 bytes.
        {{"Zone,2", "Host,50", ",1,S,T," + std::string(300, 'a')}, " 2:50/1.0           " + std::string(235, 'a') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(records_of(c.lines).records, c.record);
    }
}

// A record's key is its name as the user list will hold it, read back the
// way an old list is read: underscores and spaces around the field go, inner
// spacing stays, ASCII letters fold, and an address too long for padding
// takes the first word of the name with it.
TEST(ListRecords, KeyTheNameTheRecordHolds)
{
    const struct {
        const char* field;
        const char* folded;
    } cases[] = {
        {"John_Doe", "JOHN DOE"},     {"_John_Doe_", "JOHN DOE"}, {"  john doe ", "JOHN DOE"},
        {"JOHN__DOE", "JOHN  DOE"},   {"___", ""},                {"x", "X"},
        {"\xc8\xa2\xa0\xad_Petrov", "\xc8\xa2\xa0\xad PETROV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const road_run run = records_of({"Zone,2", "Host,50", std::string(",1,S,T,") + c.field});
        ASSERT_EQ(run.keys.size(), 1u);
        EXPECT_EQ(run.keys[0], c.folded);
    }
    const road_run glued = records_of({"Zone,32000", "Host,32000", ",32000,S,T,Long_Address"});
    ASSERT_EQ(glued.keys.size(), 1u);
    EXPECT_EQ(glued.keys[0], "ADDRESS");
    EXPECT_EQ(glued.keys[0], linear_folded_name(" 32000:32000/32000.0Long Address"));
}

// Records are read some way ahead of their turn: every one comes out, in
// the list's order, however many the ring has held.
TEST(ListRecords, ComeOutInTheListsOrder)
{
    for (const int count : {0, 1, 15, 16, 17, 40}) {
        SCOPED_TRACE(count);
        std::vector<std::string> lines = {"Zone,2", "Host,50"};
        std::string expected;
        for (int i = 1; i <= count; ++i) {
            lines.push_back("," + std::to_string(i) + ",S,T,Op_" + std::to_string(i));
            std::string address = " 2:50/" + std::to_string(i) + ".0";
            address.resize(20, ' ');
            expected += address + "Op " + std::to_string(i) + "\r\n";
        }
        EXPECT_EQ(records_of(lines).records, expected);
    }
}

TEST(RecordName, TakesTheNameBehindTheAddress)
{
    const struct {
        const char* line;
        std::size_t from; // where the caller knows the address and its spaces reach
        const char* name;
    } cases[] = {
        {" 2:45/6.0           John Doe", 0, "John Doe"},
        {" 2:45/6.0           John Doe   ", 0, "John Doe"},
        {"2:45/6.0 Inner  Spaces", 0, "Inner  Spaces"},
        {" 2:45/6.0           ", 0, ""},
        {" 2:45/6.0", 0, ""},
        {"", 0, ""},
        {"     ", 0, ""},
        {" 32000:32000/32000.0Long Address", 0, "Address"},
        {" 32000:32000/32000.0Word", 0, ""},
        // From column 20 of a padded record: spaces behind it still go.
        {" 2:45/6.0           John Doe", 20, "John Doe"},
        {" 2:45/6.0              X  ", 20, "X"},
        {" 2:45/6.0           ", 20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(record_name(c.line, c.from), c.name);
    }
}

} // namespace
