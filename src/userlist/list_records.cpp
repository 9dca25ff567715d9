// The road of one list line to a keyed user list record: the address carried from line to line, the record's text, its key, the records read ahead.
#include "userlist/list_records.h"

#include <cstring>

#include "system/byte_stream.h"
#include "system/text_part.h"
#include "lists/line_reader.h"

namespace {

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
    const bool entry = read_list_entry(line, road.address, name_field) && !road.prose;
    check_zone(road.check, line, entry, road.address.zone);
    if (!entry)
        return true;
    keyed_record& next = slot_of(road, road.built);
    next.record = build_record(next.text, road.address, name_field, road.prefix);
    next.pos = stream_tell(list);
    key_record(next.record, next.key, built_record_name_column(next.record));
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
    road.prose = false;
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
