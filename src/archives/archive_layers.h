// An archive's layers as the walk reads them: each filter over a container peeled and read to its end, then the container's members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>

#include "system/file_calls.h"
#include "archives/gzip_data.h"
#include "archives/list_archive.h"
#include "system/read_ahead.h"
#include "archives/utf8_names.h"

// Filters over one container that are peeled one by one (a .tar.gz.xz has
// two); bytes under more are the container's member, an archive of its own.
constexpr int MAX_FILTERS = 3;
constexpr std::size_t INFLATED_CAPACITY = std::size_t{1} << 17;
constexpr std::size_t CHAIN_CAPACITY = 1024;
// A cpio "crc" member's header: magic, 13 fields of 8 hex digits, the last the check.
constexpr std::size_t CPIO_HEADER_SIZE = 110;
// What a glance at a member unpacks first: enough for every format's mark
// (an ISO image's lies past 32 KiB) and a list's opening comments. The
// libraries unpack as far as the packed bytes handed to them go, so a
// glance hands them few at a time.
constexpr std::size_t GLANCE_BYTES = std::size_t{1} << 16;
constexpr std::size_t GLANCE_PACKED_BYTES = std::size_t{1} << 14;

struct level;

// One filter of a level: the archive library's, or zlib for gzip data.
struct filter_layer {
    level* owner;
    int index;          // 0 is the outermost, read from the level's source
    struct archive* reader; // the library's, with the raw format over this one filter
    bool zlib;
    bool ended;         // its bytes are all out
    gzip_data gzip;
    char inflated[INFLATED_CAPACITY];
};

// One archive being read: level 0 is the list file itself, level n + 1 an
// archive that is a member of level n.
struct level {
    list_walk* walk;
    struct archive* reader; // the container
    byte_stream* source;    // where the archive's bytes come from
    bool seekable;
    int filters;
    filter_layer filter[MAX_FILTERS];
    byte_stream* member;      // the member being read; nullptr between members
    read_ahead* ahead;        // the thread unpacking the member ahead of its reading, if any
    std::size_t chain_before; // the chain's length before the member's name
    // The container's bytes last handed to the library, and where they
    // stand, for a cpio header the library reads but does not check.
    std::int64_t handed;
    std::string_view chunk;
    char before[CPIO_HEADER_SIZE]; // the bytes just before chunk
    std::size_t before_len;
    bool cpio_crc; // the member's data sums to expected, as its header says
    std::uint32_t sum;
    std::uint32_t expected;
};

struct list_walk {
    byte_stream* file;
    bool started;
    bool handed_file; // the file itself was handed on as a list
    bool over;
    walk_next ended;
    int depth; // levels open
    level levels[MAX_ARCHIVE_DEPTH];
    int lists_found;
    // The names of the members being read, outermost first, parted by ':'.
    char chain[CHAIN_CAPACITY];
    std::size_t chain_len;
    std::size_t cut_to; // the chain's length once a member passed over is forgotten
    char entry_name[CHAIN_CAPACITY];
    // Why the walk failed: the code, the system's reason for an unreadable
    // file, the member it was found in and what only a library could say.
    walk_fault fault;
    failure_reason system;
    char where[CHAIN_CAPACITY];
    char failure[FAILURE_TEXT_CAPACITY];
    // Set when the walk found the damage itself: the library's words for
    // what that did to its own reading then say less.
    bool failure_is_ours;
    bool glance; // only a look at the first list's first lines
    list_rules rules; // the lists' own, handed in by the walk's opener
    utf8_names names;
    bool names_ready;
    char zip_end[22 + 65535];
};

// What the first bytes of a stream are.
enum class seen { text, archive, not_text, foreign_archive, needs_seeking };
struct sight {
    seen kind;
    int filters;               // of an archive, outermost first
    int codes[MAX_FILTERS];    // ARCHIVE_FILTER_*
};
// Tells what the first bytes of a stream are by letting the library try
// every format and filter on them; judged is the part of them that must
// look like text for a list; seekable says the stream's bytes can be read
// out of order.
[[nodiscard]] sight look_at(std::string_view head, std::string_view judged, bool seekable);

// Returns true when the library reads the stream as data of no archive
// format: compressed data or, with no filter, the bytes themselves.
[[nodiscard]] bool is_raw(struct archive* reader);

// Returns true when the first bytes of a stream are surely a list's, as
// look_at would find, without asking the library: text, no NUL among them,
// no mark of an archive or a filter.
[[nodiscard]] bool plain_without_library(std::string_view head);

// Lets reader read every format the walk reads, raw bytes last.
void allow_formats(struct archive* reader);
// Lets reader read the one filter the library reports as code; false when it cannot.
bool allow_filter(struct archive* reader, int code);

// Keeps the end of the container's bytes handed last, and where the new ones stand.
void note_handed(level& at, std::string_view bytes);
// Takes the sum the header just read gives a cpio "crc" member's data.
void keep_cpio_header(level& at);
// Returns true when a ZIP file ends with the end of its directory; one that
// does not was cut short, and the library may have read a ZIP stored inside it.
[[nodiscard]] bool zip_ends_whole(list_walk& w, byte_stream* file);

void begin_list_walk(list_walk& w, byte_stream* file);
void end_list_walk(list_walk& w);
// Ends the walk with step; the failure's words go with a failed read or damage.
walk_next end_walk(list_walk& w, walk_step step);
// A failed read of a stream the walk reads itself: the system's reason,
// unless the archive library has already given its own.
void set_read_failure(list_walk& w, const byte_stream* stream);
// Why the walk failed, in the member being read, if any; words are what
// only a library can say.
void set_fault(list_walk& w, walk_fault fault, std::string_view words = {});
// The archive library's failure, in its words; none once the walk found the damage itself.
void fail_from(list_walk& w, struct archive* reader, walk_fault fault);
// The walk's fault for gzip data that could not be read.
[[nodiscard]] walk_fault fault_of(gzip_fault fault);
// Opens the next level over source; false (the failure set) when it
// cannot be read as the archive sight says it is.
[[nodiscard]] bool open_level(list_walk& w, byte_stream* source, bool seekable, const sight& seen_as);
// Reads what lies behind the container's end, so that every filter's
// trailer is checked, and takes the library's last word; false (the
// failure set) when the archive was not whole.
[[nodiscard]] bool finish_level(list_walk& w, level& at);
// Closes the innermost level.
void close_level(list_walk& w);

enum class header_read { member, end, failed };
// Reads the next member's header and its name into w.entry_name.
[[nodiscard]] header_read read_header(list_walk& w, level& at, struct archive_entry*& entry);
enum class member_kind { data, folder, no_data };
[[nodiscard]] member_kind kind_of_member(const level& at, struct archive_entry* entry);
[[nodiscard]] std::int64_t member_size(struct archive_entry* entry);
// Adds the member's name to the chain.
void begin_member_name(list_walk& w, level& at);
[[nodiscard]] std::string_view chain_of(const list_walk& w);
// A member's first bytes, gathered to tell what it is, and whether they are all of it.
struct member_head {
    std::string_view bytes;
    bool complete;
};
[[nodiscard]] member_head gather_member(list_walk& w, level& at);
// Opens the stream of the member's bytes; false (the failure set) when it cannot.
[[nodiscard]] bool open_member(list_walk& w, level& at);
// Has a second thread unpack the member ahead of its reading, in a walk
// that reads its lists whole (not a glance), where the file under the walk
// never waits for its bytes (a thread waiting for a pipe would keep a
// signal's stop waiting too).
void read_member_ahead(list_walk& w, level& at);
// Reads the member to its end and closes it; its name goes from the chain
// now, or, for a member passed over, at the next step. False (the failure
// set) when it could not be read whole.
[[nodiscard]] bool end_member(list_walk& w, level& at, bool forget_name_now);
// Forgets the name of the member passed over last.
void forget_passed_over(list_walk& w);
