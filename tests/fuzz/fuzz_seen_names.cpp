// Fuzz target: the indexed seen-names store against the linear search, side
// by side, over records and a seeded user list made of the input.
#include <string>

#include <memory>

#include "fuzz/fuzz_support.h"
#include "lists/line_reader.h"
#include "reference/linear_store.h"
#include "run/progress_sign.h"
#include "userlist/old_list.h"
#include "userlist/seen_names.h"

// Both stores get the same seed and then the same records in the same order, and their answers are
// compared after each record rather than once at the end, so a disagreement aborts at the record
// that shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input's first part is an old user list, the rest are records.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the first form feed divides: "a\fb" seeds with "a" and feeds "b". Without one the seed
    // is empty and the whole input is records.
    const std::size_t split = input.find('\f');
    const std::string_view old_list = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    const std::string_view records = split == std::string_view::npos ? input : input.substr(split + 1);

    char seed_path[] = "/tmp/prelvik-fuzz-XXXXXX";
    const int seed_fd = mkstemp(seed_path);
    FUZZ_CHECK(seed_fd >= 0);
    FUZZ_CHECK(write(seed_fd, old_list.data(), old_list.size()) == static_cast<ssize_t>(old_list.size()));
    close(seed_fd);

    std::uint64_t total = 0;
    const auto names = std::make_unique<seen_names>();
    create_seen_names(*names);
    linear_store ref{};
    byte_stream* old_stream = stream_open(seed_path).stream;
    FUZZ_CHECK(old_stream != nullptr);
    failure_reason why{};
    FUZZ_CHECK(seed_from_user_list(*names, old_stream, why) == seed_result::done);
    stream_close(old_stream);
    // The reference reads the seed by its path, so the file may be unlinked only after this call.
    linear_seed(ref, seed_path);
    unlink(seed_path);

    byte_stream* in = stream_of_input(reinterpret_cast<const std::uint8_t*>(records.data()), records.size());
    char line[LINE_CAPACITY];
    // A linear search costs more with each name held; the cap bounds the work for one input.
    for (int calls = 0; !stream_eof(in) && calls < 300; ++calls) {
        const std::size_t n = read_user_list_line(line, in);
        const std::string_view record(line, n);
        name_key key;
        key_record(record, key);
        const name_answer got = add_keyed_name(*names, key);
        FUZZ_CHECK(got.result == linear_add(ref, record));
        // Here total must still be the passes made before this search, so it grows only on the
        // next line.
        FUZZ_CHECK(last_frame_of_search(total, got.passes) == ref.last_frame);
        total += got.passes;
        FUZZ_CHECK(total == ref.passes);
    }
    stream_close(in);
    close_seen_names(*names);
    return 0;
}
