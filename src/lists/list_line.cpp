// Nodelist and pointlist lines: the address context and the records they yield.
#include "lists/list_line.h"

#include "lists/ascii_fold.h"
#include "lists/byte_scan.h"

namespace {

constexpr std::size_t NONE = std::string_view::npos;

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

bool read_list_entry(std::string_view line, address_context& at, std::string_view& name_field)
{
    // The commas behind the keyword, the number, the system and the place,
    // and the one that ends the operator's name, if any.
    std::size_t comma[5];
    const int commas = find_commas(line, comma, 5);
    if (commas == 0)
        return false;
    const std::string_view keyword = line.substr(0, comma[0]);
    const std::string_view number_field = line.substr(comma[0] + 1, (commas > 1 ? comma[1] : line.size()) - comma[0] - 1);

    // The nodelist's own rules: Zone, Region and Host lines are their
    // coordinators' node entries at node 0 of the net they open; a Boss line
    // opens a section of that node's points. Keywords are told apart by
    // length first: most lines have an empty one.
    bool coordinator = false;
    switch (keyword.size()) {
    case 4:
        if (ascii_equal_fold(keyword, "Boss")) {
            const std::string_view rest = line.substr(comma[0] + 1);
            const std::size_t colon = rest.find(':');
            const std::size_t slash = rest.find('/');
            if (colon == NONE || slash == NONE)
                return false;
            at.zone = parse_list_number(rest);
            at.net = parse_list_number(rest.substr(colon + 1));
            at.node = parse_list_number(rest.substr(slash + 1));
            at.point = 0;
            at.in_boss = true;
            return false;
        }
        if (ascii_equal_fold(keyword, "Zone")) {
            at.zone = parse_list_number(number_field);
            coordinator = true;
        } else if (ascii_equal_fold(keyword, "Host")) {
            coordinator = true;
        }
        break;
    case 6:
        coordinator = ascii_equal_fold(keyword, "Region");
        break;
    default:
        break;
    }

    const std::int16_t number = parse_list_number(number_field);
    if (coordinator) {
        at.net = number;
        at.node = 0;
        at.point = 0;
        at.in_boss = false;
    }
    // An entry needs its number, system, location and operator.
    if (commas < 4)
        return false;
    if (!coordinator) {
        if (at.in_boss || (keyword.size() == 5 && ascii_equal_fold(keyword, "Point"))) {
            at.point = number;
        } else {
            at.node = number;
            at.point = 0;
        }
    }
    name_field = line.substr(comma[3] + 1, (commas == 5 ? comma[4] : line.size()) - comma[3] - 1);
    return true;
}
