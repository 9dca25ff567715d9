// The seen-names store: the name a record holds, its key, which names the user list holds already, and the passes a search from the first one would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Folded names live in large blocks, each one as its line in the store
// (4 bytes), a length byte and the bytes; a name's reference is its
// block and offset in 32 bits.
constexpr std::size_t NAME_BLOCK_BITS = 21;
constexpr std::size_t MAX_NAME_BLOCKS = std::size_t{1} << (32 - NAME_BLOCK_BITS);

// A slot of the open-addressing index: a small one keeps more of the index in the cache.
struct name_slot {
    std::uint32_t hash;
    std::uint32_t name; // block number and offset of the entry; 0 for a free slot
};

// One run's store: made empty ({}), opened by create_seen_names and let go
// by close_seen_names.
struct seen_names {
    bool store_open;
    char* blocks[MAX_NAME_BLOCKS];
    std::size_t block_count;
    std::size_t block_used;
    name_slot* table;
    std::size_t table_size;
    std::size_t table_used;
    std::uint64_t store_lines; // every remembered line, empty names included
};

// Opens the store empty for a run; its memory is taken as names come.
void create_seen_names(seen_names& names);
// Closes the store and lets its memory go.
void close_seen_names(seen_names& names);

// A record's name folded for the index: records read ahead are keyed once
// and looked up in order later.
struct name_key {
    std::uint64_t words[32]; // the folded name, zero-padded to whole words
    std::size_t len;
    std::uint32_t hash;
};

// What the store answers for a name.
constexpr int NAME_NEW = 0;       // new, and now remembered: the record is written
constexpr int NAME_SEEN = 1;      // seen before: the record is dropped
constexpr int NAME_NO_MEMORY = -1; // new, but memory is out: the run cannot go on
struct name_answer {
    int result;          // NAME_NEW, NAME_SEEN or NAME_NO_MEMORY
    std::uint64_t passes; // lines a search from the first name would have read, the end included
};

// Keys the name of a record line, the one way every name is keyed: its
// record_name, cut to 254 bytes, ASCII letters folded.
void key_record(std::string_view line, name_key& key, std::size_t from = 0);
// Starts fetching the key's index slot.
void prefetch_name_slot(const seen_names& names, const name_key& key);
// Starts fetching the remembered name that the key's slot points to.
void prefetch_name_entry(const seen_names& names, const name_key& key);
// Looks the name up, remembering it when it is new.
[[nodiscard]] name_answer add_keyed_name(seen_names& names, const name_key& key);
// Remembers the name of a line of the old user list, keyed with
// key_record, as the store's next line; returns false when memory is out.
[[nodiscard]] bool remember_old_key(seen_names& names, const name_key& key);
// Makes room in the index for about names more names, so it need not grow.
void expect_names(seen_names& names, std::int64_t count);

// The index made ready for the names of bytes still to be read, once up
// front for a few and once more when a share of them is read, by the
// names that share gave: sized so, it neither grows near the end nor
// holds room that the bytes read do not call for.
struct name_forecast {
    std::int64_t bytes;    // the bytes to be read, as far as known
    std::int64_t look_at;  // the offset at which the names so far are counted; 0 once done
    std::int64_t names_at_start;
};
// Starts a forecast for likely_bytes of names, with names_now names counted so far.
[[nodiscard]] name_forecast begin_name_forecast(seen_names& names, std::int64_t likely_bytes, std::int64_t names_now);
// Sizes the index again once pos bytes of the forecast's are read.
inline void update_name_forecast(seen_names& names, name_forecast& forecast, std::int64_t pos, std::int64_t names_now)
{
    if (forecast.look_at > 0 && pos >= forecast.look_at) {
        expect_names(names, (names_now - forecast.names_at_start) * (forecast.bytes / pos) * 5 / 4);
        forecast.look_at = 0;
    }
}
