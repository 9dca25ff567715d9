// Tick clock: about 18.2 ticks a second, counted from program start.
#include "console/tick_clock.h"

#include <chrono>

namespace {
std::chrono::steady_clock::time_point clock_start = std::chrono::steady_clock::now();
}

void tick_clock_start()
{
    clock_start = std::chrono::steady_clock::now();
}

std::int64_t tick_count()
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - clock_start;
    return static_cast<std::int64_t>(elapsed.count() * TICKS_PER_SECOND);
}
