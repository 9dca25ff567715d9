// Test helpers for records: list lines taken down the program's own road to keyed user list records.
#pragma once

#include <string>
#include <vector>

#include "lists/list_line.h"

// What a list's lines give on the road.
struct road_run {
    std::string records;          // the records, each with its CR LF
    std::vector<std::string> keys; // each record's key text, folded as the store compares names
    address_context after;         // the address the lines leave
};

// Takes the lines, each ended by CR LF, as one list down the road from a
// fresh address.
road_run records_of(const std::vector<std::string>& lines);
