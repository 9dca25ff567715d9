// Zeroed memory straight from the system, in large pieces, for the index of the names.
#pragma once

#include <cstddef>

// Returns bytes of zeroed memory, on huge pages where the system has them
// (lookups jump all over the index, and small pages would cost a TLB miss
// each); nullptr when there is none.
[[nodiscard]] void* map_memory(std::size_t bytes);
// Gives back memory map_memory returned for bytes.
void unmap_memory(void* at, std::size_t bytes);
