// What the first bytes of a file or a member are: text, binary data, or an archive no build reads.
#pragma once

#include <string_view>

// Returns true when the first bytes begin with the mark of an archive or a
// filter the archive library reads (or of a program, which may be a
// self-extracting archive): the one table of the kinds of archive.
[[nodiscard]] bool packed_by_mark(std::string_view head);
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
// Returns true when a file whose first bytes are head is read as it is,
// not through the archive walk: text in its first 512 bytes, and no
// archive no build reads.
[[nodiscard]] bool is_plain_text(std::string_view head);
