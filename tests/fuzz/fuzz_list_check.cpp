// Fuzz target: any bytes as a list read in pieces of any size, its CRC as the road counts it against the list's CRC counted whole; and any bytes as a diff applied to any bytes.
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "lists/list_check.h"
#include "lists/list_diff.h"
#include "userlist/list_records.h"
#include "userlist/seen_names.h"

namespace {

struct pieces {
    std::string_view bytes;
    std::size_t at;
    std::size_t size;
    unsigned turn;
};

long long read_pieces(void* context, char* buf, std::size_t capacity)
{
    pieces& p = *static_cast<pieces*>(context);
    // Every other piece one byte long: windows end anywhere.
    std::size_t n = (++p.turn % 2 == 0) ? 1 : p.size;
    n = n < capacity ? n : capacity;
    n = n < p.bytes.size() - p.at ? n : p.bytes.size() - p.at;
    std::memcpy(buf, p.bytes.data() + p.at, n);
    p.at += n;
    return static_cast<long long>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto names = std::make_unique<seen_names>();
    create_seen_names(*names);
    pieces p{input, 0, 1 + static_cast<std::size_t>(data[0]) * 3, 0};
    byte_stream* in = stream_open_reader(read_pieces, &p);
    FUZZ_CHECK(in != nullptr);
    const auto road = std::make_unique<list_records>();
    records_begin_list(*road, in, *names);
    while (records_next(*road) != nullptr) {
    }
    stream_close(in);
    const list_verdict v = check_end(road->check);
    std::uint16_t stated = 0;
    std::uint16_t counted = 0;
    const bool whole = crc_of_list(input, stated, counted);
    // Read in pieces, a list is counted as it is counted whole, or (a line
    // too long for its buffer across pieces) not at all.
    if (v.crc_checked) {
        FUZZ_CHECK(whole);
        FUZZ_CHECK(v.stated == stated && v.counted == counted);
    }
    // The bytes before the first NUL as an old issue, the rest as its diff.
    const std::size_t cut = input.find('\0');
    if (cut != std::string_view::npos) {
        held_bytes out{};
        diff_failure failure{};
        if (apply_diff(input.substr(0, cut), input.substr(cut + 1), out, failure)) {
            const std::string_view made(out.data, out.size);
            FUZZ_CHECK(made.empty() || made.substr(made.size() - 2) == "\r\n");
        } else {
            FUZZ_CHECK(failure.problem != diff_problem::none);
        }
        release_bytes(out);
    }
    close_seen_names(*names);
    return 0;
}
