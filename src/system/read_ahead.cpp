// A packed list's bytes unpacked by a second thread ahead of the reading of those unpacked before, so that the two overlap.
#include "system/read_ahead.h"

#include <cstdlib>
#include <cstring>

#include "system/read_ahead_platform.h"

namespace {

// Blocks of a stream's buffer each: the thread unpacks up to fifteen
// ahead while the reader reads the sixteenth. Reading pauses for some
// milliseconds where the name index grows; with 4 MiB ahead the unpacking
// goes on meanwhile, where fewer blocks would make it wait too (the
// README's benchmark section says by how much).
constexpr int BLOCKS = 16;
constexpr std::size_t BLOCK_SIZE = STREAM_BUFFER_SIZE;
// Blocks had from the start; the rest are had once the reading falls
// behind, so that a reading that keeps up takes no room it does not use.
constexpr int FIRST_BLOCKS = 2;

} // namespace

struct read_ahead {
    ahead_waits* waits;
    stream_reader reader;
    void* reader_context;
    // Guarded by the lock: the blocks filled and not yet taken back, in
    // their order from order[taken] on; the blocks free, the one freed last
    // on top, so that a reading that keeps up touches two or three of them
    // (a block never touched costs its pages' faults); the reader's wish
    // to stop.
    int order[BLOCKS];
    int filled;
    int taken;
    int spare[BLOCKS];
    int spares;
    bool stop;
    long long got[BLOCKS]; // each block's count, or the reader's 0 or -1 last
    // The reader's side: the block it reads (order[taken]), and how far.
    bool holding;
    std::size_t used;
    long long last; // the end or failure given, once given
    bool over;
    char* block[BLOCKS]; // nullptr until the thread first fills it
};

namespace {

// The thread: fills a free block, queued behind the filled ones, while
// one is free, until the reader gives its end or failure or it is asked
// to stop.
void fill_blocks(void* context)
{
    read_ahead& a = *static_cast<read_ahead*>(context);
    lock_ahead(*a.waits);
    for (;;) {
        while (a.spares == 0 && !a.stop)
            wait_ahead(*a.waits);
        if (a.stop)
            break;
        const int next = a.spare[--a.spares];
        unlock_ahead(*a.waits);
        if (a.block[next] == nullptr)
            a.block[next] = static_cast<char*>(std::malloc(BLOCK_SIZE));
        if (a.block[next] == nullptr) {
            // No room for one more: the reading goes on with the blocks there are.
            lock_ahead(*a.waits);
            continue;
        }
        const long long n = a.reader(a.reader_context, a.block[next], BLOCK_SIZE);
        lock_ahead(*a.waits);
        a.got[next] = n;
        a.order[(a.taken + a.filled) % BLOCKS] = next;
        ++a.filled;
        wake_ahead(*a.waits);
        if (n <= 0)
            break;
    }
    unlock_ahead(*a.waits);
}

void free_read_ahead(read_ahead* a)
{
    if (a->waits != nullptr)
        free_ahead_waits(a->waits);
    for (char* block : a->block)
        std::free(block);
    std::free(a);
}

} // namespace

read_ahead* start_read_ahead(stream_reader reader, void* context)
{
    if (!several_processors())
        return nullptr;
    auto* a = static_cast<read_ahead*>(std::calloc(1, sizeof(read_ahead)));
    if (a == nullptr)
        return nullptr;
    a->reader = reader;
    a->reader_context = context;
    bool room = true;
    for (int i = 0; i < FIRST_BLOCKS; ++i) {
        a->block[i] = static_cast<char*>(std::malloc(BLOCK_SIZE));
        room = room && a->block[i] != nullptr;
    }
    a->waits = make_ahead_waits();
    if (!room || a->waits == nullptr) {
        free_read_ahead(a);
        return nullptr;
    }
    for (int i = 0; i < BLOCKS; ++i)
        a->spare[i] = BLOCKS - 1 - i;
    a->spares = BLOCKS;
    if (!start_ahead_thread(*a->waits, fill_blocks, a)) {
        free_read_ahead(a);
        return nullptr;
    }
    return a;
}

namespace {

// Makes the block the reader takes its bytes from one with bytes left:
// the one held while some are, else the next filled one once the one used
// up has gone back. Returns false at the reader's end or failure.
bool hold_bytes_left(read_ahead& a)
{
    if (a.over)
        return false;
    if (a.holding && a.used < static_cast<std::size_t>(a.got[a.order[a.taken]]))
        return true;
    lock_ahead(*a.waits);
    if (a.holding) {
        a.holding = false;
        a.spare[a.spares++] = a.order[a.taken];
        a.taken = (a.taken + 1) % BLOCKS;
        --a.filled;
        wake_ahead(*a.waits);
    }
    while (a.filled == 0)
        wait_ahead(*a.waits);
    const long long n = a.got[a.order[a.taken]];
    unlock_ahead(*a.waits);
    if (n <= 0) {
        a.over = true;
        a.last = n;
        return false;
    }
    a.holding = true;
    a.used = 0;
    return true;
}

} // namespace

long long read_ahead_bytes(void* context, char* buf, std::size_t capacity)
{
    read_ahead& a = *static_cast<read_ahead*>(context);
    if (!hold_bytes_left(a))
        return a.last;
    const int held = a.order[a.taken];
    const std::size_t left = static_cast<std::size_t>(a.got[held]) - a.used;
    const std::size_t n = left < capacity ? left : capacity;
    std::memcpy(buf, a.block[held] + a.used, n);
    a.used += n;
    return static_cast<long long>(n);
}

long long read_ahead_block(void* context, char** block)
{
    read_ahead& a = *static_cast<read_ahead*>(context);
    if (!hold_bytes_left(a))
        return a.last;
    const int held = a.order[a.taken];
    *block = a.block[held] + a.used;
    const auto n = static_cast<long long>(static_cast<std::size_t>(a.got[held]) - a.used);
    a.used = static_cast<std::size_t>(a.got[held]);
    return n;
}

void stop_read_ahead(read_ahead* a)
{
    if (a == nullptr)
        return;
    lock_ahead(*a->waits);
    a->stop = true;
    wake_ahead(*a->waits);
    unlock_ahead(*a->waits);
    join_ahead_thread(*a->waits);
    free_read_ahead(a);
}
