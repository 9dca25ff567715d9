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
    // A member is named as the processing line names it; the archive's
    // first list by the archive's name, as a chain through it names it.
    char name[PATH_CAPACITY];
    const std::string_view file = path_file_name(path);
    const int n = std::snprintf(name, sizeof name, "%.*s%s%.*s", static_cast<int>(file.size()), file.data(),
                                member.empty() ? "" : ":", static_cast<int>(member.size()), member.data());
    const std::string_view named(name, n > 0 ? (static_cast<std::size_t>(n) < sizeof name ? static_cast<std::size_t>(n) : sizeof name - 1) : 0);
    return build_from_stream(source, list, path, named);
}

std::int64_t built_issue_size(const byte_stream* stream)
{
    if (stream->reader != read_built)
        return 0;
    return static_cast<std::int64_t>(static_cast<const list_source*>(stream->reader_context)->bytes.size);
}

void close_list_source(list_source& source)
{
    if (source.built)
        stream_close(source.stream);
    source.built = false;
    release_bytes(source.bytes);
    release_bytes(source.made_from);
}

std::string_view made_from_text(const list_source& source)
{
    return held_text(source.made_from);
}
