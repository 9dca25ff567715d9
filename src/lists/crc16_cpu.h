// The processor's own side of the CRC-16: folding sixteen bytes at a time with carry-less multiplication.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns true when this processor can fold.
[[nodiscard]] bool cpu_can_fold();
// Returns true when it can fold four blocks in one instruction as well.
[[nodiscard]] bool cpu_can_fold_wide();
// Folds blocks of sixteen bytes at data (at least CPU_FOLD_MIN_BLOCKS),
// continued from crc, into sixteen bytes in rest whose CRC from 0 is the
// CRC of the blocks; wide only where cpu_can_fold_wide() said so. Only
// called when cpu_can_fold() said so.
void cpu_fold(std::uint16_t crc, const char* data, std::size_t blocks, unsigned char (&rest)[16], bool wide);
constexpr std::size_t CPU_FOLD_MIN_BLOCKS = 8;
