// Fuzz target: any bytes as a list down the program's road to keyed records, each key checked against the reference's plain reading of its record, and the new ones written to a user list.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lists/line_reader.h"
#include "reference/linear_store.h"
#include "userlist/list_records.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto names = std::make_unique<seen_names>();
    create_seen_names(*names);
    char out_path[] = "/tmp/prelvik-fuzz-XXXXXX";
    const int out_fd = mkstemp(out_path);
    FUZZ_CHECK(out_fd >= 0);
    const auto user_list = std::make_unique<user_list_state>();
    failure_reason why{};
    FUZZ_CHECK(writer_open(user_list->writer, out_fd, false, why));

    byte_stream* in = stream_of_input(data, size);
    const auto road = std::make_unique<list_records>();
    records_begin_list(*road, in, *names);
    linear_store ref{};
    std::vector<std::string> written;
    while (const keyed_record* got = records_next(*road)) {
        const std::string_view record = got->record;
        FUZZ_CHECK(record.size() < RECORD_CAPACITY && record.data() == got->text && got->text[record.size()] == '\0');
        FUZZ_CHECK(record.size() >= ADDRESS_FIELD_WIDTH && record[0] == ' ');
        FUZZ_CHECK(record.find('\r') == std::string_view::npos && record.find('\n') == std::string_view::npos);
        // The one key is the name as the reference reads it back out of the record.
        const std::string folded = linear_folded_name(record);
        FUZZ_CHECK(got->key.len == folded.size());
        FUZZ_CHECK(std::memcmp(got->key.words, folded.data(), folded.size()) == 0);
        const name_answer answer = add_keyed_name(*names, got->key);
        FUZZ_CHECK(answer.result != NAME_NO_MEMORY);
        FUZZ_CHECK((answer.result == NAME_SEEN) == (linear_add(ref, record) == 1));
        if (answer.result == NAME_NEW) {
            write_user_record(*user_list, record);
            written.emplace_back(record);
        }
    }
    // The road reads to the end, or to the list's end-of-file byte.
    FUZZ_CHECK((stream_eof(in) || road->ended_at_mark) && !stream_read_failed(in));
    stream_close(in);
    FUZZ_CHECK(writer_close(user_list->writer));

    // The user list holds the new records, each a whole CR LF line.
    std::string expected;
    for (const std::string& record : written)
        expected += record + "\r\n";
    byte_stream* back = stream_open(out_path).stream;
    FUZZ_CHECK(back != nullptr);
    std::string bytes;
    for (std::string_view chunk; !(chunk = stream_peek(back)).empty();) {
        bytes.append(chunk);
        stream_skip(back, chunk.size());
    }
    stream_close(back);
    unlink(out_path);
    FUZZ_CHECK(bytes == expected);
    close_seen_names(*names);
    return 0;
}
