// The new list of an overwrite run: a file beside the user list that takes the old one's place once it is whole.
#include "userlist/replace.h"

#include <cerrno>
#include <cstdio>
#include <span>

#include <fcntl.h>

#include "system/text_part.h"
#include "userlist/user_list_file.h"
#include "userlist/copy_in.h"
#include "userlist/replace_platform.h"

namespace {

// Names for new lists before one is free are given up on.
constexpr int NAME_TRIES = 100;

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

void close_old(new_list& fresh)
{
    if (fresh.has_old)
        static_cast<void>(file_close(fresh.old_fd));
    fresh.has_old = false;
    fresh.old_fd = -1;
}

// Only the copy must be told of through a power cut: a new list lost with
// its journal entry leaves no more than a spare file.
bool tell_journal(user_list_journal& journal, journal_entry& entry, const char* path, failure_reason& why)
{
    if (!copy_path(entry.name, name_of(path))) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    return write_journal(journal, entry, entry.step == journal_step::copying_in, why);
}

// A list whose folder's full path cannot be told gets no mark, and only
// runs through this name would see its copy: one with a second name is not
// copied into at all.
bool seen_through_every_name(bool marked, const list_state& list, failure_reason& why)
{
    if (marked || list.names <= 1)
        return true;
    why = {ENAMETOOLONG, 0};
    return false;
}

// The copy into the old list, in steps a stopped run's successor can
// finish: the whole new list under its copy-in name and in the journal
// first, with the old list's file and state it is made for, the copy, then
// the new list removed and the journal cleared.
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
    journal_entry entry{};
    entry.step = journal_step::copying_in;
    const int target = fresh.has_old ? fresh.old_fd : open_for_copy_in(fresh.target, why);
    fresh.has_old = false;
    if (target < 0) {
        file_close(source);
        return why.error == EBUSY ? replace_result::failed_busy : replace_result::failed;
    }
    copy_result copied = copy_result::failed;
    char mark[PATH_CAPACITY];
    const bool marked = journal_mark_text(journal, journal_step::copying_in, mark);
    // Room first, without changing what a reader sees, so that a full disk
    // stops the copy before it touches the old list; and before the state
    // the journal records, as reserving changes the file's time.
    if (check_of_file(source, entry.new_size, entry.check, why) && reserve_room(target, entry.new_size, why) &&
        list_state_of(target, entry.list, why) && seen_through_every_name(marked, entry.list, why) &&
        tell_journal(journal, entry, fresh.path, why) && sync_folder(fresh.dir, why))
        copied = copy_into(target, source, entry.new_size, mark, why);
    file_close(source);
    const bool whole = copied == copy_result::done || copied == copy_result::done_marked;
    if (!file_close(target) && whole) {
        why = errno_reason();
        return replace_result::failed_half_copied;
    }
    if (!whole)
        return copied == copy_result::failed ? replace_result::failed : replace_result::failed_half_copied;
    if (copied == copy_result::done_marked) {
        // The mark leads every name to the journal, which the next run finds
        // fulfilled: it takes the mark off and then the journal.
        static_cast<void>(file_remove(fresh.path));
        fresh.path[0] = '\0';
        return replace_result::done;
    }
    char left[PATH_CAPACITY];
    if (!clear_copy_in(journal, fresh.path, left, why)) {
        static_cast<void>(copy_path(fresh.path, left));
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
        journal_entry entry{};
        entry.step = journal_step::writing_new;
        if (!tell_journal(journal, entry, fresh.path, why))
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

bool names_a_runs_file(const char* target, journal_step step, std::string_view name)
{
    const std::string_view list = name_of(target);
    const std::string_view mark = step == journal_step::copying_in ? COPY_IN_MARK : NEW_LIST_MARK;
    return name.size() > list.size() + mark.size() && text_part(name, 0, list.size()) == list && text_part(name, list.size(), mark.size()) == mark;
}

int remove_stopped_new_list(user_list_journal& journal, const journal_entry& entry, std::uint64_t owner)
{
    // Only what a run could have made goes: a regular file, no link, the
    // run's user's or the list owner's; anything else at the name stays.
    const auto remove_runs_file = [owner](const char* path) {
        beside_problem problem = beside_problem::none;
        failure_reason why{};
        const int fd = open_beside(path, owner, problem, why);
        if (fd < 0)
            return false;
        file_close(fd);
        return file_remove(path);
    };
    int removed = 0;
    char path[PATH_CAPACITY];
    if (path_beside(journal, entry.name, path) && remove_runs_file(path))
        ++removed;
    // A run stopped between naming its whole new list for the copy and
    // telling the journal so had not yet touched the old list.
    char twin[FILE_NAME_CAPACITY];
    if (copy_in_name_of(entry.name, twin) && path_beside(journal, twin, path) && remove_runs_file(path))
        ++removed;
    clear_journal(journal);
    return removed;
}
