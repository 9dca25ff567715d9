// Lists inside archives: telling a list from an archive, and walking an archive's members, nested ones included.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct byte_stream;

// How deep archives inside archives are opened; deeper ones are passed over.
constexpr int MAX_ARCHIVE_DEPTH = 3;

// Why a member is passed over.
enum class member_skip {
    not_text,        // binary bytes: an executable, a picture, a damaged list
    foreign_archive, // ARC or ARJ
    too_deep,        // an archive nested deeper than MAX_ARCHIVE_DEPTH
};

// What the walk does with what it finds in a list file.
struct list_walker {
    // Reads one list to its end: member names the member inside the file,
    // nested members parted by ':' ("" for the file itself); size is its size
    // as the archive declares it (0 when unknown), never to be trusted for
    // anything but a share shown. Returns false to stop the walk.
    bool (*take_list)(void* context, std::string_view member, byte_stream* list, std::int64_t size);
    // Tells that a member is passed over.
    void (*skip_member)(void* context, std::string_view member, member_skip why);
    void* context;
};

enum class walk_end {
    done,            // every list in the file was taken
    stopped,         // take_list asked to stop
    read_failed,     // the file itself could not be read
    damaged,         // an archive or compressed data in the file could not be read whole
    no_list,         // an archive that holds no list
    not_text,        // neither a list nor an archive this build reads
    foreign_archive, // ARC or ARJ, or any archive in a build without the archive library
};

// How a walk ended; for a failed read or a damaged archive, the words of
// the archive library, zlib or the system, in the caller's buffer.
struct walk_result {
    walk_end end;
    std::string_view reason;
};

// Reads the list file whose stream is open at its start: a list is handed
// to take_list as it is; an archive, or a compressed list, is read member by
// member, every member to its end, so that every check the format has is
// made. Room for the reason: FAILURE_TEXT_CAPACITY.
[[nodiscard]] walk_result walk_list_file(byte_stream* file, const list_walker& walker, std::span<char> reason);
// Returns true when the first bytes of a file are those of an archive no
// build reads (ARC, ARJ), or of any archive in a build without the archive library.
[[nodiscard]] bool is_foreign_archive(std::string_view head);
// Returns true when bytes can be the start of a list: text, with no NUL
// byte and hardly any other control byte.
[[nodiscard]] bool looks_like_text(std::string_view head);
