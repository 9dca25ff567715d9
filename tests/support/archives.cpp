// Test helpers for archives: lists packed every way the program reads, with the archive library's write side.
#include "support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include "support/files.h"

// Packs pairs of name and content into an archive file or, by way of a scratch folder, into a
// string. The packing picks a row of libarchive setters, which fix format, filter and options
// before the file is opened; each member then goes through entry, header, data and free in that
// order. A name ending in a slash makes a folder, and one starting with link: makes a symlink
// whose target is the content.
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
        {archive_write_set_format_pax_restricted, archive_write_add_filter_lz4, nullptr},
        {archive_write_set_format_pax_restricted, archive_write_add_filter_zstd, nullptr},
        {archive_write_set_format_raw, archive_write_add_filter_xz, nullptr},
    };
    // The enum value is the row number, 0 for plain zip and 1 for stored zip, so a new packing
    // needs its row at the same place.
    const auto& way = ways[static_cast<int>(how)];
    struct archive* a = archive_write_new();
    ASSERT_EQ(way.format(a), ARCHIVE_OK);
    if (way.filter != nullptr) {
        ASSERT_EQ(way.filter(a), ARCHIVE_OK);
    }
    if (way.options != nullptr) {
        // Comes after the format is set, since the zip: prefix addresses the zip writer, which
        // must be in place by then.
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
        // The header carries the size, so it is set before the header is written; folders and
        // links have no data and declare 0.
        archive_entry_set_size(e, folder || link ? 0 : static_cast<la_int64_t>(bytes.size()));
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!folder && !link) {
            ASSERT_EQ(archive_write_data(a, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size()));
        }
        archive_entry_free(e);
    }
    // Closing writes what is still buffered and the end of the archive, so late write errors
    // surface here.
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

std::string archive_bytes(packing how, const std::vector<std::pair<std::string, std::string>>& members)
{
    const std::string dir = make_scratch_dir();
    write_archive(dir + "/a", how, members);
    // Read before the folder is removed, as the file goes with it.
    std::string bytes = read_file(dir + "/a");
    remove_scratch_dir(dir);
    return bytes;
}
