// Tests of the byte searches of the hot loops against plain loops, at every
// length around their block edges.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/byte_scan.h"

namespace {

// One byte in every `sparse` is one the searches look for, or a near miss.
std::string random_text(std::mt19937& rng, std::size_t len, unsigned sparse)
{
    static const char bytes[] = {',', ',', '\r', '\n', ' ', ' ', 'a', '_', '\0', '\xff', '\x1a'};
    std::string text(len, 'x');
    for (char& c : text)
        c = rng() % sparse == 0 ? bytes[rng() % sizeof bytes] : static_cast<char>('a' + rng() % 26);
    return text;
}

TEST(ByteScan, AgreesWithPlainLoopsAtEveryLength)
{
    std::mt19937 rng(7);
    for (std::size_t len = 0; len <= 200; ++len) {
        for (int round = 0; round < 20; ++round) {
            // The text sits inside a larger buffer: nothing outside it may be read as its own.
            // Dense texts, and sparse ones whose commas and line ends lie far in.
            const std::string buffer = random_text(rng, len + 64, round % 2 == 0 ? 3 : 40);
            const std::string_view text(buffer.data() + 32, len);
            SCOPED_TRACE(len);

            std::vector<std::size_t> commas;
            for (std::size_t i = 0; i < len && commas.size() < 5; ++i)
                if (text[i] == ',')
                    commas.push_back(i);
            std::size_t got[5];
            const int found = find_commas(text, got, 5);
            ASSERT_EQ(static_cast<std::size_t>(found), commas.size());
            for (int k = 0; k < found; ++k)
                ASSERT_EQ(got[k], commas[static_cast<std::size_t>(k)]);

            const std::size_t line_end = std::min(text.find('\r'), text.find('\n')) == std::string_view::npos
                ? len
                : std::min(text.find('\r'), text.find('\n'));
            ASSERT_EQ(find_either(text, '\r', '\n'), line_end);
            // The line end (or the list's end mark) and the commas before it in one pass.
            const std::size_t list_line_end = std::min(line_end, std::min(text.find('\x1a'), len));
            int found_before_end = 0;
            ASSERT_EQ(find_line_end_and_commas(text, got, 5, found_before_end), list_line_end);
            const auto commas_before_end = static_cast<int>(
                std::count_if(commas.begin(), commas.end(), [list_line_end](std::size_t at) { return at < list_line_end; }));
            ASSERT_EQ(found_before_end, commas_before_end);
            for (int k = 0; k < found_before_end; ++k)
                ASSERT_EQ(got[k], commas[static_cast<std::size_t>(k)]);
        }
    }
}

} // namespace
