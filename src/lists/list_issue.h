// Issues of a list: the newest BASE.NNN, its archive BASE.?NN, or the NODEDIFF that makes it, beside a base name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "system/file_calls.h"

// Returns true when name is an issue of base: base (its case folded as the
// file system folds it), a dot, then three digits or a letter and two
// digits; day is its number.
[[nodiscard]] bool is_issue_of(std::string_view name, std::string_view base, int& day);
// Returns true when issue a (changed at a_when, day a_day, named a_name)
// is newer than issue b: the later modification time, on a tie the later
// day across the turn of the year, then the later name.
[[nodiscard]] bool is_newer_issue(std::int64_t a_when, int a_day, std::string_view a_name, std::int64_t b_when, int b_day,
                                  std::string_view b_name);

// What keeps a base's newest issue from being chosen.
enum class choice_problem {
    none,
    folder_unreadable, // the folder could not be listed whole: path names it
    issue_unreadable,  // a name of an issue could not be looked at, or is a link to nothing: path names it
    strangers_issue,   // an issue in a sticky folder others may write to is another user's: path names it
    not_a_diff,        // the newest is named as a diff and holds none: path names it
};

// The file to read for a list argument.
struct list_choice {
    std::string_view path;        // the file itself, or its newest issue this build reads
    std::string_view passed_over; // the newer issues in a kind of archive no build reads, parted by ", "; empty when none
    std::string_view no_list;     // the newer issues that hold no list line, parted by ", "; empty when none
    choice_problem problem;
    failure_reason why; // for folder_unreadable and issue_unreadable; EPERM for strangers_issue
    bool special;       // path is there and no regular file (a FIFO, a device, a folder)
    int passed_over_count; // the issues named in passed_over
    int no_list_count;     // the issues named in no_list
};
// Returns the file to read for the list argument path: path itself when
// anything is there, else the newest issue of it that this build reads,
// a full list (BASE.NNN, BASE.?NN) or a diff (NODEDIFF.NNN, NODEDIFF.?NN
// beside NODELIST), written into buffer; the newer ones it cannot read go
// into skipped, the newer ones without a list line into empty, each named. When none can
// be read, the newest; without any, path, which then fails to open as any
// missing file does. FIFOs, devices, sockets and folders are no issues.
[[nodiscard]] list_choice choose_list_file(std::string_view path, std::span<char> buffer, std::span<char> skipped,
                                           std::span<char> empty);
