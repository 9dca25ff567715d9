// Fuzz target: the user list reader, whose lines end at CR LF, a bare LF or
// a bare CR, against a plain split of the same bytes.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reference/plain_lines.h"
#include "lists/line_reader.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = plain_lines(bytes, LINE_CAPACITY - 1);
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
