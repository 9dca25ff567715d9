// Whether a text holds a nodelist's or pointlist's lines, as the list's own line rules read them.
#include "lists/list_kind.h"

#include <cstring>

#include "system/ascii_fold.h"
#include "system/byte_stream.h"
#include "lists/line_reader.h"
#include "lists/list_line.h"
#include "system/text_part.h"

namespace {

// The keywords a nodelist or pointlist line may begin with; an entry of a
// plain node has none.
bool is_list_keyword(std::string_view keyword)
{
    for (const std::string_view known : {"", "Zone", "Region", "Host", "Hub", "Pvt", "Hold", "Down", "Boss", "Point"})
        if (ascii_equal_fold(keyword, known))
            return true;
    return false;
}

bool is_number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool is_list_line(std::string_view text)
{
    if (!is_data_line(text))
        return false;
    list_line_view line{text, {}, 0, false, false};
    for (std::size_t i = 0; i < text.size() && line.commas < LIST_LINE_COMMAS; ++i)
        if (text[i] == ',')
            line.comma[line.commas++] = i;
    if (line.commas == 0 || !is_list_keyword(text_part(text, 0, line.comma[0])))
        return false;
    const std::string_view rest = text_from(text, line.comma[0] + 1);
    if (ascii_equal_fold(text_part(text, 0, line.comma[0]), "Boss"))
        return rest.find(':') != std::string_view::npos && rest.find('/') != std::string_view::npos;
    if (!is_number(text_part(rest, 0, line.commas > 1 ? line.comma[1] - line.comma[0] - 1 : rest.size())))
        return false;
    address_context at{};
    std::string_view name_field;
    return read_list_entry(line, at, name_field);
}

// A Zone line: the list's own line that opens its zone, with the zone's
// number; a file named holding one is a list, if one without a name.
bool is_zone_line(std::string_view text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || !ascii_equal_fold(text_part(text, 0, comma), "Zone"))
        return false;
    std::string_view number = text_from(text, comma + 1);
    while (!number.empty() && number.front() == ' ')
        number.remove_prefix(1);
    if (!number.empty() && (number.front() == '+' || number.front() == '-'))
        number.remove_prefix(1);
    return !number.empty() && number.front() >= '0' && number.front() <= '9';
}

bool is_line_of(std::string_view text, bool zone_too)
{
    return is_list_line(text) || (zone_too && is_data_line(text) && is_zone_line(text));
}

bool holds_lines(std::string_view bytes, bool complete, bool zone_too)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos)
            return complete && is_line_of(bytes, zone_too);
        if (is_line_of(text_part(bytes, 0, end), zone_too))
            return true;
        bytes.remove_prefix(end + 1);
    }
    return false;
}

bool line_further(byte_stream* member, bool zone_too)
{
    char carried[LINE_CAPACITY];
    std::size_t kept = 0;
    const auto carry = [&](std::string_view part) {
        const std::size_t n = part.size() < sizeof carried - kept ? part.size() : sizeof carried - kept;
        std::memcpy(carried + kept, part.data(), n);
        kept += n;
    };
    for (std::string_view bytes = stream_peek(member); !bytes.empty(); bytes = stream_peek(member)) {
        const std::size_t first_end = bytes.find_first_of("\r\n");
        const std::size_t last_end = bytes.find_last_of("\r\n");
        if (first_end == std::string_view::npos) {
            carry(bytes);
        } else {
            carry(text_part(bytes, 0, first_end));
            if (holds_lines(std::string_view(carried, kept), true, zone_too) ||
                holds_lines(text_part(bytes, first_end + 1, last_end - first_end), false, zone_too))
                return true;
            kept = 0;
            carry(text_from(bytes, last_end + 1));
        }
        stream_skip(member, bytes.size());
    }
    return holds_lines(std::string_view(carried, kept), true, zone_too);
}

} // namespace

bool holds_list_lines(std::string_view bytes, bool complete)
{
    return holds_lines(past_byte_order_mark(bytes), complete, false);
}

bool list_line_further(byte_stream* member)
{
    return line_further(member, false);
}

bool file_list_line_further(byte_stream* file)
{
    return line_further(file, true);
}

bool begins_with_list_keyword(std::string_view line)
{
    const std::size_t comma = line.find(',');
    return comma != std::string_view::npos && is_list_keyword(text_part(line, 0, comma));
}
