// Text console: messages, PC colours and cursor control on a terminal, plain text without one.
#include "console/console.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::size_t OUTPUT_CAPACITY = 8192;
constexpr std::size_t CAPTURE_CAPACITY = 1 << 20;
constexpr int CURSOR_REPORT_TIMEOUT_MS = 300;
constexpr auto LAZY_FLUSH_INTERVAL = std::chrono::milliseconds(50);

// PC palette order (blue before red) mapped to ANSI colour order.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

console_kind kind = console_kind::plain;
int out_fd = STDOUT_FILENO;
bool own_fd = false;
char out_buf[OUTPUT_CAPACITY];
std::size_t out_len = 0;
iconv_t converter = reinterpret_cast<iconv_t>(-1);
char capture_buf[CAPTURE_CAPACITY];
std::size_t capture_len = 0;
int capture_column = 0;
int capture_row = 0;
std::chrono::steady_clock::time_point last_flush;

void write_all(const char* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(out_fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a vanished terminal must not stop the run
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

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
            write_all(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(out_buf + out_len, bytes.data(), bytes.size());
    out_len += bytes.size();
}

void emit_sequence(std::string_view seq)
{
    if (kind != console_kind::plain)
        emit(seq);
}

void emit_colour(int colour, int normal_base, int bright_base)
{
    if (kind == console_kind::plain || colour < 0 || colour > 15)
        return;
    char seq[16];
    const int base = colour < 8 ? normal_base : bright_base;
    const int n = std::snprintf(seq, sizeof seq, CSI "%dm", base + ANSI_OF_PC[colour & 7]);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof seq)
        emit(std::string_view(seq, static_cast<std::size_t>(n)));
}

// A codeset that cannot show Cyrillic is no use; UTF-8 is the better guess then.
bool codeset_needs_conversion(const char* codeset)
{
    if (codeset == nullptr || *codeset == '\0')
        return false;
    for (const char* plain : {"UTF-8", "utf8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        if (strcasecmp(codeset, plain) == 0)
            return false;
    return true;
}

void choose_charset()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset_needs_conversion(codeset))
        converter = iconv_open(codeset, "UTF-8");
}

bool read_cursor_report(int& column, int& row)
{
    // Only the foreground job may switch the terminal's mode; a background
    // job would be stopped for trying.
    if (tcgetpgrp(out_fd) != getpgrp())
        return false;
    termios saved{};
    if (tcgetattr(out_fd, &saved) != 0)
        return false;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(out_fd, TCSANOW, &raw) != 0)
        return false;
    write_all(SEQ_CURSOR_REPORT.data(), SEQ_CURSOR_REPORT.size());

    char reply[32];
    std::size_t len = 0;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CURSOR_REPORT_TIMEOUT_MS);
    while (!done && len < sizeof reply - 1) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{out_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            break; // an interrupt is acted on by the caller
        if (ready <= 0)
            break;
        const ssize_t n = ::read(out_fd, reply + len, 1);
        if (n <= 0)
            break;
        done = reply[len] == 'R';
        ++len;
    }
    reply[len] = '\0';
    tcsetattr(out_fd, TCSANOW, &saved);
    if (!done)
        return false;
    const char* start = std::strchr(reply, '\x1b');
    int r = 0;
    int c = 0;
    if (start == nullptr || std::sscanf(start, "\x1b[%d;%dR", &r, &c) != 2 || r < 1 || c < 1)
        return false;
    row = r;
    column = c;
    return true;
}

} // namespace

void console_open()
{
    last_flush = std::chrono::steady_clock::now();
    choose_charset();
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        kind = console_kind::plain;
        out_fd = STDOUT_FILENO;
        return;
    }
    out_fd = fd;
    own_fd = true;
    const char* term = std::getenv("TERM");
    const bool dumb = term == nullptr || std::strcmp(term, "dumb") == 0;
    kind = dumb ? console_kind::plain : console_kind::terminal;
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

console_kind console_current_kind()
{
    return kind;
}

bool console_has_screen()
{
    return kind != console_kind::plain;
}

void console_text(std::string_view text)
{
    if (kind == console_kind::plain) {
        // Logs read better with plain line ends than with the screen's CR LF.
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                emit(text.substr(from, i - from));
                from = i + 1;
            }
        }
        emit(text.substr(from));
        return;
    }
    if (converter == reinterpret_cast<iconv_t>(-1) || kind == console_kind::capture) {
        emit(text);
        return;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char chunk[512];
        char* out = chunk;
        std::size_t out_left = sizeof chunk;
        const std::size_t rc = iconv(converter, &in, &in_left, &out, &out_left);
        emit(std::string_view(chunk, sizeof chunk - out_left));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the charset lacks: show '?' and go on after it.
            emit("?");
            ++in;
            --in_left;
            while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --in_left;
            }
        }
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
}

void console_bytes(std::string_view bytes)
{
    emit(bytes);
}

void console_set_foreground(int colour)
{
    emit_colour(colour, 30, 90);
}

void console_set_background(int colour)
{
    emit_colour(colour, 40, 100);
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
    emit(SEQ_SAVE_CURSOR);
    console_flush();
    return read_cursor_report(column, row);
}

void console_move(int column, int row)
{
    if (kind == console_kind::plain)
        return;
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
    emit_sequence(SEQ_CLEAR_LINE_END);
}

void console_hide_cursor()
{
    emit_sequence(SEQ_HIDE_CURSOR);
}

void console_show_cursor()
{
    emit_sequence(SEQ_SHOW_CURSOR);
}

void console_restore()
{
    emit_sequence(SEQ_RESET);
    emit_sequence(SEQ_SHOW_CURSOR);
    console_flush();
}

void console_flush()
{
    if (out_len > 0)
        write_all(out_buf, out_len);
    out_len = 0;
    last_flush = std::chrono::steady_clock::now();
}

void console_flush_lazily()
{
    if (std::chrono::steady_clock::now() - last_flush >= LAZY_FLUSH_INTERVAL)
        console_flush();
}
