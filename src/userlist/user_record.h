// A user list record: the address padded to 20 columns, the name behind it, and the name taken back out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lists/list_line.h"

constexpr std::size_t ADDRESS_FIELD_WIDTH = 20;
// A record holds at most 255 bytes; longer ones are cut.
constexpr std::size_t RECORD_CAPACITY = 256;

// The text " zone:net/" of the last record built: zone and net change
// seldom, so a run keeps it from record to record.
struct address_prefix {
    std::int16_t zone = 0;
    std::int16_t net = 0;
    std::size_t len = 0; // 0 until the first record
    char text[16] = {};
};

// Builds the record of an entry into record: the address padded to 20
// columns, then the operator's name with '_' as spaces. Returns the record.
std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field,
                                   address_prefix& prefix);
// The same without a prefix kept from an earlier record.
std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field);
// Returns the name part of a record line: after the address and the spaces
// behind it, without trailing spaces; empty when the line has no name.
[[nodiscard]] std::string_view extract_record_name(std::string_view line);
// The same for a record that build_user_record has just built, without
// looking at its address again.
[[nodiscard]] std::string_view built_record_name(std::string_view record);
// Returns true when a record just built from name_field holds the whole
// field behind an address that left room for padding: its name is then
// the field with '_' as spaces, without the spaces around it.
[[nodiscard]] bool holds_whole_field(std::string_view record, std::string_view name_field);

// The record's rule for an operator's field, eight bytes at once: '_' is a space.
[[nodiscard]] inline std::uint64_t underscores_to_spaces(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x5f5f5f5f5f5f5f5full;
    const std::uint64_t is_underscore = ~(((t & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | t) & 0x8080808080808080ull;
    return w ^ ((is_underscore >> 7) * ('_' ^ ' '));
}
