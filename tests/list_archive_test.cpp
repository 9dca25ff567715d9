// Lists read out of archives: telling archives apart, members in order, archives that cannot be read.
#include <string>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include "lists/list_archive.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

using namespace std::string_literals;

const std::string HEADER = user_list_header();
const std::string NET = "Zone,2\r\nHost,50\r\n";

enum class packing { zip, zip_stored, seven_zip, gzip, tar_bzip2, tar_gzip, tar_xz, tar, zstd, lz4 };

// Writes an archive holding members (name, bytes) in order; a name ending
// in '/' is a folder.
void write_archive(const std::string& path, packing how, const std::vector<std::pair<std::string, std::string>>& members)
{
    using setter = int (*)(struct archive*);
    // Format, filter (or none) and options of each packing, in the enum's order.
    const struct {
        setter format;
        setter filter;
        const char* options;
    } ways[] = {
        {archive_write_set_format_zip, nullptr, nullptr},
        {archive_write_set_format_zip, nullptr, "zip:compression=store"},
        {archive_write_set_format_7zip, nullptr, nullptr},
        {archive_write_set_format_raw, archive_write_add_filter_gzip, nullptr},
        {archive_write_set_format_pax_restricted, archive_write_add_filter_bzip2, nullptr},
        {archive_write_set_format_pax_restricted, archive_write_add_filter_gzip, nullptr},
        {archive_write_set_format_pax_restricted, archive_write_add_filter_xz, nullptr},
        {archive_write_set_format_pax_restricted, nullptr, nullptr},
        {archive_write_set_format_raw, archive_write_add_filter_zstd, nullptr},
        {archive_write_set_format_raw, archive_write_add_filter_lz4, nullptr},
    };
    const auto& way = ways[static_cast<int>(how)];
    struct archive* a = archive_write_new();
    ASSERT_EQ(way.format(a), ARCHIVE_OK);
    if (way.filter != nullptr) {
        ASSERT_EQ(way.filter(a), ARCHIVE_OK);
    }
    if (way.options != nullptr) {
        ASSERT_EQ(archive_write_set_options(a, way.options), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    for (const auto& [name, bytes] : members) {
        struct archive_entry* e = archive_entry_new();
        const bool folder = !name.empty() && name.back() == '/';
        const bool link = name.starts_with("link:");
        archive_entry_set_pathname(e, link ? name.substr(5).c_str() : name.c_str());
        if (link)
            archive_entry_set_symlink(e, bytes.c_str());
        archive_entry_set_filetype(e, folder ? AE_IFDIR : link ? AE_IFLNK : AE_IFREG);
        archive_entry_set_perm(e, folder ? 0755 : 0644);
        archive_entry_set_size(e, folder || link ? 0 : static_cast<la_int64_t>(bytes.size()));
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!folder && !link) {
            ASSERT_EQ(archive_write_data(a, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size()));
        }
        archive_entry_free(e);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

TEST(ListArchive, ForeignArchivesAndTextAreToldByTheirFirstBytes)
{
    const struct {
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
        {"\x1a\x08NODELIST.362\0\x10\x00\x00\x00"s, true, false}, // ARC
        {"\x60\xea\x29\x00\x1e\x06"s, true, false},               // ARJ
        {"\x1f\x8b\x08\x08\x61\x62\x63\x64\x02\x03"s, false, false}, // a gzip header, no NUL in it
        {"MZ\x90\x00\x03\x00"s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.head));
        EXPECT_EQ(is_foreign_archive(c.head), c.foreign);
        EXPECT_EQ(looks_like_text(c.head), c.text);
    }
}

TEST(ListArchive, AZippedListGivesWhatTheListGives)
{
    const std::string list = std::string(PRELVIK_DATA_DIR) + "/nodelistj_Z2DAILY.067";
    const std::string bytes = read_file(list);
    ASSERT_NE(bytes, "<missing>");
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(run_prelvik(dir, {list, "/r"}).status, 0);
    const std::string plain = read_file(dir + "/gate.usr");
    write_archive(dir + "/Z2DAILY.Z67", packing::zip, {{"Z2DAILY.067", bytes}});
    const program_run run = run_prelvik(dir, {"Z2DAILY.Z67", "/r"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Обрабатываем файл нод/поинтлиста: Z2DAILY.Z67:Z2DAILY.067  0 сек.\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(read_file(dir + "/gate.usr") == plain);
    remove_scratch_dir(dir);
}

TEST(ListArchive, MembersAreReadInTheArchivesOrder)
{
    const std::string nodes = NET + ",1,S,T,First_Node\r\n,2,S,T,Twice\r\n";
    const std::string points = "Boss,2:50/1\r\n,1,S,T,Its_Point\r\n,2,S,T,twice\r\n";
    const struct {
        const char* what;
        packing how;
        std::vector<std::pair<std::string, std::string>> members;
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
        for (std::size_t at = run.output.find(line); at != std::string::npos; at = run.output.find(line, at + 1))
            shown += run.output.substr(at + line.size(), run.output.find(' ', at + line.size()) - at - line.size()) + "|";
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + c.records);
        remove_scratch_dir(dir);
    }
}

TEST(ListArchive, ArchivesThatCannotBeReadAreRefused)
{
    std::string zip_bytes;
    {
        const std::string dir = make_scratch_dir();
        std::string big = NET;
        for (int i = 1; i < 3000; ++i)
            big += join({",", std::to_string(i), ",S,T,Name_", std::to_string(i * 7919), ",-\r\n"});
        write_archive(dir + "/whole.zip", packing::zip, {{"a.ndl", big}, {"b.ndl", big}});
        zip_bytes = read_file(dir + "/whole.zip");
        remove_scratch_dir(dir);
    }
    const struct {
        const char* what;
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
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/list.z67", c.bytes);
        const program_run run = run_prelvik(dir, {"list.z67", "/r"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

std::string archive_bytes(packing how, const std::vector<std::pair<std::string, std::string>>& members)
{
    const std::string dir = make_scratch_dir();
    write_archive(dir + "/a", how, members);
    std::string bytes = read_file(dir + "/a");
    remove_scratch_dir(dir);
    return bytes;
}

std::string flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

// A list long enough that every format has data, a directory and a trailer to damage.
std::string long_list()
{
    std::string list = NET;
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

// Archives the library tells by their own bytes, nested ones and ones
// with members that are no lists, give the lists inside them.
TEST(ListArchive, WhatTheLibraryCanReadGivesItsLists)
{
    const std::string points = "Boss,2:5020/100\r\n,1,S,T,Its_Point\r\n";
    const std::string point_record = " 2:5020/100.1       Its Point\r\n";
    const std::string nodes = NET + ",1,S,T,First_Node\r\n";
    const std::string node_record = " 2:50/1.0           First Node\r\n";
    const std::string inner = archive_bytes(packing::zip, {{"net.ndl", nodes}});
    const struct {
        const char* what;
        std::string bytes;
        std::string records;
        std::string says; // a note the run must show, if any
    } cases[] = {
        {"a plain tar", archive_bytes(packing::tar, {{"pnt5020.ndl", points}}), point_record, ""},
        {"lz4", archive_bytes(packing::lz4, {{"pnt5020.ndl", points}}), point_record, ""},
        {"zstd", archive_bytes(packing::zstd, {{"pnt5020.ndl", points}}), point_record, ""},
        {"a ZIP inside a ZIP", archive_bytes(packing::zip, {{"inner.zip", inner}, {"pnt5020.ndl", points}}),
         node_record + point_record, ""},
        {"a ZIP inside a tar.gz", archive_bytes(packing::tar_gzip, {{"inner.zip", inner}}), node_record, ""},
        {"a ZIP four deep is passed over",
         archive_bytes(packing::zip, {{"a.zip", archive_bytes(packing::zip, {{"b.zip", archive_bytes(packing::zip, {{"c.zip", inner}})}})},
                                      {"pnt5020.ndl", points}}),
         point_record, "Пропускаем архив, вложенный слишком глубоко: l.z62:a.zip:b.zip:c.zip\n"},
        {"a program beside the list", archive_bytes(packing::zip, {{"setup.exe", std::string("MZ\x90\0\3\0", 6)}, {"pnt5020.ndl", points}}),
         point_record, "Пропускаем файл в архиве, это не нод/поинтлист: l.z62:setup.exe\n"},
        {"a list that begins with an end mark", archive_bytes(packing::zip, {{"net.ndl", "\x1a\r\n" + nodes}}), node_record, ""},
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

// Peak memory, in KiB, of a run of the program.
long peak_kib(const std::string& dir, const std::vector<std::string>& args)
{
    const int child = start_prelvik(dir, args);
    int raw = 0;
    struct rusage usage{};
    wait4(child, &raw, 0, &usage);
    return usage.ru_maxrss;
}

// A member that declares a size it does not have costs no memory for it.
TEST(ListArchive, MemoryFollowsTheBytesReadNotTheSizeDeclared)
{
    const std::string honest = archive_bytes(packing::tar, {{"net.ndl", long_list()}});
    std::string forged = honest;
    // 8 GiB less a byte, in the tar header's octal size field, and the header's checksum made anew.
    std::memcpy(&forged[124], "77777777777", 12);
    std::memset(&forged[148], ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(forged[static_cast<std::size_t>(i)]);
    std::snprintf(&forged[148], 8, "%06o", sum);
    const std::string dir = make_scratch_dir();
    const auto gzipped = [&](const std::string& name, const std::string& bytes) {
        struct archive* a = archive_write_new();
        archive_write_set_format_raw(a);
        archive_write_add_filter_gzip(a);
        ASSERT_EQ(archive_write_open_filename(a, (dir + "/" + name).c_str()), ARCHIVE_OK);
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, "x");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
        archive_write_close(a);
        archive_write_free(a);
    };
    gzipped("honest.tgz", honest);
    gzipped("forged.tgz", forged);
    const long honest_peak = peak_kib(dir, {"honest.tgz", "/r"});
    const long forged_peak = peak_kib(dir, {"forged.tgz", "/r"});
    EXPECT_LT(forged_peak, honest_peak + 8 * 1024) << honest_peak << " KiB honest, " << forged_peak << " KiB forged";
    remove_scratch_dir(dir);
}

} // namespace
