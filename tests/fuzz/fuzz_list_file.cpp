// Fuzz target: any bytes as a list file, down the program's own road: the walk pulled list by list, each list's records keyed and offered to the store.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "archives/list_archive.h"
#include "lists/list_kind.h"
#include "userlist/list_records.h"
#include "userlist/seen_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto names = std::make_unique<seen_names>();
    create_seen_names(*names);
    byte_stream* file = stream_of_input(data, size);
    FUZZ_CHECK(file != nullptr);
    const auto road = std::make_unique<list_records>();
    list_walk* walk = open_list_walk(file, LIST_RULES);
    FUZZ_CHECK(walk != nullptr);
    walk_next next = next_list(*walk);
    for (; next.step == walk_step::list || next.step == walk_step::passed_over; next = next_list(*walk)) {
        // A member is always named; the file itself never is.
        FUZZ_CHECK((next.list == file) == next.member.empty());
        if (next.step == walk_step::passed_over)
            continue;
        records_begin_list(*road, next.list, *names);
        while (const keyed_record* got = records_next(*road)) {
            FUZZ_CHECK(got->record.size() < RECORD_CAPACITY && got->record.size() >= ADDRESS_FIELD_WIDTH);
            FUZZ_CHECK(add_keyed_name(*names, got->key).result != NAME_NO_MEMORY);
        }
    }
    // The end stays the end, and a failed read or a damaged archive always says why.
    FUZZ_CHECK(next_list(*walk).step == next.step);
    if (next.step == walk_step::read_failed || next.step == walk_step::damaged)
        FUZZ_CHECK(next.fault != walk_fault::none);
    else if (next.step != walk_step::no_library)
        FUZZ_CHECK(next.fault == walk_fault::none && next.words.empty());
    close_list_walk(walk);
    stream_close(file);
    close_seen_names(*names);
    return 0;
}
