// CR LF line input and output, and the rule that tells data lines from the rest.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct byte_stream;

// Room for one line of a list or of the user list: 255 bytes and the terminator.
constexpr std::size_t LINE_CAPACITY = 256;

// Reads one line without its CR LF into line, zero-terminated; a longer line
// keeps its first line.size() - 1 bytes and the rest of it is dropped.
// Returns the number of bytes stored.
std::size_t read_crlf_line(std::span<char> line, byte_stream* stream);
// Reads one line of a list like read_crlf_line, except that a bare LF or a
// bare CR ends the line too: many copies of the lists have lost their CRs
// on the way, some their LFs.
std::size_t read_list_line(std::span<char> line, byte_stream* stream);
// Reads one line of a user list like read_crlf_line, except that a bare LF
// or a bare CR ends the line too, as editors on other systems leave them.
std::size_t read_any_line(std::span<char> line, byte_stream* stream);
// The commas that part a list line's first fields: behind the keyword, the
// number, the system, the place and the operator's name.
constexpr int LIST_LINE_COMMAS = 5;
// A list line and the places of its first commas.
struct list_line_view {
    std::string_view text;
    std::size_t comma[LIST_LINE_COMMAS];
    int commas;
};
// Reads one list line as read_list_line does, finding its first commas in
// the same pass; hands the line on where it lies in the stream's buffer
// when it can (valid until the stream is read again), and copies it into
// spare only when it must.
[[nodiscard]] list_line_view read_list_line_view(std::span<char> spare, byte_stream* stream);
// Writes text and CR LF; a failure shows on the stream.
void write_crlf_line(std::string_view text, byte_stream* stream);
// Returns true for a line that, after its leading spaces, is neither empty
// nor a comment beginning with ';'.
[[nodiscard]] bool is_data_line(std::string_view line);
