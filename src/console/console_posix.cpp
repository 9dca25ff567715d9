// The console's platform side on POSIX systems: /dev/tty, iconv, the cursor report.
#include "console/console_platform.h"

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
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"

namespace {

constexpr int CURSOR_REPORT_TIMEOUT_MS = 300;

int out_fd = STDOUT_FILENO;
iconv_t converter = reinterpret_cast<iconv_t>(-1);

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

} // namespace

platform_screen platform_open(bool plain_only)
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset_needs_conversion(codeset))
        converter = iconv_open(codeset, "UTF-8");
    if (plain_only) {
        out_fd = STDOUT_FILENO;
        return platform_screen::none;
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out_fd = STDOUT_FILENO;
        return platform_screen::none;
    }
    out_fd = fd;
    const char* term = std::getenv("TERM");
    const bool dumb = term == nullptr || std::strcmp(term, "dumb") == 0;
    return dumb ? platform_screen::none : platform_screen::sequences;
}

void platform_write(std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t len = bytes.size();
    while (len > 0) {
        // An interrupted write gives up too: only the signals that end the
        // run interrupt it, and a reader that stopped reading must not hold it.
        const ssize_t n = ::write(out_fd, data, len);
        if (n <= 0)
            return; // a vanished terminal must not stop the run
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void platform_convert_text(std::string_view text, void (*sink)(std::string_view))
{
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        sink(text);
        return;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char chunk[512];
        char* out = chunk;
        std::size_t out_left = sizeof chunk;
        const std::size_t rc = iconv(converter, &in, &in_left, &out, &out_left);
        sink(std::string_view(chunk, sizeof chunk - out_left));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the charset lacks: show '?' and go on after it.
            sink("?");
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

void platform_convert_path(std::string_view path, void (*sink)(std::string_view))
{
    sink(path);
}

bool platform_cursor(int& column, int& row)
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
    platform_write(SEQ_CURSOR_REPORT);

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
        if (ready <= 0)
            break; // no answer in time, or an interrupt the caller acts on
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

// POSIX terminals always take sequences; these are never called.
void platform_api_colours(int, int) {}
void platform_api_move(int, int) {}
void platform_api_clear_line_end() {}
void platform_api_cursor_visible(bool) {}
void platform_api_restore() {}
