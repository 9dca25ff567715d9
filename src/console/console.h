// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#pragma once

#include <string_view>

// PC text-screen palette numbers used by the program.
constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_GREEN = 2;
constexpr int COLOUR_LIGHT_GREY = 7;
constexpr int COLOUR_LIGHT_BLUE = 9;
constexpr int COLOUR_WHITE = 15;

// Control sequences the terminal console writes; tests use the same names.
#define CSI "\x1b["
constexpr std::string_view SEQ_RESET = CSI "0m";
constexpr std::string_view SEQ_HIDE_CURSOR = CSI "?25l";
constexpr std::string_view SEQ_SHOW_CURSOR = CSI "?25h";
constexpr std::string_view SEQ_CLEAR_LINE_END = CSI "K";
constexpr std::string_view SEQ_CURSOR_REPORT = CSI "6n";
constexpr std::string_view SEQ_SAVE_CURSOR = "\x1b" "7";
constexpr std::string_view SEQ_RESTORE_CURSOR = "\x1b" "8";

// Chooses the controlling terminal when there is one, else (and always
// with plain_only) standard output as plain text.
void console_open(bool plain_only = false);
// Sends everything to an in-memory capture with terminal sequences; the
// cursor report answers (column, row). For tests.
void console_open_capture(int column, int row);
// Returns what the capture holds so far.
[[nodiscard]] std::string_view console_captured();
void console_clear_capture();
// Returns true when cursor control reaches a screen (terminal or capture).
[[nodiscard]] bool console_has_screen();

// Writes a text of the program (UTF-8 in the source) in the terminal's charset.
void console_text(std::string_view text);
// Writes bytes as they are, for paths given by the user.
void console_bytes(std::string_view bytes);

void console_set_foreground(int colour);
void console_set_background(int colour);
// Returns true and the 1-based column and row of the cursor when the terminal
// answers in time; otherwise false with both 0 (moving to 0,0 then returns to
// the position the cursor had at this call).
bool console_cursor(int& column, int& row);
void console_move(int column, int row);
void console_clear_line_end();
void console_hide_cursor();
void console_show_cursor();
// Default colours and a visible cursor; flushes. Safe to call more than once.
void console_restore();
void console_flush();
// Flushes only when the last flush is some time ago, for redraws in a loop.
void console_flush_lazily();
