// Tests of the nodelist's addressing rules: the address each kind of line leaves, and the records its entries give.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/list_line.h"
#include "support/records.h"

namespace {

// Runs short lists through the reader and compares the address left at the end and the text of the
// records produced, then tests the number parser by itself. Each table row starts from a fresh
// address, so rows don't depend on each other, while the lines within a row do: each is read at
// the address the ones before it left. interpret_all hands back both results of a run, and
// expect_context checks the address part.
struct interpret_case {
    const char* what;
    std::vector<std::string> lines;
    // Written in the tables as zone, net, node, point and whether a boss section is open.
    address_context after;
    std::string records; // what the user list holds afterwards
};

// The records the lines yield, one a line, from a fresh address; the
// address they leave in at.
std::string interpret_all(const std::vector<std::string>& lines, address_context& at)
{
    const road_run run = records_of(lines);
    // Output only: whatever address the caller passes in is replaced and has no effect on the run.
    at = run.after;
    return run.records;
}

void expect_context(const address_context& got, const address_context& want)
{
    // EXPECT goes on after a mismatch, so one failure shows all the fields that are off.
    EXPECT_EQ(got.zone, want.zone);
    EXPECT_EQ(got.net, want.net);
    EXPECT_EQ(got.node, want.node);
    EXPECT_EQ(got.point, want.point);
    EXPECT_EQ(got.in_boss, want.in_boss);
}

// A zone line sets zone and net to the same number, a host or region line replaces the net, and
// both reset node and point to 0. After Host,5020 the entry ,7 gives 5020/7.0, and Point,3 then
// gives 5020/7.3. Under Boss,2:550/357 the entry ,3 is point 357.3 instead, until a zone, region
// or host line ends the section.
TEST(ReadListEntry, EachKindOfLineMovesTheAddressAsTheNodelistSays)
{
    // Expected records hold the address padded to 20 columns, then the name. "
    // 32000:32000/32000.0" is 20 characters already, so the name follows with no gap. In the last
    // row the commas before the names lie past byte 128: in its node line they are at offsets 73
    // and 134, so a search that stopped at 64 or 128 bytes would lose the name.
    const interpret_case cases[] = {
        // The nodelist's own addressing, one row for each kind of line.
        {"zone line: its coordinator at zone:zone/0", {"Zone,2,Europe,Brussels,Ward_Dossche,-,300"},
         {2, 2, 0, 0, false}, " 2:2/0.0            Ward Dossche\r\n"},
        {"region line: its coordinator, and its nodes in net region", {"Zone,2", "Region,50,R50,Moscow,Alex_Barinov,-,300", ",1,Sys,Town,Independent"},
         {2, 50, 1, 0, false}, " 2:50/0.0           Alex Barinov\r\n 2:50/1.0           Independent\r\n"},
        {"host line: the net's host at net/0", {"Zone,2", "Host,45,Net,Town,Hans_Host,-,300", ",6,Sys,Town,John_Doe,-,300"},
         {2, 45, 6, 0, false}, " 2:45/0.0           Hans Host\r\n 2:45/6.0           John Doe\r\n"},
        {"nodes right under a zone line are in net zone", {"Zone,1,Z1,Town,Zone_Coord", ",1,Sys,Town,First_Node"},
         {1, 1, 1, 0, false}, " 1:1/0.0            Zone Coord\r\n 1:1/1.0            First Node\r\n"},
        {"a point takes the node before it", {"Zone,2", "Host,5020", ",7,Sys,Town,Node_Seven", "Point,3,Sys,Town,Point_Three"},
         {2, 5020, 7, 3, false}, " 2:5020/7.0         Node Seven\r\n 2:5020/7.3         Point Three\r\n"},
        {"any keyword inside a boss section is the boss's point", {"Boss,2:550/357", ",3,Sys,Town,Sergey_Baidachni", "Hub,4,a,b,Hub_Point", "Pvt,5,a,b,Pvt_Point"},
         {2, 550, 357, 5, true}, " 2:550/357.3        Sergey Baidachni\r\n 2:550/357.4        Hub Point\r\n 2:550/357.5        Pvt Point\r\n"},
        {"Point lines under a boss line", {"Boss,2:5020/113", "Point,1,Sys,Town,First", "point,2,Sys,Town,Second"},
         {2, 5020, 113, 2, true}, " 2:5020/113.1       First\r\n 2:5020/113.2       Second\r\n"},
        {"a host line ends the boss section", {"Boss,2:5020/113", ",1,a,b,P", "Host,5030,a,b,H", ",2,a,b,N"},
         {2, 5030, 2, 0, false}, " 2:5020/113.1       P\r\n 2:5030/0.0         H\r\n 2:5030/2.0         N\r\n"},
        {"a zone line ends the boss section", {"Boss,2:5020/113", "Zone,3", ",4,a,b,N"},
         {3, 3, 4, 0, false}, " 3:3/4.0            N\r\n"},
        {"a region line ends the boss section", {"Boss,2:5020/113", "Region,46", ",4,a,b,N"},
         {2, 46, 4, 0, false}, " 2:46/4.0           N\r\n"},
        {"boss numbers end at the first non-digit", {"Boss,2:5020/113.5,extra", "Point,1,a,b,P"},
         {2, 5020, 113, 1, true}, " 2:5020/113.1       P\r\n"},
        {"boss without ':' or '/' changes nothing", {"Zone,2", "Host,45", "Boss,5020/113", "Boss,2:5020", ",3,a,b,N"},
         {2, 45, 3, 0, false}, " 2:45/3.0           N\r\n"},
        {"keywords fold ASCII case", {"zONE,3", "hoSt,7", "pVT,8,a,b,Pvt_Node", "POINT,1,a,b,Its_Point", "hub,9,a,b,Hub_Node"},
         {3, 7, 9, 0, false}, " 3:7/8.0            Pvt Node\r\n 3:7/8.1            Its Point\r\n 3:7/9.0            Hub Node\r\n"},
        {"a keyword with a space is a node entry", {"Zone,2", " Zone,4,a,b,Spaced_Zone", "Host ,5,a,b,Spaced_Host"},
         {2, 2, 5, 0, false}, " 2:2/4.0            Spaced Zone\r\n 2:2/5.0            Spaced Host\r\n"},
        {"Down, Hold and others are node entries", {"Zone,1", "Host,10", "Down,1,a,b,Down_Node", "Hold,2,a,b,Held", "Odd,3,a,b,Odd_One"},
         {1, 10, 3, 0, false}, " 1:10/1.0           Down Node\r\n 1:10/2.0           Held\r\n 1:10/3.0           Odd One\r\n"},
        {"underscores at both ends stay as spaces", {"Zone,1", ",1,a,b,_Edge_Name_"},
         {1, 1, 1, 0, false}, " 1:1/1.0             Edge Name \r\n"},
        {"an empty system name keeps the fields", {"Zone,1", ",2,,Town,Empty_System,-,300"},
         {1, 1, 2, 0, false}, " 1:1/2.0            Empty System\r\n"},
        {"an empty name", {"Zone,1", ",4,a,b,", ",5,a,b,,x"},
         {1, 1, 5, 0, false}, " 1:1/4.0            \r\n 1:1/5.0            \r\n"},
        {"numbers wrap at 16 bits", {"Zone,40000", "Host,65536", ",99999999999999999999,a,b,Big"},
         {-25536, 0, -1, 0, false}, " -25536:0/-1.0      Big\r\n"},
        {"signs and leading blanks", {"Zone, +2", "Host,-3", ",x7,a,b,No_Digits"},
         {2, -3, 0, 0, false}, " 2:-3/0.0           No Digits\r\n"},
        {"an address of 20 characters or more meets the name", {"Zone,32000", "Host,32000", ",32000,a,b,Long_Address", "Point,3200,a,b,P"},
         {32000, 32000, 32000, 3200, false}, " 32000:32000/32000.0Long Address\r\n 32000:32000/32000.3200P\r\n"},
        {"a line without a comma is ignored", {"Zone,1", "Host,2", "no comma here", "Zone"},
         {1, 2, 0, 0, false}, ""},
        {"short entries are ignored whole, short coordinator lines still move", {"Zone,1", "Host,2", ",5", ",6,a", ",7,a,b", "Point,8,a,b", "Host,9,a,b"},
         {1, 9, 0, 0, false}, ""},
        {"fields past the first 64 and 128 bytes", {"Zone,1", ",7," + std::string(70, 's') + "," + std::string(60, 'l') + ",Far_Away,x",
                                                    "Point,8,s," + std::string(120, 'l') + ",Farther,", "Point,9,a,b,"},
         {1, 1, 7, 9, false}, " 1:1/7.0            Far Away\r\n 1:1/7.8            Farther\r\n 1:1/7.9            \r\n"},
    };
    // A row may give no records and still move the address: Host,9,a,b is too short for an entry,
    // yet leaves net 9 and node 0. That is why both results are checked for every row.
    for (const interpret_case& c : cases) {
        SCOPED_TRACE(c.what);
        address_context at{};
        // Must come before the address check, since this call fills at.
        EXPECT_EQ(interpret_all(c.lines, at), c.records);
        expect_context(at, c.after);
    }
}

// Values wrap into the signed 16-bit range: 32768 becomes 32768 - 65536 = -32768, and -32769
// becomes 32767. The twenty nines show that a huge number is held at a limit before it is cut. The
// low 16 bits of the largest 64-bit integer are all ones, which reads as -1.
TEST(ParseListNumber, ReadsLikeA16BitMachine)
{
    const struct {
        const char* text;
        // Signed, so 65535 is expected as -1. The address table relies on the same rule when
        // Zone,40000 shows as -25536.
        std::int16_t value;
    } cases[] = {
        {"0", 0}, {"32767", 32767}, {"32768", -32768}, {"65535", -1}, {"65536", 0},
        {"99999999999999999999", -1}, {"-1", -1}, {"-32769", 32767}, {"+12", 12},
        {" \t\n\v\f\r42", 42}, {"", 0}, {"-", 0}, {"12abc", 12}, {"--1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reading skips leading white space, takes one sign and stops at the first character that
        // is no digit, so 12abc gives 12. Text with no number, such as an empty one, a lone sign
        // or --1, gives 0, which a caller can't tell from a written 0.
        EXPECT_EQ(parse_list_number(c.text), c.value);
    }
}

} // namespace
