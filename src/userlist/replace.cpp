// The new list of an overwrite run: a file beside the user list that takes the old one's place once it is whole.
#include "userlist/replace.h"

#include <cerrno>
#include <cstdio>
#include <span>

#include <fcntl.h>

#include "lists/text_part.h"
#include "userlist/user_list_file.h"
#include "userlist/replace_platform.h"

namespace {

// Names for new lists before one is free are given up on.
constexpr int NAME_TRIES = 100;
// The copy goes through this many bytes at a time.
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 16;

char unique_char(std::uint64_t value)
{
    constexpr char LETTERS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return LETTERS[value % (sizeof LETTERS - 1)];
}

std::string_view name_of(const char* path)
{
    const std::string_view all(path);
    const std::size_t slash = all.find_last_of("/\\");
    return slash == std::string_view::npos ? all : text_from(all, slash + 1);
}

// Writes the copy-in name that belongs to the new list's name into out;
// false when name is no new list's or the result does not fit.
bool copy_in_name_of(std::string_view name, std::span<char> out)
{
    const std::size_t mark = name.rfind(NEW_LIST_MARK);
    if (mark == std::string_view::npos)
        return false;
    const std::string_view unique = text_from(name, mark + NEW_LIST_MARK.size());
    const int len = std::snprintf(out.data(), out.size(), "%.*s%.*s%.*s", static_cast<int>(mark), name.data(),
                                  static_cast<int>(COPY_IN_MARK.size()), COPY_IN_MARK.data(), static_cast<int>(unique.size()),
                                  unique.data());
    return len > 0 && static_cast<std::size_t>(len) < out.size();
}

// Opens the user list at target for writing in place; -1 with why set
// (EBUSY where another program holds it).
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

void close_old(new_list& fresh)
{
    if (fresh.has_old)
        static_cast<void>(file_close(fresh.old_fd));
    fresh.has_old = false;
    fresh.old_fd = -1;
}

// Only the copy must be told of through a power cut: a new list lost with
// its journal entry leaves no more than a spare file.
bool tell_journal(user_list_journal& journal, journal_step step, std::int64_t number, const char* path, failure_reason& why)
{
    journal_entry entry{step, number, {}};
    if (!copy_path(entry.name, name_of(path))) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    return write_journal(journal, entry, step == journal_step::copying_in, why);
}

// Writes all n bytes at the target's offset; touched is set once a byte of
// it may have changed. False with why set when they did not all get there.
bool write_all(int target, const char* data, std::size_t n, bool& touched, failure_reason& why)
{
    while (n > 0) {
        const long long done = file_write(target, data, n);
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

// Copies the size bytes of source over the bytes of target, in target's
// own file, cuts it to size and puts it on disk. failed only while not a
// byte of target can have changed.
replace_result copy_into(int target, int source, std::int64_t size, failure_reason& why)
{
    // Room first, without changing what a reader sees: a full disk then
    // stops the copy before it has touched the old list.
    if (!reserve_room(target, size, why))
        return replace_result::failed;
    if (file_seek(target, 0, SEEK_SET) != 0 || file_seek(source, 0, SEEK_SET) != 0) {
        why = errno_reason();
        return replace_result::failed;
    }
    char block[COPY_BLOCK];
    bool touched = false;
    for (std::int64_t at = 0; at < size;) {
        const std::int64_t left = size - at;
        const long long got = file_read(source, block, left < static_cast<std::int64_t>(sizeof block) ? static_cast<std::size_t>(left) : sizeof block);
        if (got <= 0) {
            why = got == 0 ? failure_reason{EIO, 0} : errno_reason();
            return touched ? replace_result::failed_half_copied : replace_result::failed;
        }
        if (!write_all(target, block, static_cast<std::size_t>(got), touched, why))
            return touched ? replace_result::failed_half_copied : replace_result::failed;
        at += got;
    }
    if (!file_cut(target, size) || !file_sync(target)) {
        why = errno_reason();
        return replace_result::failed_half_copied;
    }
    return replace_result::done;
}

// The copy into the old list, in steps a stopped run's successor can
// finish: the whole new list under its copy-in name and in the journal
// first, the copy, then the journal cleared and the new list removed.
replace_result copy_in_by_journal(new_list& fresh, user_list_journal& journal, failure_reason& why)
{
    char copy_in[PATH_CAPACITY];
    if (!copy_in_name_of(fresh.path, copy_in)) {
        why = {ENAMETOOLONG, 0};
        return replace_result::failed;
    }
    // Renamed before it is opened: Windows moves no file open without sharing its deletion.
    if (!rename_to_free_name(fresh.path, copy_in, why))
        return replace_result::failed;
    static_cast<void>(copy_path(fresh.path, copy_in));
    const int source = file_open(fresh.path, O_RDONLY);
    if (source < 0) {
        why = errno_reason();
        return replace_result::failed;
    }
    const std::int64_t size = file_size(source);
    if (!tell_journal(journal, journal_step::copying_in, size, fresh.path, why) || !sync_folder(fresh.dir, why)) {
        file_close(source);
        return replace_result::failed;
    }
    int target = fresh.has_old ? fresh.old_fd : open_for_copy_in(fresh.target, why);
    fresh.has_old = false;
    if (target < 0) {
        file_close(source);
        return why.error == EBUSY ? replace_result::failed_busy : replace_result::failed;
    }
    const replace_result copied = copy_into(target, source, size, why);
    file_close(source);
    if (!file_close(target) && copied == replace_result::done) {
        why = errno_reason();
        return replace_result::failed_half_copied;
    }
    if (copied != replace_result::done)
        return copied;
    // The journal goes first: a copy-in file without it is only a spare
    // copy, while a journal without its file could not be finished.
    if (!clear_journal(journal) || !file_remove(fresh.path)) {
        why = errno_reason();
        return replace_result::done_new_list_left;
    }
    fresh.path[0] = '\0';
    return replace_result::done;
}

} // namespace

int begin_new_list(new_list& fresh, user_list_journal& journal, const char* target, const char* dir, int old, failure_reason& why)
{
    fresh.path[0] = '\0';
    fresh.old_fd = old;
    fresh.has_old = old >= 0;
    fresh.in_place = false;
    why = {};
    if (!copy_path(fresh.target, target) || !copy_path(fresh.dir, dir)) {
        close_old(fresh);
        why = {ENAMETOOLONG, 0};
        return -1;
    }
    std::uint64_t seed = unique_seed();
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        char unique[NEW_LIST_UNIQUE + 1];
        for (std::size_t i = 0; i < NEW_LIST_UNIQUE; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            unique[i] = unique_char(seed >> 33);
        }
        unique[NEW_LIST_UNIQUE] = '\0';
        const int len = std::snprintf(fresh.path, sizeof fresh.path, "%s%.*s%s", target, static_cast<int>(NEW_LIST_MARK.size()),
                                      NEW_LIST_MARK.data(), unique);
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof fresh.path) {
            why = {ENAMETOOLONG, 0};
            break;
        }
        // The name is in the journal before the file is made: whatever is
        // left of this run, the next knows which file was its.
        if (!tell_journal(journal, journal_step::writing_new, 0, fresh.path, why))
            break;
        const int fd = create_new_list_file(fresh, why);
        if (fd >= 0)
            return fd;
        if (why.error != EEXIST)
            break;
    }
    fresh.path[0] = '\0';
    clear_journal(journal);
    close_old(fresh);
    return -1;
}

replace_result put_new_list_in_place(new_list& fresh, user_list_journal& journal, failure_reason& why)
{
    why = {};
    if (fresh.path[0] == '\0') {
        why = {ENOENT, 0};
        return replace_result::failed;
    }
    replace_result result = replace_result::failed_busy;
    if (!fresh.in_place) {
        result = rename_over_old(fresh, why);
        if (result == replace_result::done || result == replace_result::done_unsynced) {
            fresh.path[0] = '\0';
            close_old(fresh);
            clear_journal(journal);
            return result;
        }
    }
    // Where the old list cannot be renamed over, it is written into.
    if (result == replace_result::failed_busy)
        result = copy_in_by_journal(fresh, journal, why);
    if (result == replace_result::failed || result == replace_result::failed_busy)
        abandon_new_list(fresh, journal);
    close_old(fresh);
    return result;
}

void abandon_new_list(new_list& fresh, user_list_journal& journal)
{
    if (fresh.path[0] != '\0')
        static_cast<void>(file_remove(fresh.path));
    fresh.path[0] = '\0';
    clear_journal(journal);
    close_old(fresh);
}

void forget_new_list(new_list& fresh)
{
    fresh.path[0] = '\0';
    close_old(fresh);
}

replace_result finish_stopped_copy(user_list_journal& journal, const journal_entry& entry, const char* target, failure_reason& why)
{
    char copy_in[PATH_CAPACITY];
    if (!path_beside(journal, entry.name, copy_in)) {
        why = {ENAMETOOLONG, 0};
        return replace_result::failed_half_copied;
    }
    const int source = file_open(copy_in, O_RDONLY);
    if (source < 0) {
        why = errno_reason();
        return replace_result::failed_half_copied;
    }
    // A copy-in file of another size is not the list the journal tells of.
    if (file_size(source) != entry.number) {
        file_close(source);
        why = {EINVAL, 0};
        return replace_result::failed_half_copied;
    }
    const int fd = open_for_copy_in(target, why);
    if (fd < 0) {
        file_close(source);
        return replace_result::failed_half_copied;
    }
    replace_result copied = copy_into(fd, source, entry.number, why);
    file_close(source);
    if (!file_close(fd) && copied == replace_result::done) {
        why = errno_reason();
        copied = replace_result::failed;
    }
    if (copied != replace_result::done)
        return replace_result::failed_half_copied;
    if (!clear_journal(journal) || !file_remove(copy_in)) {
        why = errno_reason();
        return replace_result::done_new_list_left;
    }
    return replace_result::done;
}

bool names_a_runs_file(const char* target, journal_step step, std::string_view name)
{
    const std::string_view list = name_of(target);
    const std::string_view mark = step == journal_step::copying_in ? COPY_IN_MARK : NEW_LIST_MARK;
    return name.size() > list.size() + mark.size() && text_part(name, 0, list.size()) == list && text_part(name, list.size(), mark.size()) == mark;
}

int remove_stopped_new_list(user_list_journal& journal, const journal_entry& entry)
{
    int removed = 0;
    char path[PATH_CAPACITY];
    if (path_beside(journal, entry.name, path) && file_remove(path))
        ++removed;
    // A run stopped between naming its whole new list for the copy and
    // telling the journal so had not yet touched the old list.
    char twin[FILE_NAME_CAPACITY];
    if (copy_in_name_of(entry.name, twin) && path_beside(journal, twin, path) && file_remove(path))
        ++removed;
    clear_journal(journal);
    return removed;
}
