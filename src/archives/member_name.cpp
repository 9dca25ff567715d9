// A member's name as UTF-8: as it is when it is UTF-8 already, else read as code page 866, the code page DOS packers wrote.
#include "archives/member_name.h"

#include <cstdint>
#include <cstring>

#include "system/file_calls.h"

namespace {

bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Code page 866's upper half, as Unicode.
constexpr char16_t CP866_HIGH[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D,
    0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
    0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Puts one code point as UTF-8 at out[n]; returns the new length, n when it does not fit.
std::size_t put_utf8(std::span<char> out, std::size_t n, std::uint32_t u)
{
    char bytes[4];
    std::size_t len = 0;
    if (u < 0x80) {
        bytes[len++] = static_cast<char>(u);
    } else if (u < 0x800) {
        bytes[len++] = static_cast<char>(0xC0 | (u >> 6));
        bytes[len++] = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        bytes[len++] = static_cast<char>(0xE0 | (u >> 12));
        bytes[len++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        bytes[len++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        bytes[len++] = static_cast<char>(0xF0 | (u >> 18));
        bytes[len++] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        bytes[len++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        bytes[len++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    if (n + len >= out.size())
        return n;
    std::memcpy(out.data() + n, bytes, len);
    return n + len;
}

} // namespace

bool wide_name_as_utf8(const wchar_t* wide, std::span<char> out)
{
    if (out.empty() || wide == nullptr || *wide == 0)
        return false;
    std::size_t n = 0;
    for (const wchar_t* w = wide; *w != 0; ++w) {
        auto u = static_cast<std::uint32_t>(*w);
        // A surrogate pair where wide characters are UTF-16; a lone half is shown as U+FFFD.
        if (u >= 0xD800 && u < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<std::uint32_t>(w[1]) - 0xDC00);
            ++w;
        } else if ((u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) {
            u = 0xFFFD;
        }
        const std::size_t grown = put_utf8(out, n, u);
        if (grown == n)
            break;
        n = grown;
    }
    out[n] = '\0';
    return n > 0;
}

void name_as_utf8(std::string_view raw, std::span<char> out)
{
    if (out.empty())
        return;
    if (is_utf8(raw)) {
        static_cast<void>(copy_text(out, raw));
        return;
    }
    std::size_t n = 0;
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        const unsigned u = b < 0x80 ? b : CP866_HIGH[b - 0x80];
        char bytes[3];
        std::size_t len = 1;
        if (u < 0x80) {
            bytes[0] = static_cast<char>(u);
        } else if (u < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (u >> 6));
            bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
            len = 2;
        } else {
            bytes[0] = static_cast<char>(0xE0 | (u >> 12));
            bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
            len = 3;
        }
        if (n + len >= out.size())
            break;
        std::memcpy(out.data() + n, bytes, len);
        n += len;
    }
    out[n] = '\0';
}

