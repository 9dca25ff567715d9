// Lists inside archives: telling a list from an archive, and walking an archive's members, nested ones included.
#include "lists/list_archive.h"

#include <cerrno>
#include <cstring>

#include "lists/byte_stream.h"

#if defined(PRELVIK_HAVE_LIBARCHIVE)
#include <archive.h>
#include <archive_entry.h>

#include "lists/gzip_data.h"
#endif

namespace {

char failure[256];
// Set when the walk found the damage itself: the library's words for what
// that did to its own reading then say less.
bool failure_is_ours = false;

void set_failure(std::string_view text)
{
    static_cast<void>(copy_text(failure, text));
}

// A failed read of a stream the walk reads itself: the system's words,
// unless the archive library has already given its own.
void set_read_failure(const byte_stream* stream)
{
    char words[FAILURE_TEXT_CAPACITY];
    if (failure[0] == '\0')
        set_failure(describe_failure(stream_error(stream), words));
}

bool is_printable_ascii(char c)
{
    return c > ' ' && c < '\x7f';
}

// ARC and its kin: 0x1A, a method number, then a member name of up to 12
// characters ended by NUL. A list that begins with an end mark and a line
// end (0x1A 0x0D) has no such name.
bool is_arc(std::string_view head)
{
    if (head.size() < 15 || head[0] != '\x1a' || head[1] < 1 || head[1] > 0x14)
        return false;
    const std::string_view name = head.substr(2, 13);
    const std::size_t end = name.find('\0');
    if (end == 0 || end == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < end; ++i)
        if (!is_printable_ascii(name[i]))
            return false;
    return true;
}

// ARJ: 0x60 0xEA, then the size of the first header, at most 2600 bytes.
bool is_arj(std::string_view head)
{
    if (head.size() < 4 || head[0] != '\x60' || head[1] != '\xea')
        return false;
    const unsigned size = static_cast<unsigned char>(head[2]) | static_cast<unsigned>(static_cast<unsigned char>(head[3])) << 8;
    return size > 0 && size <= 2600;
}

#if !defined(PRELVIK_HAVE_LIBARCHIVE)
// Without the archive library the archives lists are sent in are told by
// their first bytes, only so that they are refused rather than read as text.
bool is_packed(std::string_view head)
{
    using namespace std::string_view_literals;
    for (const std::string_view magic : {"PK\x03\x04"sv, "PK\x05\x06"sv, "7z\xbc\xaf\x27\x1c"sv, "Rar!\x1a\x07"sv,
                                         "\x1f\x8b"sv, "BZh"sv, "\xfd" "7zXZ\x00"sv, "MSCF"sv, "\x28\xb5\x2f\xfd"sv,
                                         "\x04\x22\x4d\x18"sv})
        if (head.substr(0, magic.size()) == magic)
            return true;
    return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}
#endif

// A list file's first line, or its first bytes: a list may hold odd bytes
// further on, but an archive or a compressed file begins with binary ones.
std::string_view opening(std::string_view head)
{
    const std::size_t end = head.find_first_of("\r\n");
    return head.substr(0, end < 64 ? end : 64);
}

// Gathering a pipe's first bytes stops once they begin with a line of text
// (or 64 bytes of one): only a list does, and it should not wait for more.
bool has_text_line(std::string_view bytes)
{
    if (bytes.size() < 64 && bytes.find_first_of("\r\n") == std::string_view::npos)
        return false;
    return looks_like_text(opening(bytes));
}

// Forgets the last walk's failure and gathers the file's first bytes into
// head; false when they cannot be read.
bool begin_walk(byte_stream* file, std::string_view& head)
{
    failure[0] = '\0';
    failure_is_ours = false;
    head = stream_gather(file, has_text_line);
    if (!stream_read_failed(file))
        return true;
    set_read_failure(file);
    return false;
}

// Hands the list file itself to the walker, as the list it is.
walk_end take_file_as_list(byte_stream* file, const list_walker& with)
{
    if (!with.take_list(with.context, "", file, stream_file_size(file)))
        return walk_end::stopped;
    if (stream_read_failed(file)) {
        set_read_failure(file);
        return walk_end::read_failed;
    }
    return walk_end::done;
}

} // namespace

bool is_foreign_archive(std::string_view head)
{
#if defined(PRELVIK_HAVE_LIBARCHIVE)
    return is_arc(head) || is_arj(head);
#else
    return is_arc(head) || is_arj(head) || is_packed(head);
#endif
}

bool looks_like_text(std::string_view head)
{
    // Lists hold tabs, line ends, form feeds and DOS end marks; a stray
    // escape or two is no reason to refuse one, a binary file has many.
    std::size_t controls = 0;
    for (const char c : head) {
        if (c == '\0')
            return false;
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1a')
            ++controls;
    }
    return controls * 64 <= head.size();
}

#if defined(PRELVIK_HAVE_LIBARCHIVE)
namespace {

// What the first bytes of a stream are.
enum class seen { text, archive, not_text, foreign_archive };
struct sight {
    seen kind;
    bool gzip; // an archive whose bytes are gzip data, to be inflated with zlib
};

// One archive being read: level 0 is the list file itself, level n + 1 an
// archive that is a member of level n.
struct level {
    struct archive* reader;
    byte_stream* source; // where the archive's bytes come from
    bool gzip;           // the bytes are inflated on their way to the library
};

level levels[MAX_ARCHIVE_DEPTH];
// The inflated bytes of each level's gzip data, on their way to the library.
char inflated[MAX_ARCHIVE_DEPTH][1 << 17];
const list_walker* walker = nullptr;
int lists_found = 0;
// The names of the members being read, outermost first, parted by ':'.
char chain[1024];
std::size_t chain_len = 0;

int index_of(const level& at)
{
    return static_cast<int>(&at - levels);
}

using support_call = int (*)(struct archive*);

// Filters the library runs in its own code: one that would start a
// program of the system's instead (it says so by a warning) is left out.
bool in_process(support_call filter)
{
    struct archive* trial = archive_read_new();
    const bool ok = trial != nullptr && filter(trial) == ARCHIVE_OK;
    if (trial != nullptr)
        archive_read_free(trial);
    return ok;
}

void take_formats(struct archive* reader)
{
    static const support_call filters[] = {
        archive_read_support_filter_gzip,  archive_read_support_filter_bzip2, archive_read_support_filter_xz,
        archive_read_support_filter_lzma,  archive_read_support_filter_lzip,  archive_read_support_filter_lz4,
        archive_read_support_filter_zstd,  archive_read_support_filter_compress, archive_read_support_filter_lzop,
        archive_read_support_filter_grzip, archive_read_support_filter_lrzip, archive_read_support_filter_rpm,
    };
    static int usable = -1; // a bit per filter, worked out once
    if (usable < 0) {
        usable = 0;
        for (std::size_t i = 0; i < sizeof filters / sizeof filters[0]; ++i)
            if (in_process(filters[i]))
                usable |= 1 << i;
    }
    for (std::size_t i = 0; i < sizeof filters / sizeof filters[0]; ++i)
        if ((usable & (1 << i)) != 0)
            filters[i](reader);
    // Every format but mtree and every filter but uu, text formats that
    // could take a list for one of their own; raw takes what no format
    // claims, so that a list compressed alone is one member and a plain
    // list shows as such.
    for (const support_call format :
         {archive_read_support_format_7zip, archive_read_support_format_ar, archive_read_support_format_cab,
          archive_read_support_format_cpio, archive_read_support_format_iso9660, archive_read_support_format_lha,
          archive_read_support_format_rar, archive_read_support_format_rar5, archive_read_support_format_tar,
          archive_read_support_format_warc, archive_read_support_format_xar, archive_read_support_format_zip,
          archive_read_support_format_empty, archive_read_support_format_raw})
        format(reader);
}

// A header the library warns about only because a name does not fit the
// program's locale is no damage: the name is shown as it is stored.
bool only_names_warned(struct archive* reader)
{
    const char* why = archive_error_string(reader);
    return why != nullptr && std::strstr(why, "cannot be converted") != nullptr;
}

void fail_from(struct archive* reader, const char* fallback)
{
    if (failure_is_ours)
        return;
    const char* why = archive_error_string(reader);
    set_failure(why != nullptr ? why : fallback);
}

// Tells what the first bytes of a stream are by letting the library try
// every format and filter on them; judged is the part of them that must
// look like text for a list.
sight look_at(std::string_view head, std::string_view judged)
{
    if (head.empty())
        return {seen::text, false};
    if (is_foreign_archive(head))
        return {seen::foreign_archive, false};
    struct archive* probe = archive_read_new();
    if (probe == nullptr)
        return {seen::archive, false}; // the real opening says what is wrong
    take_formats(probe);
    seen kind = seen::archive;
    bool gzip = false;
    if (archive_read_open_memory(probe, head.data(), head.size()) == ARCHIVE_OK) {
        // The library does not check a gzip stream's CRC and length: such
        // data goes through zlib instead, which does. The last filter is
        // the bytes as they are; the one above it reads them.
        const int filters = archive_filter_count(probe);
        gzip = filters >= 2 && archive_filter_code(probe, filters - 2) == ARCHIVE_FILTER_GZIP;
        struct archive_entry* entry = nullptr;
        const int got = archive_read_next_header(probe, &entry);
        // Only what no format and no filter claims is plain bytes; whatever
        // one claims is an archive, even when it does not open as one.
        if ((got == ARCHIVE_OK || got == ARCHIVE_WARN) && archive_format(probe) == ARCHIVE_FORMAT_RAW &&
            archive_filter_count(probe) == 1)
            kind = seen::text;
    }
    archive_read_free(probe);
    if (kind == seen::text && !looks_like_text(judged))
        return {seen::not_text, false};
    return {kind, kind == seen::archive && gzip};
}

// The library pulls an archive's bytes straight out of its source's buffer.
la_ssize_t pull_bytes(struct archive* reader, void* context, const void** buffer)
{
    level& at = *static_cast<level*>(context);
    const std::string_view bytes = stream_peek(at.source);
    if (bytes.empty() && stream_read_failed(at.source)) {
        char words[FAILURE_TEXT_CAPACITY];
        const failure_reason why = stream_error(at.source);
        archive_set_error(reader, why.error, "%s", failure[0] != '\0' ? failure : describe_failure(why, words).data());
        return -1;
    }
    *buffer = bytes.data();
    stream_skip(at.source, bytes.size());
    return static_cast<la_ssize_t>(bytes.size());
}

// Or gets them inflated, when they are gzip data.
la_ssize_t pull_inflated(struct archive* reader, void* context, const void** buffer)
{
    level& at = *static_cast<level*>(context);
    const int index = index_of(at);
    const long long n = gzip_read(index, inflated[index], sizeof inflated[index]);
    if (n < 0) {
        set_failure(gzip_failure(index));
        failure_is_ours = true;
        archive_set_error(reader, EILSEQ, "%s", failure);
        return -1;
    }
    *buffer = inflated[index];
    return static_cast<la_ssize_t>(n);
}

// Some formats (7-Zip, ZIP's directory) read from the end first.
la_int64_t seek_bytes(struct archive*, void* context, la_int64_t offset, int whence)
{
    level& at = *static_cast<level*>(context);
    const seek_from from = whence == SEEK_SET ? seek_from::start : whence == SEEK_CUR ? seek_from::current : seek_from::end;
    if (!stream_seek(at.source, offset, from))
        return ARCHIVE_FATAL;
    return stream_tell(at.source);
}

long long member_bytes(void* context, char* buf, std::size_t capacity)
{
    level& at = *static_cast<level*>(context);
    const la_ssize_t n = archive_read_data(at.reader, buf, capacity);
    if (n < 0)
        fail_from(at.reader, "archive read error");
    return n;
}

void close_level(level& at)
{
    if (at.reader != nullptr)
        archive_read_free(at.reader);
    at.reader = nullptr;
    if (at.gzip)
        gzip_end(index_of(at));
    at.gzip = false;
}

walk_end walk_level(int depth, byte_stream* source, bool seekable, bool gzip);

// Reads the rest of a stream and drops it, so that its checks are made.
bool read_to_end(byte_stream* stream)
{
    for (std::string_view bytes = stream_peek(stream); !bytes.empty(); bytes = stream_peek(stream))
        stream_skip(stream, bytes.size());
    if (!stream_read_failed(stream))
        return true;
    set_read_failure(stream);
    return false;
}

void skip(member_skip why)
{
    if (walker->skip_member != nullptr)
        walker->skip_member(walker->context, std::string_view(chain, chain_len), why);
}

// Reads the member the archive at depth has just reached: a list, an
// archive of its own, or something to pass over, always to its end.
walk_end walk_member(int depth, std::int64_t size)
{
    byte_stream* member = stream_open_reader(member_bytes, &levels[depth]);
    if (member == nullptr) {
        set_failure("too many streams open");
        return walk_end::damaged;
    }
    const std::string_view head = stream_gather(member, has_text_line);
    walk_end got = walk_end::done;
    const sight seen_as = look_at(head, head);
    if (stream_read_failed(member)) {
        got = walk_end::damaged;
    } else if (seen_as.kind == seen::text) {
        ++lists_found;
        if (!walker->take_list(walker->context, std::string_view(chain, chain_len), member, size))
            got = walk_end::stopped;
    } else if (seen_as.kind == seen::archive && depth + 1 < MAX_ARCHIVE_DEPTH) {
        got = walk_level(depth + 1, member, false, seen_as.gzip);
    } else {
        skip(seen_as.kind == seen::archive           ? member_skip::too_deep
             : seen_as.kind == seen::foreign_archive ? member_skip::foreign_archive
                                                     : member_skip::not_text);
    }
    if (got == walk_end::done && !read_to_end(member))
        got = walk_end::damaged;
    if (got == walk_end::damaged)
        set_read_failure(member);
    stream_close(member);
    return got;
}

void push_name(std::string_view name)
{
    if (chain_len > 0 && chain_len < sizeof chain - 1)
        chain[chain_len++] = ':';
    const std::size_t room = sizeof chain - 1 - chain_len;
    const std::size_t n = name.size() < room ? name.size() : room;
    std::memcpy(chain + chain_len, name.data(), n);
    chain_len += n;
    chain[chain_len] = '\0';
}

// Reads every member of the archive whose bytes come from source.
// Opens level depth, whose bytes come from source, for the library; false
// (the failure set) when they cannot be read as an archive.
bool open_level(int depth, byte_stream* source, bool seekable, bool gzip)
{
    level& at = levels[depth];
    close_level(at);
    at.source = source;
    at.gzip = gzip;
    at.reader = archive_read_new();
    if (at.reader == nullptr || (gzip && !gzip_begin(depth, source))) {
        set_failure("out of memory");
        return false;
    }
    take_formats(at.reader);
    archive_read_set_read_callback(at.reader, gzip ? pull_inflated : pull_bytes);
    // Inflated bytes come in order only.
    if (seekable && !gzip)
        archive_read_set_seek_callback(at.reader, seek_bytes);
    archive_read_set_callback_data(at.reader, &at);
    if (archive_read_open1(at.reader) != ARCHIVE_OK) {
        fail_from(at.reader, "not an archive");
        return false;
    }
    return true;
}

// Reads the member of level depth whose header is entry.
walk_end take_member(int depth, struct archive_entry* entry)
{
    const level& at = levels[depth];
    // Folders, links and devices carry no list, and no data to check.
    const bool alone = archive_format(at.reader) == ARCHIVE_FORMAT_RAW;
    if (archive_entry_filetype(entry) != AE_IFREG && !alone)
        return walk_end::done;
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(entry);
    // A list gzipped alone is named by its gzip header, if by anything.
    const std::size_t outer_len = chain_len;
    push_name(alone && at.gzip && !gzip_name(depth).empty() ? gzip_name(depth) : name != nullptr ? name : "?");
    const walk_end member = walk_member(depth, archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0);
    chain_len = outer_len;
    chain[chain_len] = '\0';
    return member;
}

// Reads what lies behind the archive's end, so that a gzip stream's
// trailer is checked, and takes the library's last word on the archive;
// false (the failure set) when it was not whole.
bool finish_level(int depth)
{
    level& at = levels[depth];
    if (at.gzip) {
        long long n = 0;
        while ((n = gzip_read(depth, inflated[depth], sizeof inflated[depth])) > 0) {
        }
        if (n < 0) {
            set_failure(gzip_failure(depth));
            return false;
        }
    }
    if (archive_read_close(at.reader) != ARCHIVE_OK) {
        fail_from(at.reader, "damaged archive");
        return false;
    }
    return true;
}

walk_end walk_level(int depth, byte_stream* source, bool seekable, bool gzip)
{
    level& at = levels[depth];
    if (!open_level(depth, source, seekable, gzip)) {
        close_level(at);
        return walk_end::damaged;
    }
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int got = archive_read_next_header(at.reader, &entry);
        if (got == ARCHIVE_EOF)
            break;
        if (got != ARCHIVE_OK && !(got == ARCHIVE_WARN && only_names_warned(at.reader))) {
            fail_from(at.reader, "damaged archive");
            close_level(at);
            return walk_end::damaged;
        }
        const walk_end member = take_member(depth, entry);
        if (member != walk_end::done) {
            close_level(at);
            return member;
        }
    }
    const bool whole = finish_level(depth);
    close_level(at);
    return whole ? walk_end::done : walk_end::damaged;
}

} // namespace

namespace {

walk_end walk_file(byte_stream* file, const list_walker& with)
{
    walker = &with;
    lists_found = 0;
    chain_len = 0;
    chain[0] = '\0';
    std::string_view head;
    if (!begin_walk(file, head))
        return walk_end::read_failed;
    const sight sight_of_file = look_at(head, opening(head));
    switch (sight_of_file.kind) {
    case seen::foreign_archive:
        return walk_end::foreign_archive;
    case seen::not_text:
        return walk_end::not_text;
    case seen::text:
        return take_file_as_list(file, with);
    case seen::archive:
        break;
    }
    const walk_end got = walk_level(0, file, !stream_may_wait(file), sight_of_file.gzip);
    if (got == walk_end::done && lists_found == 0)
        return walk_end::no_list;
    return got;
}

} // namespace
#else
namespace {

walk_end walk_file(byte_stream* file, const list_walker& with)
{
    std::string_view head;
    if (!begin_walk(file, head))
        return walk_end::read_failed;
    if (is_foreign_archive(head))
        return walk_end::foreign_archive;
    if (!looks_like_text(opening(head)))
        return walk_end::not_text;
    return take_file_as_list(file, with);
}

} // namespace
#endif

walk_result walk_list_file(byte_stream* file, const list_walker& with, std::span<char> reason)
{
    const walk_end end = walk_file(file, with);
    if (end != walk_end::read_failed && end != walk_end::damaged)
        return {end, {}};
    return {end, copy_text(reason, failure)};
}
