// The road of one list line to a keyed user list record: the address carried from line to line, the record's text, its key, the records read ahead.
#include "userlist/list_records.h"

#include <cstring>

#include "lists/byte_stream.h"
#include "lists/line_reader.h"
#include "lists/text_part.h"

namespace {

// Two digits at a time: addresses are formatted once for every entry.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_number(char* out, std::int16_t value)
{
    if (value >= 0 && value < 10) {
        // A point's 0, mostly.
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    unsigned v = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    if (value < 0)
        *out++ = '-';
    // Counted first, the digits go straight into place from the right.
    const std::size_t digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
    char* p = out + digits;
    while (v >= 100) {
        const unsigned pair = (v % 100) * 2;
        v /= 100;
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    }
    if (v >= 10) {
        *--p = DIGIT_PAIRS[v * 2 + 1];
        *--p = DIGIT_PAIRS[v * 2];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return out + digits;
}

// Writes " zone:net/node.point"; returns the end. The prefix is written
// whole from its 16 bytes, its length then taken, without a loop.
char* put_address(char* out, const address_context& address, address_prefix& prefix)
{
    if (prefix.len == 0 || address.zone != prefix.zone || address.net != prefix.net) {
        char* p = prefix.text;
        *p++ = ' ';
        p = put_number(p, address.zone);
        *p++ = ':';
        p = put_number(p, address.net);
        *p++ = '/';
        prefix.len = static_cast<std::size_t>(p - prefix.text);
        prefix.zone = address.zone;
        prefix.net = address.net;
    }
    std::memcpy(out, prefix.text, sizeof prefix.text);
    out = put_number(out + prefix.len, address.node);
    *out++ = '.';
    return put_number(out, address.point);
}

// '_' is a space in a record, eight bytes at once.
std::uint64_t underscores_to_spaces(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x5f5f5f5f5f5f5f5full;
    const std::uint64_t is_underscore = ~(((t & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | t) & 0x8080808080808080ull;
    return w ^ ((is_underscore >> 7) * ('_' ^ ' '));
}

// Copies an operator's field into a record with '_' as spaces, eight
// bytes at a time from the field itself: bytes just stored are not read
// back. A field of eight bytes or more ends with the eight that end it,
// some of them stored twice.
void copy_field_as_spaces(char* out, std::string_view field)
{
    const std::size_t len = field.size();
    if (len < 8) {
        for (std::size_t i = 0; i < len; ++i)
            out[i] = field[i] == '_' ? ' ' : field[i];
        return;
    }
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 <= len; i += 8) {
        std::memcpy(&w, field.data() + i, 8);
        w = underscores_to_spaces(w);
        std::memcpy(out + i, &w, 8);
    }
    std::memcpy(&w, field.data() + len - 8, 8);
    w = underscores_to_spaces(w);
    std::memcpy(out + len - 8, &w, 8);
}

// Builds the record of an entry into record: the address padded to 20
// columns, then the operator's name with '_' as spaces.
std::string_view build_record(char (&record)[RECORD_CAPACITY], const address_context& address, std::string_view name_field,
                              address_prefix& prefix)
{
    // " -32768:-32768/-32768.-32768" is the longest address there is, and
    // the padding is written whole and the length then taken, without a
    // loop: both fit the record however long the address.
    constexpr std::size_t capacity = RECORD_CAPACITY - 1;
    static_assert(28 + ADDRESS_FIELD_WIDTH < capacity, "an address and its padding fit a record");
    char* end = put_address(record, address, prefix);
    std::size_t len = static_cast<std::size_t>(end - record);
    std::memset(end, ' ', ADDRESS_FIELD_WIDTH);
    if (len < ADDRESS_FIELD_WIDTH)
        len = ADDRESS_FIELD_WIDTH;
    const std::size_t name_len = name_field.size() < capacity - len ? name_field.size() : capacity - len;
    copy_field_as_spaces(record + len, text_part(name_field, 0, name_len));
    len += name_len;
    record[len] = '\0';
    return std::string_view(record, len);
}

keyed_record& slot_of(list_records& road, std::uint64_t n)
{
    return road.ring[n % RECORDS_AHEAD];
}

// The list's end-of-file byte ends it: what stands behind it is not read,
// and whether that is more than line ends is noted.
bool at_end_mark(list_records& road, const list_line_view& line)
{
    const std::size_t at = line.text.find('\x1a');
    // A mark before the list's first line is what the file was joined behind, not the list's end.
    if (at == std::string_view::npos || !road.past_first_line)
        return false;
    const auto holds_text = [](std::string_view bytes) {
        return bytes.find_first_not_of("\r\n\x1a \t") != std::string_view::npos;
    };
    road.text_after_end = holds_text(text_from(line.text, at + 1)) || holds_text(stream_peek(road.list));
    road.ended_at_mark = true;
    return true;
}

// Returns true once a window of the stream has held an end-of-file byte:
// from then on every line is looked through, a line begun in that window
// and ended in the next one too.
bool window_has_mark(list_records& road)
{
    const byte_stream* list = road.list;
    const std::int64_t end = list->base + static_cast<std::int64_t>(list->rlen);
    if (end != road.mark_window_end && !road.window_has_mark) {
        road.mark_window_end = end;
        road.window_has_mark = std::memchr(list->buf, '\x1a', list->rlen) != nullptr;
    }
    return road.window_has_mark;
}

// Reads one line and builds its record, if it has one, into the next slot,
// and starts fetching its index slot. Returns false once the list has
// ended or a read failed.
bool build_from_next_line(list_records& road)
{
    byte_stream* list = road.list;
    if (stream_eof(list))
        return false;
    char spare[LINE_CAPACITY];
    const list_line_view line = read_list_line(spare, list);
    // A line cut short by a failed read is not handed on.
    if (stream_read_failed(list))
        return false;
    check_line(road.check, list, line);
    // Only a line in a window that holds the byte is looked through for it:
    // the CRC's walk tells of one, and where it does not walk each new
    // window is looked at once.
    const crc_phase phase = road.check.walk.phase;
    if ((phase == crc_phase::ended || (phase == crc_phase::none && window_has_mark(road))) && at_end_mark(road, line))
        return false;
    road.past_first_line = true;
    std::string_view name_field;
    if (!is_data_line(line.text))
        return true;
    const bool entry = read_list_entry(line, road.address, name_field);
    check_zone(road.check, line, entry, road.address.zone);
    if (!entry)
        return true;
    keyed_record& next = slot_of(road, road.built);
    next.record = build_record(next.text, road.address, name_field, road.prefix);
    next.pos = stream_tell(list);
    // The address holds no space: where its padding reaches column 20,
    // the name is all that stands behind it.
    key_record(next.record, next.key, next.record[ADDRESS_FIELD_WIDTH - 1] == ' ' ? ADDRESS_FIELD_WIDTH : 0);
    prefetch_name_slot(*road.names, next.key);
    ++road.built;
    return true;
}

// Builds records until the ring is full, or the list ends.
void fill(list_records& road)
{
    while (!road.list_ended && road.built - road.taken < RECORDS_AHEAD) {
        // Records already built go on before a read that may wait, as on a
        // pipe: nothing read sits unused while the list is slow.
        if (road.may_wait && road.built > road.taken && stream_buffered(road.list).find('\n') == std::string_view::npos)
            return;
        if (!build_from_next_line(road))
            road.list_ended = true;
    }
}

} // namespace

void records_begin_list(list_records& road, byte_stream* list, seen_names& names)
{
    road.names = &names;
    road.address.in_boss = false;
    road.list = list;
    check_begin(road.check, list);
    road.may_wait = stream_may_wait(list);
    road.list_ended = false;
    road.ended_at_mark = false;
    road.text_after_end = false;
    road.past_first_line = false;
    road.window_has_mark = false;
    road.mark_window_end = -1;
    road.built = 0;
    road.taken = 0;
}

const keyed_record* records_next(list_records& road)
{
    fill(road);
    if (road.taken == road.built)
        return nullptr;
    if (road.built - road.taken > NAME_FETCH_DISTANCE)
        prefetch_name_entry(*road.names, slot_of(road, road.taken + NAME_FETCH_DISTANCE).key);
    return &slot_of(road, road.taken++);
}
