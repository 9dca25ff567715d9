// The walk through a list file: the file as the list it is, or an archive's members one after another, nested ones included, each layer read to its end.
#include "archives/list_archive.h"

#include <cstdlib>
#include <new>
#include <type_traits>

#include "system/byte_stream.h"
#include "archives/first_bytes.h"

#if defined(PRELVIK_HAVE_LIBARCHIVE)
#include "archives/archive_layers.h"
#include "archives/archive_library.h"
#endif

namespace {

// Gathering a pipe's first bytes stops once they begin with a line of text
// (or 64 bytes of one): only a list does, and it should not wait for more.
bool has_text_line(std::string_view bytes)
{
    if (bytes.size() < 64 && bytes.find_first_of("\r\n") == std::string_view::npos)
        return false;
    return looks_like_text(list_opening(bytes));
}

} // namespace

#if !defined(PRELVIK_HAVE_LIBARCHIVE)
struct list_walk {
    byte_stream* file;
    bool started;
    bool handed; // the file was handed on as a list
    walk_next ended;
    char failure[FAILURE_TEXT_CAPACITY];
};

namespace {

walk_next end_walk(list_walk& w, walk_step step)
{
    w.ended = walk_next{step, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
    if (step == walk_step::read_failed) {
        w.ended.fault = walk_fault::unreadable;
        w.ended.system = stream_error(w.file);
    }
    return w.ended;
}

} // namespace

list_walk* open_list_walk(byte_stream* file, list_rules)
{
    void* room = std::malloc(sizeof(list_walk));
    list_walk* w = room != nullptr ? new (room) list_walk{} : nullptr;
    if (w != nullptr) {
        w->file = file;
        w->ended.step = walk_step::done;
    }
    return w;
}

walk_next next_list(list_walk& w)
{
    if (w.handed) {
        w.handed = false;
        return end_walk(w, stream_read_failed(w.file) ? walk_step::read_failed : walk_step::done);
    }
    if (w.started)
        return w.ended;
    w.started = true;
    const std::string_view head = stream_gather(w.file, has_text_line);
    if (stream_read_failed(w.file))
        return end_walk(w, walk_step::read_failed);
    if (is_foreign_archive(head))
        return end_walk(w, walk_step::foreign_archive);
    if (!looks_like_text(list_opening(head)))
        return end_walk(w, walk_step::not_text);
    w.handed = true;
    return {walk_step::list, {}, w.file, stream_file_size(w.file), member_skip::not_text, walk_fault::none, {}, {}, {}};
}

list_walk* open_list_glance(byte_stream* file, list_rules rules)
{
    return open_list_walk(file, rules);
}

void close_list_walk(list_walk* w)
{
    static_assert(std::is_trivially_destructible_v<list_walk>, "freed with no destructor run");
    std::free(w);
}
#else
namespace {

// Takes up the file's first bytes: the file is a list, or binary data, or
// the first archive of the walk.
walk_next begin_walk(list_walk& w)
{
    w.started = true;
    const std::string_view head = stream_gather(w.file, has_text_line);
    if (stream_read_failed(w.file)) {
        set_read_failure(w, w.file);
        return end_walk(w, walk_step::read_failed);
    }
    const bool seekable = !stream_may_wait(w.file);
    if (plain_without_library(head)) {
        w.handed_file = true;
        return {walk_step::list, {}, w.file, stream_file_size(w.file), member_skip::not_text, walk_fault::none, {}, {}, {}};
    }
    if (!archive_library_ready()) {
        // Without the library an archive is told by its first bytes only.
        if (is_foreign_archive(head))
            return end_walk(w, walk_step::foreign_archive);
        if (packed_by_mark(head)) {
            static_cast<void>(end_walk(w, walk_step::no_library));
            w.ended.fault = archive_library_lacks_calls() ? walk_fault::library_incomplete : walk_fault::library_unloadable;
            w.ended.words = archive_library_problem();
            return w.ended;
        }
        if (!looks_like_text(list_opening(head)))
            return end_walk(w, walk_step::not_text);
        w.handed_file = true;
        return {walk_step::list, {}, w.file, stream_file_size(w.file), member_skip::not_text, walk_fault::none, {}, {}, {}};
    }
    const sight seen_as = look_at(head, list_opening(head), seekable);
    switch (seen_as.kind) {
    case seen::foreign_archive:
        return end_walk(w, walk_step::foreign_archive);
    case seen::not_text:
        return end_walk(w, walk_step::not_text);
    case seen::needs_seeking:
        return end_walk(w, walk_step::needs_seeking);
    case seen::text:
        w.handed_file = true;
        return {walk_step::list, {}, w.file, stream_file_size(w.file), member_skip::not_text, walk_fault::none, {}, {}, {}};
    case seen::archive:
        break;
    }
    if (!open_level(w, w.file, seekable, seen_as))
        return end_walk(w, walk_step::damaged);
    return {walk_step::done, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
}

// A member passed over: read to its end all the same, so that the
// archive's checks are made.
walk_next pass_over(list_walk& w, level& at, member_skip why)
{
    if (!end_member(w, at, false))
        return end_walk(w, walk_step::damaged);
    return {walk_step::passed_over, chain_of(w), nullptr, 0, why, walk_fault::none, {}, {}, {}};
}

// Takes up the member the archive at has just reached. Returns a step to
// hand on, or done to go on walking (a folder, or an archive now opened).
walk_next step_into_member(list_walk& w, level& at, struct archive_entry* entry)
{
    const member_kind kind = kind_of_member(at, entry);
    if (kind == member_kind::folder)
        return {walk_step::done, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
    begin_member_name(w, at);
    if (kind == member_kind::no_data)
        return pass_over(w, at, member_skip::not_a_file);
    if (!open_member(w, at))
        return end_walk(w, walk_step::damaged);
    const member_head gathered = gather_member(w, at);
    const std::string_view head = gathered.bytes;
    if (stream_read_failed(at.member)) {
        static_cast<void>(end_member(w, at, true));
        return end_walk(w, walk_step::damaged);
    }
    const sight seen_as = look_at(head, list_opening(head), false);
    switch (seen_as.kind) {
    case seen::text:
        if (!w.rules.holds_list(head, gathered.complete)) {
            // A list behind a text longer than the look cannot be read from
            // its start again here: the run fails rather than lose it.
            if (!gathered.complete && w.rules.list_further(at.member)) {
                if (end_member(w, at, false))
                    set_fault(w, walk_fault::list_lines_late);
                return end_walk(w, walk_step::damaged);
            }
            return pass_over(w, at, member_skip::no_list_lines);
        }
        ++w.lists_found;
        // A list past its first bytes has more to unpack while it is read.
        if (!gathered.complete)
            read_member_ahead(w, at);
        return {walk_step::list, chain_of(w), at.member, member_size(entry), member_skip::not_text, walk_fault::none, {}, {}, {}};
    case seen::not_text:
        return pass_over(w, at, member_skip::not_text);
    case seen::foreign_archive:
        return pass_over(w, at, member_skip::foreign_archive);
    case seen::needs_seeking:
        return pass_over(w, at, member_skip::needs_seeking);
    case seen::archive:
        break;
    }
    if (w.depth == MAX_ARCHIVE_DEPTH)
        return pass_over(w, at, member_skip::too_deep);
    if (!open_level(w, at.member, false, seen_as))
        return end_walk(w, walk_step::damaged);
    return {walk_step::done, {}, nullptr, 0, member_skip::not_text, walk_fault::none, {}, {}, {}};
}

} // namespace

list_walk* open_list_walk(byte_stream* file, list_rules rules)
{
    // The walk's megabyte comes zeroed from the system, each page touched
    // only once it is used: a plain list never touches the buffers, where
    // a constructor's empty views in every level would touch ten pages.
    static_assert(std::is_trivially_copyable_v<list_walk>, "made by calloc, its zero bytes its values");
    list_walk* w = static_cast<list_walk*>(std::calloc(1, sizeof(list_walk)));
    if (w != nullptr) {
        begin_list_walk(*w, file);
        w->rules = rules;
    }
    return w;
}

walk_next next_list(list_walk& w)
{
    if (w.over)
        return w.ended;
    if (w.handed_file) {
        w.handed_file = false;
        if (stream_read_failed(w.file)) {
            set_read_failure(w, w.file);
            return end_walk(w, walk_step::read_failed);
        }
        return end_walk(w, walk_step::done);
    }
    if (!w.started) {
        const walk_next first = begin_walk(w);
        if (first.step != walk_step::done)
            return first;
    }
    while (w.depth > 0) {
        level& at = w.levels[w.depth - 1];
        // The member last handed on, or an archive inside it, is done with.
        if (at.member != nullptr && !end_member(w, at, true))
            return end_walk(w, walk_step::damaged);
        forget_passed_over(w);
        struct archive_entry* entry = nullptr;
        const header_read got = read_header(w, at, entry);
        if (got == header_read::failed)
            return end_walk(w, walk_step::damaged);
        if (got == header_read::end) {
            if (!finish_level(w, at))
                return end_walk(w, walk_step::damaged);
            close_level(w);
            continue;
        }
        const walk_next step = step_into_member(w, at, entry);
        if (step.step != walk_step::done)
            return step;
    }
    return end_walk(w, w.lists_found > 0 ? walk_step::done : walk_step::no_list);
}

list_walk* open_list_glance(byte_stream* file, list_rules rules)
{
    list_walk* w = open_list_walk(file, rules);
    if (w != nullptr)
        w->glance = true;
    return w;
}

void close_list_walk(list_walk* w)
{
    if (w == nullptr)
        return;
    end_list_walk(*w);
    static_assert(std::is_trivially_destructible_v<list_walk>, "freed with no destructor run");
    std::free(w);
}
#endif
