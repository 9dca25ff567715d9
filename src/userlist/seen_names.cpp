// The seen-names store: which names the user list holds already, and the progress sign.
#include "userlist/seen_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "lists/ascii_fold.h"
#include "lists/crlf_io.h"
#include "lists/text_stream.h"
#include "run/run_state.h"
#include "userlist/user_list.h"

// The store answers as a search from the first remembered name would, but
// from a hash index in memory: a name is found, or not, in constant time,
// and the passes that search would have made are counted so that the
// progress sign and scan_step come out the same.

namespace {

constexpr std::size_t NAME_CAPACITY = 255;
constexpr unsigned FRAME_EVERY = 100;
constexpr unsigned LAST_FRAME_STEP = 400;
constexpr char FRAME_SIGNS[] = {'-', '\\', '|', '/', '-'};

// Folded names live in large blocks, each one a length byte and the bytes.
constexpr std::size_t BLOCK_BITS = 20;
constexpr std::size_t BLOCK_SIZE = std::size_t{1} << BLOCK_BITS;
constexpr std::size_t MAX_BLOCKS = std::size_t{1} << (32 - BLOCK_BITS);
constexpr std::size_t FIRST_TABLE_SIZE = 1024;

struct slot {
    std::uint32_t hash;
    std::uint32_t name;     // block number and offset of the name; 0 for a free slot
    std::uint32_t position; // line of the name in the store, counted from 0
};

bool store_open = false;
std::unique_ptr<char[]> blocks[MAX_BLOCKS];
std::size_t block_count = 0;
std::size_t block_used = BLOCK_SIZE;
std::unique_ptr<slot[]> table;
std::size_t table_size = 0;
std::size_t table_used = 0;
std::uint64_t store_lines = 0; // every remembered line, empty names included

std::uint32_t hash_of(std::string_view folded)
{
    // FNV-1a: short names, few collisions, no tables.
    std::uint32_t h = 2166136261u;
    for (const char c : folded)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string_view name_at(std::uint32_t ref)
{
    const char* at = blocks[ref >> BLOCK_BITS].get() + (ref & (BLOCK_SIZE - 1));
    return std::string_view(at + 1, static_cast<unsigned char>(at[0]));
}

// Returns the reference of a new copy of folded, or 0 when memory is out.
std::uint32_t keep_name(std::string_view folded)
{
    const std::size_t need = folded.size() + 1;
    if (block_used + need > BLOCK_SIZE) {
        if (block_count == MAX_BLOCKS)
            return 0;
        blocks[block_count].reset(new (std::nothrow) char[BLOCK_SIZE]);
        if (blocks[block_count] == nullptr)
            return 0;
        ++block_count;
        // Offset 0 of block 0 would read as a free slot; start every block at 1.
        block_used = 1;
    }
    char* at = blocks[block_count - 1].get() + block_used;
    at[0] = static_cast<char>(folded.size());
    std::memcpy(at + 1, folded.data(), folded.size());
    const auto ref = static_cast<std::uint32_t>(((block_count - 1) << BLOCK_BITS) | block_used);
    block_used += need;
    return ref;
}

bool grow_table()
{
    const std::size_t size = table_size == 0 ? FIRST_TABLE_SIZE : table_size * 2;
    std::unique_ptr<slot[]> bigger(new (std::nothrow) slot[size]());
    if (bigger == nullptr)
        return false;
    for (std::size_t k = 0; k < table_size; ++k) {
        const slot& s = table[k];
        if (s.name == 0)
            continue;
        std::size_t i = s.hash & (size - 1);
        while (bigger[i].name != 0)
            i = (i + 1) & (size - 1);
        bigger[i] = s;
    }
    table = std::move(bigger);
    table_size = size;
    return true;
}

// Returns the slot holding folded, or the free slot where it belongs.
slot& find_slot(std::string_view folded, std::uint32_t hash)
{
    const std::size_t mask = table_size - 1;
    std::size_t i = hash & mask;
    while (table[i].name != 0 && (table[i].hash != hash || name_at(table[i].name) != folded))
        i = (i + 1) & mask;
    return table[i];
}

// Looks a name up; a new one is remembered as the store's next line, the
// line a search would stop at. Returns the line where the name is, or -1
// when it is new (or empty, since a search passes over empty lines).
// The caller counts the store's lines.
std::int64_t find_or_remember(std::string_view name)
{
    char folded_buf[NAME_CAPACITY];
    const std::size_t len = name.size() < NAME_CAPACITY - 1 ? name.size() : NAME_CAPACITY - 1;
    for (std::size_t i = 0; i < len; ++i)
        folded_buf[i] = static_cast<char>(ascii_fold(name[i]));
    const std::string_view folded(folded_buf, len);
    if (folded.empty())
        return -1;
    if ((table_used + 1) * 4 > table_size * 3 && !grow_table())
        return -1;
    const std::uint32_t hash = hash_of(folded);
    slot& s = find_slot(folded, hash);
    if (s.name != 0)
        return s.position;
    const std::uint32_t ref = keep_name(folded);
    if (ref != 0) {
        s = slot{hash, ref, static_cast<std::uint32_t>(store_lines)};
        ++table_used;
    }
    return -1;
}

// Counts passes of the search on scan_step as the search would, and
// draws the last frame it would have drawn.
void count_passes(std::uint64_t passes)
{
    run_state& run = current_run();
    if (passes == 0)
        return;
    unsigned last_frame = LAST_FRAME_STEP + 1;
    if (run.scan_step == 0) {
        // Only the very first pass of a run shows step 0.
        last_frame = 0;
        run.scan_step = 1;
        --passes;
    }
    if (passes > 0) {
        // From here the step runs 1, 2, ..., 400 and starts again at 1.
        const std::uint64_t first = run.scan_step;
        const std::uint64_t last = (first - 1 + passes - 1) % LAST_FRAME_STEP + 1;
        const std::uint64_t frame = last / FRAME_EVERY * FRAME_EVERY;
        const std::uint64_t back = frame == 0 ? last : last - frame;
        if (back < passes)
            last_frame = frame == 0 ? LAST_FRAME_STEP : static_cast<unsigned>(frame);
        run.scan_step = static_cast<std::uint16_t>(last % LAST_FRAME_STEP + 1);
    }
    if (last_frame <= LAST_FRAME_STEP)
        draw_progress(last_frame);
}

} // namespace

bool create_seen_names()
{
    close_seen_names();
    store_open = true;
    return true;
}

void close_seen_names()
{
    store_open = false;
    for (std::size_t i = 0; i < block_count; ++i)
        blocks[i].reset();
    block_count = 0;
    table.reset();
    table_size = 0;
    block_used = BLOCK_SIZE;
    table_used = 0;
    store_lines = 0;
}

long progress_percent(long long pos, long long size)
{
    if (size <= 0)
        return 0;
    long double share = static_cast<long double>(pos) / static_cast<long double>(size) * 100;
    // A list that grows while it is read must not overflow the conversion.
    if (share < 0)
        share = 0;
    if (share > 999)
        share = 999;
    return static_cast<long>(share);
}

void draw_progress(unsigned step)
{
    if (!console_has_screen() || step % FRAME_EVERY != 0 || step > LAST_FRAME_STEP)
        return;
    const run_state& run = current_run();
    char frame[32];
    // The sign, a space, the share in three columns (0 shows as blanks), '%'.
    const int n = std::snprintf(frame, sizeof frame, "%c %3.0ld%%", FRAME_SIGNS[step / FRAME_EVERY],
                                progress_percent(run.list_pos, run.list_size));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof frame)
        return;
    console_move(run.progress_x, run.progress_y);
    console_bytes(std::string_view(frame, static_cast<std::size_t>(n)));
    console_flush_lazily();
}

void seed_from_user_list(std::string_view path)
{
    if (!store_open)
        return;
    text_stream* old_list = stream_open(path, "r+b");
    if (old_list == nullptr)
        return;
    char line[LINE_CAPACITY];
    while (!stream_eof(old_list)) {
        const std::size_t len = read_crlf_line(line, old_list);
        const std::string_view text(line, len);
        if (is_data_line(text)) {
            // Every name goes into the store, repeats too; the first one is found.
            find_or_remember(extract_record_name(text));
            ++store_lines;
        }
    }
    stream_close(old_list);
}

int add_if_new_name(std::string_view record)
{
    if (!store_open)
        return 0;
    run_state& run = current_run();
    const std::uint64_t lines_before = store_lines;
    const std::int64_t seen_at = find_or_remember(extract_record_name(record));
    if (seen_at >= 0) {
        count_passes(static_cast<std::uint64_t>(seen_at) + 1);
        ++run.name_matches;
        return 1;
    }
    // Every stored line and the read that finds the end.
    ++store_lines;
    count_passes(lines_before + 1);
    ++run.names_added;
    return 0;
}
