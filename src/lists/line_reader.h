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
    bool at_end_mark; // the list's end mark ended the line: the list ends with it, the mark unread
};
// Reads one line of a list, finding its first commas in the same pass; a
// list's text ends at its end mark (0x1A) wherever it stands, so the mark
// ends the line it is in as a line end does, and is left unread;
// hands the line on where it lies in the stream's buffer when it can (valid
// until the stream is read again), and copies it into spare only when it
// must. The line keeps at most spare.size() - 1 bytes.
[[nodiscard]] list_line_view read_list_line(std::span<char> spare, byte_stream* stream);
// Where a list's text begins and ends, however it arrives: behind a UTF-8
// byte order mark (editors on some systems write one), and at its first
// end mark (0x1A), wherever that stands. The list's line reader ends its
// text at the mark; these give the same rule to a list held whole and to
// a stream at its start.
constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
// Returns bytes without the byte order mark at their start, if any.
[[nodiscard]] std::string_view past_byte_order_mark(std::string_view bytes);
// Passes over a byte order mark at the stream's read position.
void pass_byte_order_mark(byte_stream* stream);
// Returns the text of a list held whole: behind its byte order mark, up to its end mark.
[[nodiscard]] std::string_view list_text(std::string_view bytes);
// Returns true when bytes, from an end mark on, hold text: more than line
// ends, blanks and further marks.
[[nodiscard]] bool text_follows_end_mark(std::string_view bytes);

// Returns true for a line that, after its leading spaces, is neither empty
// nor a comment beginning with ';'.
[[nodiscard]] bool is_data_line(std::string_view line);
