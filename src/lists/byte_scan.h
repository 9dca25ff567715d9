// Byte searches for the hot loops: short texts, inlined, sixteen bytes at a time.
#pragma once

// Why: userlist/list_records.h; what it earns: the README's benchmark section.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Returns the offset of the first byte equal to a or b in text, or text.size().
[[nodiscard]] inline std::size_t find_either(std::string_view text, char a, char b)
{
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i want_a = _mm_set1_epi8(a);
    const __m128i want_b = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, want_a), _mm_cmpeq_epi8(v, want_b)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == a || p[i] == b)
            return i;
    return n;
}

// Returns a bit for every comma among the n bytes at p (n at most 64),
// reading no byte outside them.
[[nodiscard]] inline std::uint64_t comma_bits(const char* p, std::size_t n)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))) << i;
    }
    if (i < n && n >= 16) {
        // The last part: the sixteen bytes that end with the text, shifted into place.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        bits |= static_cast<std::uint64_t>(hits >> (16 - (n - i))) << i;
        return bits;
    }
#endif
    for (; i < n; ++i)
        bits |= static_cast<std::uint64_t>(p[i] == ',') << i;
    return bits;
}

// Finds the first `want` commas of line (at most 8) and stores their offsets
// in at; returns how many there are. One pass, with no branch per field:
// the fields before the operator's name are short and of every length.
[[nodiscard]] inline int find_commas(std::string_view line, std::size_t* at, int want)
{
    int found = 0;
    for (std::size_t base = 0; found < want && base < line.size(); base += 64) {
        const std::size_t n = line.size() - base < 64 ? line.size() - base : 64;
        std::uint64_t bits = comma_bits(line.data() + base, n);
        while (bits != 0 && found < want) {
            at[found++] = base + static_cast<std::size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
        }
    }
    return found;
}

// A list's end mark: its text ends at the first one, wherever it stands.
constexpr char LIST_END_MARK = '\x1a';

// Finds, in one pass, the first CR, LF or end mark of text and the first
// `want` commas before it (at most 8), stored in at with their count in
// found. Returns the offset of that byte, or text.size() when there is none.
// The commas of the first 64 bytes are gathered as bits and taken out
// after the scan: a list line's first fields are short.
[[nodiscard]] inline std::size_t find_line_end_and_commas(std::string_view text, std::size_t* at, int want, int& found)
{
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t end = n;
    std::uint64_t early_commas = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i mark = _mm_set1_epi8(LIST_END_MARK);
    const __m128i comma = _mm_set1_epi8(',');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(breaks, _mm_cmpeq_epi8(v, mark))));
        if (i < 64) {
            auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
            // Only the commas before the line's end count.
            if (ends != 0)
                commas &= (ends & (0u - ends)) - 1;
            early_commas |= static_cast<std::uint64_t>(commas) << i;
        }
        if (ends != 0) {
            end = i + static_cast<std::size_t>(__builtin_ctz(ends));
            break;
        }
    }
#endif
    if (end == n) {
        for (; i < n && p[i] != '\r' && p[i] != '\n' && p[i] != LIST_END_MARK; ++i)
            if (p[i] == ',' && i < 64)
                early_commas |= std::uint64_t{1} << i;
        end = i;
    }
    found = 0;
    for (; early_commas != 0 && found < want; early_commas &= early_commas - 1)
        at[found++] = static_cast<std::size_t>(__builtin_ctzll(early_commas));
    for (std::size_t k = 64; k < end && found < want; ++k)
        if (p[k] == ',')
            at[found++] = k;
    return end;
}
