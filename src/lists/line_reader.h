// Lines read: a list's lines and the user list's, whatever their line ends, and the rule that tells data lines from the rest.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct byte_stream;

// Room for one line of a list or of the user list: 255 bytes and the terminator.
constexpr std::size_t LINE_CAPACITY = 256;

// Every line read ends at CR LF, a bare LF or a bare CR: many copies of the
// lists have lost their CRs on the way, some their LFs, and editors on
// other systems leave user lists that way. A line longer than its buffer
// keeps what fits and the rest of it is dropped.

// Reads one line of a user list without its line end into line,
// zero-terminated; returns the number of bytes stored.
std::size_t read_user_list_line(std::span<char> line, byte_stream* stream);
// The commas that part a list line's first fields: behind the keyword, the
// number, the system, the place and the operator's name.
constexpr int LIST_LINE_COMMAS = 5;
// A list line and the places of its first commas.
struct list_line_view {
    std::string_view text;
    std::size_t comma[LIST_LINE_COMMAS];
    int commas;
    bool ends_crlf; // the line's CR LF lies just before the stream's read position
};
// Reads one line of a list, finding its first commas in the same pass;
// hands the line on where it lies in the stream's buffer when it can (valid
// until the stream is read again), and copies it into spare only when it
// must. The line keeps at most spare.size() - 1 bytes.
[[nodiscard]] list_line_view read_list_line(std::span<char> spare, byte_stream* stream);
// Returns true for a line that, after its leading spaces, is neither empty
// nor a comment beginning with ';'.
[[nodiscard]] bool is_data_line(std::string_view line);
