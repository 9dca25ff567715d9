// The names of the old user list, taken into the store before a run appends to it.
#include "userlist/old_list.h"

#include <string_view>

#include "lists/line_reader.h"
#include "system/byte_stream.h"
#include "userlist/list_records.h"
#include "userlist/seen_names.h"

namespace {

// Old names go through the read-ahead a list's records do (its why and
// what it earns: userlist/list_records.h): keyed RECORDS_AHEAD at a time,
// each index slot fetched as its name is keyed, each remembered name
// NAME_FETCH_DISTANCE names before its turn.
struct old_names_ahead {
    name_key keys[RECORDS_AHEAD];
    std::size_t count;
};

bool remember_ahead(seen_names& names, old_names_ahead& ahead)
{
    for (std::size_t i = 0; i < ahead.count && i < NAME_FETCH_DISTANCE; ++i)
        prefetch_name_entry(names, ahead.keys[i]);
    for (std::size_t i = 0; i < ahead.count; ++i) {
        if (i + NAME_FETCH_DISTANCE < ahead.count)
            prefetch_name_entry(names, ahead.keys[i + NAME_FETCH_DISTANCE]);
        if (!remember_old_key(names, ahead.keys[i]))
            return false;
    }
    ahead.count = 0;
    return true;
}

} // namespace

seed_result seed_from_user_list(seen_names& names, byte_stream* user_list, failure_reason& why)
{
    why = {};
    if (!stream_seek(user_list, 0, seek_from::start)) {
        why = stream_error(user_list);
        return seed_result::read_failed;
    }
    char line[LINE_CAPACITY];
    old_names_ahead ahead;
    ahead.count = 0;
    std::int64_t count = 0;
    name_forecast forecast = begin_name_forecast(names, stream_file_size(user_list), 0);
    while (!stream_eof(user_list)) {
        const std::size_t len = read_user_list_line(line, user_list);
        std::string_view text(line, len);
        // A last record may run straight into the DOS end mark: its name ends before it.
        while (!text.empty() && text.back() == '\x1a')
            text.remove_suffix(1);
        if (stream_read_failed(user_list)) {
            why = stream_error(user_list);
            return seed_result::read_failed;
        }
        if (!is_data_line(text))
            continue;
        update_name_forecast(names, forecast, stream_tell(user_list), ++count);
        key_record(text, ahead.keys[ahead.count]);
        prefetch_name_slot(names, ahead.keys[ahead.count]);
        if (++ahead.count == RECORDS_AHEAD && !remember_ahead(names, ahead))
            return seed_result::no_memory;
    }
    if (!remember_ahead(names, ahead))
        return seed_result::no_memory;
    if (!stream_seek(user_list, 0, seek_from::end)) {
        why = stream_error(user_list);
        return seed_result::read_failed;
    }
    return seed_result::done;
}
