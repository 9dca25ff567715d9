// The run-wide state shared by the driver, the list interpreter and the seen-names store.
#pragma once

#include <cstdint>

#include "lists/list_line.h"

// Exit statuses of the program.
constexpr int STATUS_DONE = 0;
constexpr int STATUS_USAGE = 1;
constexpr int STATUS_FILE_ERROR = 2;

constexpr int MAX_LISTS = 50;

struct run_state {
    address_context address;
    std::int64_t names_added;  // names written over the whole run
    std::int64_t name_matches; // records dropped as repeats over the whole run
    std::uint16_t scan_step;   // paces the progress sign
    std::int64_t list_size;    // bytes in the list being read
    std::int64_t list_pos;     // offset just behind the line last read
};

// Returns the one run state of the program.
[[nodiscard]] run_state& current_run();
// Sets the whole run state to 0.
void reset_run_state();
