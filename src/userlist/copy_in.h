// The copy of a whole new list into the user list's own file: marked on the file, told by the journal, finished whatever signal comes, and settled by the next run when one was stopped in it.
#pragma once

#include <cstdint>

#include "system/file_calls.h"
#include "userlist/user_list_file.h"
#include "userlist/user_list_journal.h"

// How a copy into the user list's file ended.
enum class copy_result {
    done,
    done_marked, // whole, but its mark is still on the file: the journal stays until the next run takes the mark off
    failed,      // not a byte of the user list changed
    half_copied, // the copy broke off: the whole new list stays in its own file
};

// Opens the user list at target for writing in place; -1 with why set
// (EBUSY where another program holds it).
[[nodiscard]] int open_for_copy_in(const char* target, failure_reason& why);
// Reads the whole of fd from its start into size and check; false with why set.
[[nodiscard]] bool check_of_file(int fd, std::int64_t& size, std::uint64_t& check, failure_reason& why);
// Copies the size bytes of source over the bytes of target, in target's own
// file, cuts it to size and puts it on disk; target carries mark (empty
// for none) from before its first byte changes until the copy is whole.
// The room is reserved by the caller, before the journal records the
// target's state: reserving changes the file's time. A signal does not stop it.
[[nodiscard]] copy_result copy_into(int target, int source, std::int64_t size, const char* mark_name, failure_reason& why);
// After a whole copy: the copy-in file goes, then the journal, so that a
// stop between them leaves a journal the next run sees fulfilled. False
// with why set and left naming what is still there.
[[nodiscard]] bool clear_copy_in(user_list_journal& journal, const char* copy_in, char (&left)[PATH_CAPACITY], failure_reason& why);

// What a stopped run's copy came to.
enum class stopped_copy {
    finished,        // copied now, or found whole; journal and copy-in file gone (the journal stays while a mark does)
    dropped,         // the copy had not begun and the list has changed since: the stopped run's new list went
    spent,           // the copy had not begun and its new list is gone: only the journal went
    unfinished,      // the copy broke off again: gate.usr is part new list
    copy_in_refused, // the copy-in file is odd (problem), or not the list the journal tells of
    other_file,      // the journal was made for another file than the user list
    list_changed,    // the user list changed since the copy broke off: copying would go over a newer list
    left_over,       // the copy is whole, but the journal or its file cannot be removed
};

// Finishes the copy a stopped run's journal tells of into target, when the
// journal proves it was made for target's file in its present state;
// owner is the user list's owner. file names the file the outcome concerns.
[[nodiscard]] stopped_copy settle_stopped_copy(user_list_journal& journal, const journal_entry& entry, const char* target,
                                               std::uint64_t owner, char (&file)[PATH_CAPACITY], beside_problem& problem,
                                               failure_reason& why);
