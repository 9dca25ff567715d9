// Fuzz target: the user list reader, whose lines end at CR LF, a bare LF or
// a bare CR, against a plain split of the same bytes.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lists/crlf_io.h"

namespace {

// Every line of bytes as the reader must see it, cut to what a line buffer holds.
std::vector<std::string> split_lines(std::string_view bytes)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else if (lines.back().size() < LINE_CAPACITY - 1) {
            lines.back() += c;
        }
    }
    // A lone CR at the very end ends the last line and the reading with it.
    if (!bytes.empty() && bytes.back() == '\r')
        lines.pop_back();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = split_lines(bytes);
    byte_stream* s = stream_of_input(data, size);
    FUZZ_CHECK(s != nullptr);
    char line[LINE_CAPACITY];
    std::size_t i = 0;
    while (!stream_eof(s)) {
        const std::size_t n = read_user_list_line(line, s);
        FUZZ_CHECK(i < expected.size());
        FUZZ_CHECK(std::string_view(line, n) == expected[i]);
        ++i;
    }
    FUZZ_CHECK(i == expected.size());
    stream_close(s);
    return 0;
}
