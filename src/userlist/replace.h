// The new list of an overwrite run: a file beside the user list that takes the old one's place once it is whole.
#pragma once

#include <cstddef>
#include <string_view>

#include "system/file_calls.h"
#include "userlist/user_list_journal.h"

// A new list is named after the user list and says what it is:
// "gate.usr.new-" and six letters or digits; once it is whole and must
// still be copied into the user list, "gate.usr.copy-in-" and the same six.
constexpr std::string_view NEW_LIST_MARK = ".new-";
constexpr std::string_view COPY_IN_MARK = ".copy-in-";
constexpr std::size_t NEW_LIST_UNIQUE = 6;

// How putting the new list in place ended.
enum class replace_result {
    done,
    done_new_list_left, // in place, but the new list's own file could not be removed
    done_unsynced,      // renamed into place, but the folder could not be put on disk
    failed,             // nothing changed: the old list stays, the new one is dropped
    failed_busy,        // as failed: another program holds the old list and it cannot be written
    failed_half_copied, // the copy into the old list broke off: the new list stays whole in its own file
};

// One overwrite run's new list.
struct new_list {
    char path[PATH_CAPACITY];   // the new list's file while there is one; empty otherwise
    char target[PATH_CAPACITY]; // the user list's file
    char dir[PATH_CAPACITY];    // the folder both lie in
    int old_fd;                 // the old list open for writing, when has_old
    bool has_old;
    bool in_place; // the new list is to be copied into the old one's file, not renamed over it
};

// Creates the new list beside target in its folder dir, its name in the
// journal first; old is the old list open for writing, or -1 when there is
// none, and is the new list's from now on. The new list gets the old one's
// owner, group, mode and ACL, and nothing else; where it cannot, or where
// the old list has other names (hard links), it will be copied into the
// old one at the end instead of renamed over it. Returns the new list's
// descriptor, or -1 with why set (the old one closed).
[[nodiscard]] int begin_new_list(new_list& fresh, user_list_journal& journal, const char* target, const char* dir, int old,
                                 failure_reason& why);
// Puts the new list, whole, on disk and closed, in the old one's place and
// puts that on disk; a copy into the old file goes by the journal, so that
// a run stopped in it is finished by the next. why is the system's reason
// for a failure.
[[nodiscard]] replace_result put_new_list_in_place(new_list& fresh, user_list_journal& journal, failure_reason& why);
// Drops the new list and its journal; the old one stays as it was.
void abandon_new_list(new_list& fresh, user_list_journal& journal);
// Lets go of the new list without removing it: after a copy that broke
// off, it is the only whole copy of the new list, and the journal says so.
void forget_new_list(new_list& fresh);
// True when name is one a run makes beside target at the step: its new
// list or its copy-in file, never the list itself or another file.
[[nodiscard]] bool names_a_runs_file(const char* target, journal_step step, std::string_view name);
// Removes the new list a stopped run's journal names, when it is one a run
// could have made (a regular file, no link, the run's user's or owner's), and clears the
// journal. Returns how many files went.
int remove_stopped_new_list(user_list_journal& journal, const journal_entry& entry, std::uint64_t owner);
