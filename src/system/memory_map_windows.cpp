// Zeroed memory straight from the system, in large pieces, for the index of the names.
#include "system/memory_map.h"

#include <windows.h>

void* map_memory(std::size_t bytes, bool huge)
{
    (void)huge;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_memory(void* at, std::size_t)
{
    if (at != nullptr)
        VirtualFree(at, 0, MEM_RELEASE);
}
