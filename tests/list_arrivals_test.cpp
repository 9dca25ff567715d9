// Tests of one list arriving every way a list arrives: named, found by its base, alone or behind another member of an archive, nested, under each packer; each gives the same user list or the same refusal.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/files.h"
#include "support/issues.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string NET = "Zone,2,Z,P,Zone_Two,-,300\r\nHost,50,H,P,Host_Fifty,-,300\r\n";
const std::string NET_RECORDS = " 2:2/0.0            Zone Two\r\n 2:50/0.0           Host Fifty\r\n";

// A long text without list lines, packed before the list.
std::string readme()
{
    std::string text;
    while (text.size() < 70000)
        text += "Read these lists with care, and keep a copy of last week's.\r\n";
    return text;
}

// How a list arrives: written into dir from its bytes, it gives the
// arguments of the run; the name a run shows for it follows the file's.
struct arrival {
    const char* what;
    std::function<std::vector<std::string>(const std::string& dir, const std::string& list)> place;
};

const std::vector<arrival> ARRIVALS = {
    {"named", [](const std::string& dir, const std::string& list) {
         write_file(dir + "/LIST.NDL", list);
         return std::vector<std::string>{"LIST.NDL", "/r"};
     }},
    {"by its base", [](const std::string& dir, const std::string& list) {
         write_file(dir + "/NODELIST.346", list);
         return std::vector<std::string>{"NODELIST", "/r"};
     }},
    {"alone in a ZIP", [](const std::string& dir, const std::string& list) {
         write_archive(dir + "/LIST.ZIP", packing::zip, {{"LIST.NDL", list}});
         return std::vector<std::string>{"LIST.ZIP", "/r"};
     }},
    {"behind a README in a ZIP", [](const std::string& dir, const std::string& list) {
         write_archive(dir + "/LIST.ZIP", packing::zip, {{"README.TXT", readme()}, {"LIST.NDL", list}});
         return std::vector<std::string>{"LIST.ZIP", "/r"};
     }},
    {"nested", [](const std::string& dir, const std::string& list) {
         write_archive(dir + "/LIST.ZIP", packing::zip,
                       {{"INNER.TGZ", archive_bytes(packing::tar_gzip, {{"LIST.NDL", list}})}});
         return std::vector<std::string>{"LIST.ZIP", "/r"};
     }},
    {"gzip", [](const std::string& dir, const std::string& list) {
         write_archive(dir + "/LIST.NDL.gz", packing::gzip, {{"LIST.NDL", list}});
         return std::vector<std::string>{"LIST.NDL.gz", "/r"};
     }},
    {"tar.xz", [](const std::string& dir, const std::string& list) {
         write_archive(dir + "/LIST.TXZ", packing::tar_xz, {{"LIST.NDL", list}});
         return std::vector<std::string>{"LIST.TXZ", "/r"};
     }},
};

// What a list holds, and what every arrival of it must give: the user
// list's records (header aside) with status 0, or a refusal with status 2
// and the user list as it was; said is a text the output must hold.
struct contents {
    const char* what;
    std::string list;
    int status;
    std::string records;
    std::string said;
};

const std::string AFTER_END = "Внимание: за концом файла (байт 1A) в списке есть еще текст, он не прочитан: ";

std::vector<contents> all_contents()
{
    const std::string alpha = ",1,S,T,Alpha_One,-,300\r\n";
    const std::string beta = ",2,S,T,Beta_Two,-,300\r\n";
    const std::string alpha_records = NET_RECORDS + " 2:50/1.0           Alpha One\r\n";
    return {
        {"a good list", ";A list\r\n" + NET + alpha + beta, 0, alpha_records + " 2:50/2.0           Beta Two\r\n", ""},
        // The mark is passed over: the Zone line is the list's, no entry is in zone 0.
        {"a byte order mark before a Zone line", "\xef\xbb\xbf" + NET + alpha, 0, alpha_records, ""},
        {"a byte order mark before a Boss line", "\xef\xbb\xbf" "Boss,2:50/1\r\n,7,S,T,Point_Seven,-,300\r\n", 0,
         " 2:50/1.7           Point Seven\r\n", ""},
        // The end mark ends the list wherever it stands; text behind it is told of.
        {"an end mark at the start of line 2", "Zone,2,Z,P,Zone_Two,-,300\r\n\x1a" "Host,50,H,P,Host_Fifty,-,300\r\n" + alpha, 0,
         " 2:2/0.0            Zone Two\r\n", AFTER_END},
        {"an end mark after the last line", ";A list\r\n" + NET + alpha + "\x1a", 0, alpha_records, ""},
        {"an end mark in a line, text behind it", ";A list\r\n" + NET + ",1,S,T,Alpha_One,-,300\x1a" + beta, 0, alpha_records,
         AFTER_END},
        {"an end mark past a line's 255th byte", ";A list\r\n" + NET + ",1,S,T,Alpha_One," + std::string(300, 'f') + "\x1a\r\n" + beta,
         0, alpha_records, AFTER_END},
        // A first line cut by the mark leaves no list line: no list, as an empty
        // file is none, and the user list stays as it was.
        {"an end mark in the first line", ";A list\x1a\r\n" + NET + alpha, 2, "", AFTER_END},
        {"an end mark as the first byte", "\x1a" + NET + alpha, 2, "", AFTER_END},
        {"a NUL byte in a name", NET + std::string(",1,S,T,Alp\0ha_One,-,300\r\n", 25), 0,
         NET_RECORDS + " 2:50/1.0           Alp\r\n", ""},
        // An example line in a note is no entry of any net: no list, never names at 0:0.
        {"a note with one line that looks like an entry",
         "To list a node write it as\r\n,1,Sample_BBS,Moscow,Ivan_Petrov,7-095-000-0000,300,CM\r\nand send it to your hub.\r\n", 2,
         "", "В файле нет ни одной строки нод/поинтлиста, список не принят: "},
        {"entries before any Zone, Host or Boss line, then a net",
         ",1,S,T,Nowhere_One,-,300\r\n" + NET + alpha, 0, alpha_records,
         "Внимание: записи раньше любой строки Zone, Host или Boss остались без адреса и не взяты: 1: "},
    };
}

TEST(ListArrivals, EveryArrivalOfAListGivesTheSameUserListOrRefusal)
{
    for (const contents& c : all_contents()) {
        for (const arrival& a : ARRIVALS) {
            SCOPED_TRACE(std::string(c.what) + ", " + a.what);
            const std::string dir = make_scratch_dir();
            write_file(dir + "/gate.usr", "kept\r\n");
            const program_run run = run_prelvik(dir, a.place(dir, c.list));
            EXPECT_EQ(run.status, c.status) << run.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), c.status == 0 ? user_list_header() + c.records : "kept\r\n");
            if (!c.said.empty()) {
                EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            }
            if (c.said != AFTER_END) {
                EXPECT_EQ(run.output.find(AFTER_END), std::string::npos) << run.output;
            }
            remove_scratch_dir(dir);
        }
    }
}

} // namespace
