// A list as it is to be read: a NODEDIFF built, through its chain, into the issue it makes from the issue beside it, found by its first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/byte_stream.h"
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
};
// The one road of every list to its records, however it arrived: named,
// found by a base, alone in an archive or any member of one, plain or
// packed. Given a list's stream at its start, the path of the file it came
// from (a list, or the archive it is a member of) and the member it is
// ("" for the file itself, or for the archive's first list, which the
// chain finds by the archive's name): a byte order mark is passed over; a
// NODEDIFF is applied to the issue beside it that its first line names,
// built first from the diffs beside it where needed, plain or packed, and
// source's stream reads the new issue; any other list is source's stream
// itself. Another member's diff is named "file:member". Returns false when
// a diff could not be applied (source.failure says why).
[[nodiscard]] bool open_list_source(list_source& source, byte_stream* list, std::string_view path, std::string_view member);
// Closes the stream over an issue built and lets its bytes go.
void close_list_source(list_source& source);
// Returns the size of the issue a stream of open_list_source reads, 0 for any other stream.
[[nodiscard]] std::int64_t built_issue_size(const byte_stream* stream);
// Returns the names an issue built was made from, parted by " + ".
[[nodiscard]] std::string_view made_from_text(const list_source& source);
