// Lines read: a list's lines and the user list's, whatever their line ends, and the rule that tells data lines from the rest.
#include "lists/line_reader.h"

#include <cstring>

#include "lists/byte_scan.h"

#include "system/byte_stream.h"
#include "system/text_part.h"

namespace {

// Returns the first CR or LF in chunk (or, for a list, its end mark), or nullptr.
const char* find_line_break(std::string_view chunk, bool list)
{
    std::size_t at = find_either(chunk, '\r', '\n');
    if (list && at > 0) {
        const void* mark = std::memchr(chunk.data(), LIST_END_MARK, at);
        if (mark != nullptr)
            at = static_cast<std::size_t>(static_cast<const char*>(mark) - chunk.data());
    }
    return at < chunk.size() ? chunk.data() + at : nullptr;
}

// The copying reader: it copies whole runs out of the stream's buffer
// instead of taking a byte at a time. A list's line (at_mark given) ends
// at its end mark too, left unread, and at_mark says so.
std::size_t read_line(std::span<char> line, byte_stream* stream, bool* at_mark)
{
    if (line.empty())
        return 0;
    const std::size_t capacity = line.size() - 1;
    std::size_t stored = 0;
    while (!stream_eof(stream)) {
        const std::string_view chunk = stream_peek(stream);
        if (chunk.empty())
            break;
        const char* found = find_line_break(chunk, at_mark != nullptr);
        const std::size_t run = found != nullptr ? static_cast<std::size_t>(found - chunk.data()) : chunk.size();
        const std::size_t room = capacity - stored;
        const std::size_t copied = run < room ? run : room;
        if (stored == 0 && line.size() == LINE_CAPACITY && chunk.size() >= LINE_CAPACITY) {
            // A whole buffer's worth in one fixed copy is cheaper than a
            // copy of each line's own length; the bytes past it are not used.
            std::memcpy(line.data(), chunk.data(), LINE_CAPACITY);
        } else {
            std::memcpy(line.data() + stored, chunk.data(), copied);
        }
        stored += copied;
        if (found == nullptr) {
            stream_skip(stream, run);
            continue;
        }
        if (*found == LIST_END_MARK) {
            stream_skip(stream, run);
            *at_mark = true;
            break;
        }
        stream_skip(stream, run + 1);
        if (*found == '\n')
            break;
        // A CR takes the LF behind it along.
        const std::string_view after = stream_peek(stream);
        if (!after.empty() && after.front() == '\n')
            stream_skip(stream, 1);
        break;
    }
    line[stored] = '\0';
    return stored;
}

} // namespace

std::size_t read_user_list_line(std::span<char> line, byte_stream* stream)
{
    return read_line(line, stream, nullptr);
}

list_line_view read_list_line(std::span<char> spare, byte_stream* stream)
{
    // Most lines lie whole in the buffer: they need no copy. A line across
    // the buffer's end, or a CR last in it (an LF may follow), goes the
    // copying way.
    list_line_view line{};
    const std::string_view chunk = stream_buffered(stream);
    const std::size_t at = find_line_end_and_commas(chunk, line.comma, LIST_LINE_COMMAS, line.commas);
    if (!spare.empty() && at < chunk.size() && chunk[at] == LIST_END_MARK) {
        // The mark ends the list: it stays unread, for the reader to see.
        stream_skip(stream, at);
        line.at_end_mark = true;
        line.text = text_part(chunk, 0, at < spare.size() - 1 ? at : spare.size() - 1);
        while (line.commas > 0 && line.comma[line.commas - 1] >= line.text.size())
            --line.commas;
        return line;
    }
    if (!spare.empty() && at < chunk.size()) {
        const std::size_t end_len = chunk[at] == '\n' ? 1 : (at + 1 < chunk.size() ? (chunk[at + 1] == '\n' ? 2 : 1) : 0);
        if (end_len != 0) {
            stream_skip(stream, at + end_len);
            line.ends_crlf = end_len == 2;
            if (at < spare.size() - 1) {
                line.text = text_part(chunk, 0, at);
                return line;
            }
            line.text = text_part(chunk, 0, spare.size() - 1);
            // A line cut short keeps the commas inside it only.
            while (line.commas > 0 && line.comma[line.commas - 1] >= line.text.size())
                --line.commas;
            return line;
        }
    }
    line.text = std::string_view(spare.data(), read_line(spare, stream, &line.at_end_mark));
    line.commas = find_commas(line.text, line.comma, LIST_LINE_COMMAS);
    return line;
}

bool is_data_line(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && line[first] != ';';
}

namespace {

// By the project's own text parts, which never throw: the library's starts_with may.
bool begins_with_mark(std::string_view bytes)
{
    return text_part(bytes, 0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK;
}

} // namespace

std::string_view past_byte_order_mark(std::string_view bytes)
{
    return begins_with_mark(bytes) ? text_from(bytes, BYTE_ORDER_MARK.size()) : bytes;
}

void pass_byte_order_mark(byte_stream* stream)
{
    if (begins_with_mark(stream_peek(stream)))
        stream_skip(stream, BYTE_ORDER_MARK.size());
}

std::string_view list_text(std::string_view bytes)
{
    bytes = past_byte_order_mark(bytes);
    if (bytes.empty())
        return bytes;
    const void* mark = std::memchr(bytes.data(), LIST_END_MARK, bytes.size());
    return mark == nullptr ? bytes : text_part(bytes, 0, static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()));
}

bool text_follows_end_mark(std::string_view bytes)
{
    return bytes.find_first_not_of("\r\n\x1a \t") != std::string_view::npos;
}
