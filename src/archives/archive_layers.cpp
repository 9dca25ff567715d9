// An archive's layers as the walk reads them: each filter over a container peeled and read to its end, then the container's members.
#include "archives/archive_layers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "system/byte_stream.h"
#include "archives/first_bytes.h"
#include "archives/member_name.h"
#include "system/text_part.h"

namespace {

// The bytes of a level's source, for its outermost layer; they stay in the
// source's buffer until it is read again.
std::string_view source_bytes(level& at, bool& failed)
{
    std::string_view bytes = stream_peek(at.source);
    if (at.walk->glance && bytes.size() > GLANCE_PACKED_BYTES)
        bytes = text_part(bytes, 0, GLANCE_PACKED_BYTES);
    if (bytes.empty() && stream_read_failed(at.source)) {
        set_read_failure(*at.walk, at.source);
        failed = true;
    }
    stream_skip(at.source, bytes.size());
    return bytes;
}

// The next bytes out of filter n of a level; empty at its end or, with
// failed set and the failure said, when it cannot be read.
std::string_view filter_bytes(level& at, int n, bool& failed)
{
    filter_layer& f = at.filter[n];
    if (f.ended)
        return {};
    if (f.zlib) {
        const long long got = gzip_read(f.gzip, f.inflated, sizeof f.inflated);
        if (got < 0) {
            set_fault(*at.walk, fault_of(f.gzip.fault), gzip_failure(f.gzip));
            at.walk->failure_is_ours = true;
            failed = true;
            return {};
        }
        f.ended = got == 0;
        return std::string_view(f.inflated, static_cast<std::size_t>(got));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int got = archive_read_data_block(f.reader, &block, &size, &offset);
    if (got == ARCHIVE_EOF) {
        f.ended = true;
        return {};
    }
    if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
        // The library's words seldom say which filter found the damage.
        char words[FAILURE_TEXT_CAPACITY];
        const char* why = archive_error_string(f.reader);
        std::snprintf(words, sizeof words, "%s: %s", archive_filter_name(f.reader, 0), why != nullptr ? why : "");
        set_fault(*at.walk, walk_fault::damaged_data, words);
        at.walk->failure_is_ours = true;
        failed = true;
        return {};
    }
    return std::string_view(static_cast<const char*>(block), size);
}

// What a layer reads: the layer above it, or the level's source.
std::string_view bytes_under(level& at, int layer, bool& failed)
{
    return layer == 0 ? source_bytes(at, failed) : filter_bytes(at, layer - 1, failed);
}

std::string_view zlib_input(void* context, bool& failed)
{
    filter_layer& f = *static_cast<filter_layer*>(context);
    return bytes_under(*f.owner, f.index, failed);
}

la_ssize_t hand_bytes(struct archive* reader, list_walk& w, std::string_view bytes, bool failed, const void** buffer)
{
    if (failed) {
        archive_set_error(reader, EIO, "%s", w.failure);
        return -1;
    }
    *buffer = bytes.data();
    return static_cast<la_ssize_t>(bytes.size());
}

la_ssize_t pull_filter_input(struct archive* reader, void* context, const void** buffer)
{
    filter_layer& f = *static_cast<filter_layer*>(context);
    bool failed = false;
    const std::string_view bytes = bytes_under(*f.owner, f.index, failed);
    return hand_bytes(reader, *f.owner->walk, bytes, failed, buffer);
}

la_ssize_t pull_container_input(struct archive* reader, void* context, const void** buffer)
{
    level& at = *static_cast<level*>(context);
    bool failed = false;
    const std::string_view bytes = bytes_under(at, at.filters, failed);
    if (!failed)
        note_handed(at, bytes);
    return hand_bytes(reader, *at.walk, bytes, failed, buffer);
}

// Some formats (7-Zip, ZIP's directory) read from the end first.
la_int64_t seek_source(struct archive*, void* context, la_int64_t offset, int whence)
{
    level& at = *static_cast<level*>(context);
    const seek_from from = whence == SEEK_SET ? seek_from::start : whence == SEEK_CUR ? seek_from::current : seek_from::end;
    if (!stream_seek(at.source, offset, from))
        return ARCHIVE_FATAL;
    // The bytes handed from now on stand where the seek went.
    at.handed = stream_tell(at.source);
    at.chunk = {};
    at.before_len = 0;
    return at.handed;
}

// Opens filter n of a level, the one the library reports as code.
bool open_filter(list_walk& w, level& at, int n, int code)
{
    filter_layer& f = at.filter[n];
    f.owner = &at;
    f.index = n;
    f.reader = nullptr;
    f.ended = false;
    f.zlib = code == ARCHIVE_FILTER_GZIP;
    if (f.zlib) {
        // The library does not check a gzip stream's CRC and length: such
        // data goes through zlib instead, which does.
        f.gzip.z_ready = false;
        gzip_begin(f.gzip, zlib_input, &f);
        return true;
    }
    f.reader = archive_read_new();
    if (f.reader == nullptr) {
        set_fault(w, walk_fault::no_memory);
        return false;
    }
    static_cast<void>(allow_filter(f.reader, code));
    archive_read_support_format_raw(f.reader);
    archive_read_set_read_callback(f.reader, pull_filter_input);
    archive_read_set_callback_data(f.reader, &f);
    struct archive_entry* entry = nullptr;
    if (archive_read_open1(f.reader) != ARCHIVE_OK) {
        fail_from(w, f.reader, walk_fault::damaged_data);
        return false;
    }
    const int got = archive_read_next_header(f.reader, &entry);
    f.ended = got == ARCHIVE_EOF;
    if (got != ARCHIVE_OK && got != ARCHIVE_WARN && got != ARCHIVE_EOF) {
        fail_from(w, f.reader, walk_fault::damaged_data);
        return false;
    }
    return true;
}

// Made only once an archive is read: a locale costs a plain list's run time.
void begin_utf8_names(list_walk& w)
{
    if (!w.names_ready)
        utf8_names_open(w.names);
    w.names_ready = true;
    utf8_names_begin(w.names);
}

} // namespace

void begin_list_walk(list_walk& w, byte_stream* file)
{
    // The buffers are left as they are: a plain list never touches them.
    w.file = file;
    w.started = false;
    w.handed_file = false;
    w.over = false;
    w.ended = walk_next{walk_step::done, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
    w.depth = 0;
    w.lists_found = 0;
    w.chain[0] = '\0';
    w.chain_len = 0;
    w.cut_to = 0;
    w.entry_name[0] = '\0';
    w.fault = walk_fault::none;
    w.system = failure_reason{};
    w.where[0] = '\0';
    w.failure[0] = '\0';
    w.failure_is_ours = false;
    w.glance = false;
    w.names_ready = false;
}

// Closes every level still open, its member's stream first.
void close_all_levels(list_walk& w)
{
    while (w.depth > 0) {
        level& at = w.levels[w.depth - 1];
        stop_read_ahead(at.ahead);
        at.ahead = nullptr;
        if (at.member != nullptr)
            stream_close(at.member);
        at.member = nullptr;
        close_level(w);
    }
}

void end_list_walk(list_walk& w)
{
    close_all_levels(w);
    if (w.names_ready)
        utf8_names_close(w.names);
}

walk_next end_walk(list_walk& w, walk_step step)
{
    close_all_levels(w);
    w.over = true;
    w.ended = walk_next{step, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
    if (step == walk_step::read_failed || step == walk_step::damaged) {
        w.ended.fault = w.fault != walk_fault::none ? w.fault : walk_fault::damaged_archive;
        w.ended.system = w.system;
        w.ended.where = w.where;
        w.ended.words = w.failure;
    }
    return w.ended;
}

bool open_level(list_walk& w, byte_stream* source, bool seekable, const sight& seen_as)
{
    level& at = w.levels[w.depth++];
    at.walk = &w;
    at.reader = nullptr;
    at.source = source;
    at.seekable = seekable && seen_as.filters == 0;
    at.filters = 0;
    at.member = nullptr;
    at.ahead = nullptr;
    at.chain_before = w.chain_len;
    at.handed = 0;
    at.chunk = {};
    at.before_len = 0;
    at.cpio_crc = false;
    for (int n = 0; n < seen_as.filters; ++n) {
        at.filters = n + 1;
        if (!open_filter(w, at, n, seen_as.codes[n]))
            return false;
    }
    at.reader = archive_read_new();
    if (at.reader == nullptr) {
        set_fault(w, walk_fault::no_memory);
        return false;
    }
    // The library takes the charset it converts a reader's names into from
    // the thread's locale once, as its options are set, and keeps it.
    begin_utf8_names(w);
    allow_formats(at.reader);
    archive_read_set_read_callback(at.reader, pull_container_input);
    // Bytes out of a filter come in order only.
    if (at.seekable)
        archive_read_set_seek_callback(at.reader, seek_source);
    archive_read_set_callback_data(at.reader, &at);
    const bool opened = archive_read_open1(at.reader) == ARCHIVE_OK;
    utf8_names_end(w.names);
    if (!opened) {
        fail_from(w, at.reader, walk_fault::not_an_archive);
        return false;
    }
    return true;
}

bool finish_level(list_walk& w, level& at)
{
    // Innermost first: each filter's trailer lies behind what it gave.
    bool failed = false;
    for (int n = at.filters - 1; n >= 0; --n)
        while (!at.filter[n].ended) {
            static_cast<void>(filter_bytes(at, n, failed));
            if (failed)
                return false;
        }
    const bool zip = (archive_format(at.reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    if (archive_read_close(at.reader) != ARCHIVE_OK) {
        fail_from(w, at.reader, walk_fault::damaged_archive);
        return false;
    }
    if (zip && at.seekable && !zip_ends_whole(w, at.source)) {
        set_fault(w, walk_fault::zip_cut_short);
        return false;
    }
    return true;
}

void close_level(list_walk& w)
{
    level& at = w.levels[--w.depth];
    if (at.reader != nullptr)
        archive_read_free(at.reader);
    at.reader = nullptr;
    for (int n = 0; n < at.filters; ++n) {
        filter_layer& f = at.filter[n];
        if (f.reader != nullptr)
            archive_read_free(f.reader);
        f.reader = nullptr;
        if (f.zlib)
            gzip_end(f.gzip);
    }
    at.filters = 0;
}

header_read read_header(list_walk& w, level& at, struct archive_entry*& entry)
{
    begin_utf8_names(w);
    const int got = archive_read_next_header(at.reader, &entry);
    const char* why = got == ARCHIVE_WARN ? archive_error_string(at.reader) : nullptr;
    // A header the library warns about only because a name does not
    // convert is no damage: the name is shown as it is stored.
    const bool name_warned = why != nullptr && (std::strstr(why, "cannot be converted") != nullptr ||
                                                std::strstr(why, "can't be converted") != nullptr);
    const bool taken = got == ARCHIVE_OK || (got == ARCHIVE_WARN && name_warned);
    if (taken) {
        // The library's UTF-8 name, else its wide one, else the bytes as stored.
        const char* utf8 = archive_entry_pathname_utf8(entry);
        if (utf8 != nullptr && *utf8 != '\0') {
            name_as_utf8(utf8, w.entry_name);
        } else if (!wide_name_as_utf8(archive_entry_pathname_w(entry), w.entry_name)) {
            const char* stored = archive_entry_pathname(entry);
            name_as_utf8(stored != nullptr && *stored != '\0' ? stored : "?", w.entry_name);
        }
        // A list compressed alone is named by its gzip header, if by anything.
        if (is_raw(at.reader) && at.filters > 0 && at.filter[at.filters - 1].zlib &&
            !gzip_name(at.filter[at.filters - 1].gzip).empty())
            name_as_utf8(gzip_name(at.filter[at.filters - 1].gzip), w.entry_name);
    }
    utf8_names_end(w.names);
    if (taken)
        keep_cpio_header(at);
    if (got == ARCHIVE_EOF)
        return header_read::end;
    if (!taken) {
        fail_from(w, at.reader, walk_fault::damaged_archive);
        return header_read::failed;
    }
    return header_read::member;
}
