// A user list record: the address padded to 20 columns, the name behind it, and the name taken back out.
#include "userlist/user_record.h"

#include <cstring>

#include "lists/byte_scan.h"

namespace {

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

std::string_view without_spaces_around(std::string_view text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && text[from] == ' ')
        ++from;
    while (to > from && text[to - 1] == ' ')
        --to;
    return text.substr(from, to - from);
}

} // namespace

std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field)
{
    address_prefix prefix;
    return build_user_record(record, address, name_field, prefix);
}

std::string_view build_user_record(std::span<char> record, const address_context& address, std::string_view name_field,
                                   address_prefix& prefix)
{
    // " -32768:-32768/-32768.-32768" is the longest address there is; the
    // padding is written whole and the length then taken, without a loop.
    if (record.empty())
        return {};
    const std::size_t capacity = record.size() - 1;
    char text[64];
    // A record buffer of the usual size takes the address directly.
    char* out = record.size() >= sizeof text ? record.data() : text;
    char* end = put_address(out, address, prefix);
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
    copy_field_as_spaces(name, name_field.substr(0, name_len));
    len += name_len;
    record[len] = '\0';
    return std::string_view(record.data(), len);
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

bool holds_whole_field(std::string_view record, std::string_view name_field)
{
    return record.size() == ADDRESS_FIELD_WIDTH + name_field.size() && record[ADDRESS_FIELD_WIDTH - 1] == ' ';
}

std::string_view built_record_name(std::string_view record)
{
    // A built record's address has no space in it: where the padding
    // reaches column 20, the name is all that stands behind it.
    if (record.size() > ADDRESS_FIELD_WIDTH && record[ADDRESS_FIELD_WIDTH - 1] == ' ')
        return without_spaces_around(record.substr(ADDRESS_FIELD_WIDTH));
    return extract_record_name(record);
}
