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

// Counts the columns text takes on the screen: a character a column, CR
// and LF begin the line again.
void count_columns(std::string_view text, bool utf8)
{
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            column = 0;
        else if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++column;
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
        sink(bytes.substr(from, i - from));
        const std::size_t n = c1 ? 2 : 1;
        for (std::size_t k = 0; k < n; ++k) {
            const auto x = static_cast<unsigned char>(bytes[i + k]);
            const char escaped[4] = {'\\', 'x', HEX[x >> 4], HEX[x & 15]};
            sink(std::string_view(escaped, 4));
        }
        i += n - 1;
        from = i + 1;
    }
    sink(bytes.substr(from));
}

void emit_path_part(std::string_view bytes)
{
    count_columns(bytes, utf8_paths);
    platform_convert_path(bytes, emit);
}

void emit_plain_text(std::string_view text)
{
    // Logs read better with plain line ends than with the screen's CR LF.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            emit(text.substr(from, i - from));
            from = i + 1;
        }
    }
    emit(text.substr(from));
}

} // namespace

void console_open(bool plain_only)
{
    column = 0;
    api_screen = false;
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
        platform_write_from_handler(CSI "0m" CSI "?25h");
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

bool console_output_lost()
{
    return output_lost;
}
