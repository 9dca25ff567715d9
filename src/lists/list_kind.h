// What the first bytes of a file or a member are: a list, binary data, an archive no build reads; and whether a text holds list lines.
#pragma once

#include <string_view>

// Returns true when the first bytes of a file are those of an archive no
// build reads (ARC, ARJ), or of any archive in a build without the archive library.
[[nodiscard]] bool is_foreign_archive(std::string_view head);
// Returns the part of a stream's first bytes by which a list is told from
// binary data: its first line, at most 64 bytes of it. A list may hold odd
// bytes further on; binary data has them from its start.
[[nodiscard]] std::string_view list_opening(std::string_view head);
// Returns true when an opening can be a list's: text with no NUL byte and
// hardly a control byte but tabs, line ends, form feeds and DOS end marks.
[[nodiscard]] bool looks_like_text(std::string_view opening);
// Returns true when the whole lines among bytes (and the last one, when
// complete says the bytes are all there are) hold a nodelist or pointlist
// line: a Boss line, or an entry with a keyword the nodelist format has and
// a number, as the list's own line rules read it.
[[nodiscard]] bool holds_list_lines(std::string_view bytes, bool complete);
// Returns true when line begins as a nodelist or pointlist entry does: a
// keyword the format has (or none), then a comma.
[[nodiscard]] bool begins_with_list_keyword(std::string_view line);
