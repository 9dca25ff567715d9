// What a list's own bytes say of it as it is read: the CRC its first line states, and entries before any Zone line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/byte_stream.h"
#include "lists/line_reader.h"

// Returns true when the first line of a list states a CRC (";A ... : 12345");
// "00000" states none.
[[nodiscard]] bool stated_crc(std::string_view first_line, std::uint16_t& crc);

enum class crc_phase : std::uint8_t {
    none,       // the list states no CRC, or its bytes could not all be seen
    first_line, // the first line is still being read
    body,       // counting
    ended,      // an end-of-file byte was met (in the window counted last, or before)
};

// The CRC of a list's bytes after its first line, each line counted with
// CR LF whatever its own line end.
struct crc_walk {
    crc_phase phase;
    bool line_by_line; // some line end is not CR LF: the bytes go line by line
    bool last_was_cr;  // the last byte counted is a CR whose LF is not yet seen
    bool line_open;    // bytes of a line counted since the last line end
    bool skip_lf;      // the first line ended in a CR at the end of a window
    std::uint16_t crc;
    std::uint16_t stated;
    std::size_t first_len;
    char first[LINE_CAPACITY];
};

// One list's checks, made as the list's lines are read.
struct list_check {
    crc_walk walk;
    crc_walk at_window;       // the walk as the current window began, to count it again line by line
    std::int64_t window_from; // the stream offset the current window was counted from
    std::int64_t seen_to;     // the stream offset up to which the windows were counted
    std::int64_t line_end;    // the stream offset behind the line read last
    bool zone_known;          // a Zone or Boss line, or an entry, has been met
    bool zone_borrowed;       // an entry came before any Zone or Boss line of the list
    std::int16_t zone_taken;  // the zone such entries took
};

// Starts the checks of a list read from list at its current offset.
void check_begin(list_check& check, const byte_stream* list);
// Counts a window of the stream's bytes not yet counted, and windows that
// went by inside the line just read (line, from line_start on); check_line's slow way.
void check_window(list_check& check, const byte_stream* list, std::string_view line, std::int64_t line_start);
// Looks again at a line end that may not be CR LF; check_line's slow way.
void check_line_end(list_check& check, const byte_stream* list);
// Notes a data line before the list's first entry.
void check_before_entries(list_check& check, const list_line_view& line, bool entry, std::int16_t zone);

// Called once a line, after it was read: a new window of the stream's
// buffer is counted whole when it first shows, and a line whose end is
// not CR LF has the window counted again line by line. Costs a compare
// or two a line: the reader says when it saw the CR LF. A window shorter
// than the line read across it is gone by then: its bytes are taken from
// the line.
inline void check_line(list_check& check, const byte_stream* list, const list_line_view& line)
{
    const std::int64_t line_start = check.line_end;
    check.line_end = list->base + static_cast<std::int64_t>(list->rpos);
    if (list->base + static_cast<std::int64_t>(list->rlen) != check.seen_to)
        check_window(check, list, line.text, line_start);
    if (line.ends_crlf || check.walk.phase < crc_phase::body || check.walk.line_by_line)
        return;
    const std::size_t p = list->rpos;
    if (p >= 2 && list->buf[p - 1] == '\n' && list->buf[p - 2] == '\r')
        return;
    check_line_end(check, list);
}

// Called with each data line while no entry has been met, and with the
// line's entry: whether the list's entries have a zone of their own.
inline void check_zone(list_check& check, const list_line_view& line, bool entry, std::int16_t zone)
{
    if (!check.zone_known)
        check_before_entries(check, line, entry, zone);
}

// What the checks found once the list was read to its end.
struct list_verdict {
    bool crc_checked;
    bool crc_wrong;
    std::uint16_t stated;
    std::uint16_t counted;
    bool zone_borrowed;
    std::int16_t zone_taken;
    unsigned stated_out_of_range; // a CRC stated above 65535, 0 when none
    bool list_lines;              // a Zone or Boss line, or an entry, was met
};
[[nodiscard]] list_verdict check_end(const list_check& check);

// Returns the CRC of a whole list held in memory as check_line counts it,
// and whether its first line states one; all_crlf when every line of it is
// known to end in CR LF, so that the bytes are counted as they are.
[[nodiscard]] bool crc_of_list(std::string_view bytes, std::uint16_t& stated, std::uint16_t& counted, bool all_crlf = false);
