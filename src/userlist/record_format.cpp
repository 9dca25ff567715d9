// The user list's record format: the header, the address padded to its column, the name behind it; built from a list's entry and read back from an old list.
#include "userlist/record_format.h"

#include <cstring>

#include "system/text_part.h"

namespace {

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
    if (value >= 0 && value < 10) {
        // A point's 0, mostly.
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    unsigned v = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    if (value < 0)
        *out++ = '-';
    // Counted first, the digits go straight into place from the right.
    const std::size_t digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
    char* p = out + digits;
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
    return out + digits;
}

// Writes " zone:net/node.point"; returns the end. The prefix is written
// whole from its 16 bytes, its length then taken, without a loop.
char* put_address(char* out, const address_context& address, address_prefix& prefix)
{
    if (prefix.len == 0 || address.zone != prefix.zone || address.net != prefix.net) {
        char* p = prefix.text;
        *p++ = ' ';
        p = put_number(p, address.zone);
        *p++ = ':';
        p = put_number(p, address.net);
        *p++ = '/';
        prefix.len = static_cast<std::size_t>(p - prefix.text);
        prefix.zone = address.zone;
        prefix.net = address.net;
    }
    std::memcpy(out, prefix.text, sizeof prefix.text);
    out = put_number(out + prefix.len, address.node);
    *out++ = '.';
    return put_number(out, address.point);
}

// '_' is a space in a record, eight bytes at once.
std::uint64_t underscores_to_spaces(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x5f5f5f5f5f5f5f5full;
    const std::uint64_t is_underscore = ~(((t & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | t) & 0x8080808080808080ull;
    return w ^ ((is_underscore >> 7) * ('_' ^ ' '));
}

// Copies an operator's field into a record with '_' as spaces, eight
// bytes at a time from the field itself: bytes just stored are not read
// back. A field of eight bytes or more ends with the eight that end it,
// some of them stored twice.
void copy_field_as_spaces(char* out, std::string_view field)
{
    const std::size_t len = field.size();
    if (len < 8) {
        for (std::size_t i = 0; i < len; ++i)
            out[i] = field[i] == '_' ? ' ' : field[i];
        return;
    }
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 <= len; i += 8) {
        std::memcpy(&w, field.data() + i, 8);
        w = underscores_to_spaces(w);
        std::memcpy(out + i, &w, 8);
    }
    std::memcpy(&w, field.data() + len - 8, 8);
    w = underscores_to_spaces(w);
    std::memcpy(out + len - 8, &w, 8);
}

} // namespace

std::span<const std::string_view> user_list_header_lines()
{
    return HEADER_LINES;
}

// Builds the record of an entry into record: the address padded to 20
// columns, then the operator's name with '_' as spaces.
std::string_view build_record(char (&record)[RECORD_CAPACITY], const address_context& address, std::string_view name_field,
                              address_prefix& prefix)
{
    // " -32768:-32768/-32768.-32768" is the longest address there is, and
    // the padding is written whole and the length then taken, without a
    // loop: both fit the record however long the address.
    constexpr std::size_t capacity = RECORD_CAPACITY - 1;
    static_assert(28 + ADDRESS_FIELD_WIDTH < capacity, "an address and its padding fit a record");
    char* end = put_address(record, address, prefix);
    std::size_t len = static_cast<std::size_t>(end - record);
    std::memset(end, ' ', ADDRESS_FIELD_WIDTH);
    if (len < ADDRESS_FIELD_WIDTH)
        len = ADDRESS_FIELD_WIDTH;
    const std::size_t name_len = name_field.size() < capacity - len ? name_field.size() : capacity - len;
    copy_field_as_spaces(record + len, text_part(name_field, 0, name_len));
    len += name_len;
    record[len] = '\0';
    return std::string_view(record, len);
}

std::size_t built_record_name_column(std::string_view record)
{
    // The address holds no space: where its padding reaches the column,
    // the name is all that stands behind it.
    return record.size() >= ADDRESS_FIELD_WIDTH && record[ADDRESS_FIELD_WIDTH - 1] == ' ' ? ADDRESS_FIELD_WIDTH : 0;
}

std::string_view record_name(std::string_view line, std::size_t from)
{
    // A byte at a time: an address and its padding are short.
    const char* p = line.data();
    const char* const end = p + line.size();
    if (from > 0 && from <= line.size()) {
        p += from;
    } else {
        while (p != end && *p == ' ')
            ++p;
        while (p != end && *p != ' ')
            ++p;
    }
    while (p != end && *p == ' ')
        ++p;
    if (p == end)
        return {};
    const char* last = end;
    while (last[-1] == ' ')
        --last;
    return std::string_view(p, static_cast<std::size_t>(last - p));
}
