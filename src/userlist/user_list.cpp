// The user list "gate.usr": finding, locking, opening, mending, records written whole, replacing, and its header.
#include "userlist/user_list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "lists/crlf_io.h"
#include "lists/file_calls.h"
#include "lists/byte_stream.h"
#include "userlist/folder_lock.h"
#include "userlist/list_records.h"
#include "userlist/list_file.h"
#include "userlist/replace.h"
#include "userlist/sync_behind.h"

namespace {


// Set when an appended-to list ends without LF: the next record must not
// glue itself onto that last line.
bool line_break_owed = false;
// The file behind the user list's path, and the folder it lies in.
list_file_place place{};
// Set while an appended-to list is one this run created.
bool created_by_run = false;
// Set when a new list could not be created beside the old one: the folder, in full.
bool folder_refused = false;
char refused_folder[PATH_CAPACITY];

// The header is part of the file format and therefore in code page 866.
constexpr std::string_view HEADER_LINES[] = {
    ";",
    "; \x91\xaf\xa8\xe1\xae\xaa \xaf\xae\xab\xec\xa7\xae\xa2\xa0\xe2\xa5\xab\xa5\xa9 \xa3\xa5\xa9\xe2\xa0", // "; Список пользователей гейта"
    "; \x94\xae\xe0\xac\xa0\xe2 \xe1\xe2\xe0\xae\xaa\xa8: \xa0\xa4\xe0\xa5\xe1 \xa8\xac\xef", // "; Формат строки: адрес имя"
    ";",
    "",
};

// Writes out what is buffered. The first write that fails is cut back to
// the end of the last whole line that reached the file: the list never ends
// in part of a record. A part line a failed cut leaves is mended by the
// next run that appends.
bool flush_whole_lines(byte_stream* user_list)
{
    if (stream_write_failed(user_list))
        return false;
    if (stream_flush(user_list))
        return true;
    const failed_write failed = stream_failed_write(user_list);
    std::size_t keep = failed.done.size();
    while (keep > 0 && failed.done[keep - 1] != '\n')
        --keep;
    if (failed.at >= 0 && (keep < failed.done.size() || failed.done.empty()))
        static_cast<void>(file_cut(stream_descriptor(user_list), failed.at + static_cast<std::int64_t>(keep)));
    return false;
}

} // namespace

user_list_problem find_user_list(std::string_view path, failure_reason& why)
{
    folder_refused = false;
    return find_list_file(path, place, why);
}

namespace {

// A DOS editor's end-of-file mark.
constexpr char DOS_END_MARK = '\x1a';
// The system cuts a write short only at a page's end, so a record cut by a
// run that was killed leaves a file of a whole number of pages.
constexpr std::int64_t PAGE_BYTES = 4096;
constexpr std::size_t TAIL_BYTES = 512;

char cut_record[RECORD_CAPACITY];
std::size_t cut_record_len = 0;

// Reads the last n bytes before end into tail; false when they cannot be read.
bool read_tail(byte_stream* stream, std::int64_t end, char* tail, std::size_t n)
{
    if (!stream_seek(stream, end - static_cast<std::int64_t>(n), seek_from::start))
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = stream_getc(stream);
        if (c < 0)
            return false;
        tail[i] = static_cast<char>(c);
    }
    return true;
}

// Returns true for a line that begins like a record this program writes:
// a space, then an address up to the first space or the end.
bool looks_like_record(std::string_view line)
{
    if (line.size() < 2 || line[0] != ' ' || !((line[1] >= '0' && line[1] <= '9') || line[1] == '-'))
        return false;
    const std::size_t gap = line.find(' ', 1);
    return line.substr(1, gap == std::string_view::npos ? std::string_view::npos : gap - 1)
               .find_first_not_of("-0123456789:/.") == std::string_view::npos;
}

// Cuts the DOS end marks off the end at end; returns the new end, or -1
// when the file cannot be read or cut.
std::int64_t drop_end_marks(byte_stream* user_list, std::int64_t end)
{
    char tail[TAIL_BYTES];
    while (end > 0) {
        const std::size_t n = end < static_cast<std::int64_t>(TAIL_BYTES) ? static_cast<std::size_t>(end) : TAIL_BYTES;
        if (!read_tail(user_list, end, tail, n))
            return -1;
        std::size_t kept = n;
        while (kept > 0 && tail[kept - 1] == DOS_END_MARK)
            --kept;
        if (kept == n)
            return end;
        end -= static_cast<std::int64_t>(n - kept);
        if (!stream_truncate(user_list, end))
            return -1;
        if (kept > 0)
            return end;
    }
    return end;
}

// Looks at the last line of an old list ending at end: a record cut short
// by a killed run goes; another line without its line end is owed one.
// Returns false when the file cannot be read or cut.
bool mend_last_line(byte_stream* user_list, std::int64_t end)
{
    if (end == 0)
        return true;
    char tail[TAIL_BYTES];
    const std::size_t n = end < static_cast<std::int64_t>(TAIL_BYTES) ? static_cast<std::size_t>(end) : TAIL_BYTES;
    if (!read_tail(user_list, end, tail, n))
        return false;
    if (tail[n - 1] == '\n' || tail[n - 1] == '\r')
        return true;
    std::size_t start = n;
    while (start > 0 && tail[start - 1] != '\n' && tail[start - 1] != '\r')
        --start;
    const std::string_view line(tail + start, n - start);
    const bool whole_line_seen = start > 0 || n == static_cast<std::size_t>(end);
    if (!whole_line_seen || end % PAGE_BYTES != 0 || !looks_like_record(line) || line.size() >= sizeof cut_record) {
        line_break_owed = true;
        return true;
    }
    cut_record_len = copy_text(cut_record, line).size();
    return stream_truncate(user_list, end - static_cast<std::int64_t>(line.size()));
}

// Readies an old list for records behind it: end marks go, a record cut
// short by a killed run goes, and a last line without its line end gets one
// before the first new record. Returns the stream, or nullptr (closed) on failure.
byte_stream* mend_end_for_appending(byte_stream* user_list, failure_reason& why)
{
    cut_record_len = 0;
    std::int64_t end = stream_seek(user_list, 0, seek_from::end) ? stream_tell(user_list) : -1;
    if (end >= 0)
        end = drop_end_marks(user_list, end);
    if (end < 0 || !mend_last_line(user_list, end) || !stream_seek(user_list, 0, seek_from::end)) {
        why = stream_error(user_list);
        // A tail that shrank away while it was read says nothing of its own.
        if (why.error == 0)
            why = {EIO, 0};
        stream_close(user_list);
        return nullptr;
    }
    return user_list;
}

} // namespace

namespace {

// Takes the new list's descriptor into a stream; a folder the run may not
// write in is noted, for the message that says why.
byte_stream* adopt_new_list(int fd, failure_reason& why)
{
    if (fd < 0) {
        folder_refused = why.error == EACCES || why.error == EPERM || why.error == EROFS;
        if (folder_refused && !full_folder_path(place.dir, refused_folder))
            folder_refused = copy_path(refused_folder, place.dir);
        return nullptr;
    }
    byte_stream* user_list = stream_adopt(fd, false);
    if (user_list == nullptr) {
        why = {EMFILE, 0};
        abandon_new_list();
    }
    return user_list;
}

} // namespace

std::string_view dropped_cut_record()
{
    return std::string_view(cut_record, cut_record_len);
}

lock_result lock_user_list(bool wait)
{
    // The lock is on the folder the list lies in: the file itself is
    // replaced by a new one in overwrite mode, and may not exist yet.
    return lock_folder(place.dir, wait);
}

byte_stream* open_user_list(std::string_view run_mode, failure_reason& why)
{
    line_break_owed = false;
    why = {};
    if (run_mode == "a+b") {
        const int fd = open_list_file(place, true, why);
        created_by_run = fd >= 0 && !place.exists;
        if (fd < 0)
            return nullptr;
        byte_stream* user_list = stream_adopt(fd, true);
        if (user_list == nullptr) {
            why = {EMFILE, 0};
            return nullptr;
        }
        return mend_end_for_appending(user_list, why);
    }
    // An existing list the run may not write is not replaced either.
    const int old = place.exists ? open_list_file(place, false, why) : -1;
    if (place.exists && old < 0)
        return nullptr;
    const int fd = begin_new_list(place.path, place.dir, old, why);
    return adopt_new_list(fd, why);
}

replace_result finish_user_list(byte_stream* user_list, failure_reason& why)
{
    // A new list must be on disk before it takes the old one's place; an
    // appended one is as safe as the system keeps any file it writes.
    const bool replacing = !new_list_path().empty();
    const int sync_failure = stop_syncing_behind();
    why = {sync_failure, 0};
    bool written = sync_failure == 0 && flush_whole_lines(user_list) && (!replacing || stream_sync(user_list));
    if (!written && why.error == 0)
        why = stream_error(user_list);
    if (!stream_close(user_list) && written) {
        written = false;
        why = stream_error(user_list);
    }
    // Only a closed file can take another's place everywhere.
    replace_result result = written ? replace_result::done : replace_result::failed;
    if (written && replacing)
        result = put_new_list_in_place(why);
    if (result == replace_result::failed || result == replace_result::failed_busy)
        abandon_user_list();
    else
        created_by_run = false;
    if (result != replace_result::done && why.error == 0 && why.system == 0)
        why = {EIO, 0};
    return result;
}

bool user_list_existed()
{
    return place.exists;
}

void drop_created_user_list()
{
    if (created_by_run)
        file_remove(place.path);
    created_by_run = false;
}

void close_unfinished_user_list(byte_stream* user_list)
{
    flush_whole_lines(user_list);
    stream_close(user_list);
}

void abandon_user_list()
{
    if (new_list_path().empty())
        return;
    (void)stop_syncing_behind();
    abandon_new_list();
}

std::string_view new_list_folder_refused()
{
    return folder_refused ? std::string_view(refused_folder) : std::string_view();
}

int clear_stale_new_lists()
{
    return remove_stale_new_lists(place.path, place.dir);
}

void write_user_list_header(byte_stream* user_list)
{
    for (const std::string_view line : HEADER_LINES)
        write_crlf_line(line, user_list);
}

void write_user_record(std::string_view record, byte_stream* user_list)
{
    // Records go out whole: the buffer is written before one would not fit.
    if (stream_room(user_list) < record.size() + 4) {
        flush_whole_lines(user_list);
        // A new list goes to disk as it grows, not all at the end.
        if (!new_list_path().empty())
            sync_behind(stream_descriptor(user_list), stream_tell(user_list));
    }
    if (line_break_owed) {
        stream_write(user_list, "\r\n");
        line_break_owed = false;
    }
    write_crlf_line(record, user_list);
}
