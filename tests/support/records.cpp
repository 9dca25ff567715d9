// Test helpers for records: list lines taken down the program's own road to keyed user list records.
#include "support/records.h"

#include <memory>

#include "system/byte_stream.h"
#include "support/files.h"
#include "support/streams.h"
#include "userlist/list_records.h"

road_run records_of(const std::vector<std::string>& lines)
{
    std::string list;
    for (const std::string& line : lines)
        list += line + "\r\n";
    road_run run{};
    byte_stream* stream = stream_with(list);
    if (stream == nullptr)
        return run;
    // Some 9 KiB: on the heap, zeroed as a run's is.
    const auto road = std::make_unique<list_records>();
    const auto names = std::make_unique<seen_names>();
    records_begin_list(*road, stream, *names);
    while (const keyed_record* got = records_next(*road)) {
        run.records += std::string(got->record) + "\r\n";
        run.keys.emplace_back(reinterpret_cast<const char*>(got->key.words), got->key.len);
    }
    run.after = road->address;
    stream_close(stream);
    return run;
}
