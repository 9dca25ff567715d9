// The CRC-16 that nodelists state on their first line: polynomial 0x1021, start 0, as XMODEM computes it.
#pragma once

#include <cstdint>
#include <string_view>

// Returns the CRC of bytes continued from crc (0 for the first bytes).
// Folded with carry-less multiplication where the processor has it: with
// tables alone a list's check costs a run several times more (the
// README's benchmark section has the figures and their command).
[[nodiscard]] std::uint16_t crc16_update(std::uint16_t crc, std::string_view bytes);
// The same result by tables alone, eight bytes a step: for processors
// without carry-less multiplication, and for the short runs folding does
// not pay for.
[[nodiscard]] std::uint16_t crc16_update_by_table(std::uint16_t crc, std::string_view bytes);
// Returns true when crc16_update folds on this processor.
[[nodiscard]] bool crc16_folds();
