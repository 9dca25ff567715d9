// Records read ahead of the store: built from a list's lines in order, and handed on in that order some records later.
#include "run/read_ahead.h"

#include "lists/crlf_io.h"
#include "lists/byte_stream.h"

// Why: a lookup jumps to a random place of an index far bigger than the
// cache, twice (the slot, then the name it points to). A record's slot is
// fetched when the record is built, and the name behind it when the record
// is a few places from its turn; by its turn both are in the cache. On the
// benchmark's lists of a million entries and more this saves about two
// fifths of the run; on lists of the usual size it costs nothing.
namespace {

// Records built ahead of their turn, and the records between the fetch of
// a slot's name and that record's turn. The ring is filled at the start of
// a call, when the caller is done with the record it had: the depth is
// the ring's size.
constexpr std::uint64_t RING_SIZE = 16;
constexpr std::uint64_t NAME_FETCH_DISTANCE = 8;

// Kept here rather than on the stack: the ring is some 9 KiB.
built_record ring[RING_SIZE];
ahead_source source{};
bool may_wait = false;
bool list_ended = false;
// Records built and records handed out since ahead_start; record n lives in ring[n % RING_SIZE].
std::uint64_t built = 0;
std::uint64_t taken = 0;

built_record& slot_of(std::uint64_t n)
{
    return ring[n % RING_SIZE];
}

// Reads one line and builds its record, if it has one, into the next slot,
// and starts fetching its index slot. Returns false once the list has
// ended or a read failed.
bool build_from_next_line()
{
    byte_stream* list = source.list;
    if (stream_eof(list))
        return false;
    char spare[LINE_CAPACITY];
    const list_line_view line = read_list_line_view(spare, list);
    // A line cut short by a failed read is not handed on.
    if (stream_read_failed(list))
        return false;
    std::string_view name_field;
    if (!is_data_line(line.text) || !read_list_entry(line, *source.address, name_field))
        return true;
    built_record& next = slot_of(built);
    next.record = build_user_record(next.text, *source.address, name_field, *source.prefix);
    next.pos = stream_tell(list);
    if (holds_whole_field(next.record, name_field))
        key_field_name(name_field, next.key);
    else
        key_name(built_record_name(next.record), next.key);
    prefetch_name_slot(next.key);
    ++built;
    return true;
}

// Builds records until the ring is full, or the list ends.
void fill()
{
    while (!list_ended && built - taken < RING_SIZE) {
        // Records already built go on before a read that may wait, as on a
        // pipe: nothing read sits unused while the list is slow.
        if (may_wait && built > taken && stream_buffered(source.list).find('\n') == std::string_view::npos)
            return;
        if (!build_from_next_line())
            list_ended = true;
    }
}

} // namespace

void ahead_start(const ahead_source& from)
{
    source = from;
    may_wait = stream_may_wait(from.list);
    list_ended = false;
    built = 0;
    taken = 0;
}

const built_record* ahead_next()
{
    fill();
    if (taken == built)
        return nullptr;
    if (built - taken > NAME_FETCH_DISTANCE)
        prefetch_name_entry(slot_of(taken + NAME_FETCH_DISTANCE).key);
    return &slot_of(taken++);
}
