// The processor's own side of the CRC-16 on x86-64: folding with PCLMULQDQ, chosen at run time.
#include "lists/crc16_cpu.h"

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

// Moves a 128-bit remainder on by 128 + 64 bits (its high half) and 128
// (its low half), or by 512 + 64 and 512 for four blocks kept apart.
#define PRELVIK_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

PRELVIK_FOLD_TARGET inline __m128i fold(__m128i acc, __m128i by)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, by, 0x11), _mm_clmulepi64_si128(acc, by, 0x00));
}

// A block as one 128-bit number, its first byte highest.
PRELVIK_FOLD_TARGET inline __m128i load_block(const char* p, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

} // namespace

bool cpu_can_fold()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

PRELVIK_FOLD_TARGET void cpu_fold(std::uint16_t crc, const char* data, std::size_t blocks, unsigned char (&rest)[16])
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i by_one = _mm_set_epi64x(static_cast<long long>(x_power_mod(192)), static_cast<long long>(x_power_mod(128)));
    const __m128i by_four = _mm_set_epi64x(static_cast<long long>(x_power_mod(576)), static_cast<long long>(x_power_mod(512)));
    // The CRC so far stands in for the first two bytes' share.
    __m128i a0 = _mm_xor_si128(load_block(data, reverse), _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
    __m128i a1 = load_block(data + 16, reverse);
    __m128i a2 = load_block(data + 32, reverse);
    __m128i a3 = load_block(data + 48, reverse);
    std::size_t i = 4;
    // Four blocks apart: each multiplication waits for none of the other three.
    for (; i + 4 <= blocks; i += 4) {
        const char* p = data + i * 16;
        a0 = _mm_xor_si128(fold(a0, by_four), load_block(p, reverse));
        a1 = _mm_xor_si128(fold(a1, by_four), load_block(p + 16, reverse));
        a2 = _mm_xor_si128(fold(a2, by_four), load_block(p + 32, reverse));
        a3 = _mm_xor_si128(fold(a3, by_four), load_block(p + 48, reverse));
    }
    __m128i acc = _mm_xor_si128(fold(a0, by_one), a1);
    acc = _mm_xor_si128(fold(acc, by_one), a2);
    acc = _mm_xor_si128(fold(acc, by_one), a3);
    for (; i < blocks; ++i)
        acc = _mm_xor_si128(fold(acc, by_one), load_block(data + i * 16, reverse));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(acc, reverse));
}
