// Nodelist and pointlist lines: the address context and the records they yield.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct text_stream;

// The FidoNet address being read, carried from line to line and list to list.
struct address_context {
    std::int16_t zone;
    std::int16_t net;
    std::int16_t node;
    std::int16_t point;
    bool in_boss; // behind a Boss line: entries are the boss's points
};

// Reads a decimal number as a 16-bit machine would hold it: leading white
// space, an optional sign, digits up to the first other byte; no digit gives 0.
[[nodiscard]] std::int16_t parse_list_number(std::string_view text);
// Applies one data line to the run's address context; for a node or point
// entry, and for the coordinator's own entry on a Zone, Region or Host
// line, builds its record into record and returns true.
[[nodiscard]] bool build_entry_record(std::string_view line, std::span<char> record, std::string_view& built);
// Applies one data line to the run's address context and writes the record
// of a node or point entry to user_list unless its name was seen before.
void interpret_list_line(std::string_view line, text_stream* user_list);
