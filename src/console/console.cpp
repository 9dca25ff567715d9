// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#include "console/console.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "console/console_platform.h"

namespace {

enum class console_kind { plain, terminal, capture };

constexpr std::size_t OUTPUT_CAPACITY = 8192;
constexpr std::size_t CAPTURE_CAPACITY = 1 << 20;
constexpr auto LAZY_FLUSH_INTERVAL = std::chrono::milliseconds(50);

// PC palette order (blue before red) mapped to ANSI colour order.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

console_kind kind = console_kind::plain;
bool api_screen = false; // colours and cursor through the console's own calls
int foreground = COLOUR_LIGHT_GREY;
int background = COLOUR_BLACK;
char out_buf[OUTPUT_CAPACITY];
std::size_t out_len = 0;
char capture_buf[CAPTURE_CAPACITY];
std::size_t capture_len = 0;
int capture_column = 0;
int capture_row = 0;
std::chrono::steady_clock::time_point last_flush;

void emit(std::string_view bytes)
{
    if (kind == console_kind::capture) {
        const std::size_t room = CAPTURE_CAPACITY - capture_len;
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        std::memcpy(capture_buf + capture_len, bytes.data(), n);
        capture_len += n;
        return;
    }
    if (bytes.size() > OUTPUT_CAPACITY - out_len) {
        console_flush();
        if (bytes.size() > OUTPUT_CAPACITY) {
            platform_write(bytes);
            return;
        }
    }
    std::memcpy(out_buf + out_len, bytes.data(), bytes.size());
    out_len += bytes.size();
}

// Sequences go to a screen that takes them; the capture records them too.
bool takes_sequences()
{
    return kind == console_kind::capture || (kind == console_kind::terminal && !api_screen);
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
    last_flush = std::chrono::steady_clock::now();
    switch (platform_open(plain_only)) {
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

void console_open_capture(int column, int row)
{
    kind = console_kind::capture;
    capture_len = 0;
    capture_column = column;
    capture_row = row;
}

std::string_view console_captured()
{
    return std::string_view(capture_buf, capture_len);
}

void console_clear_capture()
{
    capture_len = 0;
}

bool console_has_screen()
{
    return kind != console_kind::plain;
}

void console_text(std::string_view text)
{
    if (kind == console_kind::plain)
        platform_convert_text(text, emit_plain_text);
    else if (kind == console_kind::capture)
        emit(text);
    else
        platform_convert_text(text, emit);
}

void console_bytes(std::string_view bytes)
{
    if (kind == console_kind::capture)
        emit(bytes);
    else
        platform_convert_path(bytes, emit);
}

void console_set_foreground(int colour)
{
    set_colour(colour, foreground, 30, 90);
}

void console_set_background(int colour)
{
    set_colour(colour, background, 40, 100);
}

bool console_cursor(int& column, int& row)
{
    column = 0;
    row = 0;
    if (kind == console_kind::capture) {
        column = capture_column;
        row = capture_row;
        return true;
    }
    if (kind != console_kind::terminal)
        return false;
    if (!api_screen)
        emit(SEQ_SAVE_CURSOR);
    console_flush();
    return platform_cursor(column, row);
}

void console_move(int column, int row)
{
    if (kind == console_kind::plain)
        return;
    if (!takes_sequences()) {
        console_flush();
        platform_api_move(column, row);
        return;
    }
    if (column < 1 || row < 1) {
        emit(SEQ_RESTORE_CURSOR);
        return;
    }
    char seq[32];
    const int n = std::snprintf(seq, sizeof seq, CSI "%d;%dH", row, column);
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

void console_flush()
{
    if (out_len > 0)
        platform_write(std::string_view(out_buf, out_len));
    out_len = 0;
    last_flush = std::chrono::steady_clock::now();
}

void console_flush_lazily()
{
    if (std::chrono::steady_clock::now() - last_flush >= LAZY_FLUSH_INTERVAL)
        console_flush();
}
