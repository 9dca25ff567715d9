// The walk through a list file: the file as the list it is, or an archive's members one after another, nested ones included, each layer read to its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/file_calls.h"

struct byte_stream;

// How deep archives inside archives are opened; deeper ones are passed
// over. The file itself is the first; a compressed list counts as an
// archive, the filters of a .tar.gz do not count apart from their tar.
constexpr int MAX_ARCHIVE_DEPTH = 3;

// What the walk gives when asked for the next list.
enum class walk_step {
    list,            // a list to read to its end before the next step
    passed_over,     // a member that is no list, with why
    done,            // every layer of the file was read whole
    read_failed,     // the file itself could not be read
    damaged,         // an archive or compressed data in the file could not be read whole
    no_list,         // an archive that holds no list
    not_text,        // neither a list nor an archive this build reads
    foreign_archive, // ARC or ARJ, or any archive in a build without the archive library
    needs_seeking,   // on a pipe, an archive read from its end first: a 7-Zip, a self-extracting ZIP
    no_library,      // an archive, and the archive library cannot be loaded: the system's words why
};

// Why a member is passed over.
enum class member_skip {
    not_text,        // binary bytes: an executable, a picture
    no_list_lines,   // text without a nodelist or pointlist line: a README, a FILE_ID.DIZ
    foreign_archive, // ARC or ARJ
    too_deep,        // an archive nested deeper than MAX_ARCHIVE_DEPTH
    needs_seeking,   // such an archive inside another one or inside compressed data
    not_a_file,      // a link, a device or a pipe: it holds no data of its own
};

// Why a walk failed, as a code the driver puts in words.
enum class walk_fault {
    none,
    unreadable,         // a read of the file or a member failed: the system's reason
    no_memory,
    damaged_data,       // a filter's compressed data
    damaged_archive,
    not_an_archive,
    too_many_streams,
    zip_cut_short,      // a ZIP's directory does not end its file
    cpio_sum_wrong,     // a cpio member's sum is not its data's
    packed_cut_short,   // gzip data ends before its end
    packed_unreadable,  // gzip data's bytes could not be read
    library_unloadable, // the archive library, with the loader's words
    library_incomplete, // a call missing from the archive library, named
    list_lines_late,    // a member's list lines begin past what the walk can look at
};

// One step of a walk. The texts point into the walk and stay valid until
// the next step is asked for.
struct walk_next {
    walk_step step;
    // For a list and a member passed over: the member inside the file,
    // nested members parted by ':' ("" for the file itself), in UTF-8.
    std::string_view member;
    byte_stream* list;   // for a list: its bytes, read to their end by the caller
    std::int64_t size;   // for a list: its size as the file or the archive says (0 when
                         // unknown), never to be trusted for anything but a share shown
    member_skip why;     // for a member passed over
    // For a failed read, a damaged archive or a library that cannot be loaded:
    walk_fault fault;
    failure_reason system;  // for walk_fault::unreadable
    std::string_view where; // the member whose reading failed, "" for the file itself
    std::string_view words; // what only the archive library, zlib or the loader can say, in their words; or ""
};

struct list_walk;

// The walk tells text from binary data and archives; whether a text is a
// list the lists' own rules say, handed in by the walk's opener.
struct list_rules {
    // Returns true when bytes (complete when they are all a member holds)
    // hold a list's lines.
    bool (*holds_list)(std::string_view bytes, bool complete);
    // Reads the rest of a member whose first bytes hold no list line and
    // returns true when one comes further on.
    bool (*list_further)(byte_stream* member);
};

// Starts the walk through the list file whose stream is open at its start;
// nullptr when there is no memory for it.
[[nodiscard]] list_walk* open_list_walk(byte_stream* file, list_rules rules);
// Starts a walk for a look at the first list's first lines: a member is
// unpacked only as far as tells what it is (its first 64 KiB, where the
// whole of the stream's buffer is taken otherwise, unless they do not tell).
[[nodiscard]] list_walk* open_list_glance(byte_stream* file, list_rules rules);
// Takes the next list, or the next member passed over, or the end; after
// an end every further call gives the same end.
[[nodiscard]] walk_next next_list(list_walk& walk);
// Ends the walk and lets its memory go; the file stays open.
void close_list_walk(list_walk* walk);
