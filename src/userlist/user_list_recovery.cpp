// The user list's recovery: what a run stopped on gate.usr left under way, found by its journal beside the list or by the mark on the list's file, finished or undone.
#include "userlist/user_list.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>

#include "userlist/copy_in.h"

namespace {

// A DOS editor's end-of-file mark.
constexpr char DOS_END_MARK = '\x1a';
// The end of a file is looked at this many bytes at a time.
constexpr std::size_t TAIL_BYTES = 512;

// Whether a part left behind from on is only the DOS end marks the list
// had: they were the list's own, no record of a run.
bool only_end_marks(int fd, std::int64_t from, std::int64_t size)
{
    char tail[TAIL_BYTES];
    for (std::int64_t at = from; at < size;) {
        const std::size_t n = size - at < static_cast<std::int64_t>(sizeof tail) ? static_cast<std::size_t>(size - at) : sizeof tail;
        if (!read_at(fd, at, tail, n))
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (tail[i] != DOS_END_MARK)
                return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

// Cuts what a stopped run wrote of its last record off the list: back to
// the end of the last whole line at or behind from, where its records began.
recovery cut_stopped_append(user_list_state& list, const journal_entry& entry, failure_reason& why)
{
    const std::int64_t from = entry.append_from;
    // Read only, until a cut is due: an append-only list opens for nothing else.
    const int fd = file_open(list.place.path, O_RDONLY);
    if (fd < 0) {
        why = errno_reason();
        return why.error == ENOENT ? recovery::nothing : recovery::cut_failed;
    }
    // A journal of another file (one put in the list's place since) leaves
    // this one as it is: its last line was no stopped run's record.
    list_state now{};
    if (!list_state_of(fd, now, why)) {
        file_close(fd);
        return recovery::cut_failed;
    }
    const bool known = entry.list.device != 0 || entry.list.inode != 0;
    if (known && (now.device != entry.list.device || now.inode != entry.list.inode)) {
        file_close(fd);
        return recovery::nothing;
    }
    const std::int64_t size = file_size(fd);
    // The part record begins behind the last line end at or behind from.
    std::int64_t keep = from;
    char tail[TAIL_BYTES];
    for (std::int64_t end = size; end > from;) {
        const std::int64_t n = end - from < static_cast<std::int64_t>(TAIL_BYTES) ? end - from : static_cast<std::int64_t>(TAIL_BYTES);
        const std::int64_t start = end - n;
        if (!read_at(fd, start, tail, static_cast<std::size_t>(n))) {
            why = errno_reason();
            file_close(fd);
            return recovery::cut_failed;
        }
        std::int64_t i = n;
        while (i > 0 && tail[i - 1] != '\n')
            --i;
        if (i > 0) {
            keep = start + i;
            break;
        }
        end = start;
    }
    // End marks the run had not yet cut off are the list's own: they stay.
    if (keep >= size || only_end_marks(fd, keep, size)) {
        file_close(fd);
        return recovery::nothing;
    }
    // What is shown of the part record: without the line break owed before it.
    const std::size_t part = size - keep < static_cast<std::int64_t>(sizeof list.cut_record) ? static_cast<std::size_t>(size - keep)
                                                                                          : sizeof list.cut_record - 1;
    std::size_t shown = 0;
    if (read_at(fd, keep, list.cut_record, part)) {
        std::string_view text(list.cut_record, part);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        std::memmove(list.cut_record, text.data(), text.size());
        shown = text.size();
    }
    list.cut_record_len = shown;
    file_close(fd);
    const int writable = file_open(list.place.path, O_RDWR);
    const bool cut = writable >= 0 && file_cut(writable, keep) && file_sync(writable);
    if (!cut)
        why = errno_reason();
    if (writable >= 0)
        file_close(writable);
    return cut ? recovery::part_record_cut : recovery::cut_failed;
}


// The copy-in files beside a user list: the one found, and how many.
struct copy_ins {
    const char* target;
    char name[FILE_NAME_CAPACITY];
    int count;
};

void consider_copy_in(void* context, const char* name)
{
    copy_ins& found = *static_cast<copy_ins*>(context);
    if (!names_a_runs_file(found.target, journal_step::copying_in, name))
        return;
    // A name cut short would name another file: it counts as none found.
    if (++found.count == 1 && copy_text(found.name, name).size() != std::string_view(name).size())
        found.count = 2;
}

// Names in report the whole new list a stopped copy left beside the list,
// where there is just one: without its journal, the operator is to take it.
void name_copy_in(const user_list_state& list, recovery_report& report)
{
    copy_ins found{list.place.path, {}, 0};
    if (list_folder(list.place.dir, consider_copy_in, &found) && found.count == 1 && !path_beside(list.journal, found.name, report.new_list))
        report.new_list[0] = '\0';
}

// True when the list's file carries the mark of a copy into it: the copy began.
bool carries_copy_mark(const char* path)
{
    char mark[PATH_CAPACITY];
    journal_step step = journal_step::none;
    std::string_view name;
    return read_list_mark(path, mark) && (!parse_journal_mark(mark, step, name) || step == journal_step::copying_in);
}

// Finds the journal of a copy into the list's file made through another of
// its names, by the mark the copy leaves on the file: the name must still
// be the same file, and the journal lie beside it.
journal_found find_journal_by_mark(user_list_state& list, const list_state& state, journal_entry& entry, recovery_report& report,
                                   failure_reason& why)
{
    char mark[PATH_CAPACITY];
    if (!read_list_mark(list.place.path, mark))
        return journal_found::none;
    journal_step step = journal_step::none;
    std::string_view name;
    list_state named{};
    failure_reason ignored{};
    user_list_place other{};
    const bool same = parse_journal_mark(mark, step, name) && copy_path(other.path, name) &&
                      list_state_at(other.path, named, ignored) && named.device == state.device && named.inode == state.inode &&
                      set_user_list_folder(other) && place_journal(list.journal, other.path, other.dir);
    const journal_found found = same ? read_journal(list.journal, state.owner, entry, report.problem, why) : journal_found::none;
    if (found != journal_found::none)
        return found;
    // The run's own journal stays beside its own name.
    static_cast<void>(place_journal(list.journal, list.place.path, list.place.dir));
    // An append's mark without its journal leaves nothing undone; a copy's may.
    if (step == journal_step::appending && clear_list_mark_at(list.place.path))
        return journal_found::none;
    report.what = recovery::mark_orphaned;
    static_cast<void>(copy_path(report.copy_left, step == journal_step::none ? std::string_view(mark) : name));
    name_copy_in(list, report);
    return journal_found::none;
}

// Does what the journal of a stopped run says is left to do.
void follow_journal(user_list_state& list, const journal_entry& entry, std::uint64_t owner, recovery_report& report,
                    failure_reason& why)
{
    switch (entry.step) {
    case journal_step::appending:
        report.what = list.place.exists ? cut_stopped_append(list, entry, why) : recovery::nothing;
        // The mark first, as a run that ends well clears them.
        if (report.what != recovery::cut_failed && (!list.place.exists || clear_list_mark_at(list.place.path)))
            clear_journal(list.journal);
        break;
    case journal_step::writing_new:
        report.removed = remove_stopped_new_list(list.journal, entry, owner);
        report.what = report.removed > 0 ? recovery::new_list_removed : recovery::nothing;
        break;
    case journal_step::copying_in: {
        constexpr recovery OUTCOMES[] = {recovery::copy_finished,     recovery::new_list_removed, recovery::nothing, recovery::copy_unfinished,
                                         recovery::copy_in_refused,   recovery::copy_other_file,  recovery::copy_list_changed,
                                         recovery::copy_left_over};
        const stopped_copy settled =
            settle_stopped_copy(list.journal, entry, list.place.path, owner, report.copy_left, report.problem, why);
        report.what = OUTCOMES[static_cast<std::size_t>(settled)];
        report.removed = settled == stopped_copy::dropped ? 1 : 0;
        break;
    }
    case journal_step::none:
        clear_journal(list.journal);
        break;
    }
}

} // namespace

recovery_report recover_user_list(user_list_state& list, failure_reason& why)
{
    recovery_report report{recovery::nothing, 0, {}, beside_problem::none, {}, {}};
    why = {};
    list_state state{};
    // Only the run's user or the list's owner may have written a journal that is followed.
    state.owner = UINT64_MAX;
    if (list.place.exists && !list_state_at(list.place.path, state, why)) {
        report.what = recovery::journal_unreadable;
        return report;
    }
    if (!place_journal(list.journal, list.place.path, list.place.dir)) {
        why = {ENAMETOOLONG, 0};
        report.what = recovery::journal_unreadable;
        return report;
    }
    journal_entry entry{};
    journal_found found = read_journal(list.journal, state.owner, entry, report.problem, why);
    if (found == journal_found::none && list.place.exists)
        found = find_journal_by_mark(list, state, entry, report, why);
    if (found == journal_found::none || report.what != recovery::nothing)
        return report;
    if (found == journal_found::unreadable || found == journal_found::refused) {
        report.what = found == journal_found::refused ? recovery::journal_refused : recovery::journal_unreadable;
        static_cast<void>(copy_path(report.copy_left, list.journal.path));
        return report;
    }
    // A journal naming a file no run makes is no run's: following it
    // would remove or copy over a file the operator keeps.
    if (found == journal_found::entry && (entry.step == journal_step::writing_new || entry.step == journal_step::copying_in) &&
        !names_a_runs_file(list.journal.list_name[0] != '\0' ? list.journal.list_name : list.place.path, entry.step, entry.name))
        found = journal_found::damaged;
    if (found == journal_found::damaged && list.place.exists && carries_copy_mark(list.place.path)) {
        // A copy began, and nothing tells how far: the operator takes the
        // whole new list or keeps the list, as for a mark without its journal.
        report.what = recovery::mark_orphaned;
        static_cast<void>(copy_path(report.copy_left, list.journal.path));
        static_cast<void>(copy_path(report.journal, list.journal.path));
        name_copy_in(list, report);
        return report;
    }
    if (found == journal_found::damaged) {
        // Only a write cut off by a power loss leaves it so, and the step
        // it was to tell of had not begun.
        clear_journal(list.journal);
        report.what = recovery::journal_damaged;
        return report;
    }
    follow_journal(list, entry, state.owner, report, why);
    static_cast<void>(copy_path(report.journal, list.journal.path));
    return report;
}
