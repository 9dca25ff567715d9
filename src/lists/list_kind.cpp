// What the first bytes of a file or a member are: a list, binary data, an archive no build reads; and whether a text holds list lines.
#include "lists/list_kind.h"

#include "lists/ascii_fold.h"
#include "lists/line_reader.h"
#include "lists/list_line.h"
#include "lists/text_part.h"

namespace {

bool is_printable_ascii(char c)
{
    return c > ' ' && c < '\x7f';
}

// ARC and its kin: 0x1A, a method number, then a member name of up to 12
// characters ended by NUL. A list that begins with an end mark and a line
// end (0x1A 0x0D) has no such name.
bool is_arc(std::string_view head)
{
    if (head.size() < 15 || head[0] != '\x1a' || head[1] < 1 || head[1] > 0x14)
        return false;
    const std::string_view name = text_part(head, 2, 13);
    const std::size_t end = name.find('\0');
    if (end == 0 || end == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < end; ++i)
        if (!is_printable_ascii(name[i]))
            return false;
    return true;
}

// ARJ: 0x60 0xEA, then the size of the first header, at most 2600 bytes.
bool is_arj(std::string_view head)
{
    if (head.size() < 4 || head[0] != '\x60' || head[1] != '\xea')
        return false;
    const unsigned size = static_cast<unsigned char>(head[2]) | static_cast<unsigned>(static_cast<unsigned char>(head[3])) << 8;
    return size > 0 && size <= 2600;
}

#if !defined(PRELVIK_HAVE_LIBARCHIVE)
// Without the archive library the archives lists are sent in are told by
// their first bytes, only so that they are refused rather than read as text.
bool is_packed(std::string_view head)
{
    using namespace std::string_view_literals;
    for (const std::string_view magic : {"PK\x03\x04"sv, "PK\x05\x06"sv, "7z\xbc\xaf\x27\x1c"sv, "Rar!\x1a\x07"sv,
                                         "\x1f\x8b"sv, "BZh"sv, "\xfd" "7zXZ\x00"sv, "MSCF"sv, "\x28\xb5\x2f\xfd"sv,
                                         "\x04\x22\x4d\x18"sv})
        if (text_part(head, 0, magic.size()) == magic)
            return true;
    return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}
#endif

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
    list_line_view line{text, {}, 0, false};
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

} // namespace

bool is_foreign_archive(std::string_view head)
{
#if defined(PRELVIK_HAVE_LIBARCHIVE)
    return is_arc(head) || is_arj(head);
#else
    return is_arc(head) || is_arj(head) || is_packed(head);
#endif
}

std::string_view list_opening(std::string_view head)
{
    const std::size_t end = head.find_first_of("\r\n");
    return text_part(head, 0, end < 64 ? end : 64);
}

bool looks_like_text(std::string_view opening)
{
    // An escape, a bell or a backspace is a slip in a list's first line;
    // binary data has more than one in every 64 bytes.
    std::size_t controls = 0;
    for (const char c : opening) {
        if (c == '\0')
            return false;
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1a')
            ++controls;
    }
    return controls <= 1 + opening.size() / 64;
}

bool holds_list_lines(std::string_view bytes, bool complete)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos)
            return complete && is_list_line(bytes);
        if (is_list_line(text_part(bytes, 0, end)))
            return true;
        bytes.remove_prefix(end + 1);
    }
    return false;
}

bool begins_with_list_keyword(std::string_view line)
{
    const std::size_t comma = line.find(',');
    return comma != std::string_view::npos && is_list_keyword(text_part(line, 0, comma));
}
