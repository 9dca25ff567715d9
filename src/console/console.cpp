// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#include "console/console.h"

#include <cstdio>
#include <cstring>

#include "console/console_platform.h"
#include "console/text_cells.h"

namespace {

enum class console_kind { plain, terminal };

constexpr std::size_t OUTPUT_CAPACITY = 8192;
// The line kept for the log and for a warning begun behind a note: longer
// lines are kept cut, columns past the marks are not moved back to.
constexpr std::size_t LINE_CAPACITY = 2048;
constexpr int COLUMN_MARKS = 512;

// PC palette order (blue before red) mapped to ANSI colour order.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

console_kind kind = console_kind::plain;
bool api_screen = false; // colours and cursor through the console's own calls
int foreground = COLOUR_LIGHT_GREY;
int background = COLOUR_BLACK;
char out_buf[OUTPUT_CAPACITY];
std::size_t out_len = 0;
bool buffered_errors = false; // out_buf holds standard error's bytes
message_kind current = message_kind::note;
bool quiet = false;
bool errors_joined = false; // standard error is the file or screen standard output is
// Screen columns written since the line began, to place the sign without asking the terminal.
int column = 0;
bool utf8_paths = true;
// Set once a message could not be written.
bool output_lost = false;
// The line being written, as the program gave it, for the log and for a
// warning that begins on a note's line; its kind is its gravest text's.
char line[LINE_CAPACITY];
std::size_t line_len = 0;
message_kind line_kind = message_kind::banner;
std::size_t line_at_column[COLUMN_MARKS];
console_line_sink line_sink = nullptr;
void* line_sink_context = nullptr;

bool to_errors(message_kind k)
{
    return k == message_kind::warning || k == message_kind::error;
}

// Whether text of the current kind is written at all: a quiet run keeps its notes.
bool writes_now()
{
    return !quiet || to_errors(current);
}

// Whether the current text goes to a screen that takes the console's sequences and calls.
bool on_screen()
{
    return kind == console_kind::terminal && (!to_errors(current) || errors_joined);
}

void emit(std::string_view bytes)
{
    if (bytes.size() > OUTPUT_CAPACITY - out_len) {
        console_flush();
        if (bytes.size() > OUTPUT_CAPACITY) {
            if (!platform_write(buffered_errors, bytes))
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
    return on_screen() && !api_screen;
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
    if (!on_screen() || !writes_now())
        return;
    if (takes_sequences()) {
        emit(sequence);
        return;
    }
    console_flush();
    call();
}

void set_colour(int colour, int& current_colour, int normal_base, int bright_base)
{
    if (!on_screen() || !writes_now() || colour < 0 || colour > 15)
        return;
    current_colour = colour;
    if (takes_sequences()) {
        emit_colour(colour, normal_base, bright_base);
        return;
    }
    console_flush();
    platform_api_colours(foreground, background);
}

void end_kept_line()
{
    if (line_sink != nullptr && line_len > 0 && line_kind != message_kind::banner &&
        !line_sink(line_sink_context, line_kind, std::string_view(line, line_len)))
        output_lost = true;
    line_len = 0;
    line_kind = message_kind::banner;
    line_at_column[0] = 0;
}

// What console_in_output_charset gathers, for a sink that takes no context.
char converted[LINE_CAPACITY];
std::size_t converted_len = 0;

void gather_converted(std::string_view bytes)
{
    const std::size_t n = bytes.size() < sizeof converted - converted_len ? bytes.size() : sizeof converted - converted_len;
    std::memcpy(converted + converted_len, bytes.data(), n);
    converted_len += n;
}

void keep_bytes(std::string_view bytes)
{
    if (bytes.size() <= LINE_CAPACITY - line_len) {
        std::memcpy(line + line_len, bytes.data(), bytes.size());
        line_len += bytes.size();
    }
}

// Keeps text on the current line and counts the screen cells it takes:
// one for most characters, two for wide ones, none for combining marks;
// CR and LF begin the line again. The line is kept in the output's charset,
// as a redirect would have it: the program's texts converted (convert), a
// path's bytes as they are, since they are in that charset already.
void keep(std::string_view text, bool utf8, bool convert)
{
    if (current > line_kind)
        line_kind = current;
    for (std::size_t i = 0; i < text.size();) {
        const char b = text[i];
        if (b == '\r' || b == '\n') {
            if (b == '\n')
                end_kept_line();
            column = 0;
            line_at_column[0] = line_len;
            ++i;
            continue;
        }
        char32_t c = static_cast<unsigned char>(b);
        const std::size_t len = utf8 ? next_character(text, i, c) : 1;
        if (convert)
            platform_convert_text(std::string_view(text.data() + i, len), keep_bytes);
        else
            keep_bytes(std::string_view(text.data() + i, len));
        i += len;
        column += utf8 ? cells_of(c) : 1;
        if (column >= 0 && column < COLUMN_MARKS)
            line_at_column[column] = line_len;
    }
}

void emit_path_part(std::string_view bytes)
{
    keep(bytes, utf8_paths, false);
    if (writes_now())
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

// A screen's line end is CR LF; the catalogue's texts end their lines with LF alone.
void emit_screen_text(std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r'))
            continue;
        emit(std::string_view(text.data() + from, i - from));
        emit("\r");
        from = i;
    }
    emit(std::string_view(text.data() + from, text.size() - from));
}

// Moves the buffered output to the channel kind k writes to, ending a
// note's line on standard output where a warning goes on elsewhere.
void switch_channel(message_kind k)
{
    const bool errors = to_errors(k);
    if (errors == buffered_errors) {
        current = k;
        return;
    }
    const bool mid_line = line_len > 0 && column > 0;
    if (errors && mid_line && !errors_joined && !quiet)
        emit(kind == console_kind::plain ? "\n" : "\r\n");
    console_flush();
    buffered_errors = errors;
    current = k;
    // The note's line begun, said again where standard error is read
    // alone, or where the note was not shown.
    if (errors && mid_line && (!errors_joined || quiet))
        emit(std::string_view(line, line_len));
}

} // namespace

void console_open(bool plain_only, bool quiet_run)
{
    column = 0;
    api_screen = false;
    foreground = COLOUR_LIGHT_GREY;
    background = COLOUR_BLACK;
    out_len = 0;
    output_lost = false;
    quiet = quiet_run;
    current = message_kind::note;
    buffered_errors = false;
    line_len = 0;
    line_kind = message_kind::banner;
    const platform_screen screen = platform_open(plain_only || quiet_run);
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
    errors_joined = platform_errors_join_output();
}

void console_begin(message_kind k)
{
    switch_channel(k);
}

void console_tee_lines(console_line_sink sink, void* context)
{
    line_sink = sink;
    line_sink_context = context;
}

bool console_has_screen()
{
    return kind != console_kind::plain;
}

void console_text(std::string_view text)
{
    keep(text, true, true);
    if (!writes_now())
        return;
    if (on_screen())
        platform_convert_text(text, emit_screen_text);
    else
        platform_convert_text(text, emit_plain_text);
}

void console_path(std::string_view bytes)
{
    write_escaped(bytes, utf8_paths, emit_path_part);
}

bool console_output_is_utf8()
{
    return utf8_paths;
}

void console_escaped_text(std::string_view text)
{
    write_escaped(text, true, console_text);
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
    if (to < 0)
        return;
    // What the line held past that column (a sign) is no part of it.
    if (to < column && to < COLUMN_MARKS)
        line_len = line_at_column[to];
    column = to;
    if (!on_screen() || !writes_now())
        return;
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
    switch_channel(message_kind::note);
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
    if (out_len > 0 && !platform_write(buffered_errors, std::string_view(out_buf, out_len)))
        output_lost = true;
    out_len = 0;
}

void console_close()
{
    console_flush();
    platform_close();
    kind = console_kind::plain;
    api_screen = false;
    quiet = false;
    line_sink = nullptr;
    line_sink_context = nullptr;
}

bool console_output_lost()
{
    return output_lost;
}

std::size_t console_in_output_charset(std::string_view text, std::span<char> out)
{
    converted_len = 0;
    platform_convert_text(text, gather_converted);
    const std::size_t n = converted_len < out.size() ? converted_len : out.size();
    std::memcpy(out.data(), converted, n);
    return n;
}
