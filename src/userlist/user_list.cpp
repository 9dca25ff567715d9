// The user list "gate.usr": finding, locking, finishing what a stopped run left, opening, mending, records written whole, replacing, and its header.
#include "userlist/record_format.h"
#include "userlist/user_list.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include <fcntl.h>

#include "system/byte_stream.h"
#include "lists/line_reader.h"
#include "system/file_calls.h"
#include "userlist/copy_in.h"

namespace {

// A DOS editor's end-of-file mark.
constexpr char DOS_END_MARK = '\x1a';
// The end of a file is looked at this many bytes at a time.
constexpr std::size_t TAIL_BYTES = 512;

// Before the first byte of this run reaches an appended-to list, the
// journal says where its records begin: a run stopped while it writes
// leaves a part record that the next run then knows for its own.
void journal_appending(user_list_state& list)
{
    if (!list.appending || list.append_journaled || list.journal_refused)
        return;
    journal_entry entry{};
    entry.step = journal_step::appending;
    entry.append_from = list.append_from;
    failure_reason why{};
    // The journal names the file it was made for: one put in the list's
    // place since is no file this run wrote to.
    if (!list_state_of(list.writer.fd, entry.list, why) || !write_journal(list.journal, entry, true, why)) {
        list.journal_refused = true;
        return;
    }
    list.append_journaled = true;
    // Runs through the list's other names find the journal by the mark; a
    // file of one name needs none, and an append-only one takes none.
    char mark[PATH_CAPACITY];
    if (!journal_mark_text(list.journal, journal_step::appending, mark))
        return;
    const mark_result marked = set_list_mark(list.writer.fd, mark);
    list.append_marked = marked == mark_result::set;
    if (marked == mark_result::failed && entry.list.names > 1)
        list.journal_refused = true;
}

// The append is whole: the mark goes first, so that a journal is never
// left without the mark that leads other names to it.
void clear_append_journal(user_list_state& list)
{
    if (list.append_marked && !clear_list_mark_at(list.place.path))
        return;
    list.append_marked = false;
    clear_journal(list.journal);
}

// Cuts the end marks off once the list is to change: a run that fails
// before that leaves the list as it was, byte for byte.
bool cut_end_marks(user_list_state& list)
{
    if (!list.end_marks_owed)
        return true;
    list.end_marks_owed = false;
    if (file_cut(list.writer.fd, list.append_from))
        return true;
    list.writer.failed = true;
    list.writer.why = errno_reason();
    return false;
}

// Writes out what is gathered, the journal first; a part line a failed cut
// leaves stays in the journal for the next run to cut.
bool flush_whole_lines(user_list_state& list)
{
    if (list.writer.len > 0 && !list.writer.failed) {
        journal_appending(list);
        if (!cut_end_marks(list))
            return false;
    }
    return writer_flush(list.writer);
}

// Returns where the DOS end marks at the end of the file begin (its size
// when it has none), or -1 when the file cannot be read.
std::int64_t end_before_marks(int fd)
{
    std::int64_t end = file_seek(fd, 0, SEEK_END);
    char tail[TAIL_BYTES];
    while (end > 0) {
        const std::size_t n = end < static_cast<std::int64_t>(TAIL_BYTES) ? static_cast<std::size_t>(end) : TAIL_BYTES;
        if (!read_at(fd, end - static_cast<std::int64_t>(n), tail, n))
            return -1;
        std::size_t kept = n;
        while (kept > 0 && tail[kept - 1] == DOS_END_MARK)
            --kept;
        end -= static_cast<std::int64_t>(n - kept);
        if (kept > 0)
            return end;
    }
    return end;
}

// Readies an old list for records behind it: end marks go, and a last line
// without its line end (a hand-added record, say) gets one before the first
// new record. False with why set on failure.
bool mend_end_for_appending(user_list_state& list, int fd, failure_reason& why)
{
    const std::int64_t end = end_before_marks(fd);
    char last = '\n';
    if (end < 0 || (end > 0 && !read_at(fd, end - 1, &last, 1))) {
        why = errno_reason();
        return false;
    }
    list.line_break_owed = last != '\n' && last != '\r';
    list.end_marks_owed = end < file_size(fd);
    list.append_from = end;
    return true;
}

} // namespace

user_list_problem find_user_list(user_list_state& list, std::string_view path, failure_reason& why)
{
    list.folder_refused = false;
    if (!copy_path(list.given, path)) {
        why = {ENAMETOOLONG, 0};
        return user_list_problem::cannot_open;
    }
    return find_user_list_file(path, list.place, why);
}

lock_result lock_user_list(user_list_state& list, bool wait, user_list_problem& problem, failure_reason& why)
{
    problem = user_list_problem::none;
    // The lock is on the folder the list lies in: the file itself is
    // replaced by a new one in overwrite mode, and may not exist yet.
    const lock_result folder = lock_folder(list.lock, list.place.dir, wait);
    if (folder != lock_result::locked && folder != lock_result::locked_in_session)
        return folder;
    // What the run decides of the list, it decides from what it finds
    // under the lock: another run may have made or replaced it meanwhile.
    user_list_place now{};
    problem = find_user_list_file(list.given, now, why);
    if (std::string_view(now.dir) != list.place.dir) {
        // A link that now leads into another folder: that folder's lock counts.
        unlock_all(list.lock);
        list.place = now;
        return lock_result::busy;
    }
    list.place = now;
    if (problem != user_list_problem::none || !list.place.exists)
        return folder;
    const lock_result file = lock_file(list.lock, list.place.path, wait);
    return file == lock_result::locked ? folder : file;
}

bool open_user_list(user_list_state& list, list_mode mode, failure_reason& why)
{
    list.line_break_owed = false;
    why = {};
    if (list.journal.path[0] == '\0' && !place_journal(list.journal, list.place.path, list.place.dir)) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    if (mode == list_mode::append) {
        list.appending = true;
        const int fd = open_user_list_file(list.place, true, why);
        if (fd < 0)
            return false;
        list.created_by_run = !list.place.exists;
        if (!mend_end_for_appending(list, fd, why)) {
            file_close(fd);
            return false;
        }
        return writer_open(list.writer, fd, true, why);
    }
    // An existing list the run may not write is not replaced either.
    const int old = list.place.exists ? open_user_list_file(list.place, false, why) : -1;
    if (list.place.exists && old < 0)
        return false;
    const int fd = begin_new_list(list.fresh, list.journal, list.place.path, list.place.dir, old, why);
    if (fd < 0) {
        // A folder the run may not write in is noted, for the message that says why.
        list.folder_refused = why.error == EACCES || why.error == EPERM || why.error == EROFS;
        if (list.folder_refused && !full_folder_path(list.place.dir, list.refused_folder))
            list.folder_refused = copy_path(list.refused_folder, list.place.dir);
        return false;
    }
    if (!writer_open(list.writer, fd, false, why)) {
        abandon_new_list(list.fresh, list.journal);
        return false;
    }
    return true;
}

byte_stream* read_old_list(const user_list_state& list, failure_reason& why)
{
    const opened_stream opened = stream_open(list.place.path);
    why = opened.why;
    return opened.stream;
}

std::string_view dropped_cut_record(const user_list_state& list)
{
    return std::string_view(list.cut_record, list.cut_record_len);
}

replace_result finish_user_list(user_list_state& list, failure_reason& why)
{
    // A new list must be on disk before it takes the old one's place; an
    // appended one is as safe as the system keeps any file it writes.
    const bool replacing = !list.appending;
    const int sync_failure = stop_syncing_behind(list.sync);
    why = {sync_failure, 0};
    bool written = sync_failure == 0 && flush_whole_lines(list) && cut_end_marks(list) &&
                   (!replacing || writer_sync(list.writer));
    if (!writer_close(list.writer) && written)
        written = false;
    if (!written && why.error == 0)
        why = list.writer.why;
    // Only a closed file can take another's place everywhere.
    replace_result result = written ? replace_result::done : replace_result::failed;
    if (written && replacing)
        result = put_new_list_in_place(list.fresh, list.journal, why);
    if (result == replace_result::failed || result == replace_result::failed_busy) {
        if (replacing)
            abandon_new_list(list.fresh, list.journal);
    } else {
        list.created_by_run = false;
    }
    if (list.appending && !list.writer.part_line_left)
        clear_append_journal(list);
    if (result != replace_result::done && why.error == 0 && why.system == 0)
        why = {EIO, 0};
    return result;
}

std::string_view new_list_folder_refused(const user_list_state& list)
{
    return list.folder_refused ? std::string_view(list.refused_folder) : std::string_view();
}

std::string_view new_list_file(const user_list_state& list)
{
    return list.fresh.path;
}

bool user_list_existed(const user_list_state& list)
{
    return list.place.exists;
}

bool user_list_unjournaled(const user_list_state& list)
{
    return list.journal_refused;
}

std::int64_t user_list_records_kept(const user_list_state& list)
{
    const std::int64_t lines = list.writer.lines_out;
    return list.line_break_put && lines > 0 ? lines - 1 : lines;
}

bool user_list_write_failed(const user_list_state& list)
{
    return list.writer.failed;
}

failure_reason user_list_error(const user_list_state& list)
{
    return list.writer.why;
}

void close_unfinished_user_list(user_list_state& list, bool keep_created)
{
    if (list.writer.open) {
        static_cast<void>(flush_whole_lines(list));
        writer_close(list.writer);
    }
    if (!list.appending) {
        static_cast<void>(stop_syncing_behind(list.sync));
        if (list.fresh.path[0] != '\0')
            abandon_new_list(list.fresh, list.journal);
    }
    if (list.appending && list.created_by_run && !keep_created) {
        static_cast<void>(file_remove(list.place.path));
        list.created_by_run = false;
    }
    if (list.appending && !list.writer.part_line_left)
        clear_append_journal(list);
}

void release_user_list(user_list_state& list)
{
    if (list.writer.open)
        close_unfinished_user_list(list, true);
    static_cast<void>(stop_syncing_behind(list.sync));
    unlock_all(list.lock);
}

void write_user_list_header(user_list_state& list)
{
    for (const std::string_view line : user_list_header_lines())
        writer_put_line(list.writer, line);
}

void write_user_record(user_list_state& list, std::string_view record)
{
    // Records go out whole: what is gathered is written before one would not fit.
    if (writer_room(list.writer) < record.size() + 4) {
        flush_whole_lines(list);
        // A new list goes to disk as it grows, not all at the end.
        if (!list.appending)
            sync_behind(list.sync, list.writer.fd, list.writer.end);
    }
    if (list.line_break_owed) {
        writer_put(list.writer, "\r\n");
        list.line_break_owed = false;
        list.line_break_put = true;
    }
    writer_put_line(list.writer, record);
}
