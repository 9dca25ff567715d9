// Fuzz target: the CR LF and list line readers over any bytes.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lists/crlf_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const bool list_lines : {false, true}) {
        for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{17}, LINE_CAPACITY}) {
            byte_stream* s = stream_of_input(data, size);
            FUZZ_CHECK(s != nullptr);
            char line[LINE_CAPACITY + 1];
            line[capacity] = 'X'; // the reader must never touch the byte past its buffer
            std::size_t consumed_lines = 0;
            std::int64_t last_pos = 0;
            while (!stream_eof(s)) {
                const std::size_t n = list_lines ? read_list_line(std::span<char>(line, capacity), s)
                                                 : read_crlf_line(std::span<char>(line, capacity), s);
                FUZZ_CHECK(n < capacity);
                FUZZ_CHECK(line[n] == '\0');
                FUZZ_CHECK(line[capacity] == 'X');
                FUZZ_CHECK(std::memchr(line, '\r', n) == nullptr);
                if (list_lines)
                    FUZZ_CHECK(std::memchr(line, '\n', n) == nullptr);
                const std::int64_t pos = stream_tell(s);
                FUZZ_CHECK(pos >= last_pos && pos <= static_cast<std::int64_t>(size));
                last_pos = pos;
                FUZZ_CHECK(++consumed_lines <= size + 1);
                (void)is_data_line(std::string_view(line, n));
            }
            FUZZ_CHECK(last_pos == static_cast<std::int64_t>(size));
            stream_close(s);
        }
    }
    return 0;
}
