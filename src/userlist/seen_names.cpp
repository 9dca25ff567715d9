// The seen-names store: which names the user list holds already, and the progress sign.
#include "userlist/seen_names.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "lists/ascii_fold.h"
#include "lists/crlf_io.h"
#include "lists/text_stream.h"
#include "run/run_state.h"
#include "userlist/user_list.h"

namespace {

constexpr std::size_t NAME_CAPACITY = 255;
constexpr unsigned FRAME_EVERY = 100;
constexpr unsigned LAST_FRAME_STEP = 400;
constexpr char FRAME_SIGNS[] = {'-', '\\', '|', '/', '-'};

text_stream* store = nullptr;

std::string_view trim_spaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

} // namespace

bool create_seen_names()
{
    store = stream_open_temp();
    return store != nullptr;
}

void close_seen_names()
{
    if (store != nullptr)
        stream_close(store);
    store = nullptr;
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
    text_stream* old_list = stream_open(path, "r+b");
    if (old_list == nullptr || store == nullptr) {
        if (old_list != nullptr)
            stream_close(old_list);
        return;
    }
    stream_seek(store, 0, seek_from::start);
    char line[LINE_CAPACITY];
    while (!stream_eof(old_list)) {
        const std::size_t len = read_crlf_line(line, old_list);
        const std::string_view text(line, len);
        if (is_data_line(text))
            write_crlf_line(extract_record_name(text), store);
    }
    stream_close(old_list);
    stream_seek(store, 0, seek_from::start);
}

int add_if_new_name(std::string_view record)
{
    run_state& run = current_run();
    std::string_view name = extract_record_name(record);
    if (name.size() > NAME_CAPACITY - 1)
        name = name.substr(0, NAME_CAPACITY - 1);
    if (store == nullptr)
        return 0;

    stream_seek(store, 0, seek_from::start);
    bool found = false;
    char line[NAME_CAPACITY];
    while (!stream_eof(store)) {
        const unsigned step = run.scan_step++;
        if (step % FRAME_EVERY == 0 && step <= LAST_FRAME_STEP) {
            draw_progress(step);
            if (step == LAST_FRAME_STEP)
                run.scan_step = 1;
        }
        const std::size_t len = read_crlf_line(line, store);
        if (len == 0)
            continue;
        if (ascii_equal_fold(trim_spaces(std::string_view(line, len)), name)) {
            found = true;
            ++run.name_matches;
            break;
        }
    }
    if (!found) {
        stream_seek(store, 0, seek_from::end);
        write_crlf_line(name, store);
        ++run.names_added;
    }
    return found ? 1 : 0;
}
