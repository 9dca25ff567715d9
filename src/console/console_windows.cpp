// The console's platform side on Windows: standard output when it is a
// console, UTF-16 output, control sequences where the console takes them,
// its own calls where not.
#include "console/console_platform.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Standard output or standard error, as the program writes to it.
struct channel {
    HANDLE handle;
    bool to_console;
    int fd;
    // Bytes of a UTF-8 character cut off at the end of the last write.
    char carry[4];
    std::size_t carry_len;
    int found_translation; // its mode before it was made binary, -1 where it was not
};

// What platform_open finds and sets up for a run, given back by platform_close.
struct windows_console {
    channel channels[2] = {{INVALID_HANDLE_VALUE, false, 1, {}, 0, -1}, {INVALID_HANDLE_VALUE, false, 2, {}, 0, -1}};
    HANDLE console = INVALID_HANDLE_VALUE;
    bool to_console = false;
    WORD initial_attributes = 0x07;
    bool write_failed = false;
    // What platform_open changed, put back when the console closes.
    DWORD found_mode = 0;
    bool mode_changed = false;
};

windows_console platform;

void write_wide(HANDLE to, const wchar_t* text, DWORD len)
{
    while (len > 0) {
        DWORD done = 0;
        if (!WriteConsoleW(to, text, len, &done, nullptr) || done == 0) {
            platform.write_failed = true;
            return;
        }
        text += done;
        len -= done;
    }
}

// Returns how many bytes at the end of bytes begin a UTF-8 character that is not complete.
std::size_t incomplete_tail(const char* bytes, std::size_t len)
{
    for (std::size_t back = 1; back <= 3 && back <= len; ++back) {
        const auto b = static_cast<unsigned char>(bytes[len - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

void write_utf8(HANDLE to, const char* bytes, std::size_t len)
{
    // Whatever the console's code page, UTF-16 shows Cyrillic as it is.
    wchar_t wide[2048];
    while (len > 0) {
        std::size_t take = len < 1024 ? len : 1024;
        if (take < len)
            take -= incomplete_tail(bytes, take);
        if (take == 0)
            take = len;
        const int n = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(take), wide, 2048);
        if (n > 0)
            write_wide(to, wide, static_cast<DWORD>(n));
        bytes += take;
        len -= take;
    }
}

CONSOLE_SCREEN_BUFFER_INFO screen_info()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(platform.console, &info);
    return info;
}

} // namespace

platform_screen platform_open(bool plain_only)
{
    // As on Unix: a screen only where standard output is the console, and
    // TERM, where it is set, does not say "dumb". Plain text to the console
    // goes through its own calls all the same: it shows UTF-8 only so.
    const char* term = std::getenv("TERM");
    const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
    platform = windows_console{};
    DWORD mode = 0;
    for (channel& c : platform.channels) {
        c.handle = GetStdHandle(c.fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        DWORD its_mode = 0;
        c.to_console = c.handle != INVALID_HANDLE_VALUE && c.handle != nullptr && GetConsoleMode(c.handle, &its_mode);
        if (!c.to_console)
            c.found_translation = _setmode(c.fd, _O_BINARY);
    }
    platform.console = platform.channels[0].handle;
    platform.to_console = platform.channels[0].to_console && GetConsoleMode(platform.console, &mode);
    if (plain_only || dumb || !platform.to_console)
        return platform_screen::none;
    platform.initial_attributes = screen_info().wAttributes;
    platform.found_mode = mode;
    if (SetConsoleMode(platform.console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        platform.mode_changed = true;
        return platform_screen::sequences;
    }
    return platform_screen::api;
}

void platform_close()
{
    if (platform.mode_changed)
        SetConsoleMode(platform.console, platform.found_mode);
    for (const channel& c : platform.channels)
        if (c.found_translation != -1)
            _setmode(c.fd, c.found_translation);
    platform = windows_console{};
}

bool platform_text_is_utf8()
{
    // Paths come in from the system's wide calls, turned into UTF-8.
    return true;
}

int platform_columns()
{
    const CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool platform_in_foreground()
{
    return true;
}

void platform_write_from_handler(std::string_view bytes)
{
    platform_write(false, bytes);
}

bool platform_errors_join_output()
{
    if (platform.channels[0].to_console || platform.channels[1].to_console)
        return platform.channels[0].to_console && platform.channels[1].to_console;
    BY_HANDLE_FILE_INFORMATION out{};
    BY_HANDLE_FILE_INFORMATION err{};
    return GetFileInformationByHandle(platform.channels[0].handle, &out) && GetFileInformationByHandle(platform.channels[1].handle, &err) &&
        out.dwVolumeSerialNumber == err.dwVolumeSerialNumber && out.nFileIndexHigh == err.nFileIndexHigh &&
        out.nFileIndexLow == err.nFileIndexLow;
}

bool platform_write(bool to_errors, std::string_view bytes)
{
    channel& c = platform.channels[to_errors ? 1 : 0];
    if (!c.to_console) {
        const char* data = bytes.data();
        std::size_t len = bytes.size();
        while (len > 0) {
            const int n = _write(c.fd, data, static_cast<unsigned>(len < 65536 ? len : 65536));
            if (n <= 0)
                return false;
            data += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
    }
    platform.write_failed = false;
    // A character cut by the buffer's edge is finished with the next write.
    std::size_t at = 0;
    if (c.carry_len > 0) {
        while (at < bytes.size() && c.carry_len < sizeof c.carry && incomplete_tail(c.carry, c.carry_len) != 0)
            c.carry[c.carry_len++] = bytes[at++];
        write_utf8(c.handle, c.carry, c.carry_len);
        c.carry_len = 0;
    }
    std::size_t len = bytes.size() - at;
    const std::size_t tail = incomplete_tail(bytes.data() + at, len);
    write_utf8(c.handle, bytes.data() + at, len - tail);
    std::memcpy(c.carry, bytes.data() + at + len - tail, tail);
    c.carry_len = tail;
    return !platform.write_failed;
}

void platform_convert_text(std::string_view text, void (*sink)(std::string_view))
{
    sink(text);
}

void platform_api_colours(int foreground, int background)
{
    // The PC palette is the console's own.
    SetConsoleTextAttribute(platform.console, static_cast<WORD>((foreground & 15) | ((background & 15) << 4)));
}

void platform_api_to_column(int column)
{
    const CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    SetConsoleCursorPosition(platform.console, COORD{static_cast<SHORT>(column), info.dwCursorPosition.Y});
}

void platform_api_clear_line_end()
{
    const CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    const DWORD count = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(platform.console, L' ', count, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(platform.console, info.wAttributes, count, info.dwCursorPosition, &done);
}

void platform_api_cursor_visible(bool visible)
{
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(platform.console, &cursor)) {
        cursor.bVisible = visible ? TRUE : FALSE;
        SetConsoleCursorInfo(platform.console, &cursor);
    }
}

void platform_api_restore()
{
    SetConsoleTextAttribute(platform.console, platform.initial_attributes);
    platform_api_cursor_visible(true);
}

const char* platform_user_language()
{
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_RUSSIAN:
        return "ru";
    case LANG_ENGLISH:
        return "en";
    default:
        return "";
    }
}
