// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#pragma once

#include <span>
#include <string_view>

// PC text-screen palette numbers used by the program.
constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_GREEN = 2;
constexpr int COLOUR_LIGHT_GREY = 7;
constexpr int COLOUR_LIGHT_BLUE = 9;
constexpr int COLOUR_WHITE = 15;

// Control sequences the terminal console writes; tests use the same names.
#define CSI "\x1b["
// Spelled as literals too, for a signal handler's one write of fixed bytes.
#define CSI_RESET CSI "0m"
#define CSI_SHOW_CURSOR CSI "?25h"
constexpr std::string_view SEQ_RESET = CSI_RESET;
constexpr std::string_view SEQ_HIDE_CURSOR = CSI "?25l";
constexpr std::string_view SEQ_SHOW_CURSOR = CSI_SHOW_CURSOR;
constexpr std::string_view SEQ_CLEAR_LINE_END = CSI "K";

// What a text is: notes go to standard output, warnings and errors to
// standard error; the banner is a note no log keeps.
enum class message_kind { banner, note, warning, error };

// Takes standard output as a screen when it is a terminal of the
// foreground job and TERM is not "dumb"; else (and always with plain_only)
// writes plain text to it. A quiet console writes warnings and errors only.
// The console is the run's from here to console_close: everything it knows
// starts afresh, nothing of an earlier run's stays.
void console_open(bool plain_only = false, bool quiet = false);
// Flushes, and leaves the process's locale, converters and terminal modes
// as console_open found them.
void console_close();
// The kind of the texts written from here on. On a screen both channels
// show in the order written; where standard error is read apart, a warning
// begun on a note's line repeats that line's start, so it reads whole.
void console_begin(message_kind kind);
// Hands every finished line (in the output's charset, without its line
// end) to sink with the gravest kind of its texts, banner lines aside;
// sink returns false when it could not keep the line.
using console_line_sink = bool (*)(void* context, message_kind kind, std::string_view line);
void console_tee_lines(console_line_sink sink, void* context);
// Returns true when cursor control reaches a screen.
[[nodiscard]] bool console_has_screen();

// Writes a text of the program (UTF-8 in the source) in the terminal's charset.
void console_text(std::string_view text);
// Writes a path or a name as the user gave it, its control bytes shown
// escaped (\x1b), so that no name can steer the screen.
void console_path(std::string_view bytes);
// Writes words in UTF-8 that may hold another's bytes (a reason quoting a
// library or a name) as text, in the output's charset, its control bytes escaped as a path's.
void console_escaped_text(std::string_view text);
// Returns true when the output's charset, and so that of paths, is UTF-8.
[[nodiscard]] bool console_output_is_utf8();
// Writes the program's text (UTF-8) into out in the output's charset, as
// the console shows it and keeps it for the log; returns the bytes written.
[[nodiscard]] std::size_t console_in_output_charset(std::string_view text, std::span<char> out);

void console_set_foreground(int colour);
void console_set_background(int colour);
// Returns the screen columns written since the line began.
[[nodiscard]] int console_column();
// Returns the screen's width in columns, 0 when it cannot be told.
[[nodiscard]] int console_width();
// Moves the cursor to a column (0-based) of its own row.
void console_to_column(int column);
void console_clear_line_end();
void console_hide_cursor();
void console_show_cursor();
// Default colours and a visible cursor; flushes. Safe to call more than once.
void console_restore();
// The same from a signal handler: nothing but one write of fixed bytes.
void console_restore_from_handler();
// After the program was stopped and continued: whether the screen is still
// the foreground job's; if not, plain text from here on.
void console_take_back();
void console_flush();
// Returns true once a message could not be written (a full disk under the
// log, a closed pipe): the run's log is part of its success.
[[nodiscard]] bool console_output_lost();
// Which of the run's own streams (not the log's line sink) lost a message,
// and the system's error number for the first loss.
struct console_losses {
    bool output;
    bool errors;
    int error;
};
[[nodiscard]] console_losses console_lost_streams();
