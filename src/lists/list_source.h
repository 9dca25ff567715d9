// A list as it is to be read: a NODEDIFF built, through its chain, into the issue it makes from the issue beside it, found by its first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/byte_stream.h"
#include "archives/list_archive.h"
#include "lists/list_diff.h"

// A list as it is to be read: its own stream, or one over the issue built
// from the diff it is.
struct list_source {
    byte_stream* stream;
    bool built;
    held_bytes made_from; // "nodelist.362 + nodediff.003 + nodediff.010", whatever its length
    int made_day;         // the day number of the issue built, -1 when its first line names none
    diff_failure failure;
    held_bytes bytes;
    std::size_t read_at;
    // A packed file's walk, begun to tell whether its first list is a
    // diff, for the run to go on with, and its first step, not yet taken
    // up; nullptr when none was begun.
    list_walk* walk;
    walk_next first;
    bool diff_in_walk; // the walk's first list is the diff built, to be read as its issue
};
// Given a list's stream at its start, the path of the file it came from
// (a list, or the archive it is a member of) and the member it is ("" for
// the file itself): a NODEDIFF is applied to the issue beside it that its
// first line names, built first from the diffs beside it where needed, plain
// or packed, and source's stream reads the new issue; any other list is
// source's stream itself. A member's diff is named "file:member". Returns
// false when a diff could not be applied (source.failure says why).
[[nodiscard]] bool open_list_source(list_source& source, byte_stream* list, std::string_view path, std::string_view member);
// Closes the stream over an issue built and lets its bytes go.
void close_list_source(list_source& source);
// Takes the list file at path, just opened (opened: its stream, or why it
// could not be), for reading: a NODEDIFF, plain or packed, as the issue it
// makes, built before any archive is walked, so that the issues and diffs
// packed beside it can be read as well (a walk is one at a time). Returns
// the stream to walk, and in source the walk begun on it, if any; when a
// diff could not be applied, none, and source.failure says why. A pipe or
// a device is read as it is.
[[nodiscard]] opened_stream open_list_file(list_source& source, std::string_view path, opened_stream opened);
// Returns the walk's next step as the run reads it: a packed diff's member
// as the issue built from it, any other step as it is.
[[nodiscard]] walk_next next_source_step(list_source& source, const walk_next& next);
// Returns the size of the issue a stream of open_list_file reads, 0 for any other stream.
[[nodiscard]] std::int64_t built_issue_size(const byte_stream* stream);
// Lets the bytes of an issue built go once its stream is closed.
void release_list_source(list_source& source);

// Returns true when the file at path (plain or packed) holds a NODEDIFF.
[[nodiscard]] bool is_diff_file(std::string_view path);
// Returns the names an issue built was made from, parted by " + ".
[[nodiscard]] std::string_view made_from_text(const list_source& source);
