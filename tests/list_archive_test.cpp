// Lists read out of archives: telling archives apart, members in order, archives that cannot be read.
#include <string>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include "archives/first_bytes.h"
#include "archives/list_archive.h"
#include "support/archives.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

using namespace std::string_literals;

// Expected outputs are this header plus record lines. It holds five line ends, which is where the
// 5 in the line-counting tests further down comes from.
const std::string HEADER = user_list_header();
// Sets zone 2 and net 50 for the entries put after it, so that ",1,S,T,First_Node" becomes
// 2:50/1.0. These two lines give no record of their own.
const std::string NET = "Zone,2\r\nHost,50\r\n";

// The two answers are checked independently, since bytes can be neither a foreign archive nor
// text: the gzip header and the MZ head expect false from both functions.
TEST(ListArchive, ForeignArchivesAndTextAreToldByTheirFirstBytes)
{
    const struct {
        // A std::string and not a char pointer, because several heads hold NUL bytes. With the s
        // suffix the literal keeps its full length, while a pointer would end "MZ\x90\x00\x03\x00"
        // after three bytes.
        std::string head;
        bool foreign;
        bool text;
    } cases[] = {
        {";A FidoNet Nodelist\r\n"s, false, true},
        {"Zone,2,Europe\tand\fmore"s, false, true},
        {""s, false, true},
        {"\x1a"s, false, true},                                 // a list that is only an end mark
        {"\x1a\r\n;A FidoNet Nodelist for Friday\r\n"s, false, true}, // an end mark, then the list
        {";A list\x1b[0m with one escape in a comment line of sixty-four bytes or more\r\n"s, false, true},
        {";A Nodelist for Friday, 3 January 1997 \x1b -- Day 003\r\n"s, false, true}, // one escape in a short line
        {";A Nodelist\a\b for Friday\r\n"s, false, false},                             // two controls in a short one
        {";A\r\n,1,S\0ys,T,Nul_Name\r\n"s, false, true},                               // a NUL past the first line
        {"\x1a\x08NODELIST.362\0\x10\x00\x00\x00"s, true, false}, // ARC
        {"\x60\xea\x29\x00\x1e\x06"s, true, false},               // ARJ
        {"\x1f\x8b\x08\x08\x61\x62\x63\x64\x02\x03"s, false, false}, // a gzip header, no NUL in it
        {"MZ\x90\x00\x03\x00"s, false, false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the control bytes and NULs, so a failing row can be recognised in
        // the test's output.
        SCOPED_TRACE(testing::PrintToString(c.head));
        EXPECT_EQ(is_foreign_archive(c.head), c.foreign);
        // The text rule is applied to what list_opening returns, not to the head itself. That
        // pairing is what the rows with a leading 0x1A or with a NUL past the first line exercise.
        EXPECT_EQ(looks_like_text(list_opening(c.head)), c.text);
    }
}

// The same rule for a file and for a member: a slip of a control byte in
// a short first line does not make a list binary data.
TEST(ListArchive, AShortFirstLineWithOneEscapeIsAList)
{
    // The escape byte stands in the first line, so the file is judged with it in view. The single
    // node entry behind it proves that the list was then really read.
    const std::string list = ";A Nodelist for Friday, 3 January 1997 \x1b -- Day 003\r\n" + NET + ",1,S,T,First_Node\r\n";
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "in a ZIP" : "as a file");
        const std::string dir = make_scratch_dir();
        // Both forms go under the same name, so a difference in the outcome can come from the
        // bytes alone and not from the extension.
        write_file(dir + "/l.z62", zipped ? archive_bytes(packing::zip, {{"net.ndl", list}}) : list);
        const program_run run = run_prelvik(dir, {"l.z62", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        // The entry's number 1 joins zone 2 and net 50 to make 2:50/1, the .0 marks the node
        // itself rather than a point, and the underscore of First_Node comes out as a blank.
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + " 2:50/1.0           First Node\r\n");
        remove_scratch_dir(dir);
    }
}

// The program is run twice in one directory, first on the plain list and then on the same bytes
// zipped. The second run writes gate.usr anew, so the first result has to be read into memory
// before it.
TEST(ListArchive, AZippedListGivesWhatTheListGives)
{
    const std::string list = std::string(PRELVIK_DATA_DIR) + "/nodelistj_Z2DAILY.067";
    const std::string bytes = read_file(list);
    // Without this stop a missing data file would let the marker text itself be packed and
    // compared below.
    ASSERT_NE(bytes, "<missing>");
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(run_prelvik(dir, {list, "/r"}).status, 0);
    const std::string plain = read_file(dir + "/gate.usr");
    write_archive(dir + "/Z2DAILY.Z67", packing::zip, {{"Z2DAILY.067", bytes}});
    const program_run run = run_prelvik(dir, {"Z2DAILY.Z67", "/r"});
    EXPECT_EQ(run.status, 0);
    // A member is shown as the archive's name, a colon and the member's name. The expected text
    // also fixes the time shown at 0 seconds.
    EXPECT_NE(run.output.find("Обрабатываем файл нод/поинтлиста: Z2DAILY.Z67:Z2DAILY.067  0 сек.\n"), std::string::npos)
        << run.output;
    // Compared inside EXPECT_TRUE, so a mismatch is reported as a plain failure and does not print
    // two whole lists.
    EXPECT_TRUE(read_file(dir + "/gate.usr") == plain);
    remove_scratch_dir(dir);
}

TEST(ListArchive, MembersAreReadInTheArchivesOrder)
{
    // Twice here and twice in the points differ in case alone, and the name is kept from whichever
    // member comes first. With nodes first the output has 2:50/2.0 and no 2:50/1.2; with points
    // first it has 2:50/1.2 and no 2:50/2.0. A wrong reading order therefore changes which records
    // exist, not just their sequence.
    const std::string nodes = NET + ",1,S,T,First_Node\r\n,2,S,T,Twice\r\n";
    const std::string points = "Boss,2:50/1\r\n,1,S,T,Its_Point\r\n,2,S,T,twice\r\n";
    const struct {
        const char* what;
        packing how;
        std::vector<std::pair<std::string, std::string>> members;
        // Each name is followed by '|'. A folder entry adds nothing here, and a list gzipped alone
        // appears under the name "data".
        std::string shown; // the processing lines' names
        std::string records;
    } cases[] = {
        {"zip with a folder", packing::zip, {{"lists/", ""}, {"lists/net.ndl", nodes}, {"lists/points.pnt", points}},
         "l.arc:lists/net.ndl|l.arc:lists/points.pnt|",
         " 2:50/1.0           First Node\r\n 2:50/2.0           Twice\r\n 2:50/1.1           Its Point\r\n"},
        {"zip, points first", packing::zip, {{"points.pnt", points}, {"net.ndl", nodes}}, "l.arc:points.pnt|l.arc:net.ndl|",
         " 2:50/1.1           Its Point\r\n 2:50/1.2           twice\r\n 2:50/1.0           First Node\r\n"},
        {"7-Zip", packing::seven_zip, {{"net.ndl", nodes}, {"points.pnt", points}}, "l.arc:net.ndl|l.arc:points.pnt|",
         " 2:50/1.0           First Node\r\n 2:50/2.0           Twice\r\n 2:50/1.1           Its Point\r\n"},
        {"tar.bz2", packing::tar_bzip2, {{"net.ndl", nodes}}, "l.arc:net.ndl|",
         " 2:50/1.0           First Node\r\n 2:50/2.0           Twice\r\n"},
        {"a list gzipped alone", packing::gzip, {{"net.ndl", nodes}}, "l.arc:data|",
         " 2:50/1.0           First Node\r\n 2:50/2.0           Twice\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_archive(dir + "/l.arc", c.how, c.members);
        const program_run run = run_prelvik(dir, {"l.arc", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        std::string shown;
        const std::string line = "Обрабатываем файл нод/поинтлиста: ";
        // Takes the text from behind the prefix up to the next blank, so "...: l.arc:net.ndl  0
        // сек." adds "l.arc:net.ndl|". Searching again from at + 1 moves past the match just
        // handled, and the names are gathered in the order in which they were printed.
        for (std::size_t at = run.output.find(line); at != std::string::npos; at = run.output.find(line, at + 1))
            shown += run.output.substr(at + line.size(), run.output.find(' ', at + line.size()) - at - line.size()) + "|";
        EXPECT_EQ(shown, c.shown);
        // The whole file is compared, so a missing record, an extra one or one out of order fails
        // the row.
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + c.records);
        remove_scratch_dir(dir);
    }
}

// Covers two kinds of refusal with different messages: formats the program does not read, where
// the user is told to unpack the list, and an archive it would read if it were whole.
TEST(ListArchive, ArchivesThatCannotBeReadAreRefused)
{
    std::string zip_bytes;
    {
        const std::string dir = make_scratch_dir();
        std::string big = NET;
        // The numbers vary the names from line to line, so the packed members keep a fair size
        // instead of shrinking to almost nothing.
        for (int i = 1; i < 3000; ++i)
            big += join({",", std::to_string(i), ",S,T,Name_", std::to_string(i * 7919), ",-\r\n"});
        // Two members of equal size put the halfway cut just past the first: with members of M
        // bytes and a directory of D, half of 2M + D is M + D/2. So a.ndl is complete in the bytes
        // left, while the directory at the end is gone, and the archive must still be refused.
        write_archive(dir + "/whole.zip", packing::zip, {{"a.ndl", big}, {"b.ndl", big}});
        zip_bytes = read_file(dir + "/whole.zip");
        remove_scratch_dir(dir);
    }
    const struct {
        const char* what;
        // The ARC and ARJ rows give the length explicitly because their heads hold NULs. For ARC
        // the 20 bytes are the 19 written out and the literal's own closing NUL. The filler behind
        // them merely gives the file some body.
        std::string bytes;
        std::string says;
    } cases[] = {
        {"ARC", std::string("\x1a\x08NODELIST.362\0\x10\x00\x00\x00", 20) + std::string(100, 'x'),
         "Архивы этого вида программа не читает, распакуйте список: list.z67\n"},
        {"ARJ", std::string("\x60\xea\x29\x00\x1e\x06\x01\x00", 8) + std::string(100, 'y'),
         "Архивы этого вида программа не читает, распакуйте список: list.z67\n"},
        {"a truncated ZIP", zip_bytes.substr(0, zip_bytes.size() / 2), "Архив поврежден или не читается, список не принят: list.z67\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        // An earlier result is put in place first. Finding it unchanged afterwards shows that the
        // refused run did not write over it.
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/list.z67", c.bytes);
        const program_run run = run_prelvik(dir, {"list.z67", "/r"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        // A refused run must also leave behind nothing that new_lists_left reports, besides
        // keeping the old list.
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

// XOR with 0x55 changes four bits, so the result differs from the old byte whatever that was: 0x00
// becomes 0x55 and 0xFF becomes 0xAA. The string is taken by value, so the caller's sound copy
// stays usable for further rows. The position must lie inside the string.
std::string flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

// A list long enough that every format has data, a directory and a trailer to damage.
std::string long_list()
{
    std::string list = NET;
    // 7919 and 100003 have no common factor and i stays below 100003, so the 3999 names are all
    // different: i = 1 gives Name_7919 and i = 13 gives 102947 - 100003, Name_2944. The record
    // counts in a later test need this, because a repeated name would be dropped.
    for (int i = 1; i < 4000; ++i)
        list += join({",", std::to_string(i), ",S,T,Name_", std::to_string(i * 7919 % 100003), ",-\r\n"});
    return list;
}

// Whatever is wrong in an archive, the run fails with the archive's name
// and the library's reason, and the old list stays byte for byte.
TEST(ListArchive, DamagedArchivesNeverReplaceTheList)
{
    const std::string list = long_list();
    const std::vector<std::pair<std::string, std::string>> one = {{"net.ndl", list}};
    const std::string zip = archive_bytes(packing::zip, {{"net.ndl", list}, {"more.ndl", NET + ",1,S,T,More\r\n"}});
    const std::string stored_zip = archive_bytes(packing::zip_stored, one);
    const std::string seven = archive_bytes(packing::seven_zip, one);
    const std::string gz = archive_bytes(packing::gzip, one);
    const std::string tgz = archive_bytes(packing::tar_gzip, one);
    const std::string tbz = archive_bytes(packing::tar_bzip2, one);
    const std::string txz = archive_bytes(packing::tar_xz, one);
    const std::string zst = archive_bytes(packing::zstd, one);
    const std::string tar = archive_bytes(packing::tar, one);
    const std::size_t zip_directory = zip.rfind("PK\x01\x02");
    // Comments past what a member's first look takes in, then the entries.
    std::string late_list = ";A Nodelist\r\n";
    while (late_list.size() < (std::size_t{300} << 10))
        late_list += ";S a comment line of the kind a list's prologue has, long enough to fill\r\n";
    late_list += list;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"gzip: a byte of the data", flipped(gz, gz.size() / 2)},
        {"gzip: its CRC", flipped(gz, gz.size() - 6)},
        {"gzip: its length", flipped(gz, gz.size() - 2)},
        {"gzip: cut short", gz.substr(0, gz.size() - 9)},
        {"gzip: its header only", gz.substr(0, 10)},
        {"tar.gz: a byte of the data", flipped(tgz, tgz.size() / 2)},
        {"tar.gz: its CRC", flipped(tgz, tgz.size() - 6)},
        {"tar.bz2: a byte of the data", flipped(tbz, tbz.size() / 2)},
        {"tar.bz2: its header", flipped(tbz, 3)},
        {"tar.xz: a byte of the data", flipped(txz, txz.size() / 2)},
        {"tar.xz: cut short", txz.substr(0, txz.size() - 20)},
        {"zstd: cut short", zst.substr(0, zst.size() / 2)},
        {"ZIP: a byte of the data", flipped(zip, zip.size() / 3)},
        {"ZIP: a stored member's byte", flipped(stored_zip, stored_zip.size() / 2)},
        {"ZIP: its directory's signature", flipped(zip, zip_directory + 2)},
        {"ZIP: a CRC in its directory", flipped(zip, zip_directory + 16)},
        {"ZIP: cut short", zip.substr(0, zip.size() / 2)},
        {"7-Zip: a byte of the data", flipped(seven, seven.size() / 2)},
        {"7-Zip: its index", flipped(seven, seven.size() - 10)},
        {"7-Zip: cut short", seven.substr(0, seven.size() - 40)},
        {"tar: cut short", tar.substr(0, 1024 + list.size() / 2)},
        {"an empty ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
        {"a ZIP of a folder only", archive_bytes(packing::zip, {{"lists/", ""}})},
        {"a ZIP of a link only", archive_bytes(packing::zip, {{"link:net.ndl", "elsewhere.ndl"}})},
        {"a ZIP of a program only", archive_bytes(packing::zip, {{"setup.exe", std::string("MZ\x90\0\3\0\0\0", 8) + list}})},
        {"a gzip of nothing", archive_bytes(packing::gzip, {{"net.ndl", ""}})},
        {"a ZIP with a list behind 300 KiB of comments", archive_bytes(packing::zip, {{"net.ndl", late_list}, {"more.ndl", NET + ",1,S,T,More\r\n"}})},
        {"a ZIP inside a ZIP, damaged", archive_bytes(packing::zip, {{"inner.zip", flipped(zip, zip.size() / 3)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/NODELIST.Z62", c.bytes);
        const program_run run = run_prelvik(dir, {"NODELIST.Z62", "/r"});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("NODELIST.Z62\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

// A pointlist and a nodelist of one entry each, and the records they give.
const std::string POINTS = "Boss,2:5020/100\r\n,1,S,T,Its_Point\r\n";
// The point is numbered under the Boss address, giving 2:5020/100.1. The address is padded to 19
// characters after the leading blank, here 12 and 7 blanks, in the node record below 8 and 11, so
// names start in the same column.
const std::string POINT_RECORD = " 2:5020/100.1       Its Point\r\n";
const std::string NODES = NET + ",1,S,T,First_Node\r\n";
const std::string NODE_RECORD = " 2:50/1.0           First Node\r\n";

// Archives the library tells by their own bytes, nested ones and ones
// with members that are no lists, give the lists inside them.
TEST(ListArchive, WhatTheLibraryCanReadGivesItsLists)
{
    const std::string inner = archive_bytes(packing::zip, {{"net.ndl", NODES}});
    const struct {
        const char* what;
        std::string bytes;
        std::string records;
        std::string says; // a note the run must show, if any
    } cases[] = {
        {"a plain tar", archive_bytes(packing::tar, {{"pnt5020.ndl", POINTS}}), POINT_RECORD, ""},
        {"lz4", archive_bytes(packing::lz4, {{"pnt5020.ndl", POINTS}}), POINT_RECORD, ""},
        {"zstd", archive_bytes(packing::zstd, {{"pnt5020.ndl", POINTS}}), POINT_RECORD, ""},
        {"a ZIP inside a ZIP", archive_bytes(packing::zip, {{"inner.zip", inner}, {"pnt5020.ndl", POINTS}}),
         NODE_RECORD + POINT_RECORD, ""},
        {"a ZIP inside a tar.gz", archive_bytes(packing::tar_gzip, {{"inner.zip", inner}}), NODE_RECORD, ""},
        {"a ZIP four deep is passed over",
         archive_bytes(packing::zip, {{"a.zip", archive_bytes(packing::zip, {{"b.zip", archive_bytes(packing::zip, {{"c.zip", inner}})}})},
                                      {"pnt5020.ndl", POINTS}}),
         POINT_RECORD, "Пропускаем архив, вложенный слишком глубоко: l.z62:a.zip:b.zip:c.zip\n"},
        {"a program beside the list", archive_bytes(packing::zip, {{"setup.exe", std::string("MZ\x90\0\3\0", 6)}, {"pnt5020.ndl", POINTS}}),
         POINT_RECORD, "Пропускаем файл в архиве, это не нод/поинтлист: l.z62:setup.exe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/l.z62", c.bytes);
        const program_run run = run_prelvik(dir, {"l.z62", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + c.records);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        remove_scratch_dir(dir);
    }
}

// A member that declares a size it does not have costs no memory for it.
TEST(ListArchive, MemoryFollowsTheBytesReadNotTheSizeDeclared)
{
    const std::string honest = archive_bytes(packing::tar, {{"net.ndl", long_list()}});
    // The size field starts at offset 124 of the header and is 12 bytes wide: eleven octal digits
    // and the NUL that memcpy takes along from the literal.
    std::string forged = honest;
    // 8 GiB less a byte, in the tar header's octal size field, and the header's checksum made anew.
    std::memcpy(&forged[124], "77777777777", 12);
    // The tar checksum is summed with its own eight bytes at offset 148 counted as blanks, so they
    // must be blanked before the loop. Any header field has to be changed before this point, or
    // the sum no longer fits.
    std::memset(&forged[148], ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(forged[static_cast<std::size_t>(i)]);
    // Writes six octal digits and a NUL and leaves the eighth byte blank. The largest possible
    // sum, 512 times 255, is 377000 in octal, so six digits suffice.
    std::snprintf(&forged[148], 8, "%06o", sum);
    const std::string dir = make_scratch_dir();
    write_file(dir + "/honest.tgz", archive_bytes(packing::gzip, {{"x", honest}}));
    write_file(dir + "/forged.tgz", archive_bytes(packing::gzip, {{"x", forged}}));
    // Just the peaks are compared. Whether the forged archive is accepted is not asked here.
    const long honest_peak = peak_kib(dir, {"honest.tgz", "/r"});
    const long forged_peak = peak_kib(dir, {"forged.tgz", "/r"});
    // The allowance is 8 MiB above the honest run, a 1024th of the 8 GiB declared, so memory taken
    // by the declared size would far exceed it, while normal variation between runs fits in.
    EXPECT_LT(forged_peak, honest_peak + 8 * 1024) << honest_peak << " KiB honest, " << forged_peak << " KiB forged";

    // A list with a 4 GiB hole behind its entries: the file's size is no
    // count of names either.
    const std::string list = long_list();
    write_file(dir + "/alone.ndl", list);
    const int fd = open((dir + "/holed.ndl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
    // Extending the file with ftruncate makes a hole that reads as zeros and needs next to no disk
    // space. The shift is done in off_t, since a 32-bit int could not hold 1 << 32.
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + static_cast<off_t>(list.size())), 0);
    close(fd);
    const long alone_peak = peak_kib(dir, {"alone.ndl", "/r"});
    const long holed_peak = peak_kib(dir, {"holed.ndl", "/r"});
    // The same allowance as above, measured against the list without its hole, so the 4 GiB of
    // zeros must not show in the memory used.
    EXPECT_LT(holed_peak, alone_peak + 8 * 1024) << alone_peak << " KiB alone, " << holed_peak << " KiB with the hole";
    remove_scratch_dir(dir);
}

// The processing lines' names of a run, each followed by '|'.
std::string shown_lists(const std::string& output)
{
    std::string shown;
    const std::string line = "Обрабатываем файл нод/поинтлиста: ";
    // The name ends at the first blank, so a member whose name contains one is shown in part:
    // "l.z62:Сеть 2:50.ndl" yields "l.z62:Сеть|". A test using such names needs a further check
    // for the full name.
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        shown += output.substr(at + line.size(), output.find(' ', at + line.size()) - at - line.size()) + "|";
    return shown;
}

std::string cut(const std::string& bytes, std::size_t keep)
{
    // If keep is larger than the string, substr returns all of it, and the row would then test an
    // undamaged archive.
    return bytes.substr(0, keep);
}

// The offset counted from the end.
std::size_t from_end(const std::string& bytes, std::size_t back)
{
    // Counting starts at 1 for the last byte; 0 would give the position one past the end, which
    // flipped must not get. In a gzip trailer, 4 to 1 are the length and 8 to 5 the CRC.
    return bytes.size() - back;
}

// An ar archive as Debian's ar writes it: modes without file-type bits.
std::string ar_bytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string ar = "!<arch>\n";
    for (const auto& [name, bytes] : members) {
        char header[61];
        // The fields add up to 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60 characters, and the buffer has
        // one more for snprintf's NUL. The slash ends the name inside its 16-column field, so a
        // name may have at most 15 characters before the later fields shift.
        std::snprintf(header, sizeof header, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", (name + "/").c_str(), 0, 0, 0, "644", bytes.size());
        // Members start at even offsets, so an odd-sized one gets a line feed that its size does
        // not count. POINTS has 35 bytes and is padded; NODES has 36 and is not.
        ar += std::string(header, 60) + bytes + (bytes.size() % 2 == 1 ? "\n" : "");
    }
    return ar;
}

// A cpio archive in the "crc" format, its members' checksums made.
std::string cpio_crc_bytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string cpio;
    const auto add = [&](const std::string& name, const std::string& bytes, unsigned mode) {
        unsigned sum = 0;
        // This format's check value is the plain sum of the content's bytes. They are added as
        // unsigned, because a signed char would subtract for bytes of 0x80 and above.
        for (const char c : bytes)
            sum += static_cast<unsigned char>(c);
        char header[111];
        // Six characters of magic and thirteen fields of eight hex digits make 110 characters. The
        // name's length includes its closing NUL, and the checksum comes last, which is why a
        // later row flips byte 109 to damage it.
        std::snprintf(header, sizeof header, "070702%08x%08x%08x%08x%08x%08x%08zx%08x%08x%08x%08x%08zx%08x", 1u, mode, 0u, 0u, 1u, 0u,
                      bytes.size(), 0u, 0u, 0u, 0u, name.size() + 1, sum);
        cpio += std::string(header, 110) + name + '\0';
        // Pads header and name to a multiple of four: for "net.ndl" 110 + 7 + 1 = 118, so two NULs
        // follow. The outer % 4 makes the padding 0, not 4, when the length already fits. Each
        // member starts aligned, so the archive's total size can be used for the count.
        cpio.append((4 - cpio.size() % 4) % 4, '\0');
        cpio += bytes;
        cpio.append((4 - cpio.size() % 4) % 4, '\0');
    };
    for (const auto& [name, bytes] : members)
        add(name, bytes, 0100644);
    // The entry with this reserved name marks the end of a cpio archive; without it the sound
    // archive would look cut short.
    add("TRAILER!!!", "", 0);
    return cpio;
}

// Every layer of every packing is read to its own end: a byte flipped in
// its data, in its checksum or in its trailer, or the bytes cut short, at
// any layer, fails the run and keeps the old list; the sound packing gives
// its lists.
TEST(ListArchive, EveryLayerIsReadToItsEndWithItsChecks)
{
    const std::string list = long_list();
    const std::string more = NET + ",1,S,T,More\r\n";
    const std::vector<std::pair<std::string, std::string>> one = {{"net.ndl", list}};
    const std::string tgz = archive_bytes(packing::tar_gzip, one);
    const std::string tbz = archive_bytes(packing::tar_bzip2, one);
    const std::string txz = archive_bytes(packing::tar_xz, one);
    const std::string tlz4 = archive_bytes(packing::tar_lz4, one);
    const std::string tzst = archive_bytes(packing::tar_zstd, one);
    const std::string zip = archive_bytes(packing::zip, {{"net.ndl", list}, {"more.ndl", more}});
    const std::string seven = archive_bytes(packing::seven_zip, one);
    const std::string gz = archive_bytes(packing::gzip, one);
    const std::string cpio = cpio_crc_bytes(one);
    const std::string gz_xz = archive_bytes(packing::xz, {{"net.gz", gz}});
    // The damage is done before the outer packing, so the xz layer is sound and its own check
    // passes. The gzip layer's CRC is all that can reveal the fault. The other bad_ strings are
    // built the same way.
    const std::string bad_gz_xz = archive_bytes(packing::xz, {{"net.gz", flipped(gz, from_end(gz, 6))}});
    const std::string inner_zip = archive_bytes(packing::zip, one);
    const std::string zip_in_tgz = archive_bytes(packing::tar_gzip, {{"inner.zip", inner_zip}});
    const std::string bad_zip_in_tgz = archive_bytes(packing::tar_gzip, {{"inner.zip", flipped(inner_zip, inner_zip.size() / 3)}});
    const std::string gz_in_zip = archive_bytes(packing::zip, {{"net.gz", gz}});
    const std::string bad_gz_in_zip = archive_bytes(packing::zip, {{"net.gz", flipped(gz, from_end(gz, 6))}});
    // A ZIP whose first member is a stored ZIP, cut inside its second member.
    const std::string zip_of_zip = archive_bytes(packing::zip_stored, {{"inner.zip", inner_zip}, {"more.ndl", list}});
    // Holds everything in front of the last directory entry; its size alone is used, as that
    // entry's offset.
    const std::string zip_directory = zip.substr(0, zip.rfind("PK\x01\x02"));
    const std::size_t zip_dir = zip_directory.size();
    // The first entry of long_list, node 1 with the name Name_7919, as it should stand in the
    // output.
    const std::string record = " 2:50/1.0           Name 7919\r\n";
    const struct {
        const char* what;
        // The offsets follow each format's layout. In bzip2 bytes 10 to 13 are the first block's
        // CRC. An xz footer is 12 bytes, with its CRC first and its magic last. An lz4 frame ends
        // in a four-byte end mark and a four-byte checksum. A 7-Zip start header keeps the next
        // header's CRC in bytes 28 to 31. In a ZIP the first member's CRC is at 14, and the end
        // record is the last 22 bytes.
        std::string bytes;
        int status;
        // Compression stacked on compression adds no name of its own, so gzip inside xz is shown
        // as just "data". Gzip inside a ZIP is a member that is opened in turn, hence
        // "net.gz:data".
        std::string shown; // for a sound packing
    } cases[] = {
        {"tar.gz", tgz, 0, "l.z62:net.ndl|"},
        {"tar.gz: a byte of the data", flipped(tgz, tgz.size() / 2), 2, ""},
        {"tar.gz: its CRC", flipped(tgz, from_end(tgz, 6)), 2, ""},
        {"tar.gz: its length", flipped(tgz, from_end(tgz, 2)), 2, ""},
        {"tar.gz: cut", cut(tgz, tgz.size() - 9), 2, ""},
        {"tar.bz2", tbz, 0, "l.z62:net.ndl|"},
        {"tar.bz2: a byte of the data", flipped(tbz, tbz.size() / 2), 2, ""},
        {"tar.bz2: the block's CRC", flipped(tbz, 11), 2, ""},
        {"tar.bz2: the stream's CRC", flipped(tbz, from_end(tbz, 2)), 2, ""},
        {"tar.bz2: cut", cut(tbz, tbz.size() - 10), 2, ""},
        {"tar.xz", txz, 0, "l.z62:net.ndl|"},
        {"tar.xz: a byte of the data", flipped(txz, txz.size() / 2), 2, ""},
        {"tar.xz: the footer's CRC", flipped(txz, from_end(txz, 10)), 2, ""},
        {"tar.xz: the footer's magic", flipped(txz, from_end(txz, 1)), 2, ""},
        {"tar.xz: cut", cut(txz, txz.size() - 20), 2, ""},
        {"tar.lz4", tlz4, 0, "l.z62:net.ndl|"},
        {"tar.lz4: a byte of the data", flipped(tlz4, tlz4.size() / 2), 2, ""},
        {"tar.lz4: the content checksum", flipped(tlz4, from_end(tlz4, 2)), 2, ""},
        {"tar.lz4: the end mark", flipped(tlz4, from_end(tlz4, 6)), 2, ""},
        {"tar.lz4: cut", cut(tlz4, tlz4.size() - 3), 2, ""},
        {"tar.zst", tzst, 0, "l.z62:net.ndl|"},
        {"tar.zst: cut", cut(tzst, tzst.size() - 3), 2, ""},
        {"ZIP", zip, 0, "l.z62:net.ndl|l.z62:more.ndl|"},
        {"ZIP: a byte of the data", flipped(zip, zip.size() / 3), 2, ""},
        {"ZIP: a CRC in a member's header", flipped(zip, 14), 2, ""},
        {"ZIP: a CRC in the directory", flipped(zip, zip_dir + 16), 2, ""},
        {"ZIP: the directory's end", flipped(zip, from_end(zip, 22)), 2, ""},
        {"ZIP: cut", cut(zip, zip.size() / 2), 2, ""},
        {"ZIP: cut in its directory", cut(zip, zip_dir + 10), 2, ""},
        {"7-Zip", seven, 0, "l.z62:net.ndl|"},
        {"7-Zip: a byte of the data", flipped(seven, seven.size() / 2), 2, ""},
        {"7-Zip: the next header's CRC", flipped(seven, 29), 2, ""},
        {"7-Zip: its index", flipped(seven, from_end(seven, 10)), 2, ""},
        {"7-Zip: cut", cut(seven, seven.size() - 40), 2, ""},
        {"cpio", cpio, 0, "l.z62:net.ndl|"},
        {"cpio: a byte of the data", flipped(cpio, cpio.size() / 2), 2, ""},
        {"cpio: a member's checksum", flipped(cpio, 109), 2, ""},
        {"cpio: cut", cut(cpio, cpio.size() / 2), 2, ""},
        {"gzip inside xz", gz_xz, 0, "l.z62:data|"},
        {"gzip inside xz: the gzip's CRC", bad_gz_xz, 2, ""},
        {"gzip inside xz: cut", cut(gz_xz, gz_xz.size() - 5), 2, ""},
        {"gzip inside ZIP", gz_in_zip, 0, "l.z62:net.gz:data|"},
        {"gzip inside ZIP: the gzip's CRC", bad_gz_in_zip, 2, ""},
        {"ZIP inside tar.gz", zip_in_tgz, 0, "l.z62:inner.zip:net.ndl|"},
        {"ZIP inside tar.gz: a byte of the inner data", bad_zip_in_tgz, 2, ""},
        {"ZIP inside tar.gz: cut", cut(zip_in_tgz, zip_in_tgz.size() / 2), 2, ""},
        {"a ZIP after a stored ZIP, cut in its second member", cut(zip_of_zip, zip_of_zip.size() - list.size() / 2), 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/l.z62", c.bytes);
        const program_run run = run_prelvik(dir, {"l.z62", "/r"});
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.status == 0) {
            EXPECT_EQ(shown_lists(run.output), c.shown);
            const std::string written = read_file(dir + "/gate.usr");
            EXPECT_NE(written.find(record), std::string::npos);
            // Five header lines and 3999 nodes of long_list, with one more record when more.ndl
            // was read too. A layer that stopped early without an error would be caught by this
            // count.
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5 + (c.shown.find("more") != std::string::npos ? 4000 : 3999));
        } else {
            EXPECT_NE(run.output.find("l.z62\n"), std::string::npos) << run.output;
            EXPECT_TRUE(read_file(dir + "/gate.usr") == "old\r\n");
        }
        remove_scratch_dir(dir);
    }
}

// zstd frames carry a checksum only when their packer writes one, as the
// zstd program does.
TEST(ListArchive, AZstdFramesChecksumIsChecked)
{
    // The shell's command -v fails when the program is not installed; the test is then skipped,
    // not failed.
    if (std::system("command -v zstd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the zstd program (package zstd)";
    const std::string dir = make_scratch_dir();
    write_file(dir + "/l.tar", archive_bytes(packing::tar, {{"net.ndl", long_list()}}));
    ASSERT_EQ(std::system(("zstd -q " + dir + "/l.tar -o " + dir + "/l.tar.zst").c_str()), 0);
    const std::string zst = read_file(dir + "/l.tar.zst");
    // The sound file has to be accepted first; otherwise the refusal below would prove nothing
    // about the checksum.
    ASSERT_EQ(run_prelvik(dir, {"l.tar.zst", "/r"}).status, 0);
    // The content checksum is the last four bytes of the frame, so the second byte from the end
    // lies within it and the compressed data stays untouched.
    write_file(dir + "/l.tar.zst", flipped(zst, from_end(zst, 2)));
    const program_run run = run_prelvik(dir, {"l.tar.zst", "/r"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("Архив поврежден или не читается, список не принят: l.tar.zst\n"), std::string::npos) << run.output;
    remove_scratch_dir(dir);
}

// What lies beside a list in an archive is passed over with a note that
// says why; every kind of member a packer writes is taken when it holds a list.
TEST(ListArchive, OnlyListsAreTakenAndTheRestIsNamed)
{
    const std::string readme = "This pointlist is for 2:5020, sent weekly, see below, for more, ask.\r\n"
                               "Zone 2, Region 50, Host 5020.\r\n";
    // A NUL 100 KB into a nodelist: the line rules say what it does to its line.
    std::string long_nodes = NET;
    for (int i = 1; i <= 3000; ++i)
        long_nodes += join({",", std::to_string(i), ",Sys,Place,Op_", std::to_string(i), ",-,300\r\n"});
    const std::size_t nul_at = long_nodes.find("\r\n,2500,") + 2 + 3;
    long_nodes[nul_at] = '\0';
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
        std::string says; // a note the run must show, or ""
        std::size_t records;
    } cases[] = {
        {"a README and a FILE_ID.DIZ beside the list",
         archive_bytes(packing::zip, {{"README.TXT", readme}, {"FILE_ID.DIZ", "Pointlist 2:5020\r\n"}, {"PNT5020.LST", POINTS}}),
         "l.z62:PNT5020.LST|", "Пропускаем файл в архиве, в нем нет строк нод/поинтлиста: l.z62:README.TXT\n", 1},
        {"a README longer than a member's first look",
         archive_bytes(packing::zip, {{"README.TXT", [&] {
                                           std::string long_readme;
                                           while (long_readme.size() < (std::size_t{300} << 10))
                                               long_readme += readme;
                                           return long_readme;
                                       }()},
                                      {"PNT5020.LST", POINTS}}),
         "l.z62:PNT5020.LST|", "Пропускаем файл в архиве, в нем нет строк нод/поинтлиста: l.z62:README.TXT\n", 1},
        {"a NUL deep inside a member", archive_bytes(packing::zip, {{"net.ndl", long_nodes}}), "l.z62:net.ndl|", "", 3000},
        {"a 7-Zip inside a tar", archive_bytes(packing::tar, {{"lists.7z", archive_bytes(packing::seven_zip, {{"net.ndl", NODES}})},
                                                              {"pnt5020.ndl", POINTS}}),
         "l.z62:pnt5020.ndl|", "Пропускаем архив в архиве, он читается только из файла, распакуйте его: l.z62:lists.7z\n", 1},
        {"a self-extracting ZIP inside a tar",
         archive_bytes(packing::tar, {{"lists.exe", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(1000, '\0') +
                                                        archive_bytes(packing::zip, {{"net.ndl", NODES}})},
                                       {"pnt5020.ndl", POINTS}}),
         "l.z62:pnt5020.ndl|", "Пропускаем архив в архиве, он читается только из файла, распакуйте его: l.z62:lists.exe\n", 1},
        {"ar members written by Debian's ar", ar_bytes({{"net.ndl", NODES}, {"pnt.ndl", POINTS}}), "l.z62:net.ndl|l.z62:pnt.ndl|", "", 2},
        {"cpio members", cpio_crc_bytes({{"net.ndl", NODES}}), "l.z62:net.ndl|", "", 1},
        {"a link beside the list", archive_bytes(packing::tar, {{"link:old.ndl", "net.ndl"}, {"net.ndl", NODES}}), "l.z62:net.ndl|",
         "Пропускаем ссылку или устройство в архиве, данных в них нет: l.z62:old.ndl\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/l.z62", c.bytes);
        const program_run run = run_prelvik(dir, {"l.z62", "/r"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(shown_lists(run.output), c.shown);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        const std::string written = read_file(dir + "/gate.usr");
        EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')), 5 + c.records);
        if (c.records == 1) {
            EXPECT_TRUE(written == HEADER + POINT_RECORD || written == HEADER + NODE_RECORD) << written;
        }
        remove_scratch_dir(dir);
    }
}

// A 7-Zip archive is read from its end first: from a pipe it cannot be,
// and the run says what to do instead of calling it damaged.
TEST(ListArchive, A7ZipOnAPipeIsRefusedWithWhatToDo)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "old\r\n");
    write_file(dir + "/l.7z", archive_bytes(packing::seven_zip, {{"net.ndl", NET + ",1,S,T,First_Node\r\n"}}));
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a process of
    // its own while this one starts the program.
    const pid_t writer = fork();
    if (writer == 0) {
        const int out = open((dir + "/pipe").c_str(), O_WRONLY);
        const std::string bytes = read_file(dir + "/l.7z");
        // The run may refuse the archive and close the pipe before all bytes are through. The
        // write may then fail or its signal may end the child, and neither matters, as the parent
        // ignores the child's exit status.
        static_cast<void>(!write(out, bytes.data(), bytes.size()));
        // Leaves without running exit handlers or flushing buffers copied from the parent, so the
        // child cannot repeat the test program's pending output.
        _exit(0);
    }
    const program_run run = run_prelvik(dir, {"pipe", "/r"});
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Архив читается только из файла, а не из канала: укажите сам файл или распакуйте его: pipe\n"),
              std::string::npos)
        << run.output;
    // The archive itself is sound, so the word for "damaged" must not appear anywhere in the
    // output.
    EXPECT_EQ(run.output.find("поврежден"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
    remove_scratch_dir(dir);
}

// A ZIP whose member's name is written as bytes over a placeholder of the
// same length, with the UTF-8 flag or without it.
std::string zip_named(const std::string& name, bool utf8_flag, const std::string& bytes)
{
    // Counted in bytes, so putting the real name in its place moves nothing and the lengths and
    // offsets stored in the ZIP remain right.
    const std::string placeholder(name.size(), 'x');
    std::string zip = archive_bytes(packing::zip, {{placeholder, bytes}});
    // A ZIP holds the name and the flags twice, in the member's local header and in the directory,
    // and both copies must be changed to agree.
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
        const std::size_t header = zip.find(signature);
        // The flags stand at offset 6 of a local header and at offset 8 of a directory entry,
        // which has an extra version field in front. The signature's third byte tells which of the
        // two this is.
        const std::size_t flags = header + (signature[2] == '\x03' ? 6 : 8);
        // Searching from the header just found picks the copy of the name that belongs to it.
        const std::size_t at = zip.find(placeholder, header);
        zip.replace(at, name.size(), name);
        // The UTF-8 mark is bit 11 of a little-endian 16-bit field, which is bit 3, or 0x08, of
        // the second byte. The other flags are kept.
        zip[flags + 1] = static_cast<char>(utf8_flag ? (zip[flags + 1] | 0x08) : (zip[flags + 1] & ~0x08));
    }
    return zip;
}

// A 7-Zip archive, whose names are UTF-16: the library's write side takes
// a name in the thread's charset, a UTF-8 one here.
std::string seven_zip_named(const std::string& name, const std::string& bytes)
{
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t was = uselocale(utf8);
    std::string archive = archive_bytes(packing::seven_zip, {{name, bytes}});
    uselocale(was);
    freelocale(utf8);
    return archive;
}

// A UTF-8 text's bytes in KOI8-R.
std::string koi8(const std::string& utf8)
{
    std::string out(utf8.size(), '\0');
    const iconv_t to = iconv_open("KOI8-R", "UTF-8");
    char* in = const_cast<char*>(utf8.data());
    char* at = out.data();
    std::size_t in_left = utf8.size();
    std::size_t out_left = out.size();
    static_cast<void>(iconv(to, &in, &in_left, &at, &out_left));
    iconv_close(to);
    out.resize(out.size() - out_left);
    return out;
}

// Member names are shown as the archive wrote them, in any locale (cron's
// is C): UTF-8 and UTF-16 names as they are, names without the UTF-8 flag
// read as code page 866; in the output's charset, as every text is.
TEST(ListArchive, MemberNamesAreShownAsTheArchiveWroteThem)
{
    const std::string nodes = NET + ",1,S,T,First_Node\r\n";
    const std::string name = "Сеть 2:50.ndl";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8, flagged", zip_named(name, true, nodes)},
        {"code page 866, not flagged", zip_named(cp866(name), false, nodes)},
        {"7-Zip's UTF-16", seven_zip_named(name, nodes)},
    };
    const std::string locales = make_scratch_dir();
    const bool koi8_made = std::system(("localedef -i ru_RU -f KOI8-R " + locales + "/ru_RU.KOI8-R >/dev/null 2>&1").c_str()) == 0;
    for (const auto& c : cases) {
        for (const char* locale : {"C.UTF-8", "C", "ru_RU.KOI8-R"}) {
            const bool in_koi8 = std::strcmp(locale, "ru_RU.KOI8-R") == 0;
            if (in_koi8 && !koi8_made)
                continue;
            SCOPED_TRACE(std::string(c.what) + " in " + locale);
            const std::string dir = make_scratch_dir();
            write_file(dir + "/l.z62", c.bytes);
            const program_run run = run_prelvik(dir, {"l.z62", "/r"}, [&] {
                setenv("LANG", locale, 1);
                if (!in_koi8)
                    return;
                setenv("LOCPATH", locales.c_str(), 1);
                // glibc's newlocale never frees its copy of LOCPATH: a leak not of the program's.
                const char* asan = getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
            });
            EXPECT_EQ(run.status, 0) << run.output;
            const std::string shown = in_koi8 ? koi8("l.z62:" + name + " ") : "l.z62:" + name + " ";
            EXPECT_NE(run.output.find(shown), std::string::npos) << run.output;
            if (!in_koi8) {
                EXPECT_EQ(shown_lists(run.output), "l.z62:Сеть|") << run.output;
            }
            remove_scratch_dir(dir);
        }
    }
    remove_scratch_dir(locales);
}

// A member's name is UTF-8 whatever the locale: its C1 controls (U+009B
// is a terminal's CSI) are escaped in the C locale too.
TEST(ListArchive, MemberNamesCannotSteerTheScreenInTheCLocale)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/l.z62", zip_named("a\xc2\x9b" "2Jb.ndl", true, NET + ",1,S,T,First_Node\r\n"));
    const program_run run = run_prelvik(dir, {"l.z62", "/r"}, [] { setenv("LANG", "C", 1); });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("l.z62:a\\xc2\\x9b2Jb.ndl "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\xc2\x9b"), std::string::npos) << run.output;
    remove_scratch_dir(dir);
}

} // namespace
