// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#include "console/console.h"

#include <atomic>
#include <cstdio>
#include <cerrno>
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

// Everything the console knows of the run it serves, in one value: made
// afresh by console_open, given back by console_close, so that no run
// holds what an earlier one left. Only the run's own code reads or writes it.
struct console_state {
    console_kind kind = console_kind::plain;
    bool api_screen = false; // colours and cursor through the console's own calls
    int foreground = COLOUR_LIGHT_GREY;
    int background = COLOUR_BLACK;
    char out_buf[OUTPUT_CAPACITY] = {};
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
    // Which of the run's own streams lost a message, and the system's error for the first loss.
    console_losses losses{};
    // The line being written, as the program gave it, for the log and for a
    // warning that begins on a note's line; its kind is its gravest text's.
    char line[LINE_CAPACITY] = {};
    std::size_t line_len = 0;
    message_kind line_kind = message_kind::banner;
    std::size_t line_at_column[COLUMN_MARKS] = {};
    console_line_sink line_sink = nullptr;
    void* line_sink_context = nullptr;
    // What console_in_output_charset gathers, for a sink that takes no context.
    char converted[LINE_CAPACITY] = {};
    std::size_t converted_len = 0;
};

console_state console;

// The one thing of the console a signal handler reads: whether the screen
// takes the sequences that give the terminal its colours and cursor back.
// Apart from console, and lock-free, so that a handler that comes while
// the run changes it reads it whole; only the run's own code writes it.
std::atomic<bool> handler_resets_screen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Tells the handler what the screen now takes; called wherever the run changes it.
void show_screen_to_handler()
{
    handler_resets_screen.store(console.kind == console_kind::terminal && !console.api_screen);
}

bool to_errors(message_kind k)
{
    return k == message_kind::warning || k == message_kind::error;
}

// A write to standard output or standard error failed: what and why are kept for the run's last words.
void note_lost(bool errors)
{
    const int error = errno != 0 ? errno : EIO;
    console.output_lost = true;
    if (console.losses.error == 0)
        console.losses.error = error;
    (errors ? console.losses.errors : console.losses.output) = true;
}

// Whether text of the current kind is written at all: a quiet run keeps its notes.
bool writes_now()
{
    return !console.quiet || to_errors(console.current);
}

// Whether the current text goes to a screen that takes the console's sequences and calls.
bool on_screen()
{
    return console.kind == console_kind::terminal && (!to_errors(console.current) || console.errors_joined);
}

void emit(std::string_view bytes)
{
    if (bytes.size() > OUTPUT_CAPACITY - console.out_len) {
        console_flush();
        if (bytes.size() > OUTPUT_CAPACITY) {
            if (!platform_write(console.buffered_errors, bytes))
                note_lost(console.buffered_errors);
            return;
        }
    }
    std::memcpy(console.out_buf + console.out_len, bytes.data(), bytes.size());
    console.out_len += bytes.size();
}

// Sequences go to a screen that takes them.
bool takes_sequences()
{
    return on_screen() && !console.api_screen;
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
    platform_api_colours(console.foreground, console.background);
}

void end_kept_line()
{
    if (console.line_sink != nullptr && console.line_len > 0 && console.line_kind != message_kind::banner &&
        !console.line_sink(console.line_sink_context, console.line_kind, std::string_view(console.line, console.line_len)))
        console.output_lost = true;
    console.line_len = 0;
    console.line_kind = message_kind::banner;
    console.line_at_column[0] = 0;
}

void gather_converted(std::string_view bytes)
{
    const std::size_t n = bytes.size() < sizeof console.converted - console.converted_len ? bytes.size() : sizeof console.converted - console.converted_len;
    std::memcpy(console.converted + console.converted_len, bytes.data(), n);
    console.converted_len += n;
}

void keep_bytes(std::string_view bytes)
{
    if (bytes.size() <= LINE_CAPACITY - console.line_len) {
        std::memcpy(console.line + console.line_len, bytes.data(), bytes.size());
        console.line_len += bytes.size();
    }
}

// Keeps text on the current line and counts the screen cells it takes:
// one for most characters, two for wide ones, none for combining marks;
// CR and LF begin the line again. The line is kept in the output's charset,
// as a redirect would have it: the program's texts converted (convert), a
// path's bytes as they are, since they are in that charset already.
void keep(std::string_view text, bool utf8, bool convert)
{
    if (console.current > console.line_kind)
        console.line_kind = console.current;
    for (std::size_t i = 0; i < text.size();) {
        const char b = text[i];
        if (b == '\r' || b == '\n') {
            if (b == '\n')
                end_kept_line();
            console.column = 0;
            console.line_at_column[0] = console.line_len;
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
        console.column += utf8 ? cells_of(c) : 1;
        if (console.column >= 0 && console.column < COLUMN_MARKS)
            console.line_at_column[console.column] = console.line_len;
    }
}

void emit_path_part(std::string_view bytes)
{
    keep(bytes, console.utf8_paths, false);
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
    if (errors == console.buffered_errors) {
        console.current = k;
        return;
    }
    const bool mid_line = console.line_len > 0 && console.column > 0;
    if (errors && mid_line && !console.errors_joined && !console.quiet)
        emit(console.kind == console_kind::plain ? "\n" : "\r\n");
    console_flush();
    console.buffered_errors = errors;
    console.current = k;
    // The note's line begun, said again where standard error is read
    // alone, or where the note was not shown.
    if (errors && mid_line && (!console.errors_joined || console.quiet))
        emit(std::string_view(console.line, console.line_len));
}

} // namespace

void console_open(bool plain_only, bool quiet_run)
{
    console = console_state{};
    console.quiet = quiet_run;
    const platform_screen screen = platform_open(plain_only || quiet_run);
    console.utf8_paths = platform_text_is_utf8();
    switch (screen) {
    case platform_screen::none:
        console.kind = console_kind::plain;
        break;
    case platform_screen::sequences:
        console.kind = console_kind::terminal;
        break;
    case platform_screen::api:
        console.kind = console_kind::terminal;
        console.api_screen = true;
        break;
    }
    console.errors_joined = platform_errors_join_output();
    show_screen_to_handler();
}

void console_begin(message_kind k)
{
    switch_channel(k);
}

void console_tee_lines(console_line_sink sink, void* context)
{
    console.line_sink = sink;
    console.line_sink_context = context;
}

bool console_has_screen()
{
    return console.kind != console_kind::plain;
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
    write_escaped(bytes, console.utf8_paths, emit_path_part);
}

bool console_output_is_utf8()
{
    return console.utf8_paths;
}

void console_escaped_text(std::string_view text)
{
    write_escaped(text, true, console_text);
}

void console_set_foreground(int colour)
{
    set_colour(colour, console.foreground, 30, 90);
}

void console_set_background(int colour)
{
    set_colour(colour, console.background, 40, 100);
}

int console_column()
{
    return console.column;
}

int console_width()
{
    return console.kind == console_kind::terminal ? platform_columns() : 0;
}

void console_to_column(int to)
{
    if (to < 0)
        return;
    // What the line held past that column (a sign) is no part of it.
    if (to < console.column && to < COLUMN_MARKS)
        console.line_len = console.line_at_column[to];
    console.column = to;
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
    if (console.kind == console_kind::plain) {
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
    // Nothing of console: the handler may have come in the middle of a change to it.
    if (handler_resets_screen.load())
        platform_write_from_handler(CSI_RESET CSI_SHOW_CURSOR);
}

void console_take_back()
{
    if (console.kind != console_kind::terminal)
        return;
    if (!platform_in_foreground()) {
        console_flush();
        console.kind = console_kind::plain;
        show_screen_to_handler();
        return;
    }
    // The colours the run had before it was stopped, sent again.
    console_set_foreground(console.foreground);
    console_set_background(console.background);
}

void console_flush()
{
    if (console.out_len > 0 && !platform_write(console.buffered_errors, std::string_view(console.out_buf, console.out_len)))
        note_lost(console.buffered_errors);
    console.out_len = 0;
}

void console_close()
{
    console_flush();
    platform_close();
    console = console_state{};
    show_screen_to_handler();
}

bool console_output_lost()
{
    return console.output_lost;
}

console_losses console_lost_streams()
{
    return console.losses;
}

std::size_t console_in_output_charset(std::string_view text, std::span<char> out)
{
    console.converted_len = 0;
    platform_convert_text(text, gather_converted);
    const std::size_t n = console.converted_len < out.size() ? console.converted_len : out.size();
    std::memcpy(out.data(), console.converted, n);
    return n;
}
