// Records read ahead of the store: built from a list's lines in order, and handed on in that order some records later.
#pragma once

#include <cstdint>
#include <string_view>

#include "lists/list_line.h"
#include "userlist/seen_names.h"
#include "userlist/user_record.h"

struct byte_stream;

// A record built from its line and keyed for the store.
struct built_record {
    char text[RECORD_CAPACITY];
    std::string_view record;
    std::int64_t pos; // the list's offset behind the record's line
    name_key key;
};

// Where records come from: the list, and the address and address prefix
// carried from line to line, which the reading updates.
struct ahead_source {
    byte_stream* list;
    address_context* address;
    address_prefix* prefix;
};

// Starts reading records of source's list; any records waiting from an
// earlier list are forgotten.
void ahead_start(const ahead_source& source);
// Returns the next record in the list's order, valid until the next call;
// nullptr once the list has ended, a read failed or a signal stopped the
// reads. May wait for the list.
[[nodiscard]] const built_record* ahead_next();
