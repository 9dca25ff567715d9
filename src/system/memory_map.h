// Zeroed memory straight from the system, in large pieces, for the index of the names.
#pragma once

#include <cstddef>

// A huge page, where the system has them.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

// Returns bytes of zeroed memory, nullptr when there is none. With huge,
// on huge pages where the system has them: lookups jump all over a large
// index, and small pages would cost a TLB miss each (a small index asks
// for none: userlist/seen_names says why).
[[nodiscard]] void* map_memory(std::size_t bytes, bool huge);
// Gives back memory map_memory returned for bytes.
void unmap_memory(void* at, std::size_t bytes);
