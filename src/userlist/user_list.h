// The user list "gate.usr": finding, locking, finishing what a stopped run left, opening, mending, records written whole, replacing, and its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/sync_behind.h"
#include "userlist/folder_lock.h"
#include "userlist/user_list_file.h"
#include "userlist/user_list_journal.h"
#include "userlist/list_records.h"
#include "userlist/replace.h"
#include "userlist/user_list_writer.h"

struct byte_stream;

// How a run opens the user list: its records appended to, or a new list
// written beside it that takes its place at the end.
enum class list_mode { append, overwrite };

// The user list as one run holds it, from finding it to letting go of it.
// A run makes it empty ({}) and ends it with release_user_list, however the run ends.
struct user_list_state {
    char given[PATH_CAPACITY]; // the path the run was given
    user_list_place place;
    folder_lock lock;
    user_list_journal journal;
    new_list fresh;          // overwrite mode's new list
    user_list_writer writer;      // the open user list
    syncing sync;            // a new list put on disk as it is written
    bool appending;
    bool created_by_run;     // an appended-to list this run created
    bool line_break_owed;    // the old last line lacks its line end
    bool line_break_put;     // the line end owed went into the writer
    bool end_marks_owed;     // DOS end marks behind append_from are to be cut off
    std::int64_t append_from; // where this run's records begin
    bool append_journaled;
    bool append_marked;      // the append's mark is on the file
    bool journal_refused;    // the journal could not be written: a stop may leave a part record
    bool folder_refused;     // a new list could not be created beside the old one
    char refused_folder[PATH_CAPACITY];
    char cut_record[RECORD_CAPACITY]; // the part record of a stopped run, cut off
    std::size_t cut_record_len;
};

// What finishing a stopped run's work came to.
enum class recovery {
    nothing,           // no run was stopped here
    new_list_removed,  // a stopped run's new list went (count in removed)
    copy_finished,     // a stopped copy of a new list into the user list was finished
    part_record_cut,   // a stopped run's last record, cut short, went (see dropped_cut_record)
    journal_damaged,   // a journal no run could have written whole went; nothing else was touched
    copy_unfinished,   // the stopped copy cannot be finished: gate.usr is part new list (see copy_left)
    journal_unreadable,
    cut_failed,        // the stopped run's part record cannot be cut off
    journal_refused,   // the journal is odd (see problem): not followed, nothing touched
    copy_in_refused,   // the copy-in file is odd (see problem), or not the new list the journal tells of
    copy_other_file,   // the journal was made for another file than gate.usr
    copy_list_changed, // gate.usr changed since the copy broke off: it is not copied over
    copy_left_over,    // the copy is whole, but its journal or file cannot be removed (see copy_left)
    mark_orphaned,     // gate.usr carries the mark of a copy whose journal is gone
};

struct recovery_report {
    recovery what;
    int removed;
    char copy_left[PATH_CAPACITY]; // the file the outcome concerns: the whole new list, the journal, the odd file
    beside_problem problem;        // journal_refused, copy_in_refused: what the file is
    char journal[PATH_CAPACITY];   // the journal followed, where the operator is to settle what the run cannot
};

// Finds the file behind the user list at path, following links as an open
// would, but never another user's link in a sticky folder that anyone may
// write to.
[[nodiscard]] user_list_problem find_user_list(user_list_state& list, std::string_view path, failure_reason& why);
// Takes, for the rest of the run, the exclusive locks every run on the same
// user list takes (its folder's and its file's); with wait, waits a moment
// for another run to let go. Once locked, the list has been found anew, so
// that what the run decides of it holds: problem says what stands in the way.
[[nodiscard]] lock_result lock_user_list(user_list_state& list, bool wait, user_list_problem& problem, failure_reason& why);
// Finishes or undoes what a run stopped on this list (killed, crashed, cut
// off by a power loss) left under way, by the journal beside the list;
// only while the lock is held.
[[nodiscard]] recovery_report recover_user_list(user_list_state& list, failure_reason& why);
// Opens the user list to append to it, or to overwrite it with a new list
// written beside the old one until finish_user_list puts it in its place;
// false with why set on failure.
[[nodiscard]] bool open_user_list(user_list_state& list, list_mode mode, failure_reason& why);
// Opens the old list that is appended to for reading its names from its
// start; nullptr with why set on failure. The caller closes it.
[[nodiscard]] byte_stream* read_old_list(const user_list_state& list, failure_reason& why);
// Returns the part record that a stopped run left and this run cut off; empty otherwise.
[[nodiscard]] std::string_view dropped_cut_record(const user_list_state& list);
// Writes out and closes the user list; a new list is synced to disk first
// and then takes the old one's place. Returns how that ended, with why set
// to the reason when it did not end well (a failed new list is dropped and
// the old one stays, unless the copy into it broke off).
[[nodiscard]] replace_result finish_user_list(user_list_state& list, failure_reason& why);
// Returns the folder when the last open could not create a new list there.
[[nodiscard]] std::string_view new_list_folder_refused(const user_list_state& list);
// Returns the new list's file while there is one (after a copy that broke off, the whole new list).
[[nodiscard]] std::string_view new_list_file(const user_list_state& list);
// Returns true when the user list existed when it was found under the lock.
[[nodiscard]] bool user_list_existed(const user_list_state& list);
// Returns true when the journal could not be written, so that a stop of
// this run could have left a part record that the next run cannot tell.
[[nodiscard]] bool user_list_unjournaled(const user_list_state& list);
// Returns how many records this run's appending put in the file for good.
[[nodiscard]] std::int64_t user_list_records_kept(const user_list_state& list);
// Returns true once a write to the user list has failed.
[[nodiscard]] bool user_list_write_failed(const user_list_state& list);
// Returns the reason of the user list's first failed write.
[[nodiscard]] failure_reason user_list_error(const user_list_state& list);
// Ends a run that cannot be finished: the records so far written out whole
// and the file closed, a new list dropped (the old one stays), and an
// appended-to list this run created removed unless keep_created.
void close_unfinished_user_list(user_list_state& list, bool keep_created);
// Lets go of the locks and of everything else the run held of the list.
void release_user_list(user_list_state& list);
// Writes the five header lines of a new user list.
void write_user_list_header(user_list_state& list);
// Writes one record; the first one behind an old last line that lacks its
// line end gets a CR LF first.
void write_user_record(user_list_state& list, std::string_view record);
