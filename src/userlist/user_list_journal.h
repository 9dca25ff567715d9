// The user list's journal: what a run has under way on gate.usr, kept beside it so that the next run can finish or undo what a killed one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/file_calls.h"
#include "userlist/user_list_file.h"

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
    std::int64_t append_from; // appending: where the run's records begin
    std::int64_t new_size;    // copying_in: the new list's size
    char name[FILE_NAME_CAPACITY];
    list_state list;     // copying_in: the user list's file and state the copy was made for
    std::uint64_t check; // copying_in: the check of the new list's bytes
};

struct user_list_journal {
    char path[PATH_CAPACITY];
    char dir[PATH_CAPACITY];
    char list_name[PATH_CAPACITY]; // the full path of the user list's name the journal is beside; empty when it cannot be told
    bool on_disk; // the journal's file is there, this run's or a stopped run's
};

// How reading the journal went.
enum class journal_found {
    none,
    entry,
    damaged,
    unreadable,
    refused, // a link, no regular file, or another user's: not followed
};

// Places the journal beside the user list target in its folder dir (or
// beside another name of the list, in that name's folder); false when the
// path does not fit.
[[nodiscard]] bool place_journal(user_list_journal& journal, const char* target, const char* dir);
// Reads what a run that did not end left in the journal, when it is a
// regular file, no link, and the run's user's or owner's; problem says
// what it is otherwise.
[[nodiscard]] journal_found read_journal(user_list_journal& journal, std::uint64_t owner, journal_entry& entry,
                                         beside_problem& problem, failure_reason& why);
// The check of a list's bytes, as the journal keeps it; folded over the
// file's blocks in order, each whole but the last, starting from LIST_CHECK_START.
constexpr std::uint64_t LIST_CHECK_START = 14695981039346656037u;
[[nodiscard]] std::uint64_t fold_list_check(std::uint64_t check, const char* bytes, std::size_t n);
// Puts entry in the journal before the step it tells of begins; with
// durable, on disk too, and the folder when the journal is new, so that
// not even a power cut loses it. False with why set when it cannot.
[[nodiscard]] bool write_journal(user_list_journal& journal, const journal_entry& entry, bool durable, failure_reason& why);
// Removes the journal: nothing is under way any more. False when it is still there.
bool clear_journal(user_list_journal& journal);
// Writes the mark a step leaves on the user list's file into out: the
// step's word and the full path of the name the journal lies beside;
// false (out empty) when that path cannot be told.
bool journal_mark_text(const user_list_journal& journal, journal_step step, char (&out)[PATH_CAPACITY]);
// Takes the mark's step and name apart; false when it is none a run writes.
[[nodiscard]] bool parse_journal_mark(std::string_view mark, journal_step& step, std::string_view& name);
// Writes the path of a file named name in the journal's folder into out; false when it does not fit.
[[nodiscard]] bool path_beside(const user_list_journal& journal, std::string_view name, char (&out)[PATH_CAPACITY]);
