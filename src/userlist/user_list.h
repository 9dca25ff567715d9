// The user list "gate.usr": finding, locking, opening, mending, records written whole, replacing, and its header.
#pragma once

#include <cstddef>
#include <string_view>

#include "userlist/folder_lock.h"
#include "userlist/list_file.h"
#include "userlist/replace.h"

struct byte_stream;

constexpr std::string_view USER_LIST_PATH = "gate.usr";

// Finds the file behind the user list at path, following links as an open
// would, but never another user's link in a sticky folder that anyone may
// write to; remembers it for the calls below.
[[nodiscard]] user_list_problem find_user_list(std::string_view path, failure_reason& why);
// Takes an exclusive lock, for the rest of the run, that every run on the
// same user list takes; with wait, waits a moment for another run to let go.
[[nodiscard]] lock_result lock_user_list(bool wait);
// Opens the user list with run_mode "a+b" (append to the file) or "w+b"
// (a new list, written beside the old one until finish_user_list puts it in
// its place); nullptr with why set on failure.
[[nodiscard]] byte_stream* open_user_list(std::string_view run_mode, failure_reason& why);
// Returns the last line of the old list when appending dropped it as a
// record cut short by a run that was killed; empty otherwise.
[[nodiscard]] std::string_view dropped_cut_record();
// Writes out and closes the user list; a new list is synced to disk first
// and then takes the old one's place. Returns how that ended, with why set
// to the reason when it did not end well (a failed new list is dropped and
// the old one stays, unless the copy into it broke off).
[[nodiscard]] replace_result finish_user_list(byte_stream* user_list, failure_reason& why);
// Returns the folder when the last open could not create a new list there.
[[nodiscard]] std::string_view new_list_folder_refused();
// Removes new lists that killed runs left beside the user list; only while
// the lock is held. Returns how many went.
int clear_stale_new_lists();
// Returns true when the user list existed when it was found.
[[nodiscard]] bool user_list_existed();
// Removes an appended-to list that this run created, once the run has
// failed: a failed run leaves no file it made.
void drop_created_user_list();
// Writes out the records so far, whole, and closes the user list of a run
// that cannot be finished.
void close_unfinished_user_list(byte_stream* user_list);
// Drops a new list that will not be finished; the old one stays. Does
// nothing in append mode or once the list is finished.
void abandon_user_list();
// Writes the five header lines of a new user list.
void write_user_list_header(byte_stream* user_list);
// Writes one record; the first one behind an old last line that lacks its
// line end gets a CR LF first.
void write_user_record(std::string_view record, byte_stream* user_list);
