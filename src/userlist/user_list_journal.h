// The user list's journal: what a run has under way on gate.usr, kept beside it so that the next run can finish or undo what a killed one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lists/file_calls.h"

// The journal lies beside the user list: "gate.usr.journal".
constexpr std::string_view JOURNAL_MARK = ".journal";
// Room for a file name in the user list's folder, and its terminator.
constexpr std::size_t FILE_NAME_CAPACITY = 256;

// What a run had under way when it wrote the journal.
enum class journal_step {
    none,
    appending,   // records went to the end of the user list from offset on
    writing_new, // a new list was being written in the file name
    copying_in,  // the new list in name, whole, size bytes, was being copied into the user list
};

struct journal_entry {
    journal_step step;
    std::int64_t number; // appending: where the run's records begin; copying_in: the new list's size
    char name[FILE_NAME_CAPACITY];
};

struct user_list_journal {
    char path[PATH_CAPACITY];
    char dir[PATH_CAPACITY];
    bool on_disk; // the journal's file is there, this run's or a stopped run's
};

// How reading the journal went.
enum class journal_found { none, entry, damaged, unreadable };

// Places the journal beside the user list target in its folder dir; false
// when the path does not fit.
[[nodiscard]] bool place_journal(user_list_journal& journal, const char* target, const char* dir);
// Reads what a run that did not end left in the journal.
[[nodiscard]] journal_found read_journal(user_list_journal& journal, journal_entry& entry, failure_reason& why);
// Puts entry in the journal before the step it tells of begins; with
// durable, on disk too, and the folder when the journal is new, so that
// not even a power cut loses it. False with why set when it cannot.
[[nodiscard]] bool write_journal(user_list_journal& journal, const journal_entry& entry, bool durable, failure_reason& why);
// Removes the journal: nothing is under way any more. False when it is still there.
bool clear_journal(user_list_journal& journal);
// Writes the path of a file named name in the journal's folder into out; false when it does not fit.
[[nodiscard]] bool path_beside(const user_list_journal& journal, std::string_view name, char (&out)[PATH_CAPACITY]);
