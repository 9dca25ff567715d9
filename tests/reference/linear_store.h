// The seen-names store as the plain linear search it stands for, with a reader of its own: the reference the indexed store must agree with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct linear_store {
    std::vector<std::string> names; // one line of the store for each name, empty names too
    std::uint16_t scan_step;        // the old count, 1 to 400
    int last_frame;                 // the step of the last frame drawn by the last search, or -1
    std::uint64_t passes;           // lines read by every search so far, each search's end included
};

// Takes in every name of the user list at path, a missing one being empty.
void linear_seed(linear_store& store, std::string_view path);
// Returns 1 when the record's name is in the store, else 0 after adding it.
[[nodiscard]] int linear_add(linear_store& store, std::string_view record);
// Returns the name a user list line holds, cut as the store cuts it, with
// its ASCII letters in upper case: two records' names are the same name
// when these are equal.
[[nodiscard]] std::string linear_folded_name(std::string_view record);
