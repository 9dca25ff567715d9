// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "lists/file_calls.h"

// What stands in the way of using the file at the user list's path.
enum class user_list_problem {
    none,
    cannot_open,  // the path cannot be looked at
    not_regular,  // a FIFO, a device or a folder
    foreign_link, // another user's link in a folder anyone may write to
};

// Where the user list's file is.
struct user_list_place {
    char path[PATH_CAPACITY]; // the file itself, links followed
    char dir[PATH_CAPACITY];  // the folder it lies in ("." for none)
    bool exists;
};

// Finds the file behind path into place, following links as an open would,
// but never another user's link in a sticky folder that anyone may write to.
[[nodiscard]] user_list_problem find_user_list_file(std::string_view path, user_list_place& place, failure_reason& why);
// Sets place.dir to the folder part of place.path; false when it does not fit.
[[nodiscard]] bool set_user_list_folder(user_list_place& place);
// Opens the file found for appending (created when missing) or, without
// append, for writing in place: that file only, never a link put in its
// place since, never waiting on a FIFO. Returns the descriptor, or -1 with why set.
[[nodiscard]] int open_user_list_file(const user_list_place& place, bool append, failure_reason& why);
// Makes the system put the names in folder dir on disk; true, too, where
// the file system cannot sync a folder and says so. False with why set.
[[nodiscard]] bool sync_folder(const char* dir, failure_reason& why);
// Writes the full path of the folder dir into out; false when it cannot be told.
[[nodiscard]] bool full_folder_path(const char* dir, std::span<char> out);
