// The copy of a whole new list into the user list's own file: marked on the file, told by the journal, finished whatever signal comes, and settled by the next run when one was stopped in it.
#include "userlist/copy_in.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include "userlist/replace_platform.h"

namespace {

// The copy goes through this many bytes at a time.
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 16;

// Writes all n bytes at the target's offset; touched is set once a byte of
// it may have changed. False with why set when they did not all get there.
bool write_all(int target, const char* data, std::size_t n, bool& touched, failure_reason& why)
{
    while (n > 0) {
        const long long done = file_write(target, data, n);
        // A signal is no failure: the copy goes on to its end.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            why = done == 0 ? failure_reason{ENOSPC, 0} : errno_reason();
            // A failed write may still have changed bytes before it failed.
            touched = true;
            return false;
        }
        touched = true;
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

copy_result copy_blocks(int target, int source, std::int64_t size, failure_reason& why)
{
    char block[COPY_BLOCK];
    bool touched = false;
    for (std::int64_t at = 0; at < size;) {
        const std::int64_t left = size - at;
        const long long got = file_read_through(source, block, left < static_cast<std::int64_t>(sizeof block) ? static_cast<std::size_t>(left) : sizeof block);
        if (got <= 0) {
            why = got == 0 ? failure_reason{EIO, 0} : errno_reason();
            return touched ? copy_result::half_copied : copy_result::failed;
        }
        if (!write_all(target, block, static_cast<std::size_t>(got), touched, why))
            return touched ? copy_result::half_copied : copy_result::failed;
        at += got;
    }
    return copy_result::done;
}

// Writes the path of a file named name in the folder of the journal into out.
bool copy_in_path(const user_list_journal& journal, const journal_entry& entry, char (&out)[PATH_CAPACITY])
{
    return path_beside(journal, entry.name, out);
}

// True when the file open at fd holds the very list the journal tells of.
bool holds_new_list(int fd, const journal_entry& entry)
{
    std::int64_t size = 0;
    std::uint64_t check = 0;
    failure_reason ignored{};
    return check_of_file(fd, size, check, ignored) && size == entry.new_size && check == entry.check;
}

// Whether the list at target is the one the copy was made for, part copied
// or not yet touched: marked by the copy, or as it was when the journal was made.
bool copy_was_made_for(const char* target, const list_state& now, const user_list_journal& journal, const journal_entry& entry)
{
    char mark[PATH_CAPACITY];
    char ours[PATH_CAPACITY];
    if (read_list_mark(target, mark) && journal_mark_text(journal, journal_step::copying_in, ours) && std::string_view(mark) == ours)
        return true;
    return now.size == entry.list.size && now.modified == entry.list.modified;
}

// True when the file at target carries no mark where it could carry one:
// a copy into it never began. Where the file system keeps no marks, or the
// mark cannot be read, that cannot be told.
bool copy_never_began(const char* target)
{
    return list_mark_absent(target);
}

} // namespace

int open_for_copy_in(const char* target, failure_reason& why)
{
    user_list_place place{};
    if (!copy_path(place.path, target)) {
        why = {ENAMETOOLONG, 0};
        return -1;
    }
    place.exists = true;
    return open_user_list_file(place, false, why);
}

bool check_of_file(int fd, std::int64_t& size, std::uint64_t& check, failure_reason& why)
{
    size = 0;
    check = LIST_CHECK_START;
    if (file_seek(fd, 0, SEEK_SET) != 0) {
        why = errno_reason();
        return false;
    }
    char block[COPY_BLOCK];
    for (;;) {
        // Blocks are folded whole whatever a read returns, so that the same
        // bytes always give the same check.
        std::size_t filled = 0;
        while (filled < sizeof block) {
            const long long got = file_read_through(fd, block + filled, sizeof block - filled);
            if (got < 0) {
                why = errno_reason();
                return false;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == 0)
            return true;
        check = fold_list_check(check, block, filled);
        size += static_cast<std::int64_t>(filled);
        if (filled < sizeof block)
            return true;
    }
}

copy_result copy_into(int target, int source, std::int64_t size, const char* mark_name, failure_reason& why)
{
    // A run through another name of the file finds the journal by the mark.
    if (mark_name[0] != '\0' && set_list_mark(target, mark_name) == mark_result::failed) {
        why = errno_reason();
        return copy_result::failed;
    }
    if (file_seek(target, 0, SEEK_SET) != 0 || file_seek(source, 0, SEEK_SET) != 0) {
        why = errno_reason();
        return copy_result::failed;
    }
    const copy_result copied = copy_blocks(target, source, size, why);
    if (copied != copy_result::done)
        return copied;
    if (!file_cut(target, size) || !file_sync(target)) {
        why = errno_reason();
        return copy_result::half_copied;
    }
    // A mark left is settled by the next run, which finds the list whole
    // by the journal the mark leads to.
    return clear_list_mark(target) ? copy_result::done : copy_result::done_marked;
}

bool clear_copy_in(user_list_journal& journal, const char* copy_in, char (&left)[PATH_CAPACITY], failure_reason& why)
{
    left[0] = '\0';
    if (!file_remove(copy_in) && errno != ENOENT) {
        why = errno_reason();
        static_cast<void>(copy_path(left, copy_in));
        return false;
    }
    if (!clear_journal(journal)) {
        why = errno_reason();
        static_cast<void>(copy_path(left, journal.path));
        return false;
    }
    return true;
}

stopped_copy settle_stopped_copy(user_list_journal& journal, const journal_entry& entry, const char* target, std::uint64_t owner,
                                 char (&file)[PATH_CAPACITY], beside_problem& problem, failure_reason& why)
{
    problem = beside_problem::none;
    file[0] = '\0';
    char copy_in[PATH_CAPACITY];
    if (!copy_in_path(journal, entry, copy_in)) {
        why = {ENAMETOOLONG, 0};
        return stopped_copy::unfinished;
    }
    const int fd = open_for_copy_in(target, why);
    list_state now{};
    if (fd < 0 || !list_state_of(fd, now, why)) {
        if (fd >= 0)
            file_close(fd);
        static_cast<void>(copy_path(file, journal.path));
        return stopped_copy::other_file;
    }
    stopped_copy result = stopped_copy::finished;
    // The journal goes only once no mark leads to it.
    bool mark_left = false;
    if (now.device != entry.list.device || now.inode != entry.list.inode) {
        result = stopped_copy::other_file;
        static_cast<void>(copy_path(file, journal.path));
    } else if (holds_new_list(fd, entry)) {
        // Whole already: a mark a stopped run left goes with the journal.
        mark_left = !clear_list_mark(fd);
    } else if (!copy_was_made_for(target, now, journal, entry)) {
        // Without the mark the copy never began, the mark being set before
        // its first byte: what changed the list since is the newer list.
        result = copy_never_began(target) ? stopped_copy::dropped : stopped_copy::list_changed;
        static_cast<void>(copy_path(file, copy_in));
    } else {
        static_cast<void>(copy_path(file, copy_in));
        const int source = open_beside(copy_in, owner, problem, why);
        // problem stays none for a copy-in file that is not the list the journal tells of.
        if (source < 0 && problem == beside_problem::missing && copy_never_began(target)) {
            // The old list is whole and no new list is left to finish.
            result = stopped_copy::spent;
        } else if (source < 0 || !holds_new_list(source, entry)) {
            result = stopped_copy::copy_in_refused;
        } else if (char mark[PATH_CAPACITY]; !journal_mark_text(journal, journal_step::copying_in, mark) ||
                   !reserve_room(fd, entry.new_size, why)) {
            result = stopped_copy::unfinished;
        } else {
            const copy_result copied = copy_into(fd, source, entry.new_size, mark, why);
            mark_left = copied == copy_result::done_marked;
            if (copied != copy_result::done && !mark_left)
                result = stopped_copy::unfinished;
        }
        if (source >= 0)
            file_close(source);
    }
    if (!file_close(fd) && result == stopped_copy::finished) {
        why = errno_reason();
        result = stopped_copy::unfinished;
    }
    if (result == stopped_copy::finished && mark_left) {
        static_cast<void>(file_remove(copy_in));
        return result;
    }
    if (result != stopped_copy::finished && result != stopped_copy::dropped && result != stopped_copy::spent)
        return result;
    // A journal whose new list is gone already leaves nothing removed to tell of.
    if (list_state there{}; result == stopped_copy::dropped && !list_state_at(copy_in, there, why))
        result = stopped_copy::spent;
    if (clear_copy_in(journal, copy_in, file, why))
        return result;
    return stopped_copy::left_over;
}
