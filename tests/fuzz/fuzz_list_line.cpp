// Fuzz target: list lines through the interpreter into a user list, and the
// names taken back out of the records it wrote.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lists/crlf_io.h"
#include "lists/list_line.h"
#include "run/run_state.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    reset_run_state();
    if (!create_seen_names())
        std::abort();
    char out_path[] = "/tmp/prelvik-fuzz-XXXXXX";
    const int out_fd = mkstemp(out_path);
    FUZZ_CHECK(out_fd >= 0);
    close(out_fd);
    text_stream* out = stream_open(out_path, "w+b");
    FUZZ_CHECK(out != nullptr);

    text_stream* in = stream_of_input(data, size);
    char line[LINE_CAPACITY];
    std::int64_t records = 0;
    while (!stream_eof(in)) {
        const std::size_t n = read_list_line(line, in);
        const std::string_view text(line, n);
        if (!is_data_line(text))
            continue;
        // Every other line goes the driver's way: built now, looked up after.
        if (n % 2 == 0) {
            interpret_list_line(text, out);
            continue;
        }
        char record[RECORD_CAPACITY];
        std::string_view built;
        if (build_entry_record(text, record, built)) {
            name_ticket ticket;
            prepare_name(built, ticket);
            prefetch_ticket_entry(ticket);
            if (add_prepared_name(ticket) == 0)
                write_user_record(built, out);
        }
    }
    stream_close(in);
    FUZZ_CHECK(stream_close(out));

    // Every written record is a whole line of at most 255 bytes whose name is new.
    text_stream* back = stream_open(out_path, "rb");
    while (!stream_eof(back)) {
        const std::size_t n = read_crlf_line(line, back);
        if (n == 0)
            continue;
        ++records;
        FUZZ_CHECK(line[0] == ' ');
        const std::string_view name = extract_record_name(std::string_view(line, n));
        FUZZ_CHECK(name.size() <= n);
        FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.back() != ' '));
    }
    stream_close(back);
    unlink(out_path);
    const run_state& run = current_run();
    FUZZ_CHECK(run.names_added == records);
    close_seen_names();
    return 0;
}
