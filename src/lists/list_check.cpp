// What a list's own bytes say of it as it is read: the CRC its first line states, and entries before any Zone line of its own.
#include "lists/list_check.h"

#include <cstring>

#include "system/ascii_fold.h"
#include "lists/byte_scan.h"
#include "lists/crc16.h"
#include "system/text_part.h"

namespace {

constexpr char END_OF_FILE = '\x1a';

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

// Mended bytes are gathered this many at a time and counted together.
constexpr std::size_t MENDED_CAPACITY = 16384;

// Counts bytes whose line ends are mended one by one: a bare LF or a bare
// CR counts as CR LF. A CR last in bytes waits for the next bytes. The
// lines are copied with their mended ends and counted in runs: a line at
// a time, the count would cost more than the copy.
void count_line_by_line(crc_walk& w, std::string_view b, bool lf_pairs_first)
{
    char mended[MENDED_CAPACITY];
    std::size_t held = 0;
    // Copies part and the line end behind it (none, LF, or CR LF: ends bytes).
    const auto add = [&](std::string_view part, std::size_t ends) {
        if (held + part.size() + 2 > sizeof mended) {
            w.crc = crc16_update(w.crc, std::string_view(mended, held));
            held = 0;
            if (part.size() + 2 > sizeof mended) {
                w.crc = crc16_update(w.crc, part);
                w.crc = crc16_update_by_table(w.crc, text_from(std::string_view("\r\n"), 2 - ends));
                return;
            }
        }
        std::memcpy(mended + held, part.data(), part.size());
        held += part.size();
        mended[held] = ends == 2 ? '\r' : '\n';
        mended[held + 1] = '\n';
        held += ends;
    };
    std::size_t seg = 0;
    std::size_t i = 0;
    const std::size_t n = b.size();
    while (i < n) {
        i = find_either(text_from(b, i), '\r', '\n') + i;
        if (i == n)
            break;
        if (b[i] == '\n') {
            // CR LF pairs are passed whole below: an LF met here is bare,
            // but for one whose CR ended the bytes before.
            if (i != 0 || !lf_pairs_first) {
                add(text_part(b, seg, i - seg), 2);
                seg = i + 1;
            }
            ++i;
        } else if (i + 1 < n) {
            if (b[i + 1] == '\n') {
                i += 2;
                continue;
            }
            add(text_part(b, seg, i + 1 - seg), 1);
            seg = ++i;
        } else {
            ++i;
        }
    }
    add(text_from(b, seg), 0);
    w.crc = crc16_update(w.crc, std::string_view(mended, held));
}

// Takes the first line's bytes until its end; returns the bytes behind it.
std::string_view read_stated_line(crc_walk& w, std::string_view b)
{
    const std::size_t end = find_either(b, '\r', '\n');
    const std::size_t part = end < b.size() ? end : b.size();
    // The end mark in the first line ends the list there: no body, no CRC to check.
    if (w.first_len + part >= sizeof w.first || (part > 0 && std::memchr(b.data(), END_OF_FILE, part) != nullptr)) {
        w.phase = crc_phase::none;
        return {};
    }
    std::memcpy(w.first + w.first_len, b.data(), part);
    w.first_len += part;
    if (end == b.size())
        return {};
    if (!stated_crc(std::string_view(w.first, w.first_len), w.stated)) {
        w.phase = crc_phase::none;
        return {};
    }
    w.phase = crc_phase::body;
    b.remove_prefix(end + 1);
    if (b.data()[-1] == '\r') {
        if (b.empty())
            w.skip_lf = true;
        else if (b.front() == '\n')
            b.remove_prefix(1);
    }
    return b;
}

void count_bytes(crc_walk& w, std::string_view b)
{
    if (w.phase == crc_phase::first_line)
        b = read_stated_line(w, b);
    if (w.phase != crc_phase::body || b.empty())
        return;
    if (w.skip_lf) {
        w.skip_lf = false;
        if (b.front() == '\n')
            b.remove_prefix(1);
    }
    const void* eof = std::memchr(b.data(), END_OF_FILE, b.size());
    if (eof != nullptr) {
        b = text_part(b, 0, static_cast<std::size_t>(static_cast<const char*>(eof) - b.data()));
        w.phase = crc_phase::ended;
    }
    if (b.empty())
        return;
    const bool lf_pairs_first = w.last_was_cr && b.front() == '\n';
    if (w.last_was_cr && b.front() != '\n')
        w.crc = crc16_update_by_table(w.crc, "\n");
    if (w.line_by_line)
        count_line_by_line(w, b, lf_pairs_first);
    else
        w.crc = crc16_update(w.crc, b);
    w.last_was_cr = b.back() == '\r';
    w.line_open = b.back() != '\r' && b.back() != '\n';
}

std::uint16_t finished_crc(const crc_walk& w)
{
    if (w.last_was_cr)
        return crc16_update_by_table(w.crc, "\n");
    if (w.line_open)
        return crc16_update_by_table(w.crc, "\r\n");
    return w.crc;
}

// Counts the bytes of windows that came and went inside the read of one
// line: the line's own bytes, then its line end (a CR when the read had to
// look into the next window for its LF and found none). Returns false when
// they cannot be told: the line was cut to its buffer, or the windows went
// by outside it.
bool count_gone_by(list_check& check, const byte_stream* list, std::string_view line, std::int64_t line_start)
{
    const std::int64_t line_to = list->base + static_cast<std::int64_t>(list->rpos);
    if (line.size() + 1 >= LINE_CAPACITY || check.seen_to < line_start || list->base > line_to)
        return false;
    const auto text_end = line_start + static_cast<std::int64_t>(line.size());
    char end_bytes[2] = {'\r', '\n'};
    const std::int64_t end_len = line_to - text_end;
    if (end_len < 0 || end_len > 2)
        return false;
    if (end_len == 1)
        end_bytes[0] = line_to > list->base ? list->buf[list->rpos - 1] : '\r';
    char gone[LINE_CAPACITY + 2];
    std::size_t n = 0;
    for (std::int64_t at = check.seen_to; at < list->base; ++at)
        gone[n++] = at < text_end ? line[static_cast<std::size_t>(at - line_start)] : end_bytes[at - text_end];
    const bool line_by_line = check.walk.line_by_line;
    check.walk.line_by_line = true;
    count_bytes(check.walk, std::string_view(gone, n));
    check.walk.line_by_line = line_by_line;
    check.seen_to = list->base;
    return true;
}

} // namespace

namespace {

// The number a first line states as its CRC, up to five digits behind a colon.
bool stated_number(std::string_view first_line, unsigned& value)
{
    if (first_line.empty() || first_line.front() != ';')
        return false;
    std::size_t end = first_line.size();
    while (end > 0 && is_space(first_line[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && end - start < 6 && first_line[start - 1] >= '0' && first_line[start - 1] <= '9')
        --start;
    if (start == end || end - start > 5)
        return false;
    std::size_t colon = start;
    while (colon > 0 && is_space(first_line[colon - 1]))
        --colon;
    if (colon == 0 || first_line[colon - 1] != ':')
        return false;
    value = 0;
    for (std::size_t i = start; i < end; ++i)
        value = value * 10 + static_cast<unsigned>(first_line[i] - '0');
    return true;
}

} // namespace

bool stated_crc(std::string_view first_line, std::uint16_t& crc)
{
    unsigned value = 0;
    if (!stated_number(first_line, value) || value == 0 || value > 0xffff)
        return false;
    crc = static_cast<std::uint16_t>(value);
    return true;
}

void check_begin(list_check& check, const byte_stream* list)
{
    check.walk.phase = crc_phase::first_line;
    check.walk.line_by_line = false;
    check.walk.last_was_cr = false;
    check.walk.line_open = false;
    check.walk.skip_lf = false;
    check.walk.crc = 0;
    check.walk.stated = 0;
    check.walk.first_len = 0;
    check.seen_to = list->base + static_cast<std::int64_t>(list->rpos);
    check.line_end = check.seen_to;
    check.window_from = check.seen_to;
    check.at_window = check.walk;
    check.zone_known = false;
    check.zone_borrowed = false;
    check.zone_taken = 0;
}

void check_window(list_check& check, const byte_stream* list, std::string_view line, std::int64_t line_start)
{
    const std::int64_t end = list->base + static_cast<std::int64_t>(list->rlen);
    if (check.seen_to < list->base && !count_gone_by(check, list, line, line_start)) {
        // Bytes that went by unseen leave nothing to compare.
        check.walk.phase = crc_phase::none;
        check.seen_to = end;
        return;
    }
    if (check.seen_to > end) {
        check.walk.phase = crc_phase::none;
        check.seen_to = end;
        return;
    }
    check.at_window = check.walk;
    check.window_from = check.seen_to;
    const auto from = static_cast<std::size_t>(check.seen_to - list->base);
    count_bytes(check.walk, std::string_view(list->buf + from, list->rlen - from));
    check.seen_to = end;
}

void check_line_end(list_check& check, const byte_stream* list)
{
    const std::size_t p = list->rpos;
    if (p == 0)
        return;
    const char last = list->buf[p - 1];
    const bool bare = last == '\r' || (last == '\n' && (p >= 2 ? list->buf[p - 2] != '\r' : !check.at_window.last_was_cr));
    if (!bare || check.window_from < list->base)
        return;
    // The window is counted again from where it began, line by line, and
    // so is every window after it.
    check.walk = check.at_window;
    check.walk.line_by_line = true;
    const auto from = static_cast<std::size_t>(check.window_from - list->base);
    count_bytes(check.walk, std::string_view(list->buf + from, list->rlen - from));
}

void check_before_entries(list_check& check, const list_line_view& line, bool entry, std::int16_t zone)
{
    const std::string_view keyword = line.commas > 0 ? text_part(line.text, 0, line.comma[0]) : std::string_view();
    if (ascii_equal_fold(keyword, "Zone") || ascii_equal_fold(keyword, "Boss")) {
        check.zone_known = true;
        return;
    }
    if (!entry)
        return;
    check.zone_known = true;
    check.zone_borrowed = true;
    check.zone_taken = zone;
}

list_verdict check_end(const list_check& check)
{
    list_verdict v{};
    const crc_walk& w = check.walk;
    v.crc_checked = w.phase == crc_phase::body || w.phase == crc_phase::ended;
    if (v.crc_checked) {
        v.stated = w.stated;
        v.counted = finished_crc(w);
        v.crc_wrong = v.stated != v.counted;
    }
    // No CRC-16 is above 65535: a first line stating one is damaged.
    unsigned value = 0;
    if (!v.crc_checked && stated_number(std::string_view(w.first, w.first_len), value) && value > 0xffff)
        v.stated_out_of_range = value;
    v.list_lines = check.zone_known;
    v.zone_borrowed = check.zone_borrowed;
    v.zone_taken = check.zone_taken;
    return v;
}

bool crc_of_list(std::string_view bytes, std::uint16_t& stated, std::uint16_t& counted, bool all_crlf)
{
    crc_walk w{};
    w.phase = crc_phase::first_line;
    w.line_by_line = !all_crlf;
    count_bytes(w, bytes);
    if (w.phase != crc_phase::body && w.phase != crc_phase::ended)
        return false;
    stated = w.stated;
    counted = finished_crc(w);
    return true;
}
