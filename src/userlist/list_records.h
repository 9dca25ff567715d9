// The road of one list line to a keyed user list record: the address carried from line to line, the record's text, its key, the records read ahead.
#pragma once

// The road of one line, and where each step lives:
//
//  1. run/command_line has lists/list_issue choose each list argument's
//     file (the newest issue of a base) and opens it once, before the user
//     list is touched; run/list_reading takes that file up,
//     lists/list_source builds a NODEDIFF into the issue it makes, and the
//     walk (archives/list_archive)
//     hands on the file itself or each list member of an archive, with the
//     lists' own rules (lists/list_kind) telling which members are lists.
//     Each list's stream goes to records_begin_list.
//  2. records_next reads the next line with read_list_line (lists/line_reader):
//     one pass over the stream's buffer finds the line's end and its first
//     five commas (lists/byte_scan.h); the line is used where it lies and
//     copied only when it crosses the buffer's end.
//     check_line (lists/list_check) counts the CRC of each new window of
//     the buffer whole, once, and looks at the line's end; check_zone
//     notes entries before any Zone line of the list's own.
//  3. is_data_line drops empty lines and comments; read_list_entry
//     (lists/list_line) applies the nodelist's own rules (Zone, Region,
//     Host, Boss, Point) to the address this road carries, and gives the
//     operator's field of an entry.
//  4. build_record (userlist/record_format) makes the record: the address
//     padded to ADDRESS_FIELD_WIDTH columns, then the field with '_' as
//     spaces, at most 255 bytes.
//  5. The record is keyed by key_record (userlist/seen_names), the one way
//     every name is keyed, the old list's names too, by the name
//     record_name finds; a record just built with padding says that its
//     name is looked for from that column on.
//  6. The record waits in the read-ahead ring while the store's memory it
//     will touch is fetched; records_next hands it out in the list's order.
//  7. run/list_reading asks the store (add_keyed_name) whether the name is
//     new, writes a new record with write_user_record (userlist/user_list),
//     counts, and turns the sign (run/progress_sign).
//
// The devices on this road, and why each is there (what each earns, and
// the command that measures it, in the README's benchmark section):
//
//  - The byte scan (lists/byte_scan.h): every byte of every list is looked
//    at for a line end, and the first 64 for commas; sixteen bytes at a
//    time, with the commas gathered as bits in the same pass.
//  - The read-ahead ring (here): a lookup jumps to a random place of an
//    index far bigger than the cache, twice (the slot, then the name it
//    points to). A record's slot is fetched when the record is built, and
//    the name behind it when the record is NAME_FETCH_DISTANCE places from
//    its turn; by its turn both are in the cache. Lists of a few thousand
//    entries fit the cache anyway.
//  - Huge pages for the store's index and names (system/memory_map): the
//    same random lookups, with far fewer misses of the processor's cache
//    of page tables (the TLB), for some memory. A small list's index stays
//    on small pages, whose first touch zeroes less (userlist/seen_names).
//  - The background sync (system/sync_behind): a new user list must be on
//    disk before it replaces the old one, and putting tens of megabytes
//    there at the end makes the run wait for all of it at once. Synced
//    every few megabytes from a thread of its own, the disk works while
//    the run reads its lists; on Windows the last sync does it all.
//  - Link-time optimisation of the Release build (CMakeLists.txt): the
//    calls from the reader to the record's format, the store and the user
//    list, once a line, are inlined across their files.
//  - The name's place (here): a record just built with padding holds its
//    name from its column on, so its key is taken without reading its
//    address and padding again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lists/list_check.h"
#include "lists/list_line.h"
#include "userlist/record_format.h"
#include "userlist/seen_names.h"

struct byte_stream;

// A record built from its line and keyed for the store.
struct keyed_record {
    char text[RECORD_CAPACITY];
    std::string_view record; // in text
    std::int64_t pos;        // the list's offset behind the record's line
    name_key key;
};

// The records built ahead of their turn, the ring's depth, and how many
// places before its turn the name behind a record's slot is fetched.
constexpr std::size_t RECORDS_AHEAD = 16;
constexpr std::size_t NAME_FETCH_DISTANCE = 8;

// The road of a run: made once a run and handed every list in turn. The
// address is carried from line to line and from list to list.
struct list_records {
    address_context address;
    address_prefix prefix;
    list_check check; // the list's CRC and its own zone, seen as its lines are read
    byte_stream* list;
    const seen_names* names; // the store whose memory the records fetch ahead
    bool may_wait;   // the list is a pipe or a device: a read may wait
    bool prose;      // the file holds no list line: its lines with commas are no entries
    bool list_ended;
    bool ended_at_mark;  // the list's end mark ended it, before the stream's end
    bool text_after_end; // text stood behind the mark, not read
    std::int64_t unaddressed; // entries before any Zone, Host or Boss line of the run: at 0:0, no address, not taken
    // Records built and handed out since the list began; record n lives
    // in ring[n % RECORDS_AHEAD].
    std::uint64_t built;
    std::uint64_t taken;
    keyed_record ring[RECORDS_AHEAD];
};

// Starts on the next list of the run, read from list. A pointlist's points
// never leak into the next list; records waiting from an earlier list are
// forgotten.
void records_begin_list(list_records& road, byte_stream* list, seen_names& names);
// Returns true when every entry of the list so far had no address: no list.
[[nodiscard]] inline bool records_unaddressed_only(const list_records& road)
{
    return road.unaddressed > 0 && road.built == 0;
}
// Returns the list's next record, in the list's order, valid until the
// next call; nullptr once the list has ended or a read failed (the stream
// says which). Records already built are handed on before a read that may
// wait, as on a slow pipe.
[[nodiscard]] const keyed_record* records_next(list_records& road);
