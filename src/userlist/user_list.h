// The user list "gate.usr": its header, the record layout and the name inside a record.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "lists/list_line.h"

struct text_stream;

constexpr std::string_view USER_LIST_PATH = "gate.usr";
constexpr std::size_t ADDRESS_FIELD_WIDTH = 20;
// A record holds at most 255 bytes; longer ones are cut.
constexpr std::size_t RECORD_CAPACITY = 256;

enum class lock_result { locked, busy, unlockable };

// Takes an exclusive lock on the user list at path for the rest of the run,
// creating an empty file when there is none; with wait, waits for another
// run to let go. Returns busy when another run holds it (or the wait was
// interrupted), unlockable when the file cannot be opened at all.
[[nodiscard]] lock_result lock_user_list(std::string_view path, bool wait);
// Opens the user list with run_mode "a+b" (append) or "w+b" (overwrite);
// nullptr on failure.
[[nodiscard]] text_stream* open_user_list(std::string_view path, std::string_view run_mode);
// Writes the five header lines of a new user list.
void write_user_list_header(text_stream* user_list);
// Builds the record of an entry into record: the address padded to 20
// columns, then the operator's name with '_' as spaces. Returns the record.
std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field);
// Writes one record; the first one behind an old last line that lacks its
// line end gets a CR LF first.
void write_user_record(std::string_view record, text_stream* user_list);
// Returns the name part of a record line: after the address and the spaces
// behind it, without trailing spaces; empty when the line has no name.
[[nodiscard]] std::string_view extract_record_name(std::string_view line);
