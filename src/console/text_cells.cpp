// How a text shows on a screen: the cells a character takes, the UTF-8 character at a place, control bytes escaped.
#include "console/text_cells.h"

namespace {

// Code points a terminal draws in two cells: East Asian wide and fullwidth
// characters and emoji, after Unicode's East Asian Width (W and F). Kept
// here, not asked of the C library, so that both systems count alike.
struct code_range {
    char32_t first;
    char32_t last;
};
constexpr code_range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567},
    {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};
// Code points drawn on the cell before them, or not at all: combining
// marks, zero-width spaces and joiners, variation selectors.
constexpr code_range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200B, 0x200F}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

template <std::size_t N>
constexpr bool in_ranges(const code_range (&ranges)[N], char32_t c)
{
    std::size_t low = 0;
    std::size_t high = N;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (c < ranges[mid].first)
            high = mid;
        else if (c > ranges[mid].last)
            low = mid + 1;
        else
            return true;
    }
    return false;
}

} // namespace

int cells_of(char32_t c)
{
    return in_ranges(ZERO_WIDTH, c) ? 0 : in_ranges(WIDE, c) ? 2 : 1;
}

std::size_t next_character(std::string_view text, std::size_t at, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    c = lead;
    if (len <= 1 || at + len > text.size())
        return 1;
    char32_t value = lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80)
            return 1;
        value = (value << 6) | (b & 0x3F);
    }
    c = value;
    return len;
}

shown_character character_shown(std::string_view text, std::size_t at, bool utf8)
{
    const auto b = static_cast<unsigned char>(text[at]);
    char32_t c = b;
    const std::size_t n = utf8 && b >= 0x80 ? next_character(text, at, c) : 1;
    // In UTF-8 a byte that begins no character is none a terminal can
    // show: it may take it as a C1 control. In an 8-bit charset the C1
    // range is the bytes themselves.
    const bool invalid = utf8 && b >= 0x80 && n == 1;
    // The marks that turn the direction of what follows make a name read
    // as another: x<U+202E>lmx.ndl shows as xxml.ndl.
    const bool turns = (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return {n, c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || invalid || turns};
}

void write_escaped(std::string_view bytes, bool utf8, void (*sink)(std::string_view))
{
    constexpr char HEX[] = "0123456789abcdef";
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const shown_character shown = character_shown(bytes, i, utf8);
        if (!shown.escaped) {
            i += shown.length;
            continue;
        }
        sink(std::string_view(bytes.data() + from, i - from));
        for (std::size_t k = 0; k < shown.length; ++k) {
            const auto x = static_cast<unsigned char>(bytes[i + k]);
            const char escaped[4] = {'\\', 'x', HEX[x >> 4], HEX[x & 15]};
            sink(std::string_view(escaped, 4));
        }
        i += shown.length;
        from = i;
    }
    sink(std::string_view(bytes.data() + from, bytes.size() - from));
}
