// Fuzz target: any bytes as a list file, through the way the program reads
// one: a list as it is, or an archive with its members, nested ones included.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lists/crlf_io.h"
#include "lists/list_archive.h"
#include "lists/list_line.h"

namespace {

// Reads a list the way a run does, line by line into entries, to its end.
bool take_list(void*, std::string_view member, byte_stream* list, std::int64_t)
{
    FUZZ_CHECK(member.size() < 1024);
    address_context at{};
    char spare[LINE_CAPACITY];
    while (!stream_eof(list)) {
        const list_line_view line = read_list_line(spare, list);
        FUZZ_CHECK(line.text.size() < LINE_CAPACITY);
        std::string_view name_field;
        if (is_data_line(line.text) && read_list_entry(line, at, name_field))
            FUZZ_CHECK(name_field.data() >= line.text.data() &&
                       name_field.data() + name_field.size() <= line.text.data() + line.text.size());
    }
    return true;
}

void skip_member(void*, std::string_view member, member_skip)
{
    FUZZ_CHECK(member.size() < 1024);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    byte_stream* file = stream_of_input(data, size);
    FUZZ_CHECK(file != nullptr);
    char reason[FAILURE_TEXT_CAPACITY];
    const walk_result result = walk_list_file(file, {take_list, skip_member, nullptr}, reason);
    const walk_end end = result.end;
    // A failed read or a damaged archive always says why.
    if (end == walk_end::read_failed || end == walk_end::damaged)
        FUZZ_CHECK(!result.reason.empty() && result.reason.size() < sizeof reason);
    else
        FUZZ_CHECK(result.reason.empty());
    stream_close(file);
    return 0;
}
