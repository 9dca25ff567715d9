// The nodelist's own addressing rules: what each kind of list line does to the address being read, and the operator's field of an entry.
#include "lists/list_line.h"

#include <cstring>

#include "system/ascii_fold.h"
#include "system/text_part.h"

namespace {

constexpr std::size_t NONE = std::string_view::npos;

} // namespace

std::int16_t parse_list_number(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    // Nearly every number starts with its first digit.
    if (!text.empty() && (text[0] < '0' || text[0] > '9')) {
        while (i < text.size()) {
            const char c = text[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
                break;
            ++i;
        }
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
    }
    // An address field is 16 bits and a larger number wraps; unsigned
    // arithmetic wraps by definition.
    std::uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    if (negative)
        value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

namespace {

enum class line_kind { boss, zone, coordinator, point, node };

// The nodelist's own rules: Zone, Region and Host lines are their
// coordinators' node entries at node 0 of the net they open; a Boss line
// opens a section of that node's points. Keywords are told apart by length
// first: most lines have an empty one.
line_kind kind_of(std::string_view keyword)
{
    switch (keyword.size()) {
    case 4:
        if (ascii_equal_fold(keyword, "Boss"))
            return line_kind::boss;
        if (ascii_equal_fold(keyword, "Zone"))
            return line_kind::zone;
        if (ascii_equal_fold(keyword, "Host"))
            return line_kind::coordinator;
        break;
    case 5:
        if (ascii_equal_fold(keyword, "Point"))
            return line_kind::point;
        break;
    case 6:
        if (ascii_equal_fold(keyword, "Region"))
            return line_kind::coordinator;
        break;
    default:
        break;
    }
    return line_kind::node;
}

// A Boss line's zone:net/node, in the whole rest of the line; nothing
// changes without its ':' and '/'.
void apply_boss_line(std::string_view rest, address_context& at)
{
    const std::size_t colon = rest.find(':');
    const std::size_t slash = rest.find('/');
    if (colon == NONE || slash == NONE)
        return;
    at.zone = parse_list_number(rest);
    at.net = parse_list_number(text_from(rest, colon + 1));
    at.node = parse_list_number(text_from(rest, slash + 1));
    at.point = 0;
    at.in_boss = true;
}

} // namespace

bool read_list_entry(const list_line_view& fields, address_context& at, std::string_view& name_field)
{
    // The commas behind the keyword, the number, the system and the place,
    // and the one that ends the operator's name, if any.
    const std::string_view line = fields.text;
    const std::size_t* comma = fields.comma;
    const int commas = fields.commas;
    if (commas == 0)
        return false;
    const line_kind kind = kind_of(text_part(line, 0, comma[0]));
    if (kind == line_kind::boss) {
        apply_boss_line(text_from(line, comma[0] + 1), at);
        return false;
    }
    const std::int16_t number = parse_list_number(text_part(line, comma[0] + 1, (commas > 1 ? comma[1] : line.size()) - comma[0] - 1));
    if (kind == line_kind::zone || kind == line_kind::coordinator) {
        if (kind == line_kind::zone)
            at.zone = number;
        at = address_context{at.zone, number, 0, 0, false};
    }
    // An entry needs its number, system, location and operator.
    if (commas < 4)
        return false;
    if (kind == line_kind::point || (kind == line_kind::node && at.in_boss)) {
        at.point = number;
    } else if (kind == line_kind::node) {
        at.node = number;
        at.point = 0;
    }
    name_field = text_part(line, comma[3] + 1, (commas == 5 ? comma[4] : line.size()) - comma[3] - 1);
    // The name ends where a zero-terminated text would: a gateway reads
    // the user list's records so, and would lose the rest of one.
    const void* nul = std::memchr(name_field.data(), '\0', name_field.size());
    if (nul != nullptr)
        name_field = text_part(name_field, 0, static_cast<std::size_t>(static_cast<const char*>(nul) - name_field.data()));
    return true;
}
