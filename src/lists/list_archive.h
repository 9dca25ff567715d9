// Lists inside archives: telling an archive by its first bytes, and reading its members one by one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct text_stream;

enum class list_kind {
    text,            // a list to read as it is
    archive,         // an archive this build reads
    foreign_archive, // an archive this build cannot read (ARC, ARJ, or any without the archive library)
};

// Returns what a file whose first bytes are head is.
[[nodiscard]] list_kind list_kind_of(std::string_view head);
// Starts reading the archive whose bytes come from file, a stream at its
// start; false when it cannot be read (archive_failure says why).
[[nodiscard]] bool archive_open(text_stream* file);
enum class member_step { member, end, failed };
// Moves to the next regular member: its name into name (cut to fit), the
// name's length into name_len, its size (0 when not known) into size.
[[nodiscard]] member_step archive_next_member(std::span<char> name, std::size_t& name_len, std::int64_t& size);
// Opens a stream over the bytes of the member archive_next_member moved to;
// nullptr when no stream is free.
[[nodiscard]] text_stream* archive_member_stream();
// Ends the reading of the archive; the file's stream stays the caller's.
void archive_close();
// Returns the archive library's words for the last failure.
[[nodiscard]] std::string_view archive_failure();
