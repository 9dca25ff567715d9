// The console's platform side on POSIX systems: standard output, iconv, the terminal's size.
#include "console/console_platform.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include "console/console.h"

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

// Fixed, so that a signal handler's write reads nothing the run changes.
constexpr int OUT_FD = STDOUT_FILENO;

// What platform_open finds and sets up for a run, given back by platform_close.
struct posix_console {
    iconv_t converter = NO_CONVERTER;
    bool utf8_codeset = true;
    // The character type locale the console found, put back when it closes;
    // empty when it was too long to keep, and then left as the run set it.
    char found_locale[256] = {};
};

posix_console platform;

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
    if (platform.converter != NO_CONVERTER)
        iconv_close(platform.converter);
    platform = posix_console{};
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    const std::size_t was_len = was != nullptr ? std::strlen(was) : sizeof platform.found_locale;
    if (was_len < sizeof platform.found_locale)
        std::memcpy(platform.found_locale, was, was_len + 1);
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    platform.utf8_codeset = codeset == nullptr || strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
    if (codeset_needs_conversion(codeset))
        platform.converter = iconv_open(codeset, "UTF-8");
    // A screen only where standard output is a terminal that says it takes
    // control sequences, and only for the foreground job, whose cursor
    // moves cannot land in another's output.
    const char* term = std::getenv("TERM");
    const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    if (plain_only || dumb || ::isatty(OUT_FD) != 1 || !platform_in_foreground())
        return platform_screen::none;
    return platform_screen::sequences;
}

void platform_close()
{
    if (platform.converter != NO_CONVERTER)
        iconv_close(platform.converter);
    if (platform.found_locale[0] != '\0')
        std::setlocale(LC_CTYPE, platform.found_locale);
    platform = posix_console{};
}

bool platform_text_is_utf8()
{
    return platform.utf8_codeset;
}

int platform_columns()
{
    winsize size{};
    if (::ioctl(OUT_FD, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

bool platform_in_foreground()
{
    return ::tcgetpgrp(OUT_FD) == ::getpgrp();
}

void platform_write_from_handler(std::string_view bytes)
{
    (void)!::write(OUT_FD, bytes.data(), bytes.size());
}

bool platform_errors_join_output()
{
    struct stat out{};
    struct stat err{};
    return ::fstat(OUT_FD, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
        out.st_ino == err.st_ino;
}

bool platform_write(bool to_errors, std::string_view bytes)
{
    const int fd = to_errors ? STDERR_FILENO : OUT_FD;
    const char* data = bytes.data();
    std::size_t len = bytes.size();
    while (len > 0) {
        // An interrupted write gives up too: only the signals that end the
        // run interrupt it, and a reader that stopped reading must not hold
        // it; the signal ends the run, so that is no lost message.
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

void platform_convert_text(std::string_view text, void (*sink)(std::string_view))
{
    if (platform.converter == NO_CONVERTER) {
        sink(text);
        return;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char chunk[512];
        char* out = chunk;
        std::size_t out_left = sizeof chunk;
        const std::size_t rc = iconv(platform.converter, &in, &in_left, &out, &out_left);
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
    iconv(platform.converter, nullptr, nullptr, nullptr, nullptr);
}

// POSIX terminals always take sequences; these are never called.
void platform_api_colours(int, int) {}
void platform_api_to_column(int) {}
void platform_api_clear_line_end() {}
void platform_api_cursor_visible(bool) {}
void platform_api_restore() {}

const char* platform_user_language()
{
    // Unix says it with the locale's variables alone: without them it is C.
    return "C";
}
