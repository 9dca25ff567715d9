// A list as it is to be read: a NODEDIFF built, through its chain, into the issue it makes from the issue beside it, found by its first line.
#include "lists/list_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/byte_stream.h"
#include "system/path_parts.h"
#include "system/text_part.h"
#include "archives/first_bytes.h"
#include "archives/list_archive.h"
#include "lists/issue_search.h"
#include "lists/list_kind.h"

namespace {

long long read_built(void* context, char* buf, std::size_t capacity)
{
    list_source& source = *static_cast<list_source*>(context);
    const std::size_t left = source.bytes.size - source.read_at;
    const std::size_t n = left < capacity ? left : capacity;
    std::memcpy(buf, source.bytes.data + source.read_at, n);
    source.read_at += n;
    return static_cast<long long>(n);
}

// Enough of a list's first bytes to tell a diff: its first line and the
// first line behind it that is not blank, or a first line no diff has.
bool two_lines_held(std::string_view bytes)
{
    if (bytes.size() >= LIST_HEAD_BYTES)
        return true;
    const split_line first = next_line(bytes);
    if (!first.ended)
        return false;
    if (first.text.empty())
        return true;
    split_line second = next_line(first.rest);
    while (second.ended && second.text.empty())
        second = next_line(second.rest);
    return second.ended;
}

} // namespace

namespace {

void start_source(list_source& source, byte_stream* stream)
{
    source.stream = stream;
    source.built = false;
    source.made_from = held_bytes{};
    source.made_day = -1;
    source.failure = diff_failure{};
    source.bytes = held_bytes{};
    source.read_at = 0;
    source.walk = nullptr;
    source.diff_in_walk = false;
    source.first = walk_next{walk_step::done, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
}

// What the walk begun on a packed file told.
enum class packed_look {
    list_kept, // its first step is a list that is no diff: the walk is kept
    diff,      // its first step is a diff
    untold,    // anything else: the file is to be looked at again
};

// Begins the walk of a packed file to tell whether its first list is a
// diff. Where the list is the walk's first step, the walk is kept for the
// run to go on with: looking and reading share one walk, and the archive
// is opened and unpacked up to the list once. A diff found so is read
// whole into diff (read says whether it could be), checked to its end by
// the walk, before the walk is closed.
packed_look begin_packed_walk(list_source& source, byte_stream* file, held_bytes& diff, bool& read)
{
    list_walk* walk = open_list_walk(file, LIST_RULES);
    if (walk == nullptr)
        return packed_look::untold;
    const walk_next first = next_list(*walk);
    packed_look look = packed_look::untold;
    if (first.step == walk_step::list)
        look = looks_like_diff(text_part(stream_buffered(first.list), 0, LIST_HEAD_BYTES)) ? packed_look::diff : packed_look::list_kept;
    if (look == packed_look::list_kept) {
        source.walk = walk;
        source.first = first;
        return look;
    }
    if (look == packed_look::diff) {
        read = read_stream_into(first.list, diff, static_cast<std::size_t>(-1));
        if (!read)
            source.failure.why = stream_error(file);
    }
    close_list_walk(walk);
    return look;
}

// Builds the issue the diff named name makes (its file's folder is that
// of path), its bytes read whole into diff, and opens source's stream over
// it; the diff's bytes go either way.
bool build_source(list_source& source, std::string_view path, std::string_view name, held_bytes& diff, bool read)
{
    if (!read) {
        release_bytes(diff);
        static_cast<void>(copy_text(source.failure.diff, name));
        set_diff_failure(source.failure, diff_problem::unreadable_diff);
        return false;
    }
    const bool built =
        build_through_chain(path_folder(path), name, held_text(diff), source.bytes, source.made_from, source.failure);
    release_bytes(diff);
    byte_stream* stream = built ? stream_open_reader(read_built, &source) : nullptr;
    if (stream == nullptr) {
        release_bytes(source.bytes);
        release_bytes(source.made_from);
        if (built)
            set_diff_failure(source.failure, diff_problem::no_stream);
        return false;
    }
    source.stream = stream;
    source.built = true;
    source.made_day = day_of_first_line(first_line_of(held_text(source.bytes)));
    return true;
}

// Builds the issue the diff on list makes, its bytes read from where the
// stream stands to its end: a plain file's or a walked list's alike.
bool build_from_stream(list_source& source, byte_stream* list, std::string_view path, std::string_view name)
{
    held_bytes diff{};
    const bool read = read_stream_into(list, diff, static_cast<std::size_t>(-1));
    if (!read)
        source.failure.why = stream_error(list);
    return build_source(source, path, name, diff, read);
}

} // namespace

bool open_list_source(list_source& source, byte_stream* list, std::string_view path, std::string_view member)
{
    start_source(source, list);
    pass_byte_order_mark(list);
    // A pipe is read further only when what it gave does not tell yet.
    std::string_view head = stream_buffered(list);
    if (!two_lines_held(head))
        head = stream_gather(list, two_lines_held);
    if (!looks_like_diff(head))
        return true;
    // A member is named as the processing line names it: a diff is no
    // issue of the day, so its name is never one the folder's search meets.
    char name[PATH_CAPACITY];
    const std::string_view file = path_file_name(path);
    const int n = std::snprintf(name, sizeof name, "%.*s%s%.*s", static_cast<int>(file.size()), file.data(),
                                member.empty() ? "" : ":", static_cast<int>(member.size()), member.data());
    const std::string_view named(name, n > 0 ? (static_cast<std::size_t>(n) < sizeof name ? static_cast<std::size_t>(n) : sizeof name - 1) : 0);
    return build_from_stream(source, list, path, named);
}

opened_stream open_list_file(list_source& source, std::string_view path, opened_stream opened)
{
    start_source(source, nullptr);
    // A pipe or a device (of no file size) is read once, as it comes: a
    // diff in one is told when its list is read.
    if (opened.stream == nullptr || stream_file_size(opened.stream) == 0)
        return opened;
    // A plain file tells from the bytes just opened whether it is a diff;
    // a packed one from the walk the run goes on with.
    const std::string_view head = stream_gather(opened.stream, two_lines_held);
    const bool plain = is_plain_text(head);
    if (plain && !looks_like_diff(head))
        return opened;
    // A plain diff is read on from the bytes just opened; no walk is under
    // way, so the issues beside it may be packed.
    if (plain) {
        const bool built = build_from_stream(source, opened.stream, path, path_file_name(path));
        stream_close(opened.stream);
        opened.stream = built ? source.stream : nullptr;
        return opened;
    }
    held_bytes diff{};
    bool read = false;
    const packed_look look = begin_packed_walk(source, opened.stream, diff, read);
    if (look == packed_look::list_kept)
        return opened;
    stream_close(opened.stream);
    if (look == packed_look::untold) {
        // The walk went past the file's start: the file is looked at anew.
        opened = stream_open(path);
        if (opened.stream == nullptr || !is_diff_file(path))
            return opened;
        stream_close(opened.stream);
        failure_reason why{};
        read = read_list_file(path, diff, static_cast<std::size_t>(-1), why) == file_look::whole;
        source.failure.why = why;
    }
    if (!build_source(source, path, path_file_name(path), diff, read)) {
        opened.stream = nullptr;
        return opened;
    }
    // The archive is walked whole, as any: the diff's member is read as the
    // issue built, every other list in turn, and damage anywhere fails it.
    opened = stream_open(path);
    source.walk = opened.stream != nullptr ? open_list_walk(opened.stream, LIST_RULES) : nullptr;
    if (source.walk == nullptr) {
        if (opened.stream != nullptr)
            stream_close(opened.stream);
        close_list_source(source);
        set_diff_failure(source.failure, diff_problem::no_stream);
        opened.stream = nullptr;
        return opened;
    }
    source.diff_in_walk = true;
    source.first = next_list(*source.walk);
    return opened;
}

walk_next next_source_step(list_source& source, const walk_next& next)
{
    if (!source.diff_in_walk || next.step != walk_step::list)
        return next;
    // The member is read to its end, so that the walk checks it, and stands for the issue built.
    if (!stream_drain(next.list))
        return next;
    source.diff_in_walk = false;
    walk_next issue = next;
    issue.list = source.stream;
    issue.size = static_cast<std::int64_t>(source.bytes.size);
    return issue;
}

std::int64_t built_issue_size(const byte_stream* stream)
{
    if (stream->reader != read_built)
        return 0;
    return static_cast<std::int64_t>(static_cast<const list_source*>(stream->reader_context)->bytes.size);
}

void release_list_source(list_source& source)
{
    // An issue built from an archive's member is read apart from the archive's own stream.
    if (source.built && source.walk != nullptr && source.stream != nullptr)
        stream_close(source.stream);
    release_bytes(source.bytes);
    release_bytes(source.made_from);
    source.built = false;
}

void close_list_source(list_source& source)
{
    if (source.built)
        stream_close(source.stream);
    source.built = false;
    release_bytes(source.bytes);
    release_bytes(source.made_from);
}

bool is_diff_file(std::string_view path)
{
    held_bytes head{};
    failure_reason why{};
    const bool diff = read_list_file(path, head, LIST_HEAD_BYTES, why) == file_look::whole &&
                      looks_like_diff(held_text(head));
    release_bytes(head);
    return diff;
}

std::string_view made_from_text(const list_source& source)
{
    return held_text(source.made_from);
}
