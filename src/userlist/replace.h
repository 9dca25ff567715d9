// The new list of an overwrite run: a file beside the user list that takes the old one's place once it is whole.
#pragma once

#include <cstddef>
#include <string_view>

#include "lists/file_calls.h"

// A new list is named after the user list and says what it is:
// "gate.usr.new-" and six letters or digits.
constexpr std::string_view NEW_LIST_MARK = ".new-";
constexpr std::size_t NEW_LIST_UNIQUE = 6;

// How putting the new list in place ended.
enum class replace_result {
    done,
    done_new_list_left, // in place, but the new list's own file could not be removed
    done_unsynced,      // renamed into place, but the folder could not be put on disk
    failed,             // nothing changed: the old list stays, the new one is dropped
    failed_busy,        // as failed: another program holds the old list and it cannot be written
    failed_half_copied, // the copy into the old list broke off: the new list stays in its own file
};

// Creates the new list beside target in its folder dir; old is the old list
// open for writing, or -1 when there is none, and is the module's from now
// on. The new list gets the old one's owner, group, mode and ACL; where it
// cannot, or where the old list has other names (hard links), it will be
// copied into the old one at the end instead of renamed over it. Returns
// the new list's descriptor, or -1 with why set (the old one closed).
[[nodiscard]] int begin_new_list(const char* target, const char* dir, int old, failure_reason& why);
// Returns the new list's path while there is one; empty otherwise.
[[nodiscard]] std::string_view new_list_path();
// Puts the new list, whole, on disk and closed, in the old one's place and
// puts that on disk. why is the system's reason for a failure.
[[nodiscard]] replace_result put_new_list_in_place(failure_reason& why);
// Drops the new list; the old one stays as it was.
void abandon_new_list();
// Lets go of the new list without removing it: after a copy that broke
// off, it is the only whole copy of the new list.
void forget_new_list();
// Removes the new lists that killed runs left beside target in dir; only
// while the user list's lock is held, before a new list of this run is
// begun. Returns how many went.
int remove_stale_new_lists(const char* target, const char* dir);
// Returns true when name is a new list of the user list named base.
[[nodiscard]] bool is_new_list_name(std::string_view name, std::string_view base);
