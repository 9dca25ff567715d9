// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#include "console/console.h"

#include <cstdio>
#include <cstring>

#include "console/console_platform.h"

namespace {

enum class console_kind { plain, terminal };

constexpr std::size_t OUTPUT_CAPACITY = 8192;

// PC palette order (blue before red) mapped to ANSI colour order.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

console_kind kind = console_kind::plain;
bool api_screen = false; // colours and cursor through the console's own calls
int foreground = COLOUR_LIGHT_GREY;
int background = COLOUR_BLACK;
char out_buf[OUTPUT_CAPACITY];
std::size_t out_len = 0;
// Screen columns written since the line began, to place the sign without asking the terminal.
int column = 0;
bool utf8_paths = true;
// Set once a message could not be written.
bool output_lost = false;

void emit(std::string_view bytes)
{
    if (bytes.size() > OUTPUT_CAPACITY - out_len) {
        console_flush();
        if (bytes.size() > OUTPUT_CAPACITY) {
            if (!platform_write(bytes))
                output_lost = true;
            return;
        }
    }
    std::memcpy(out_buf + out_len, bytes.data(), bytes.size());
    out_len += bytes.size();
}

// Sequences go to a screen that takes them.
bool takes_sequences()
{
    return kind == console_kind::terminal && !api_screen;
}

void emit_colour(int colour, int normal_base, int bright_base)
{
    char seq[16];
    const int base = colour < 8 ? normal_base : bright_base;
    const int n = std::snprintf(seq, sizeof seq, CSI "%dm", base + ANSI_OF_PC[colour & 7]);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof seq)
        emit(std::string_view(seq, static_cast<std::size_t>(n)));
}

// Does one screen action: its control sequence where the screen takes
// them, else the console's own call once the text before it is out.
template <typename Call>
void screen_action(std::string_view sequence, Call call)
{
    if (kind == console_kind::plain)
        return;
    if (takes_sequences()) {
        emit(sequence);
        return;
    }
    console_flush();
    call();
}

void set_colour(int colour, int& current, int normal_base, int bright_base)
{
    if (kind == console_kind::plain || colour < 0 || colour > 15)
        return;
    current = colour;
    if (takes_sequences()) {
        emit_colour(colour, normal_base, bright_base);
        return;
    }
    console_flush();
    platform_api_colours(foreground, background);
}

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

constexpr int cells_of(char32_t c)
{
    return in_ranges(ZERO_WIDTH, c) ? 0 : in_ranges(WIDE, c) ? 2 : 1;
}

// Reads the UTF-8 character at text[at], or a lone byte where the bytes
// are no UTF-8 (a terminal shows one cell for it); returns its length.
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

// Counts the screen cells text takes: one for most characters, two for
// wide ones, none for combining marks; CR and LF begin the line again.
void count_columns(std::string_view text, bool utf8)
{
    for (std::size_t i = 0; i < text.size();) {
        const char b = text[i];
        if (b == '\r' || b == '\n') {
            column = 0;
            ++i;
            continue;
        }
        if (!utf8) {
            ++column;
            ++i;
            continue;
        }
        char32_t c = 0;
        i += next_character(text, i, c);
        column += cells_of(c);
    }
}

// Writes the path with its control bytes as \xNN: below 0x20, 0x7F, and
// where paths are UTF-8 the C1 controls U+0080 to U+009F.
void emit_escaped(std::string_view bytes, void (*sink)(std::string_view))
{
    constexpr char HEX[] = "0123456789abcdef";
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool c1 = utf8_paths && b == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if (b >= 0x20 && b != 0x7F && !c1)
            continue;
        sink(std::string_view(bytes.data() + from, i - from));
        const std::size_t n = c1 ? 2 : 1;
        for (std::size_t k = 0; k < n; ++k) {
            const auto x = static_cast<unsigned char>(bytes[i + k]);
            const char escaped[4] = {'\\', 'x', HEX[x >> 4], HEX[x & 15]};
            sink(std::string_view(escaped, 4));
        }
        i += n - 1;
        from = i + 1;
    }
    sink(std::string_view(bytes.data() + from, bytes.size() - from));
}

void emit_path_part(std::string_view bytes)
{
    count_columns(bytes, utf8_paths);
    emit(bytes);
}

void emit_plain_text(std::string_view text)
{
    // Logs read better with plain line ends than with the screen's CR LF.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            emit(std::string_view(text.data() + from, i - from));
            from = i + 1;
        }
    }
    emit(std::string_view(text.data() + from, text.size() - from));
}

} // namespace

void console_open(bool plain_only)
{
    column = 0;
    api_screen = false;
    foreground = COLOUR_LIGHT_GREY;
    background = COLOUR_BLACK;
    out_len = 0;
    output_lost = false;
    const platform_screen screen = platform_open(plain_only);
    utf8_paths = platform_text_is_utf8();
    switch (screen) {
    case platform_screen::none:
        kind = console_kind::plain;
        break;
    case platform_screen::sequences:
        kind = console_kind::terminal;
        break;
    case platform_screen::api:
        kind = console_kind::terminal;
        api_screen = true;
        break;
    }
}

bool console_has_screen()
{
    return kind != console_kind::plain;
}

void console_text(std::string_view text)
{
    count_columns(text, true);
    if (kind == console_kind::plain)
        platform_convert_text(text, emit_plain_text);
    else
        platform_convert_text(text, emit);
}

void console_path(std::string_view bytes)
{
    emit_escaped(bytes, emit_path_part);
}

void console_set_foreground(int colour)
{
    set_colour(colour, foreground, 30, 90);
}

void console_set_background(int colour)
{
    set_colour(colour, background, 40, 100);
}

int console_column()
{
    return column;
}

int console_width()
{
    return kind == console_kind::terminal ? platform_columns() : 0;
}

void console_to_column(int to)
{
    if (kind == console_kind::plain || to < 0)
        return;
    column = to;
    if (!takes_sequences()) {
        console_flush();
        platform_api_to_column(to);
        return;
    }
    // Back to the line's start, then right: no row is needed, so nothing
    // depends on where the screen has scrolled to.
    char seq[32];
    const int n = to > 0 ? std::snprintf(seq, sizeof seq, "\r" CSI "%dC", to) : std::snprintf(seq, sizeof seq, "\r");
    if (n > 0 && static_cast<std::size_t>(n) < sizeof seq)
        emit(std::string_view(seq, static_cast<std::size_t>(n)));
}

void console_clear_line_end()
{
    screen_action(SEQ_CLEAR_LINE_END, [] { platform_api_clear_line_end(); });
}

void console_hide_cursor()
{
    screen_action(SEQ_HIDE_CURSOR, [] { platform_api_cursor_visible(false); });
}

void console_show_cursor()
{
    screen_action(SEQ_SHOW_CURSOR, [] { platform_api_cursor_visible(true); });
}

void console_restore()
{
    if (kind == console_kind::plain) {
        console_flush();
        return;
    }
    if (takes_sequences()) {
        emit(SEQ_RESET);
        emit(SEQ_SHOW_CURSOR);
        console_flush();
        return;
    }
    console_flush();
    platform_api_restore();
}

void console_restore_from_handler()
{
    if (kind == console_kind::terminal && !api_screen)
        platform_write_from_handler(CSI_RESET CSI_SHOW_CURSOR);
}

void console_take_back()
{
    if (kind != console_kind::terminal)
        return;
    if (!platform_in_foreground()) {
        console_flush();
        kind = console_kind::plain;
        return;
    }
    // The colours the run had before it was stopped, sent again.
    console_set_foreground(foreground);
    console_set_background(background);
}

void console_flush()
{
    if (out_len > 0 && !platform_write(std::string_view(out_buf, out_len)))
        output_lost = true;
    out_len = 0;
}

void console_close()
{
    console_flush();
    platform_close();
    kind = console_kind::plain;
    api_screen = false;
}

bool console_output_lost()
{
    return output_lost;
}
