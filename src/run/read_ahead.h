// Records read ahead of the store: built from their lines in order, looked up some records later.
#pragma once

#include <cstdint>
#include <string_view>

#include "userlist/seen_names.h"
#include "userlist/user_list.h"

// A record built from its line and keyed for the store.
struct built_record {
    char text[RECORD_CAPACITY];
    std::string_view record;
    std::int64_t pos; // the list's offset behind the record's line
    name_key key;
};

// Forgets every record waiting.
void ahead_clear();
[[nodiscard]] bool ahead_full();
[[nodiscard]] bool ahead_empty();
// Returns the slot to build the next record in; ahead_push keeps it.
[[nodiscard]] built_record& ahead_slot();
// Keeps the record built in ahead_slot, its index slot already being fetched.
void ahead_push();
// Takes the oldest record waiting, and starts fetching the remembered name
// of the one that will be taken some records later.
[[nodiscard]] const built_record& ahead_take();
