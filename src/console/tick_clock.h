// Tick clock: about 18.2 ticks a second, counted from program start.
#pragma once

#include <cstdint>

constexpr double TICKS_PER_SECOND = 18.2;

// Marks the program start; later readings count from here.
void tick_clock_start();
// Returns the ticks since tick_clock_start.
[[nodiscard]] std::int64_t tick_count();
