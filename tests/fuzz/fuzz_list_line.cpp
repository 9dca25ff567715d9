// Fuzz target: list lines through the interpreter and the store into a user
// list, and the names taken back out of the records written.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lists/crlf_io.h"
#include "lists/list_line.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!create_seen_names())
        std::abort();
    char out_path[] = "/tmp/prelvik-fuzz-XXXXXX";
    const int out_fd = mkstemp(out_path);
    FUZZ_CHECK(out_fd >= 0);
    close(out_fd);
    byte_stream* out = stream_open(out_path, "w+b");
    FUZZ_CHECK(out != nullptr);

    byte_stream* in = stream_of_input(data, size);
    char line[LINE_CAPACITY];
    address_context at{};
    std::int64_t added = 0;
    while (!stream_eof(in)) {
        const std::size_t n = read_list_line(line, in);
        const std::string_view text(line, n);
        std::string_view name_field;
        if (!is_data_line(text) || !read_list_entry(text, at, name_field))
            continue;
        FUZZ_CHECK(name_field.data() >= text.data() && name_field.data() + name_field.size() <= text.data() + text.size());
        char record[RECORD_CAPACITY];
        const std::string_view built = build_user_record(record, at, name_field);
        FUZZ_CHECK(built.size() < RECORD_CAPACITY && record[built.size()] == '\0');
        // The quick way to a built record's name finds what the slow one does.
        const std::string_view name = built_record_name(built);
        FUZZ_CHECK(name == extract_record_name(built));
        name_key key;
        key_name(name, key);
        if (holds_whole_field(built, name_field)) {
            // Keyed from the field, the name gets the key its record gives it.
            name_key from_field;
            key_field_name(name_field, from_field);
            FUZZ_CHECK(from_field.len == key.len && from_field.hash == key.hash &&
                       std::memcmp(from_field.words, key.words, key.len) == 0);
        }
        prefetch_name_entry(key);
        if (add_prepared_name(key).result == NAME_NEW) {
            write_user_record(built, out);
            ++added;
        }
    }
    stream_close(in);
    FUZZ_CHECK(stream_close(out));

    // Every written record is a whole line of at most 255 bytes whose name is trimmed.
    byte_stream* back = stream_open(out_path, "rb");
    std::int64_t records = 0;
    while (!stream_eof(back)) {
        const std::size_t n = read_crlf_line(line, back);
        if (n == 0)
            continue;
        ++records;
        FUZZ_CHECK(line[0] == ' ');
        const std::string_view name = extract_record_name(std::string_view(line, n));
        FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.back() != ' '));
    }
    stream_close(back);
    unlink(out_path);
    FUZZ_CHECK(added == records);
    close_seen_names();
    return 0;
}
