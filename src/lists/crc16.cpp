// The CRC-16 that nodelists state on their first line: polynomial 0x1021, start 0, as XMODEM computes it.
#include "lists/crc16.h"

#include <array>
#include <atomic>
#include <cstring>

#include "lists/crc16_cpu.h"
#include "system/text_part.h"

namespace {

constexpr std::uint16_t POLYNOMIAL = 0x1021;
constexpr std::size_t SLICES = 8;

using crc_tables = std::array<std::array<std::uint16_t, 256>, SLICES>;

// tables[k][b]: the CRC of byte b followed by k zero bytes.
constexpr crc_tables make_tables()
{
    crc_tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned c = b << 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000u) != 0 ? (c << 1) ^ POLYNOMIAL : c << 1;
        t[0][b] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t k = 1; k < SLICES; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned prev = t[k - 1][b];
            t[k][b] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

constexpr crc_tables TABLES = make_tables();

std::uint16_t by_byte(std::uint16_t crc, const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ TABLES[0][((crc >> 8) ^ p[i]) & 0xffu]);
    return crc;
}

// Below this many bytes folding costs more than it saves.
constexpr std::size_t FOLD_FROM = 128;

} // namespace

std::uint16_t crc16_update_by_table(std::uint16_t crc, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    // Eight bytes a step: the CRC so far goes into the first two, and each
    // byte's share is looked up by its distance from the step's end.
    while (n >= SLICES) {
        const unsigned b0 = p[0] ^ (crc >> 8);
        const unsigned b1 = p[1] ^ (crc & 0xffu);
        crc = static_cast<std::uint16_t>(TABLES[7][b0] ^ TABLES[6][b1] ^ TABLES[5][p[2]] ^ TABLES[4][p[3]] ^ TABLES[3][p[4]] ^
                                         TABLES[2][p[5]] ^ TABLES[1][p[6]] ^ TABLES[0][p[7]]);
        p += SLICES;
        n -= SLICES;
    }
    return by_byte(crc, p, n);
}

namespace {

// What the processor can do, asked once; racing first asks store the same
// answer. A static's guard would need the C++ runtime's library.
bool asked_once(std::atomic<signed char>& answer, bool (*ask)())
{
    signed char known = answer.load(std::memory_order_relaxed);
    if (known < 0) {
        known = ask() ? 1 : 0;
        answer.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

} // namespace

bool crc16_folds()
{
    static constinit std::atomic<signed char> folds{-1};
    return asked_once(folds, cpu_can_fold);
}

namespace {

bool folds_wide()
{
    static constinit std::atomic<signed char> wide{-1};
    return asked_once(wide, cpu_can_fold_wide);
}

} // namespace

std::uint16_t crc16_update(std::uint16_t crc, std::string_view bytes)
{
    if (bytes.size() < FOLD_FROM || !crc16_folds())
        return crc16_update_by_table(crc, bytes);
    const std::size_t blocks = bytes.size() / 16;
    unsigned char rest[16];
    cpu_fold(crc, bytes.data(), blocks, rest, folds_wide());
    crc = by_byte(0, rest, sizeof rest);
    return crc16_update_by_table(crc, text_from(bytes, blocks * 16));
}
