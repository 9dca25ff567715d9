// Lists read out of archives: telling archives apart, members in order, archives that cannot be read.
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include "lists/list_archive.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

const std::string HEADER = user_list_header();
const std::string NET = "Zone,2\r\nHost,50\r\n";

enum class packing { zip, seven_zip, gzip, tar_bzip2 };

// Writes an archive holding members (name, bytes) in order; a name ending
// in '/' is a folder.
void write_archive(const std::string& path, packing how, const std::vector<std::pair<std::string, std::string>>& members)
{
    struct archive* a = archive_write_new();
    switch (how) {
    case packing::zip:
        archive_write_set_format_zip(a);
        break;
    case packing::seven_zip:
        archive_write_set_format_7zip(a);
        break;
    case packing::gzip:
        archive_write_set_format_raw(a);
        archive_write_add_filter_gzip(a);
        break;
    case packing::tar_bzip2:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_bzip2(a);
        break;
    }
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    for (const auto& [name, bytes] : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        const bool folder = !name.empty() && name.back() == '/';
        archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, folder ? 0755 : 0644);
        archive_entry_set_size(e, folder ? 0 : static_cast<la_int64_t>(bytes.size()));
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!folder) {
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
        {";A list\x1b[0m with one escape in a long enough comment line\r\n"s, false, true},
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
    const std::string list = std::string(PRELVIK_CORPUS_DIR) + "/nodelistj_Z2DAILY.067";
    const std::string bytes = read_file(list);
    if (bytes == "<missing>")
        GTEST_SKIP() << "needs the shared corpus in " PRELVIK_CORPUS_DIR;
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
        {"a truncated ZIP", zip_bytes.substr(0, zip_bytes.size() / 2), "Не удается открыть файл.\n"},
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

} // namespace
