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

// The list's end mark, just met, ends it: whether text stands behind it,
// not read, is noted.
void note_end_mark(list_records& road)
{
    road.ended_at_mark = true;
    road.text_after_end = text_follows_end_mark(stream_peek(road.list));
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
    // The text before the mark is the list's last line.
    if (line.at_end_mark)
        note_end_mark(road);
    const bool more = !line.at_end_mark;
    std::string_view name_field;
    if (!is_data_line(line.text))
        return more;
    const bool entry = read_list_entry(line, road.address, name_field) && !road.prose;
    check_zone(road.check, line, entry, road.address.zone);
    if (!entry)
        return more;
    // No Zone, Host or Boss line has given it a net: 0:0 is no one's
    // address, and a line of prose that looks like an entry gives it too.
    if (road.address.zone == 0 && road.address.net == 0) {
        ++road.unaddressed;
        return more;
    }
    keyed_record& next = slot_of(road, road.built);
    next.record = build_record(next.text, road.address, name_field, road.prefix);
    next.pos = stream_tell(list);
    key_record(next.record, next.key, built_record_name_column(next.record));
    prefetch_name_slot(*road.names, next.key);
    ++road.built;
    return more;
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
    road.unaddressed = 0;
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
