// The seen-names store: the name a record holds, its key, which names the user list holds already, and the passes a search from the first one would make.
#include "userlist/seen_names.h"

#include <cstdint>
#include <cstring>

#include "system/text_part.h"
#include "system/memory_map.h"
#include "userlist/record_format.h"

// The store answers as a search from the first remembered name would, but
// from a hash index in memory: a name is found, or not, in constant time,
// and the passes that search would have made are counted, for they pace
// the progress sign.

namespace {

constexpr std::size_t NAME_CAPACITY = 255;

constexpr std::size_t BLOCK_BITS = NAME_BLOCK_BITS;
constexpr std::size_t BLOCK_SIZE = std::size_t{1} << BLOCK_BITS;
constexpr std::size_t MAX_BLOCKS = MAX_NAME_BLOCKS;
constexpr std::size_t ENTRY_HEAD = 5;
constexpr std::size_t FIRST_TABLE_SIZE = 4096;
// An index below this many bytes is a small list's: its pages stay small,
// for a huge page's first touch zeroes all of it, more than a short list's
// lookups can win back, while one of a few thousand names is looked up
// often enough for huge pages to earn it.
constexpr std::size_t SMALL_INDEX_BYTES = std::size_t{1} << 16;
// Names made room for ahead of any that were read: an index of 1.5 MiB.
constexpr std::size_t EXPECTED_AT_MOST = std::size_t{1} << 17;
// A forecast counts the names of this share of a list's bytes, and takes a
// quarter more than they tell.
constexpr std::int64_t SHARE_COUNTED = 32;
constexpr auto EXPECTED_GROWTH = static_cast<std::size_t>(SHARE_COUNTED * 5 / 4);

using slot = name_slot;


constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr std::uint64_t LOW_BITS = 0x7f7f7f7f7f7f7f7full;

// Folds the ASCII letters of eight bytes at once; bytes from 0x80 up stay.
std::uint64_t fold_word(std::uint64_t x)
{
    const std::uint64_t low = x & LOW_BITS;
    const std::uint64_t from_a = low + (0x80 - 'a') * EVERY_BYTE;
    const std::uint64_t past_z = low + (0x80 - 'z' - 1) * EVERY_BYTE;
    const std::uint64_t lower = from_a & ~past_z & ~x & HIGH_BITS;
    return x ^ (lower >> 2);
}

static_assert(sizeof(name_key::words) >= NAME_CAPACITY - 1, "a key holds a whole name");

// Returns the word of name at offset at, zero-padded past its end.
std::uint64_t word_at(std::string_view name, std::size_t at)
{
    std::uint64_t w = 0;
    const std::size_t left = name.size() - at;
    if (left >= 8) {
        std::memcpy(&w, name.data() + at, 8);
    } else if (name.size() >= 8) {
        // The word that ends with the name, shifted down: one load, no loop.
        std::memcpy(&w, name.data() + name.size() - 8, 8);
        w >>= 8 * (8 - left);
    } else {
        for (std::size_t i = 0; i < left; ++i)
            w |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[at + i])) << (8 * i);
    }
    return w;
}

// Builds the key of name, cut to 254 bytes. Each word is loaded from the
// name itself and folded, kept and hashed in registers.
void make_key(name_key& key, std::string_view name)
{
    key.len = name.size() < NAME_CAPACITY - 1 ? name.size() : NAME_CAPACITY - 1;
    name = text_part(name, 0, key.len);
    // Each word gets its own multiplier, so the products do not wait on each other.
    constexpr std::uint64_t MULTIPLIERS[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                                              0xd6e8feb86659fd93ull};
    std::uint64_t h = key.len * 0xa0761d6478bd642full;
    for (std::size_t i = 0; 8 * i < key.len; ++i) {
        const std::uint64_t w = fold_word(word_at(name, 8 * i));
        key.words[i] = w;
        h += (w ^ (w >> 29)) * MULTIPLIERS[i & 3] + i;
    }
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15ull;
    key.hash = static_cast<std::uint32_t>(h >> 32);
}

std::string_view key_text(const name_key& key)
{
    return std::string_view(reinterpret_cast<const char*>(key.words), key.len);
}

const char* entry_at(const seen_names& n, std::uint32_t ref)
{
    return n.blocks[ref >> BLOCK_BITS] + (ref & (BLOCK_SIZE - 1));
}

std::uint32_t entry_position(const char* entry)
{
    std::uint32_t position = 0;
    std::memcpy(&position, entry, sizeof position);
    return position;
}

bool entry_holds(const char* entry, std::string_view folded)
{
    return static_cast<unsigned char>(entry[4]) == folded.size() &&
        std::memcmp(entry + ENTRY_HEAD, folded.data(), folded.size()) == 0;
}

// Returns the reference of a new entry for folded at position, or 0 when memory is out.
std::uint32_t keep_name(seen_names& n, std::string_view folded, std::uint32_t position)
{
    const std::size_t need = folded.size() + ENTRY_HEAD;
    if (n.block_count == 0 || n.block_used + need > BLOCK_SIZE) {
        if (n.block_count == MAX_BLOCKS)
            return 0;
        // The names of a small list, as its small index says, on small pages.
        const bool huge = n.block_count > 0 || n.table_size * sizeof(slot) >= SMALL_INDEX_BYTES;
        n.blocks[n.block_count] = static_cast<char*>(map_memory(BLOCK_SIZE, huge));
        if (n.blocks[n.block_count] == nullptr)
            return 0;
        ++n.block_count;
        // Offset 0 of block 0 would read as a free slot; start every block at 1.
        n.block_used = 1;
    }
    char* at = n.blocks[n.block_count - 1] + n.block_used;
    std::memcpy(at, &position, sizeof position);
    at[4] = static_cast<char>(folded.size());
    std::memcpy(at + ENTRY_HEAD, folded.data(), folded.size());
    const auto ref = static_cast<std::uint32_t>(((n.block_count - 1) << BLOCK_BITS) | n.block_used);
    n.block_used += need;
    return ref;
}

std::size_t next_slot(std::size_t i, std::size_t size)
{
    return i + 1 == size ? 0 : i + 1;
}

std::size_t home_of(std::uint32_t hash, std::size_t size)
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * size) >> 32);
}

bool resize_table(seen_names& n, std::size_t size)
{
    auto* bigger = static_cast<slot*>(map_memory(size * sizeof(slot), size * sizeof(slot) >= SMALL_INDEX_BYTES));
    if (bigger == nullptr)
        return false;
    for (std::size_t k = 0; k < n.table_size; ++k) {
        const slot& s = n.table[k];
        if (s.name == 0)
            continue;
        std::size_t i = home_of(s.hash, size);
        while (bigger[i].name != 0)
            i = next_slot(i, size);
        bigger[i] = s;
    }
    unmap_memory(n.table, n.table_size * sizeof(slot));
    n.table = bigger;
    n.table_size = size;
    return true;
}

// Returns the slot holding folded, or the free slot where it belongs.
slot& find_slot(seen_names& n, std::string_view folded, std::uint32_t hash)
{
    std::size_t i = home_of(hash, n.table_size);
    while (n.table[i].name != 0 && (n.table[i].hash != hash || !entry_holds(entry_at(n, n.table[i].name), folded)))
        i = next_slot(i, n.table_size);
    return n.table[i];
}

constexpr std::int64_t NOT_FOUND = -1;
constexpr std::int64_t OUT_OF_MEMORY = -2;

// Looks a name up; a new one is remembered as the store's next line, the
// line a search would stop at. Returns the line where the name is,
// NOT_FOUND when it is new (or empty, since a search passes over empty
// lines), or OUT_OF_MEMORY when a new name cannot be kept.
// The caller counts the store's lines.
std::int64_t find_or_remember(seen_names& n, const name_key& key)
{
    if (key.len == 0)
        return NOT_FOUND;
    if ((n.table_used + 1) * 10 > n.table_size * 7 && !resize_table(n, n.table_size < FIRST_TABLE_SIZE ? FIRST_TABLE_SIZE : n.table_size * 2))
        return OUT_OF_MEMORY;
    const std::string_view folded = key_text(key);
    const std::uint32_t hash = key.hash;
    slot& s = find_slot(n, folded, hash);
    if (s.name != 0)
        return entry_position(entry_at(n, s.name));
    const std::uint32_t ref = keep_name(n, folded, static_cast<std::uint32_t>(n.store_lines));
    if (ref == 0)
        return OUT_OF_MEMORY;
    s = slot{hash, ref};
    ++n.table_used;
    return NOT_FOUND;
}

} // namespace

void key_record(std::string_view line, name_key& key, std::size_t from)
{
    make_key(key, record_name(line, from));
}

void prefetch_name_slot(const seen_names& n, const name_key& key)
{
    if (n.table_size > 0 && key.len > 0)
        __builtin_prefetch(&n.table[home_of(key.hash, n.table_size)]);
}

void prefetch_name_entry(const seen_names& n, const name_key& key)
{
    if (key.len == 0 || n.table_size == 0)
        return;
    std::size_t i = home_of(key.hash, n.table_size);
    for (int probe = 0; probe < 4 && n.table[i].name != 0; ++probe) {
        if (n.table[i].hash == key.hash) {
            __builtin_prefetch(entry_at(n, n.table[i].name));
            return;
        }
        i = next_slot(i, n.table_size);
    }
}

void expect_names(seen_names& n, std::int64_t names)
{
    if (!n.store_open || names <= 0)
        return;
    // A size is a guess, and a hole or a forged header makes it any size:
    // the index is made ready for at most EXPECTED_GROWTH times as many
    // names again as it holds, or EXPECTED_AT_MOST, and grows from there
    // as names come.
    const std::size_t at_most = n.table_used * EXPECTED_GROWTH > EXPECTED_AT_MOST ? n.table_used * EXPECTED_GROWTH : EXPECTED_AT_MOST;
    const std::size_t more = static_cast<std::uint64_t>(names) < at_most ? static_cast<std::size_t>(names) : at_most;
    const std::size_t wanted = (n.table_used + more) * 10 / 7 + 1;
    if (wanted > n.table_size)
        resize_table(n, wanted);
}

name_forecast begin_name_forecast(seen_names& n, std::int64_t likely_bytes, std::int64_t names_now)
{
    // Names run at about 64 bytes a line. Up front, an index that holds
    // fewer than EXPECTED_AT_MOST names is made ready for that many,
    // whatever a size says: one that holds more has room already, and the
    // bytes may bring it no new name at all. The names of the first share,
    // with a quarter more, then tell the rest: an index that must grow near
    // the end moves every name it holds. Grown at the share, it moves only
    // the share's names: a thirty-second holds fewer of them than
    // EXPECTED_AT_MOST for the biggest lists, so that the index does not
    // grow before it either, and moves a quarter as many as an eighth would.
    constexpr std::int64_t BYTES_PER_NAME_GUESS = 64;
    const std::int64_t guess = likely_bytes / BYTES_PER_NAME_GUESS;
    const std::int64_t room = static_cast<std::int64_t>(EXPECTED_AT_MOST) - static_cast<std::int64_t>(n.table_used);
    expect_names(n, guess < room ? guess : room);
    return {likely_bytes, likely_bytes / SHARE_COUNTED, names_now};
}

void create_seen_names(seen_names& n)
{
    close_seen_names(n);
    n.store_open = true;
}

void close_seen_names(seen_names& n)
{
    n.store_open = false;
    for (std::size_t i = 0; i < n.block_count; ++i)
        unmap_memory(n.blocks[i], BLOCK_SIZE);
    n.block_count = 0;
    unmap_memory(n.table, n.table_size * sizeof(slot));
    n.table = nullptr;
    n.table_size = 0;
    n.block_used = BLOCK_SIZE;
    n.table_used = 0;
    n.store_lines = 0;
}

bool remember_old_key(seen_names& n, const name_key& key)
{
    if (!n.store_open)
        return true;
    // Every name of the old list is a line of the store, repeats too: a
    // search finds the first of them.
    if (find_or_remember(n, key) == OUT_OF_MEMORY)
        return false;
    ++n.store_lines;
    return true;
}

name_answer add_keyed_name(seen_names& n, const name_key& key)
{
    if (!n.store_open)
        return {NAME_NEW, 0};
    const std::uint64_t lines_before = n.store_lines;
    const std::int64_t seen_at = find_or_remember(n, key);
    if (seen_at == OUT_OF_MEMORY)
        return {NAME_NO_MEMORY, 0};
    if (seen_at >= 0)
        return {NAME_SEEN, static_cast<std::uint64_t>(seen_at) + 1};
    // A new name: the search read every stored line and then found the end.
    ++n.store_lines;
    return {NAME_NEW, lines_before + 1};
}
