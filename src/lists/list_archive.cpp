// Lists inside archives: telling an archive by its first bytes, and reading its members one by one.
#include "lists/list_archive.h"

#include <cstring>

#include "lists/text_stream.h"

#if defined(PRELVIK_HAVE_LIBARCHIVE)
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

bool starts_with(std::string_view head, std::string_view magic)
{
    return head.substr(0, magic.size()) == magic;
}

// The first bytes of the archives lists are sent in; a list itself begins
// with a comment or a keyword, never with one of these.
bool is_library_archive(std::string_view head)
{
    using namespace std::string_view_literals;
    for (const std::string_view magic : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, // ZIP
                                         "7z\xbc\xaf\x27\x1c"sv,                         // 7-Zip
                                         "Rar!\x1a\x07"sv,                               // RAR
                                         "\x1f\x8b"sv,                                   // gzip
                                         "BZh"sv,                                        // bzip2
                                         "\xfd" "7zXZ\x00"sv,                            // xz
                                         "MSCF"sv})                                      // cabinet
        if (starts_with(head, magic))
            return true;
    // LHA: a header whose method, "-lh5-" and the like, stands at offset 2.
    return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}

bool is_foreign_archive(std::string_view head)
{
    // ARC and its kin: 0x1A, then a method number; ARJ: 0x60 0xEA.
    const bool arc = head.size() >= 2 && head[0] == '\x1a' && head[1] >= 1 && head[1] <= 0x14;
    return arc || starts_with(head, "\x60\xea");
}

char failure[256];

void set_failure(std::string_view text)
{
    const std::size_t n = text.size() < sizeof failure - 1 ? text.size() : sizeof failure - 1;
    std::memcpy(failure, text.data(), n);
    failure[n] = '\0';
}

#if defined(PRELVIK_HAVE_LIBARCHIVE)
struct archive* reading = nullptr;

// The archive library pulls the file's bytes straight out of its stream's buffer.
la_ssize_t pull_bytes(struct archive*, void* context, const void** buffer)
{
    auto* file = static_cast<text_stream*>(context);
    const std::string_view bytes = stream_peek(file);
    if (bytes.empty() && stream_read_failed(file))
        return -1;
    *buffer = bytes.data();
    stream_skip(file, bytes.size());
    return static_cast<la_ssize_t>(bytes.size());
}

// Some formats (7-Zip) read their index from the end first.
la_int64_t seek_bytes(struct archive*, void* context, la_int64_t offset, int whence)
{
    auto* file = static_cast<text_stream*>(context);
    const seek_from from = whence == SEEK_SET ? seek_from::start : whence == SEEK_CUR ? seek_from::current : seek_from::end;
    if (!stream_seek(file, offset, from))
        return ARCHIVE_FATAL;
    return stream_tell(file);
}

long long member_bytes(void*, char* buf, std::size_t capacity)
{
    const la_ssize_t n = archive_read_data(reading, buf, capacity);
    if (n < 0)
        set_failure(archive_error_string(reading) != nullptr ? archive_error_string(reading) : "archive read error");
    return n;
}
#endif

} // namespace

list_kind list_kind_of(std::string_view head)
{
    if (is_foreign_archive(head))
        return list_kind::foreign_archive;
    if (!is_library_archive(head))
        return list_kind::text;
#if defined(PRELVIK_HAVE_LIBARCHIVE)
    return list_kind::archive;
#else
    return list_kind::foreign_archive;
#endif
}

#if defined(PRELVIK_HAVE_LIBARCHIVE)
bool archive_open(text_stream* file)
{
    archive_close();
    reading = archive_read_new();
    if (reading == nullptr) {
        set_failure("out of memory");
        return false;
    }
    archive_read_support_filter_all(reading);
    // Only the formats lists are packed in: the library's text formats
    // (mtree and the like) would take a gzipped list for one of theirs.
    archive_read_support_format_zip(reading);
    archive_read_support_format_7zip(reading);
    archive_read_support_format_rar(reading);
    archive_read_support_format_rar5(reading);
    archive_read_support_format_lha(reading);
    archive_read_support_format_cab(reading);
    archive_read_support_format_tar(reading);
    // A list packed alone with gzip, bzip2 or xz is one member of its own.
    archive_read_support_format_raw(reading);
    archive_read_set_read_callback(reading, pull_bytes);
    archive_read_set_seek_callback(reading, seek_bytes);
    archive_read_set_callback_data(reading, file);
    if (archive_read_open1(reading) != ARCHIVE_OK) {
        set_failure(archive_error_string(reading) != nullptr ? archive_error_string(reading) : "not an archive");
        archive_close();
        return false;
    }
    return true;
}

member_step archive_next_member(std::span<char> name, std::size_t& name_len, std::int64_t& size)
{
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int got = archive_read_next_header(reading, &entry);
        if (got == ARCHIVE_EOF)
            return member_step::end;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
            set_failure(archive_error_string(reading) != nullptr ? archive_error_string(reading) : "archive read error");
            return member_step::failed;
        }
        // Folders, links and devices inside an archive are no lists.
        if (archive_entry_filetype(entry) != AE_IFREG && archive_format(reading) != ARCHIVE_FORMAT_RAW)
            continue;
        const char* path = archive_entry_pathname(entry);
        const std::string_view text = path != nullptr ? path : "";
        name_len = name.empty() ? 0 : (text.size() < name.size() - 1 ? text.size() : name.size() - 1);
        if (!name.empty()) {
            std::memcpy(name.data(), text.data(), name_len);
            name[name_len] = '\0';
        }
        size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        return member_step::member;
    }
}

text_stream* archive_member_stream()
{
    return stream_open_reader(member_bytes, nullptr);
}

void archive_close()
{
    if (reading != nullptr)
        archive_read_free(reading);
    reading = nullptr;
}
#else
bool archive_open(text_stream*)
{
    set_failure("archives are not read by this build");
    return false;
}

member_step archive_next_member(std::span<char>, std::size_t&, std::int64_t&)
{
    return member_step::failed;
}

text_stream* archive_member_stream()
{
    return nullptr;
}

void archive_close()
{
}
#endif

std::string_view archive_failure()
{
    return failure;
}
