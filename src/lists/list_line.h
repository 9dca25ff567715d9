// Nodelist and pointlist lines: the address context and the records they yield.
#pragma once

#include <cstdint>
#include <string_view>

struct text_stream;

// The FidoNet address being read, carried from line to line and list to list.
struct address_context {
    std::int16_t zone;
    std::int16_t net;
    std::int16_t node;
    std::int16_t point;
};

// Reads a decimal number as a 16-bit machine would hold it: leading white
// space, an optional sign, digits up to the first other byte; no digit gives 0.
[[nodiscard]] std::int16_t parse_list_number(std::string_view text);
// Returns the operator's field of a node or point entry line, or empty.
[[nodiscard]] std::string_view entry_name_field(std::string_view line);
// Applies one data line to the run's address context and writes the record
// of a node or point entry to user_list unless its name was seen before.
void interpret_list_line(std::string_view line, text_stream* user_list);
