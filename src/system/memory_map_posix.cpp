// Zeroed memory straight from the system, in large pieces, for the index of the names.
#include "system/memory_map.h"

#include <sys/mman.h>

namespace {

constexpr std::size_t HUGE_PAGE = HUGE_PAGE_BYTES;

std::size_t mapped_size(std::size_t bytes)
{
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

} // namespace

void* map_memory(std::size_t bytes, bool huge)
{
    void* at = ::mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    // Why: userlist/list_records.h; what it earns: the README's benchmark section.
    if (huge)
        ::madvise(at, mapped_size(bytes), MADV_HUGEPAGE);
    return at;
}

void unmap_memory(void* at, std::size_t bytes)
{
    if (at != nullptr)
        ::munmap(at, mapped_size(bytes));
}
