// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "system/file_calls.h"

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
// Reads n bytes at offset from fd into out; false when they cannot be read.
[[nodiscard]] bool read_at(int fd, std::int64_t offset, char* out, std::size_t n);
// Makes the system put the names in folder dir on disk; true, too, where
// the file system cannot sync a folder and says so. False with why set.
[[nodiscard]] bool sync_folder(const char* dir, failure_reason& why);
// Writes the full path of the folder dir into out; false when it cannot be told.
[[nodiscard]] bool full_folder_path(const char* dir, std::span<char> out);

// Which file, in which state: what a journal is made for and checked against.
struct list_state {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::int64_t modified; // nanoseconds since 1970
    std::uint64_t owner;   // the owner's user id; 0 where the system has none
    std::int64_t names;    // the file's number of names (hard links)
};
// Reads the state of the open file fd; false with why set.
[[nodiscard]] bool list_state_of(int fd, list_state& state, failure_reason& why);
// Reads the state of the file at path, its links followed; false with why set (ENOENT when there is none).
[[nodiscard]] bool list_state_at(const char* path, list_state& state, failure_reason& why);

// What stands in the way of following a file the run's journal keeps beside the user list.
enum class beside_problem {
    none,
    missing,
    link,         // a symbolic link, dangling or not
    not_regular,  // a FIFO, a device or a folder
    foreign,      // owned by neither the run's user nor the user list's owner
    unreadable,
};
// Opens the file at path for reading only when it is a regular file, no
// link, owned by the run's user or by owner; never waits on a FIFO. Returns
// the descriptor, or -1 with problem (and why) set.
[[nodiscard]] int open_beside(const char* path, std::uint64_t owner, beside_problem& problem, failure_reason& why);

// The mark a copy into the user list's file, or an append to it, leaves on
// the file itself, so that a run through another of its names sees it
// unfinished: the step and the full path of the name whose journal tells of it.
enum class mark_result { set, unsupported, failed };
[[nodiscard]] mark_result set_list_mark(int fd, std::string_view name_path);
// Reads the mark of the file at path into out; false when it has none.
[[nodiscard]] bool read_list_mark(const char* path, std::span<char> out);
// Returns true when the file at path could carry a mark and carries none;
// false where it has one, keeps none, or the mark cannot be read.
[[nodiscard]] bool list_mark_absent(const char* path);
// Takes the mark off the open file fd, or the file at path; false when it is still there.
[[nodiscard]] bool clear_list_mark(int fd);
bool clear_list_mark_at(const char* path);
