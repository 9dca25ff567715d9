// The nodelist's own addressing rules: what each kind of list line does to the address being read, and the operator's field of an entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "lists/line_reader.h"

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
// Applies one data line, its first commas found as it was read, to the
// address context at. For an entry (a node, a point, or the coordinator's
// own entry on a Zone, Region or Host line) returns true with the
// operator's field, underscores and all, in name_field, up to its first NUL byte.
[[nodiscard]] bool read_list_entry(const list_line_view& line, address_context& at, std::string_view& name_field);
