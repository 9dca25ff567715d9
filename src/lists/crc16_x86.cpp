// The processor's own side of the CRC-16 on x86-64: folding with PCLMULQDQ, four blocks at once with VPCLMULQDQ, chosen at run time.
#include "lists/crc16_cpu.h"

#include <cpuid.h>
#include <immintrin.h>

namespace {

// x^n mod the polynomial: multiplying by it moves a remainder n bits on.
constexpr std::uint64_t x_power_mod(unsigned n)
{
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & 0x10000u) != 0)
            r ^= 0x11021u;
    }
    return r;
}

#define PRELVIK_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

// Moves a 128-bit remainder on by the bits by says: its high half by the
// high constant (x^(n + 64) mod P), its low half by the low one (x^n mod P).
PRELVIK_FOLD_TARGET inline __m128i fold(__m128i acc, __m128i by)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, by, 0x11), _mm_clmulepi64_si128(acc, by, 0x00));
}

// A block as one 128-bit number, its first byte highest.
PRELVIK_FOLD_TARGET inline __m128i load_block(const char* p, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

#define PRELVIK_WIDE_FOLD_TARGET __attribute__((target("vpclmulqdq,avx512f,avx512bw,pclmul,ssse3")))

// Four blocks to a register, with the multiplications of all four in one instruction.
PRELVIK_WIDE_FOLD_TARGET void fold_wide(std::size_t blocks, const char* data, __m128i (&acc)[CPU_FOLD_MIN_BLOCKS], std::size_t& i)
{
    // Each 128-bit lane as the narrow fold has it.
    alignas(64) static constexpr unsigned char REVERSE[64] = {
        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    constexpr std::uint64_t LOW = x_power_mod(128 * CPU_FOLD_MIN_BLOCKS);
    constexpr std::uint64_t HIGH = x_power_mod(128 * CPU_FOLD_MIN_BLOCKS + 64);
    alignas(64) static constexpr std::uint64_t BY_ALL[8] = {LOW, HIGH, LOW, HIGH, LOW, HIGH, LOW, HIGH};
    const __m512i reverse = _mm512_load_si512(REVERSE);
    const __m512i by_all = _mm512_load_si512(BY_ALL);
    // Into the wide registers and back through memory: the compiler's own
    // ways between the widths leave lanes it warns about as unset.
    alignas(64) __m128i lanes[CPU_FOLD_MIN_BLOCKS];
    for (std::size_t k = 0; k < CPU_FOLD_MIN_BLOCKS; ++k)
        lanes[k] = acc[k];
    __m512i low = _mm512_load_si512(lanes);
    __m512i high = _mm512_load_si512(lanes + 4);
    for (; i + CPU_FOLD_MIN_BLOCKS <= blocks; i += CPU_FOLD_MIN_BLOCKS) {
        const __m512i next_low = _mm512_shuffle_epi8(_mm512_loadu_si512(data + i * 16), reverse);
        const __m512i next_high = _mm512_shuffle_epi8(_mm512_loadu_si512(data + i * 16 + 64), reverse);
        low = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(low, by_all, 0x11), _mm512_clmulepi64_epi128(low, by_all, 0x00),
                                        next_low, 0x96);
        high = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(high, by_all, 0x11),
                                         _mm512_clmulepi64_epi128(high, by_all, 0x00), next_high, 0x96);
    }
    _mm512_store_si512(lanes, low);
    _mm512_store_si512(lanes + 4, high);
    for (std::size_t k = 0; k < CPU_FOLD_MIN_BLOCKS; ++k)
        acc[k] = lanes[k];
}

} // namespace

// The processor is asked by CPUID only once a CRC needs it: the compiler's
// own check asks in a constructor at every start, and where each CPUID
// traps to a hypervisor its dozens of them cost a one-line run a tenth of
// its time.
bool cpu_can_fold()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    return (c & bit_PCLMUL) != 0 && (c & bit_SSSE3) != 0;
}

bool cpu_can_fold_wide()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!cpu_can_fold() || __get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0)
        return false;
    // The system must keep the AVX-512 registers across switches: SSE, AVX,
    // opmask and both halves of the ZMM state (XCR0 bits 1, 2, 5, 6, 7).
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    static_cast<void>(high);
    if ((low & 0xE6u) != 0xE6u || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (c & bit_VPCLMULQDQ) != 0;
}

PRELVIK_FOLD_TARGET void cpu_fold(std::uint16_t crc, const char* data, std::size_t blocks, unsigned char (&rest)[16], bool wide)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i by_one = _mm_set_epi64x(static_cast<long long>(x_power_mod(192)), static_cast<long long>(x_power_mod(128)));
    const __m128i by_all = _mm_set_epi64x(static_cast<long long>(x_power_mod(128 * CPU_FOLD_MIN_BLOCKS + 64)),
                                          static_cast<long long>(x_power_mod(128 * CPU_FOLD_MIN_BLOCKS)));
    __m128i acc[CPU_FOLD_MIN_BLOCKS];
    for (std::size_t k = 0; k < CPU_FOLD_MIN_BLOCKS; ++k)
        acc[k] = load_block(data + k * 16, reverse);
    // The CRC so far stands in for the first two bytes' share.
    acc[0] = _mm_xor_si128(acc[0], _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
    std::size_t i = CPU_FOLD_MIN_BLOCKS;
    if (wide)
        fold_wide(blocks, data, acc, i);
    // Eight blocks apart: a multiplication waits for none of the other seven,
    // and the processor's multiplier is kept busy.
    for (; i + CPU_FOLD_MIN_BLOCKS <= blocks; i += CPU_FOLD_MIN_BLOCKS)
        for (std::size_t k = 0; k < CPU_FOLD_MIN_BLOCKS; ++k)
            acc[k] = _mm_xor_si128(fold(acc[k], by_all), load_block(data + (i + k) * 16, reverse));
    __m128i all = acc[0];
    for (std::size_t k = 1; k < CPU_FOLD_MIN_BLOCKS; ++k)
        all = _mm_xor_si128(fold(all, by_one), acc[k]);
    for (; i < blocks; ++i)
        all = _mm_xor_si128(fold(all, by_one), load_block(data + i * 16, reverse));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(all, reverse));
}
