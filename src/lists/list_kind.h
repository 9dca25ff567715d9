// Whether a text holds a nodelist's or pointlist's lines, as the list's own line rules read them.
#pragma once

#include <string_view>

#include "archives/list_archive.h"

// Returns true when the whole lines among bytes (and the last one, when
// complete says the bytes are all there are) hold a nodelist or pointlist
// line: a Boss line, or an entry with a keyword the nodelist format has and
// a number, as the list's own line rules read it.
[[nodiscard]] bool holds_list_lines(std::string_view bytes, bool complete);
// Reads the rest of a member whose first bytes hold no list line and
// tells whether a list line comes further on: its lines, cut where the
// stream's blocks end, are put back together up to a line's room.
[[nodiscard]] bool list_line_further(byte_stream* member);
// The lists' rules as the archive walk asks them of a member.
inline constexpr list_rules LIST_RULES{holds_list_lines, list_line_further};
// Returns true when line begins as a nodelist or pointlist entry does: a
// keyword the format has (or none), then a comma.
[[nodiscard]] bool begins_with_list_keyword(std::string_view line);
