// The user list "gate.usr": its header, the record layout and the name inside a record.
#include "userlist/user_list.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include "lists/byte_scan.h"
#include "lists/crlf_io.h"
#include "lists/text_stream.h"

namespace {

// Set when an appended-to list ends without LF: the next record must not
// glue itself onto that last line.
bool line_break_owed = false;
// Held from the lock to the end of the run; the exit closes it.
int lock_fd = -1;
#if defined(_WIN32)
constexpr int LOCK_OPEN_EXTRA = O_BINARY | O_NOINHERIT;
#else
constexpr int LOCK_OPEN_EXTRA = O_CLOEXEC;
#endif

// The header is part of the file format and therefore in code page 866.
constexpr std::string_view HEADER_LINES[] = {
    ";",
    "; \x91\xaf\xa8\xe1\xae\xaa \xaf\xae\xab\xec\xa7\xae\xa2\xa0\xe2\xa5\xab\xa5\xa9 \xa3\xa5\xa9\xe2\xa0", // "; Список пользователей гейта"
    "; \x94\xae\xe0\xac\xa0\xe2 \xe1\xe2\xe0\xae\xaa\xa8: \xa0\xa4\xe0\xa5\xe1 \xa8\xac\xef", // "; Формат строки: адрес имя"
    ";",
    "",
};

// Two digits at a time: addresses are formatted once for every entry.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_number(char* out, std::int16_t value)
{
    unsigned v = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    if (value < 0)
        *out++ = '-';
    char digits[8];
    char* end = digits + sizeof digits;
    char* p = end;
    while (v >= 100) {
        const unsigned pair = (v % 100) * 2;
        v /= 100;
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    }
    if (v >= 10) {
        *--p = DIGIT_PAIRS[v * 2 + 1];
        *--p = DIGIT_PAIRS[v * 2];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    while (p < end)
        *out++ = *p++;
    return out;
}

} // namespace

lock_result lock_user_list(std::string_view path, bool wait)
{
    if (lock_fd < 0) {
        char cpath[4096];
        if (path.empty() || path.size() >= sizeof cpath)
            return lock_result::unlockable;
        std::memcpy(cpath, path.data(), path.size());
        cpath[path.size()] = '\0';
        lock_fd = ::open(cpath, O_RDWR | O_CREAT | LOCK_OPEN_EXTRA, 0666);
        // A list the run may not write can still be locked, and then fails to open as usual.
        if (lock_fd < 0)
            lock_fd = ::open(cpath, O_RDONLY | LOCK_OPEN_EXTRA);
        if (lock_fd < 0)
            return lock_result::unlockable;
    }
#if defined(_WIN32)
    // Windows locks keep every other handle out of the bytes they cover, the
    // program's own too; a byte far past any real list is locked instead.
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7fffffff;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(lock_fd));
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &at))
        return lock_result::locked;
    return GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING ? lock_result::busy
                                                                                       : lock_result::unlockable;
#else
    if (::flock(lock_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
        return lock_result::locked;
    return errno == EWOULDBLOCK || errno == EINTR ? lock_result::busy : lock_result::unlockable;
#endif
}

text_stream* open_user_list(std::string_view path, std::string_view run_mode)
{
    line_break_owed = false;
    text_stream* user_list = stream_open(path, run_mode);
    if (user_list == nullptr || run_mode != "a+b")
        return user_list;
    if (stream_seek(user_list, -1, seek_from::end)) {
        line_break_owed = stream_getc(user_list) != '\n';
        stream_seek(user_list, 0, seek_from::end);
    }
    return user_list;
}

void write_user_list_header(text_stream* user_list)
{
    for (const std::string_view line : HEADER_LINES)
        write_crlf_line(line, user_list);
}

std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field)
{
    // " -32768:-32768/-32768.-32768" is the longest address there is; the
    // padding is written whole and the length then taken, without a loop.
    // Zone and net change seldom: their text is kept from the last record.
    static std::int16_t prefix_zone = 0;
    static std::int16_t prefix_net = 0;
    static char prefix[16] = " 0:0/";
    static std::size_t prefix_len = 5;
    if (address.zone != prefix_zone || address.net != prefix_net) {
        char* p = prefix;
        *p++ = ' ';
        p = put_number(p, address.zone);
        *p++ = ':';
        p = put_number(p, address.net);
        *p++ = '/';
        prefix_len = static_cast<std::size_t>(p - prefix);
        prefix_zone = address.zone;
        prefix_net = address.net;
    }
    if (record.empty())
        return {};
    const std::size_t capacity = record.size() - 1;
    char text[64];
    // A record buffer of the usual size takes the address directly.
    char* out = record.size() >= sizeof text ? record.data() : text;
    std::memcpy(out, prefix, sizeof prefix);
    char* end = out + prefix_len;
    end = put_number(end, address.node);
    *end++ = '.';
    end = put_number(end, address.point);
    std::size_t len = static_cast<std::size_t>(end - out);
    std::memset(end, ' ', ADDRESS_FIELD_WIDTH);
    if (len < ADDRESS_FIELD_WIDTH)
        len = ADDRESS_FIELD_WIDTH;
    if (len > capacity)
        len = capacity;
    if (out == text)
        std::memcpy(record.data(), text, len);

    const std::size_t name_len = name_field.size() < capacity - len ? name_field.size() : capacity - len;
    char* name = record.data() + len;
    std::memcpy(name, name_field.data(), name_len);
    // '_' becomes a space eight bytes at a time, then byte by byte.
    std::size_t i = 0;
    for (; i + 8 <= name_len; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, name + i, 8);
        const std::uint64_t t = w ^ 0x5f5f5f5f5f5f5f5full;
        const std::uint64_t is_underscore = ~(((t & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | t) & 0x8080808080808080ull;
        w ^= (is_underscore >> 7) * ('_' ^ ' ');
        std::memcpy(name + i, &w, 8);
    }
    for (; i < name_len; ++i)
        name[i] = name[i] == '_' ? ' ' : name[i];
    len += name_len;
    record[len] = '\0';
    return std::string_view(record.data(), len);
}

void write_user_record(std::string_view record, text_stream* user_list)
{
    if (line_break_owed) {
        stream_write(user_list, "\r\n");
        line_break_owed = false;
    }
    write_crlf_line(record, user_list);
}

std::string_view extract_record_name(std::string_view line)
{
    const std::size_t address = find_other_than(line, ' ');
    const std::size_t gap = find_byte(line, ' ', address);
    const std::size_t name = find_other_than(line, ' ', gap);
    if (name >= line.size())
        return {};
    std::size_t end = line.size();
    while (line[end - 1] == ' ')
        --end;
    return line.substr(name, end - name);
}
