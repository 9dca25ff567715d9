// What the archive library makes of a stream's first bytes: the filters over it, outermost first, and whether a format claims it.
#include "archives/archive_layers.h"

#include "archives/first_bytes.h"
#include "system/text_part.h"

namespace {

using support_call = int (*)(struct archive*);

// The filters the library reads, each with the code it reports.
struct filter_kind {
    int code;
    support_call support;
};
constexpr filter_kind FILTERS[] = {
    {ARCHIVE_FILTER_GZIP, archive_read_support_filter_gzip},   {ARCHIVE_FILTER_BZIP2, archive_read_support_filter_bzip2},
    {ARCHIVE_FILTER_XZ, archive_read_support_filter_xz},       {ARCHIVE_FILTER_LZMA, archive_read_support_filter_lzma},
    {ARCHIVE_FILTER_LZIP, archive_read_support_filter_lzip},   {ARCHIVE_FILTER_LZ4, archive_read_support_filter_lz4},
    {ARCHIVE_FILTER_ZSTD, archive_read_support_filter_zstd},   {ARCHIVE_FILTER_COMPRESS, archive_read_support_filter_compress},
    {ARCHIVE_FILTER_LZOP, archive_read_support_filter_lzop},   {ARCHIVE_FILTER_GRZIP, archive_read_support_filter_grzip},
    {ARCHIVE_FILTER_LRZIP, archive_read_support_filter_lrzip}, {ARCHIVE_FILTER_RPM, archive_read_support_filter_rpm},
};
constexpr int FILTER_KINDS = static_cast<int>(sizeof FILTERS / sizeof FILTERS[0]);

// Filters the library runs in its own code: one that would start a
// program of the system's instead (it says so by a warning) is left out.
// Asked of a trial reader each time, not kept: what the library can do is
// its own to say, and a run keeps nothing of it for the next.
bool usable_filter(int i)
{
    struct archive* trial = archive_read_new();
    const bool ok = trial != nullptr && FILTERS[i].support(trial) == ARCHIVE_OK;
    if (trial != nullptr)
        archive_read_free(trial);
    return ok;
}

// Every format but mtree, a text format that could take a list for one of
// its own; raw takes what no format claims, so that a list compressed
// alone is one member and a plain list shows as such.
} // namespace

bool is_raw(struct archive* reader)
{
    return archive_format(reader) == ARCHIVE_FORMAT_RAW;
}

bool allow_filter(struct archive* reader, int code)
{
    for (int k = 0; k < FILTER_KINDS; ++k)
        if (FILTERS[k].code == code && usable_filter(k))
            return FILTERS[k].support(reader) == ARCHIVE_OK;
    return false;
}

void allow_formats(struct archive* reader)
{
    for (const support_call format :
         {archive_read_support_format_7zip, archive_read_support_format_ar, archive_read_support_format_cab,
          archive_read_support_format_cpio, archive_read_support_format_iso9660, archive_read_support_format_lha,
          archive_read_support_format_rar, archive_read_support_format_rar5, archive_read_support_format_tar,
          archive_read_support_format_warc, archive_read_support_format_xar, archive_read_support_format_zip,
          archive_read_support_format_empty, archive_read_support_format_raw})
        format(reader);
    // DOS packers wrote names in the code page the program's texts use;
    // a name with the UTF-8 flag is read as UTF-8 all the same.
    for (const char* option : {"zip:hdrcharset=CP866", "lha:hdrcharset=CP866", "rar:hdrcharset=CP866"})
        archive_read_set_options(reader, option);
}

namespace {

struct archive* new_probe()
{
    struct archive* probe = archive_read_new();
    if (probe == nullptr)
        return nullptr;
    for (int k = 0; k < FILTER_KINDS; ++k)
        if (usable_filter(k))
            FILTERS[k].support(probe);
    allow_formats(probe);
    return probe;
}

// The filter whose magic the bytes begin with; -1 for none.
int filter_by_magic(std::string_view head)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view magic;
        int code;
    } magics[] = {{"\x1f\x8b"sv, ARCHIVE_FILTER_GZIP},        {"BZh"sv, ARCHIVE_FILTER_BZIP2},
                  {"\xfd" "7zXZ\x00"sv, ARCHIVE_FILTER_XZ},    {"\x04\x22\x4d\x18"sv, ARCHIVE_FILTER_LZ4},
                  {"\x28\xb5\x2f\xfd"sv, ARCHIVE_FILTER_ZSTD}, {"\x1f\x9d"sv, ARCHIVE_FILTER_COMPRESS},
                  {"LZIP"sv, ARCHIVE_FILTER_LZIP}};
    for (const auto& m : magics)
        if (text_part(head, 0, m.magic.size()) == m.magic)
            return m.code;
    return -1;
}

// The filters the library found over the bytes it was opened on, outermost first.
void allow_filters(struct archive* probe, sight& s)
{
    // The last filter is the bytes as they are; the one above it is the outermost.
    const int count = archive_filter_count(probe);
    for (int i = count - 2; i >= 0 && s.filters < MAX_FILTERS; --i)
        s.codes[s.filters++] = archive_filter_code(probe, i);
}

// The bytes once, in order, as a stream gives them.
la_ssize_t hand_once(struct archive*, void* context, const void** buffer)
{
    std::string_view& left = *static_cast<std::string_view*>(context);
    *buffer = left.data();
    const auto n = static_cast<la_ssize_t>(left.size());
    left = {};
    return n;
}

// Returns true when no format claims the bytes read in order only, as
// bytes inside another archive or on a pipe are read.
bool only_raw_in_order(std::string_view head)
{
    struct archive* probe = new_probe();
    if (probe == nullptr)
        return false;
    std::string_view left = head;
    struct archive_entry* entry = nullptr;
    const bool raw = archive_read_open(probe, &left, nullptr, hand_once, nullptr) == ARCHIVE_OK &&
                     archive_read_next_header(probe, &entry) == ARCHIVE_OK && is_raw(probe) && archive_filter_count(probe) == 1;
    archive_read_free(probe);
    return raw;
}

} // namespace

bool plain_without_library(std::string_view head)
{
    // A NUL anywhere in the bytes at hand, or a mark a format or a filter
    // begins with, leaves the verdict to the library.
    return looks_like_text(list_opening(head)) && head.find('\0') == std::string_view::npos && !packed_by_mark(head) &&
           !is_foreign_archive(head);
}

sight look_at(std::string_view head, std::string_view judged, bool seekable)
{
    sight s{seen::archive, 0, {}};
    if (head.empty())
        return {seen::text, 0, {}};
    if (is_foreign_archive(head))
        return {seen::foreign_archive, 0, {}};
    struct archive* probe = new_probe();
    if (probe == nullptr)
        return s; // the real opening says what is wrong
    bool seven_zip = text_part(head, 0, 6) == std::string_view("7z\xbc\xaf\x27\x1c", 6);
    if (archive_read_open_memory(probe, head.data(), head.size()) == ARCHIVE_OK) {
        allow_filters(probe, s);
        struct archive_entry* entry = nullptr;
        const int got = archive_read_next_header(probe, &entry);
        // Only what no format and no filter claims is plain bytes; whatever
        // one claims is an archive, even when it does not open as one.
        if ((got == ARCHIVE_OK || got == ARCHIVE_WARN) && is_raw(probe) && s.filters == 0)
            s.kind = seen::text;
        seven_zip = seven_zip || (archive_format(probe) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP;
    } else {
        // Compressed data whose damage shows in its first block: its magic
        // still tells the filter, whose reading then says what is wrong.
        const int code = filter_by_magic(head);
        if (code >= 0)
            s.codes[s.filters++] = code;
    }
    archive_read_free(probe);
    if (s.kind == seen::text && !looks_like_text(judged))
        return {seen::not_text, 0, {}};
    // A 7-Zip archive's index is at its end, a self-extracting ZIP's
    // directory too: such archives are read from a file only.
    if (s.kind == seen::archive && (!seekable || s.filters > 0) && (seven_zip || (s.filters == 0 && only_raw_in_order(head))))
        return {seen::needs_seeking, 0, {}};
    return s;
}

