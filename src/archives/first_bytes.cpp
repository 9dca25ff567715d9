// What the first bytes of a file or a member are: text, binary data, or an archive no build reads.
#include "archives/first_bytes.h"

#include "system/text_part.h"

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

} // namespace

bool packed_by_mark(std::string_view head)
{
    using namespace std::string_view_literals;
    // Filters, then formats; the cpio and ar headers and a WARC record are text.
    for (const std::string_view mark :
         {"\x1f\x8b"sv, "BZh"sv, "\xfd" "7zXZ\x00"sv, "\x5d\x00\x00"sv, "LZIP"sv, "\x04\x22\x4d\x18"sv, "\x28\xb5\x2f\xfd"sv,
          "\x1f\x9d"sv, "\x89LZO"sv, "GRZipII"sv, "LRZI"sv, "\xed\xab\xee\xdb"sv, "7z\xbc\xaf\x27\x1c"sv, "!<arch>\n"sv,
          "MSCF"sv, "07070"sv, "\xc7\x71"sv, "\x71\xc7"sv, "Rar!\x1a\x07"sv, "WARC/"sv, "xar!"sv, "PK\x03\x04"sv, "PK\x05\x06"sv,
          "PK\x07\x08"sv, "MZ"sv})
        if (text_part(head, 0, mark.size()) == mark)
            return true;
    // LHA: "-lh5-" and its kin behind two header bytes.
    return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-';
}

bool is_foreign_archive(std::string_view head)
{
#if defined(PRELVIK_HAVE_LIBARCHIVE)
    return is_arc(head) || is_arj(head);
#else
    // Without the archive library the archives lists are sent in are told
    // by their marks, only so that they are refused rather than read as text.
    return is_arc(head) || is_arj(head) || packed_by_mark(head);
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

bool is_plain_text(std::string_view head)
{
    return looks_like_text(text_part(head, 0, 512)) && !is_foreign_archive(head);
}
