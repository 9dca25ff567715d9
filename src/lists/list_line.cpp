// Nodelist and pointlist lines: the address context and the records they yield.
#include "lists/list_line.h"

#include "lists/ascii_fold.h"
#include "run/run_state.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

namespace {

std::string_view up_to_comma(std::string_view text)
{
    return text.substr(0, text.find(','));
}

} // namespace

std::int16_t parse_list_number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            break;
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned 16-bit arithmetic wraps by definition, as the old machines did.
    std::uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    if (negative)
        value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

void interpret_list_line(std::string_view line, text_stream* user_list)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return;
    const std::string_view keyword = line.substr(0, comma);
    const std::string_view rest = line.substr(comma + 1);
    address_context& at = current_run().address;

    if (ascii_equal_fold(keyword, "Boss")) {
        const std::size_t colon = rest.find(':');
        const std::size_t slash = rest.find('/');
        if (colon == std::string_view::npos || slash == std::string_view::npos)
            return;
        at.zone = parse_list_number(rest);
        at.net = parse_list_number(rest.substr(colon + 1));
        at.node = parse_list_number(rest.substr(slash + 1));
        at.point = 0;
        return;
    }
    if (ascii_equal_fold(keyword, "Zone")) {
        at = address_context{parse_list_number(up_to_comma(rest)), 0, 0, 0};
        return;
    }
    if (ascii_equal_fold(keyword, "Region"))
        return;
    if (ascii_equal_fold(keyword, "Host")) {
        at.net = parse_list_number(up_to_comma(rest));
        at.node = 0;
        at.point = 0;
        return;
    }

    // Node or point entry: number, system, location, operator.
    const std::size_t end_number = rest.find(',');
    if (end_number == std::string_view::npos)
        return;
    const std::size_t end_system = rest.find(',', end_number + 1);
    if (end_system == std::string_view::npos)
        return;
    const std::size_t end_location = rest.find(',', end_system + 1);
    if (end_location == std::string_view::npos)
        return;
    const std::string_view name_field = up_to_comma(rest.substr(end_location + 1));
    const std::int16_t number = parse_list_number(rest.substr(0, end_number));
    if (ascii_equal_fold(keyword, "Point")) {
        at.point = number;
    } else {
        at.node = number;
        at.point = 0;
    }

    char record[RECORD_CAPACITY];
    const std::string_view built = build_user_record(record, at, name_field);
    if (add_if_new_name(built) != 0)
        return;
    write_user_record(built, user_list);
}
