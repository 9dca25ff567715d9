// The console's platform side, private to src/console: where the text goes
// and what the terminal can tell about itself.
#pragma once

#include <string_view>

enum class platform_screen {
    none,      // no terminal: plain text to standard output
    sequences, // a terminal that takes control sequences
    api,       // a console worked through its own calls (Windows without sequences)
};

// Finds the terminal, or with plain_only takes standard output whatever it
// is; returns what kind of screen output goes to.
platform_screen platform_open(bool plain_only);
// Puts back what platform_open changed in the process: its locale, the
// converter, the output's modes.
void platform_close();
// Writes bytes as they are (terminal text, already in its charset, or plain
// text) to standard output, or standard error; returns false when they
// could not all be written.
bool platform_write(bool to_errors, std::string_view bytes);
// Returns true when standard error is the file, pipe or terminal standard output is (2>&1).
bool platform_errors_join_output();
// Converts a UTF-8 text of the program for the terminal and hands it to sink.
void platform_convert_text(std::string_view text, void (*sink)(std::string_view));
// Returns true when paths and names are UTF-8 text (the locale's charset).
bool platform_text_is_utf8();
// Returns the terminal's width in columns, 0 when it cannot be told.
int platform_columns();
// Returns true while the program is the terminal's foreground job.
bool platform_in_foreground();
// Writes bytes with one system call, safe from a signal handler.
void platform_write_from_handler(std::string_view bytes);

// Only for platform_screen::api.
void platform_api_colours(int foreground, int background);
void platform_api_to_column(int column);
void platform_api_clear_line_end();
void platform_api_cursor_visible(bool visible);
void platform_api_restore();

// The locale messages take where no variable of the environment names
// one: the language the system's user chose ("en", "ru", or empty for
// another), or "C" where the locale is then C itself, as on Unix.
const char* platform_user_language();
