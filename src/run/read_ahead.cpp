// Records read ahead of the store: built from their lines in order, looked up some records later.
#include "run/read_ahead.h"

// Why: a lookup jumps to a random place of an index far bigger than the
// cache, twice (the slot, then the name it points to). A record's slot is
// fetched when the record is built, and the name behind it when the record
// is a few places from its turn; by its turn both are in the cache. On the
// benchmark's lists of a million entries and more this saves about a third
// of the run; on lists of the usual size it costs nothing.
namespace {

constexpr std::size_t RING_SIZE = 16;
// Records between the fetch of a slot's name and that record's turn.
constexpr std::size_t NAME_FETCH_DISTANCE = 8;

// Kept here rather than on the stack: the ring is some 9 KiB.
built_record ring[RING_SIZE];
std::size_t first = 0;
std::size_t waiting = 0;

} // namespace

void ahead_clear()
{
    first = 0;
    waiting = 0;
}

bool ahead_full()
{
    return waiting == RING_SIZE;
}

bool ahead_empty()
{
    return waiting == 0;
}

built_record& ahead_slot()
{
    return ring[(first + waiting) % RING_SIZE];
}

void ahead_push()
{
    ++waiting;
}

const built_record& ahead_take()
{
    if (waiting > NAME_FETCH_DISTANCE)
        prefetch_name_entry(ring[(first + NAME_FETCH_DISTANCE) % RING_SIZE].key);
    const built_record& due = ring[first];
    first = (first + 1) % RING_SIZE;
    --waiting;
    return due;
}
