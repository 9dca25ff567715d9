// The issue a NODEDIFF applies to, found among the files of its day in its folder and built through its chain of diffs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lists/list_diff.h"

// What building one chain may cost, in the bytes really read and built: a
// year of weekly diffs over a world list costs a small part of it, a chain
// that never ends meets it soon. Each step is a call deeper: the steps are
// bounded too, far past any chain an operator keeps (forty years of
// weekly diffs), well inside the stack.
constexpr std::uint64_t MAX_CHAIN_COST = std::uint64_t{1} << 30;
constexpr int MAX_CHAIN_STEPS = 2048;

struct byte_stream;

// Returns true when name ends as an issue of day does: .NNN, or .?NN with
// the day's last two digits; any issue's ending when day is -1.
[[nodiscard]] bool named_as_an_issue(std::string_view name, int day);

// Reads a stream on to its end, or until limit bytes are held, behind what
// out holds; false when it could not be read or memory is out.
[[nodiscard]] bool read_stream_into(byte_stream* stream, held_bytes& out, std::size_t limit);

// How reading a file looked at came out.
enum class file_look {
    whole,       // out holds it, up to the limit
    not_a_file,  // a FIFO, a device, a socket or a folder: not opened
    passed_over, // an archive no build reads, or one that holds no list
    failed,      // it could not be opened or read, or its archive is damaged: why says why where the system told
};
// Reads a regular file, or the first list inside the archive it is, into
// out: up to limit bytes.
[[nodiscard]] file_look read_list_file(std::string_view path, held_bytes& out, std::size_t limit, failure_reason& why);

// Builds into out the issue that diff (the bytes of the file named name in
// folder) makes: the issue it applies to is the file of its day with its
// first line, a full list or one built from another diff, whose result has
// the CRC the new first line states. made_from gets the names it was made
// from, parted by " + ". Returns false with failure set.
[[nodiscard]] bool build_through_chain(std::string_view folder, std::string_view name, std::string_view diff,
                                       held_bytes& out, held_bytes& made_from, diff_failure& failure);
