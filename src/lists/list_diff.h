// NODEDIFFs: telling one from a list, finding the issue it applies to beside it, and building the new issue in memory, chains included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lists/byte_stream.h"
#include "lists/crlf_io.h"
#include "lists/file_calls.h"

// How many diffs a chain may hold: half a year of weekly ones.
constexpr int MAX_DIFF_CHAIN = 26;

// Returns true when bytes begin as a NODEDIFF does: a first line (the first
// line of the issue it applies to), then a command line Cn, Dn or An.
[[nodiscard]] bool looks_like_diff(std::string_view head);

// Bytes the program holds in memory: a list read whole, or an issue built.
struct held_bytes {
    char* data; // nullptr when none
    std::size_t size;
    std::size_t capacity;
};
void release_bytes(held_bytes& bytes);

enum class diff_problem {
    none,
    bad_count,     // a command whose count is no number
    bad_command,   // a line where a command should stand that is none
    past_end,      // a copy or a delete past the old issue's end
    add_cut_short, // the diff ends inside the lines of an add
    crc_wrong,     // the issue built does not have the CRC its first line states
    no_issue,      // the issue it applies to is not there
    chain_too_long,
    unreadable,    // a file of the chain could not be read
    no_memory,
};

// Why a diff could not be applied: the diff, the reason in the program's
// words, and the first line of the issue looked for when none was there.
struct diff_failure {
    diff_problem problem;
    char diff[LINE_CAPACITY];     // the name of the diff that failed
    char reason[LINE_CAPACITY];   // in the program's words
    char looked_for[LINE_CAPACITY]; // empty unless problem is no_issue
};

// Applies diff to old, both whole in memory, into out (CR LF line ends,
// no end-of-file byte); then checks the CRC the new first line states.
// Returns false with failure's problem and reason set.
[[nodiscard]] bool apply_diff(std::string_view old, std::string_view diff, held_bytes& out, diff_failure& failure);

// Returns the day number a first line names ("Day number 362"), or -1.
[[nodiscard]] int day_of_first_line(std::string_view first_line);

// A list as it is to be read: its own stream, or one over the issue built
// from the diff it is.
struct list_source {
    byte_stream* stream;
    bool built;
    char made_from[1024]; // "nodelist.362 + nodediff.003 + nodediff.010"
    int made_day;         // the day number of the issue built, -1 when its first line names none
    diff_failure failure;
    held_bytes bytes;
    std::size_t read_at;
};
// Given a list's stream at its start, and the path of the file it came
// from (a list, or the archive it is a member of): a NODEDIFF is applied to
// the issue beside it that its first line names, built first from the
// diffs beside it where needed, and source's stream reads the new issue;
// any other list is source's stream itself. Only plain files are read
// beside it: the archive it may come from is being walked. Returns false
// when a diff could not be applied (source.failure says why).
[[nodiscard]] bool open_list_source(list_source& source, byte_stream* list, std::string_view path);
// Closes the stream over an issue built and lets its bytes go.
void close_list_source(list_source& source);
// Opens the list file at path for reading: a NODEDIFF, plain or packed,
// as the issue it makes, built before any archive is walked, so that the
// issues and diffs packed beside it can be read as well (a walk is one at
// a time). Returns the stream to walk; when a diff could not be applied,
// none, and source.failure says why. A pipe or a device is opened as it is.
[[nodiscard]] opened_stream open_list_file(list_source& source, std::string_view path);
// Returns the size of the issue a stream of open_list_file reads, 0 for any other stream.
[[nodiscard]] std::int64_t built_issue_size(const byte_stream* stream);
// Lets the bytes of an issue built go once its stream is closed.
void release_list_source(list_source& source);

// Returns true when the diff file at path (plain or packed) applies to an
// issue in its folder, directly or through other diffs there.
[[nodiscard]] bool diff_file_applies(std::string_view path);
// Returns true when the file at path (plain or packed) holds a NODEDIFF.
[[nodiscard]] bool is_diff_file(std::string_view path);
