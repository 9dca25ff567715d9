// Fuzz target: the list reader over any bytes, with spares of every size, against a plain split of the same bytes.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reference/plain_lines.h"
#include "lists/byte_scan.h"
#include "lists/line_reader.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The end mark ends the list wherever it stands: the lines are those of the bytes before it.
    const std::size_t mark = bytes.find('\x1a');
    const std::string_view before = bytes.substr(0, mark == std::string_view::npos ? bytes.size() : mark);
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{17}, LINE_CAPACITY}) {
        const std::vector<std::string> expected = plain_lines(before, capacity - 1);
        byte_stream* s = stream_of_input(data, size);
        FUZZ_CHECK(s != nullptr);
        char spare[LINE_CAPACITY + 1];
        spare[capacity] = 'X'; // the reader must never touch the byte past its spare
        std::size_t i = 0;
        bool at_mark = false;
        while (!stream_eof(s) && !at_mark) {
            const list_line_view line = read_list_line(std::span<char>(spare, capacity), s);
            FUZZ_CHECK(spare[capacity] == 'X');
            at_mark = line.at_end_mark;
            // A mark at a line's start ends the list with an empty last line.
            if (at_mark && i == expected.size()) {
                FUZZ_CHECK(line.text.empty());
                break;
            }
            FUZZ_CHECK(i < expected.size());
            FUZZ_CHECK(line.text == expected[i]);
            // The commas found as the line was read are the line's first ones.
            std::size_t commas[LIST_LINE_COMMAS];
            const int found = find_commas(line.text, commas, LIST_LINE_COMMAS);
            FUZZ_CHECK(line.commas == found);
            for (int k = 0; k < found; ++k)
                FUZZ_CHECK(line.comma[k] == commas[k]);
            (void)is_data_line(line.text);
            ++i;
        }
        if (mark == std::string_view::npos) {
            FUZZ_CHECK(i == expected.size());
            FUZZ_CHECK(stream_tell(s) == static_cast<std::int64_t>(size));
        } else {
            // The mark stays unread, for the reader of the list to see.
            FUZZ_CHECK(at_mark);
            FUZZ_CHECK(i >= expected.size() || i + 1 == expected.size());
            FUZZ_CHECK(stream_tell(s) == static_cast<std::int64_t>(mark));
        }
        stream_close(s);
    }
    return 0;
}
