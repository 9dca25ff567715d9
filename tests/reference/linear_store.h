// The seen-names store as a plain linear search over a temporary file: the
// reference the indexed store must agree with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct byte_stream;

struct linear_store {
    byte_stream* file;
    std::uint16_t scan_step;
    int last_frame; // the step of the last frame drawn by the last search, or -1
};

[[nodiscard]] bool linear_open(linear_store& store);
void linear_close(linear_store& store);
void linear_seed(linear_store& store, std::string_view path);
// Returns 1 when the record's name is in the store, else 0 after adding it.
[[nodiscard]] int linear_add(linear_store& store, std::string_view record);
