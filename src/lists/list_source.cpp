// A list as it is to be read: a NODEDIFF built, through its chain, into the issue it makes from the issue beside it, found by its first line.
#include "lists/list_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lists/byte_stream.h"
#include "lists/list_archive.h"
#include "lists/text_part.h"

namespace {

// Enough of a file to hold its first lines.
constexpr std::size_t HEAD_BYTES = 4096;
// Files of one folder looked at for the issue a diff applies to.
constexpr std::size_t NAME_CAPACITY = 256;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a stream on to its end, or until limit bytes are held.
bool read_stream(byte_stream* stream, held_bytes& out, std::size_t limit)
{
    while (out.size < limit) {
        const std::string_view chunk = stream_peek(stream);
        if (chunk.empty())
            break;
        const std::size_t n = chunk.size() < limit - out.size ? chunk.size() : limit - out.size;
        if (!hold_bytes(out, text_part(chunk, 0, n)))
            return false;
        stream_skip(stream, n);
    }
    return !stream_read_failed(stream);
}

// Reads a file, or (packed_too) the first list inside the archive it is,
// into out: up to limit bytes. Returns false when it cannot be read.
bool read_file(std::string_view path, held_bytes& out, std::size_t limit, bool packed_too)
{
    byte_stream* file = stream_open(path).stream;
    if (file == nullptr)
        return false;
    bool read = false;
    const std::string_view head = stream_peek(file);
    if (looks_like_text(text_part(head, 0, 512)) && !is_foreign_archive(text_part(head, 0, 64))) {
        read = read_stream(file, out, limit);
    } else if (packed_too) {
        // The first list inside is the one; what follows it is not read.
        list_walk* walk = limit <= HEAD_BYTES ? open_list_glance(file) : open_list_walk(file);
        if (walk != nullptr) {
            walk_next next = next_list(*walk);
            while (next.step == walk_step::passed_over)
                next = next_list(*walk);
            read = next.step == walk_step::list && read_stream(next.list, out, limit);
            close_list_walk(walk);
        }
    }
    stream_close(file);
    return read;
}

std::string_view base_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : text_from(path, slash + 1);
}

std::string_view folder_of(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : text_part(path, 0, slash + 1);
}

// Returns true when name ends as an issue of day does: .NNN, or .?NN with
// the day's last two digits; any issue's ending when day is -1.
bool named_for_day(std::string_view name, int day)
{
    if (name.size() < 5 || name[name.size() - 4] != '.')
        return false;
    const char a = name[name.size() - 3];
    const char b = name[name.size() - 2];
    const char c = name[name.size() - 1];
    if (!is_digit(b) || !is_digit(c))
        return false;
    const int last_two = (b - '0') * 10 + (c - '0');
    if (is_digit(a))
        return day < 0 || (a - '0') * 100 + last_two == day;
    const bool letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
    return letter && (day < 0 || last_two == day % 100);
}

// Every name of the folder named for the day, each ending in NUL: a folder
// may hold many lists of one day, and the issue may be any of them.
struct candidates {
    int day;
    int count;
    held_bytes names;
};

void consider_name(void* context, const char* entry)
{
    candidates& found = *static_cast<candidates*>(context);
    const std::string_view name = entry;
    if (name.size() >= NAME_CAPACITY || !named_for_day(name, found.day))
        return;
    if (hold_bytes(found.names, std::string_view(entry, name.size() + 1)))
        ++found.count;
}

// Appends a name to the text of what an issue was made from.
void add_made_from(std::span<char> made_from, std::string_view name)
{
    const std::size_t len = std::strlen(made_from.data());
    if (len == 0) {
        static_cast<void>(copy_text(made_from, name));
        return;
    }
    char joined[1024];
    const int n = std::snprintf(joined, sizeof joined, "%s + %.*s", made_from.data(), static_cast<int>(name.size()), name.data());
    if (n > 0 && static_cast<std::size_t>(n) < sizeof joined)
        static_cast<void>(copy_text(made_from, joined));
}

// The search for the issue a diff applies to, in the diff's folder.
struct issue_search {
    std::string_view folder;
    bool packed_too; // issues and diffs in archives are read too
    bool build;      // the issue is wanted whole, not just found
    held_bytes* out; // the issue's bytes when build
    std::span<char> made_from;
    diff_failure* failure;
};

bool find_issue(issue_search& search, std::string_view wanted, int depth);

// Builds, or just finds, the issue the diff named name makes.
bool through_diff(issue_search& search, std::string_view name, std::string_view diff, int depth)
{
    held_bytes old{};
    held_bytes* keep = search.out;
    held_bytes scratch{};
    search.out = &old;
    const bool found = find_issue(search, first_line_of(diff), depth + 1);
    search.out = keep;
    if (!found) {
        // The innermost diff whose issue is missing is the one named.
        if (search.failure->diff[0] == '\0')
            static_cast<void>(copy_text(search.failure->diff, name));
        release_bytes(old);
        return false;
    }
    bool done = true;
    if (search.build) {
        done = apply_diff(std::string_view(old.data, old.size), diff, scratch, *search.failure);
        if (!done && search.failure->diff[0] == '\0')
            static_cast<void>(copy_text(search.failure->diff, name));
        release_bytes(*search.out);
        *search.out = scratch;
        add_made_from(search.made_from, name);
    }
    release_bytes(old);
    return done;
}

// Finds the issue whose first line is wanted among the files of the
// folder named for its day: a full list first, else a diff that makes it.
bool find_issue_among(issue_search& search, std::string_view wanted, int depth, const candidates& found)
{
    // Full lists first: a diff that makes the same issue is not needed then.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t at = 0;
        for (int i = 0; i < found.count; ++i) {
            const char* name = found.names.data + at;
            at += std::strlen(name) + 1;
            char path[PATH_CAPACITY];
            const int n = std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(search.folder.size()), search.folder.data(),
                                        name);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path)
                continue;
            held_bytes head{};
            const bool read = read_file(path, head, HEAD_BYTES, search.packed_too);
            const std::string_view bytes(head.data, head.size);
            const bool diff = read && looks_like_diff(bytes);
            const bool full_match = read && !diff && pass == 0 && first_line_of(bytes) == wanted;
            release_bytes(head);
            if (full_match) {
                if (!search.build)
                    return true;
                search.out->size = 0;
                if (!read_file(path, *search.out, static_cast<std::size_t>(-1), search.packed_too)) {
                    set_diff_failure(*search.failure, diff_problem::unreadable_issue);
                    return false;
                }
                add_made_from(search.made_from, name);
                return true;
            }
            if (!diff || pass == 0)
                continue;
            held_bytes whole{};
            std::string_view made;
            if (read_file(path, whole, static_cast<std::size_t>(-1), search.packed_too) &&
                made_first_line(std::string_view(whole.data, whole.size), made) && made == wanted) {
                const bool done = through_diff(search, name, std::string_view(whole.data, whole.size), depth);
                release_bytes(whole);
                return done;
            }
            release_bytes(whole);
        }
    }
    if (search.failure->problem == diff_problem::none) {
        set_diff_failure(*search.failure, diff_problem::no_issue, found.day);
        static_cast<void>(copy_text(search.failure->looked_for, wanted));
    }
    return false;
}

bool find_issue(issue_search& search, std::string_view wanted, int depth)
{
    if (depth > MAX_DIFF_CHAIN) {
        set_diff_failure(*search.failure, diff_problem::chain_too_long, MAX_DIFF_CHAIN);
        return false;
    }
    candidates found{};
    found.day = day_of_first_line(wanted);
    char folder[PATH_CAPACITY];
    if (!copy_path(folder, search.folder.empty() ? std::string_view(".") : search.folder) ||
        !list_folder(folder, consider_name, &found))
        found.count = 0;
    const bool done = find_issue_among(search, wanted, depth, found);
    release_bytes(found.names);
    return done;
}

long long read_built(void* context, char* buf, std::size_t capacity)
{
    list_source& source = *static_cast<list_source*>(context);
    const std::size_t left = source.bytes.size - source.read_at;
    const std::size_t n = left < capacity ? left : capacity;
    std::memcpy(buf, source.bytes.data + source.read_at, n);
    source.read_at += n;
    return static_cast<long long>(n);
}

// Enough of a list's first bytes to tell a diff: its first two lines, or
// a first line no diff has.
bool two_lines_held(std::string_view bytes)
{
    if (bytes.size() >= HEAD_BYTES)
        return true;
    const split_line first = next_line(bytes);
    if (!first.ended)
        return false;
    if (first.text.empty() || first.text.front() != ';')
        return true;
    return next_line(first.rest).ended;
}

} // namespace

namespace {

void start_source(list_source& source, byte_stream* stream)
{
    source.stream = stream;
    source.built = false;
    source.made_from[0] = '\0';
    source.made_day = -1;
    source.failure = diff_failure{};
    source.bytes = held_bytes{};
    source.read_at = 0;
    source.walk = nullptr;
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
// is opened and unpacked up to the list once.
packed_look begin_packed_walk(list_source& source, byte_stream* file)
{
    list_walk* walk = open_list_walk(file);
    if (walk == nullptr)
        return packed_look::untold;
    const walk_next first = next_list(*walk);
    packed_look look = packed_look::untold;
    if (first.step == walk_step::list)
        look = looks_like_diff(text_part(stream_buffered(first.list), 0, HEAD_BYTES)) ? packed_look::diff : packed_look::list_kept;
    if (look == packed_look::list_kept) {
        source.walk = walk;
        source.first = first;
    } else {
        close_list_walk(walk);
    }
    return look;
}

// Builds the issue the diff at path makes, its bytes read whole into diff,
// and opens source's stream over it; the diff's bytes go either way.
bool build_source(list_source& source, std::string_view path, held_bytes& diff, bool read, bool packed_too)
{
    if (!read) {
        release_bytes(diff);
        static_cast<void>(copy_text(source.failure.diff, base_name(path)));
        set_diff_failure(source.failure, diff_problem::unreadable_diff);
        return false;
    }
    issue_search search{folder_of(path), packed_too, true, &source.bytes, source.made_from, &source.failure};
    const bool built = through_diff(search, base_name(path), std::string_view(diff.data, diff.size), 0);
    release_bytes(diff);
    byte_stream* stream = built ? stream_open_reader(read_built, &source) : nullptr;
    if (stream == nullptr) {
        release_bytes(source.bytes);
        if (built)
            set_diff_failure(source.failure, diff_problem::no_stream);
        return false;
    }
    source.stream = stream;
    source.built = true;
    source.made_day = day_of_first_line(first_line_of(std::string_view(source.bytes.data, source.bytes.size)));
    return true;
}

} // namespace

bool open_list_source(list_source& source, byte_stream* list, std::string_view path)
{
    start_source(source, list);
    // A pipe is read further only when what it gave does not tell yet.
    std::string_view head = stream_buffered(list);
    if (!two_lines_held(head))
        head = stream_gather(list, two_lines_held);
    if (!looks_like_diff(head))
        return true;
    held_bytes diff{};
    const bool read = read_stream(list, diff, static_cast<std::size_t>(-1));
    // An archive's walk may be under way: only plain files are read beside it.
    return build_source(source, path, diff, read, false);
}

opened_stream open_list_file(list_source& source, std::string_view path)
{
    start_source(source, nullptr);
    opened_stream opened = stream_open(path);
    // A pipe or a device is read once, as it comes: a diff in one is told
    // when its list is read.
    if (opened.stream == nullptr || stream_file_size(opened.stream) == 0 || stream_may_wait(opened.stream))
        return opened;
    // A plain file tells from the bytes just opened whether it is a diff;
    // a packed one from the walk the run goes on with.
    const std::string_view head = stream_gather(opened.stream, two_lines_held);
    const bool plain = looks_like_text(text_part(head, 0, 512)) && !is_foreign_archive(text_part(head, 0, 64));
    if (plain && !looks_like_diff(head))
        return opened;
    if (!plain) {
        const packed_look look = begin_packed_walk(source, opened.stream);
        if (look == packed_look::list_kept)
            return opened;
        if (look == packed_look::untold) {
            // The walk went past the file's start: the file is looked at anew.
            stream_close(opened.stream);
            opened = stream_open(path);
            if (opened.stream == nullptr || !is_diff_file(path))
                return opened;
        }
    }
    stream_close(opened.stream);
    held_bytes diff{};
    const bool read = read_file(path, diff, static_cast<std::size_t>(-1), true);
    opened.stream = build_source(source, path, diff, read, true) ? source.stream : nullptr;
    return opened;
}

std::int64_t built_issue_size(const byte_stream* stream)
{
    if (stream->reader != read_built)
        return 0;
    return static_cast<std::int64_t>(static_cast<const list_source*>(stream->reader_context)->bytes.size);
}

void release_list_source(list_source& source)
{
    release_bytes(source.bytes);
    source.built = false;
}

void close_list_source(list_source& source)
{
    if (source.built)
        stream_close(source.stream);
    source.built = false;
    release_bytes(source.bytes);
}

bool is_diff_file(std::string_view path)
{
    held_bytes head{};
    const bool diff = read_file(path, head, HEAD_BYTES, true) && looks_like_diff(std::string_view(head.data, head.size));
    release_bytes(head);
    return diff;
}

bool diff_file_applies(std::string_view path)
{
    held_bytes diff{};
    diff_failure failure{};
    char made_from[8];
    made_from[0] = '\0';
    bool applies = false;
    if (read_file(path, diff, static_cast<std::size_t>(-1), true)) {
        issue_search search{folder_of(path), true, false, nullptr, made_from, &failure};
        applies = find_issue(search, first_line_of(std::string_view(diff.data, diff.size)), 1);
    }
    release_bytes(diff);
    return applies;
}
