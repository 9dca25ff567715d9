// The processor's own side of the CRC-16 where no folding is built: the tables do it all.
#include "lists/crc16_cpu.h"

bool cpu_can_fold()
{
    return false;
}

bool cpu_can_fold_wide()
{
    return false;
}

void cpu_fold(std::uint16_t, const char*, std::size_t, unsigned char (&)[16], bool) {}
