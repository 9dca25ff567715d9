// The user list's record format: the header, the address padded to its column, the name behind it; built from a list's entry and read back from an old list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lists/list_line.h"

// The address is padded to this many columns; the name stands behind it.
constexpr std::size_t ADDRESS_FIELD_WIDTH = 20;
// A record holds at most 255 bytes; longer ones are cut.
constexpr std::size_t RECORD_CAPACITY = 256;

// The text " zone:net/" of the last record built: zone and net change
// seldom, so it is kept from record to record.
struct address_prefix {
    std::int16_t zone;
    std::int16_t net;
    std::size_t len; // 0 until the first record
    char text[16];
};

// Returns the lines a new user list begins with, in code page 866, each
// without its line end.
[[nodiscard]] std::span<const std::string_view> user_list_header_lines();
// Builds the record of an entry into record and returns it: the address
// padded to ADDRESS_FIELD_WIDTH columns, then the operator's name with '_'
// as spaces, cut to fit.
[[nodiscard]] std::string_view build_record(char (&record)[RECORD_CAPACITY], const address_context& address,
                                            std::string_view name_field, address_prefix& prefix);
// Returns the column a record just built holds its name from, for
// record_name; 0 when the address reaches past its padding.
[[nodiscard]] std::size_t built_record_name_column(std::string_view record);
// Returns the name part of a user list line: after the address and the
// spaces behind it, without trailing spaces; empty when the line has none.
// A caller that knows the line's leading spaces, address and the spaces
// behind it to reach past column from - 1 (a record it has just built with
// padding) gives from, and the name is looked for from there on.
[[nodiscard]] std::string_view record_name(std::string_view line, std::size_t from = 0);
