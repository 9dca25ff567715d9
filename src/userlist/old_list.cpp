// The names of the old user list, taken into the store before a run appends to it.
#include "userlist/old_list.h"

#include <string_view>

#include "lists/crlf_io.h"
#include "lists/byte_stream.h"
#include "userlist/seen_names.h"

seed_result seed_from_user_list(byte_stream* user_list, failure_reason& why)
{
    why = {};
    if (!stream_seek(user_list, 0, seek_from::start)) {
        why = stream_error(user_list);
        return seed_result::read_failed;
    }
    char line[LINE_CAPACITY];
    while (!stream_eof(user_list)) {
        const std::size_t len = read_user_list_line(line, user_list);
        const std::string_view text(line, len);
        if (stream_read_failed(user_list)) {
            why = stream_error(user_list);
            return seed_result::read_failed;
        }
        if (is_data_line(text) && !remember_old_record(text))
            return seed_result::no_memory;
    }
    if (!stream_seek(user_list, 0, seek_from::end)) {
        why = stream_error(user_list);
        return seed_result::read_failed;
    }
    return seed_result::done;
}
