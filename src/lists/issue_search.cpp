// The issue a NODEDIFF applies to, found among the files of its day in its folder and built through its chain of diffs.
#include "lists/issue_search.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/ascii_fold.h"
#include "system/byte_stream.h"
#include "system/text_part.h"
#include "archives/first_bytes.h"
#include "archives/list_archive.h"
#include "lists/list_check.h"
#include "lists/list_kind.h"
#include "lists/line_reader.h"

namespace {

// Names longer than this are no issue's.
constexpr std::size_t NAME_CAPACITY = 256;

// Walks on to the archive's end, reading every further member through its
// checks; true when every layer was read whole.
bool read_to_walk_end(list_walk& walk)
{
    walk_next next = next_list(walk);
    for (; next.step == walk_step::list || next.step == walk_step::passed_over; next = next_list(walk)) {
        if (next.step == walk_step::list && !stream_drain(next.list))
            return false;
    }
    return next.step == walk_step::done;
}

// The first list inside a packed file. Read whole, the rest of the archive
// is read too, to its end, unused: a cut or damaged one is no issue to build on.
file_look read_first_packed(byte_stream* file, held_bytes& out, std::size_t limit)
{
    const bool glance = limit <= LIST_HEAD_BYTES;
    list_walk* walk = glance ? open_list_glance(file, LIST_RULES) : open_list_walk(file, LIST_RULES);
    if (walk == nullptr)
        return file_look::failed;
    walk_next next = next_list(*walk);
    while (next.step == walk_step::passed_over)
        next = next_list(*walk);
    file_look got = file_look::failed;
    if (next.step == walk_step::list)
        got = read_stream_into(next.list, out, limit) && (glance || read_to_walk_end(*walk)) ? file_look::whole : file_look::failed;
    else if (next.step == walk_step::no_list || next.step == walk_step::foreign_archive || next.step == walk_step::not_text)
        got = file_look::passed_over;
    close_list_walk(walk);
    return got;
}

} // namespace

bool named_as_an_issue(std::string_view name, int day)
{
    if (name.size() < 5 || name[name.size() - 4] != '.')
        return false;
    const char a = name[name.size() - 3];
    const char b = name[name.size() - 2];
    const char c = name[name.size() - 1];
    if (!is_ascii_digit(b) || !is_ascii_digit(c))
        return false;
    const int last_two = (b - '0') * 10 + (c - '0');
    if (is_ascii_digit(a))
        return day < 0 || (a - '0') * 100 + last_two == day;
    const bool letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
    return letter && (day < 0 || last_two == day % 100);
}

namespace {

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
    if (name.size() >= NAME_CAPACITY || !named_as_an_issue(name, found.day))
        return;
    if (hold_bytes(found.names, std::string_view(entry, name.size() + 1)))
        ++found.count;
}

// One step of a chain being built: the first line its diff looks for, and the steps above it.
struct chain_link {
    std::string_view wanted;
    const chain_link* up;
};

struct issue_search {
    std::string_view folder;
    std::string_view top; // the diff the chain is built for: a refusal of the whole chain names it
    held_bytes* made_from;
    diff_failure* failure;
    std::uint64_t cost;
    char path[PATH_CAPACITY]; // the file looked at, made anew before each use
};

// Sets the search's failure afresh, for the diff named name; its numbers are set by name beside it.
void fail(issue_search& search, diff_problem problem, std::string_view name)
{
    *search.failure = diff_failure{};
    set_diff_failure(*search.failure, problem);
    static_cast<void>(copy_text(search.failure->diff, name));
}

bool path_in_folder(issue_search& search, std::string_view name)
{
    const int n = std::snprintf(search.path, sizeof search.path, "%.*s%.*s", static_cast<int>(search.folder.size()),
                                search.folder.data(), static_cast<int>(name.size()), name.data());
    return n > 0 && static_cast<std::size_t>(n) < sizeof search.path;
}

// Counts bytes read or built; false once the chain costs more than a run
// spends on one. The whole chain is refused: the diff it is built for is named.
bool spend(issue_search& search, std::size_t bytes)
{
    search.cost += bytes;
    if (search.cost <= MAX_CHAIN_COST)
        return true;
    fail(search, diff_problem::chain_too_costly, search.top);
    search.failure->bound = static_cast<long long>(MAX_CHAIN_COST >> 20);
    return false;
}

// Appends a name to a list of names parted by sep; false when memory is out.
bool add_name(held_bytes& names, std::string_view name, std::string_view sep)
{
    return (names.size == 0 || hold_bytes(names, sep)) && hold_bytes(names, name);
}

// Failures that belong to the file tried as the issue, not to the diff or the chain: the next file may fit.
bool is_misfit(diff_problem problem)
{
    return problem == diff_problem::crc_wrong || problem == diff_problem::past_end || problem == diff_problem::no_issue ||
           problem == diff_problem::none_fits || problem == diff_problem::not_a_list || problem == diff_problem::issue_crc_wrong;
}

// Returns false, with the search's failure set, when a full list read as
// the issue states a CRC of its own that its lines do not give: a copy
// damaged, or made to look like the issue.
bool issue_crc_holds(issue_search& search, std::string_view name, std::string_view issue)
{
    std::uint16_t stated = 0;
    std::uint16_t counted = 0;
    if (!crc_of_list(list_text(issue), stated, counted) || stated == counted)
        return true;
    fail(search, diff_problem::issue_crc_wrong, "");
    search.failure->crc_made = counted;
    search.failure->crc_stated = stated;
    static_cast<void>(copy_text(search.failure->file, name));
    return false;
}

enum class trial { fits, misfit, fails, not_it };

bool build_issue(issue_search& search, std::string_view name, std::string_view diff, const chain_link* up, held_bytes& out);

// Reads the file of the day named name whole as the issue wanted: a full
// list with the wanted first line (pass 0), or a diff that makes it (pass 1).
trial issue_of_candidate(issue_search& search, std::string_view name, int pass, const chain_link& link, held_bytes& old)
{
    held_bytes head{};
    failure_reason why{};
    const file_look got = path_in_folder(search, name) ? read_list_file(search.path, head, LIST_HEAD_BYTES, why)
                                                        : file_look::not_a_file;
    const std::string_view bytes = held_text(head);
    const bool diff = looks_like_diff(bytes);
    if (!spend(search, head.size)) {
        release_bytes(head);
        return trial::fails;
    }
    const bool wanted = got == file_look::whole && (pass == 0 ? !diff && first_line_of(bytes) == link.wanted : diff);
    // A small file of the day that is neither a diff nor a list (empty, a
    // lone first line: a diff cut short) may be the one wanted, damaged.
    const bool junk = pass == 0 && ((got == file_look::whole && !diff && !wanted && head.size < LIST_HEAD_BYTES &&
                                     !holds_list_lines(bytes, true)) ||
                                    got == file_look::passed_over);
    release_bytes(head);
    if (junk) {
        fail(search, diff_problem::not_a_list, "");
        static_cast<void>(copy_text(search.failure->file, name));
        return trial::misfit;
    }
    if (got == file_look::failed || (wanted && read_list_file(search.path, old, static_cast<std::size_t>(-1), why) != file_look::whole)) {
        fail(search, diff_problem::unreadable_issue, "");
        static_cast<void>(copy_text(search.failure->file, name));
        search.failure->why = why;
        return trial::fails;
    }
    if (!wanted)
        return trial::not_it;
    if (!spend(search, old.size))
        return trial::fails;
    if (pass == 0 && !issue_crc_holds(search, name, held_text(old)))
        return trial::misfit;
    if (pass == 0)
        return add_name(*search.made_from, name, " + ") ? trial::fits : trial::fails;
    // A diff that does not tell the first line it makes is built to see it.
    std::string_view made;
    const bool told = made_first_line(held_text(old), made);
    if (told && made != link.wanted)
        return trial::not_it;
    held_bytes inner{};
    const bool built = build_issue(search, name, held_text(old), &link, inner);
    release_bytes(old);
    old = inner;
    if (built)
        return told || first_line_of(held_text(old)) == link.wanted ? trial::fits : trial::not_it;
    return is_misfit(search.failure->problem) ? trial::misfit : trial::fails;
}

// Tries the file of the day named name as the issue diff applies to.
trial try_candidate(issue_search& search, std::string_view name, int pass, std::string_view diff_name, std::string_view diff,
                    const chain_link& link, held_bytes& out)
{
    const std::size_t made_mark = search.made_from->size;
    held_bytes old{};
    const trial found = issue_of_candidate(search, name, pass, link, old);
    if (found != trial::fits) {
        release_bytes(old);
        search.made_from->size = made_mark;
        if (found == trial::misfit && search.failure->diff[0] == '\0')
            static_cast<void>(copy_text(search.failure->diff, diff_name));
        return found;
    }
    fail(search, diff_problem::none, diff_name);
    const bool applied = apply_diff(held_text(old), diff, out, *search.failure);
    release_bytes(old);
    if (applied)
        return spend(search, out.size) ? trial::fits : trial::fails;
    search.made_from->size = made_mark;
    return is_misfit(search.failure->problem) ? trial::misfit : trial::fails;
}

// Returns true, with the search's failure set, when a file of the day is
// another user's in a folder anyone may write to: it may be made to fit.
bool holds_strangers_file(issue_search& search, const candidates& found, std::string_view diff_name)
{
    std::size_t at = 0;
    for (int i = 0; i < found.count; ++i) {
        const std::string_view candidate = found.names.data + at;
        at += candidate.size() + 1;
        if (path_in_folder(search, candidate) && is_strangers_file(search.path)) {
            fail(search, diff_problem::strangers_file, diff_name);
            static_cast<void>(copy_text(search.failure->file, candidate));
            return true;
        }
    }
    return false;
}

// Says that no file of the day fitted: none there, the one tried, or every one tried named.
void fail_unfitted(issue_search& search, std::string_view name, std::string_view wanted, int day, int tried,
                   const held_bytes& names)
{
    const std::string_view all = held_text(names);
    if (tried == 1) {
        // The one file tried is named beside the reason it gave, unless
        // the files tried further down the chain are named already.
        if (search.failure->tried[0] == '\0' && search.failure->tried_left_out == 0)
            static_cast<void>(copy_text(search.failure->tried, all));
        return;
    }
    fail(search, tried == 0 ? diff_problem::no_issue : diff_problem::none_fits, name);
    search.failure->day = day;
    static_cast<void>(copy_text(search.failure->looked_for, wanted));
    const std::string_view shown = copy_text(search.failure->tried, all);
    // Names cut short are counted, never shown by halves.
    if (shown.size() < all.size()) {
        const std::size_t last = shown.rfind(", ");
        const std::size_t keep = last == std::string_view::npos ? 0 : last;
        search.failure->tried[keep] = '\0';
        for (std::size_t at = keep; at < all.size(); at = all.find(", ", at + 1))
            ++search.failure->tried_left_out;
    }
}

// Builds the issue the diff named name makes into out, through the files
// of the day its first line names.
bool build_issue(issue_search& search, std::string_view name, std::string_view diff, const chain_link* up, held_bytes& out)
{
    const std::string_view wanted = first_line_of(diff);
    int steps = 1;
    for (const chain_link* step = up; step != nullptr; step = step->up, ++steps) {
        if (step->wanted == wanted) {
            fail(search, diff_problem::chain_loops, name);
            static_cast<void>(copy_text(search.failure->looked_for, wanted));
            return false;
        }
    }
    if (steps > MAX_CHAIN_STEPS) {
        fail(search, diff_problem::chain_too_long, search.top);
        search.failure->bound = MAX_CHAIN_STEPS;
        return false;
    }
    if (!spend(search, diff.size()))
        return false;
    candidates found{};
    found.day = day_of_first_line(wanted);
    // The folder's path goes where a file's would: a step of a long chain keeps a small frame.
    if (!copy_path(search.path, search.folder.empty() ? std::string_view(".") : search.folder) ||
        !list_folder(search.path, consider_name, &found)) {
        const failure_reason why = errno_reason();
        release_bytes(found.names);
        fail(search, diff_problem::unreadable_folder, name);
        static_cast<void>(copy_text(search.failure->file, search.folder.empty() ? std::string_view(".") : search.folder));
        search.failure->why = why;
        return false;
    }
    if (holds_strangers_file(search, found, name)) {
        release_bytes(found.names);
        return false;
    }
    const chain_link link{wanted, up};
    held_bytes tried_names{};
    held_bytes fitting{}; // the files that fit, parted by ", "
    int tried = 0;
    trial got = trial::not_it;
    bool doubt = false;
    // Full lists first: a diff that makes the same issue is not needed then.
    // Every file of the day is tried, to be sure no other one fits as well:
    // copies that make the same issue are one, any other is a doubt. For
    // the diff the run applies, the diffs of the day are weighed against a
    // full list that fits too (a forged list beside a chain); deeper in the
    // chain a fit ends the search, so that its cost stays that of one road.
    bool fitted = false;
    for (int pass = 0; pass < 2 && got != trial::fails && (got != trial::fits || up == nullptr); ++pass) {
        std::size_t at = 0;
        const bool weighing = fitted;
        for (int i = 0; i < found.count && got != trial::fails; ++i) {
            const std::string_view candidate = found.names.data + at;
            at += candidate.size() + 1;
            const std::size_t made_mark = search.made_from->size;
            held_bytes other{};
            const trial t = try_candidate(search, candidate, pass, name, diff, link, fitted ? other : out);
            // A diff of the day that fails or misfits once a full list fits leaves no doubt.
            if (weighing && t != trial::fits) {
                search.made_from->size = made_mark;
                release_bytes(other);
                continue;
            }
            if (t == trial::fits && fitted) {
                search.made_from->size = made_mark;
                doubt = doubt || held_text(other) != held_text(out);
            }
            release_bytes(other);
            if (t == trial::fits && !add_name(fitting, candidate, ", "))
                got = trial::fails;
            else if (t == trial::misfit && !add_name(tried_names, candidate, ", "))
                got = trial::fails;
            else
                got = fitted && t != trial::fails ? trial::fits : t;
            fitted = fitted || t == trial::fits;
            tried += t == trial::misfit ? 1 : 0;
        }
        got = fitted && got != trial::fails ? trial::fits : got;
    }
    if (got == trial::fits && doubt) {
        fail(search, diff_problem::many_fit, name);
        search.failure->day = found.day;
        static_cast<void>(copy_text(search.failure->looked_for, wanted));
        static_cast<void>(copy_text(search.failure->tried, held_text(fitting)));
        got = trial::fails;
    } else if (got == trial::fits) {
        // The files tried after the one that fits leave no failure behind.
        fail(search, diff_problem::none, name);
    }
    release_bytes(fitting);
    release_bytes(found.names);
    if (got == trial::fits)
        got = add_name(*search.made_from, name, " + ") ? trial::fits : trial::fails;
    if (got != trial::fits)
        release_bytes(out);
    if (got == trial::fails && search.failure->problem == diff_problem::none)
        fail(search, diff_problem::no_memory, name);
    if (got == trial::fails && search.failure->diff[0] == '\0')
        static_cast<void>(copy_text(search.failure->diff, name));
    if (got != trial::fits && got != trial::fails)
        fail_unfitted(search, name, wanted, found.day, tried, tried_names);
    release_bytes(tried_names);
    return got == trial::fits;
}

} // namespace

bool read_stream_into(byte_stream* stream, held_bytes& out, std::size_t limit)
{
    std::size_t taken = 0;
    while (taken < limit) {
        const std::string_view chunk = stream_peek(stream);
        if (chunk.empty())
            break;
        const std::size_t n = chunk.size() < limit - taken ? chunk.size() : limit - taken;
        if (!hold_bytes(out, text_part(chunk, 0, n)))
            return false;
        stream_skip(stream, n);
        taken += n;
    }
    return !stream_read_failed(stream);
}

file_look read_list_file(std::string_view path, held_bytes& out, std::size_t limit, failure_reason& why)
{
    const opened_stream opened = stream_open_regular(path);
    if (opened.stream == nullptr) {
        why = opened.why;
        return opened.why.error == EINVAL ? file_look::not_a_file : file_look::failed;
    }
    byte_stream* file = opened.stream;
    file_look got = file_look::passed_over;
    const std::string_view head = stream_peek(file);
    if (stream_read_failed(file))
        got = file_look::failed;
    else if (is_plain_text(head))
        got = read_stream_into(file, out, limit) ? file_look::whole : file_look::failed;
    else if (!is_foreign_archive(head))
        got = read_first_packed(file, out, limit);
    if (got == file_look::failed)
        why = stream_error(file);
    stream_close(file);
    return got;
}

bool build_through_chain(std::string_view folder, std::string_view name, std::string_view diff,
                         held_bytes& out, held_bytes& made_from, diff_failure& failure)
{
    issue_search search{folder, name, &made_from, &failure, 0, {}};
    return build_issue(search, name, diff, nullptr, out);
}
