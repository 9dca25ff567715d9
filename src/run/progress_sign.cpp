// The turning sign behind a list's name: where it stands, what it shows, how often it is drawn.
#include "run/progress_sign.h"

#include <chrono>
#include <cstdio>

#include "console/console.h"

namespace {

constexpr std::uint64_t FRAME_EVERY = 100;
constexpr char FRAME_SIGNS[] = {'-', '\\', '|', '/', '-'};
// "- 100%": the sign, a space, three columns of percentage, '%'.
constexpr int FRAME_WIDTH = 6;
// A screen that does not tell its width is taken for the old 80 columns.
constexpr int USUAL_WIDTH = 80;
// About 20 frames a second turn the sign as well as any more would.
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(50);
// The clock is read only every so many records: they come by the million a second.
constexpr unsigned CLOCK_EVERY = 256;

int place = 0;      // the sign's column
bool shown = false; // whether the sign is drawn for this list at all
bool drawn = false; // whether a frame stands on the screen
std::chrono::steady_clock::time_point last_draw;
unsigned offered = 0;
// Lines that such a search would have read in this run: the sign's pace.
std::uint64_t total_passes = 0;
// The latest record's search, drawn when its time comes.
struct search {
    bool waiting;
    std::uint64_t before;
    std::uint64_t passes;
    std::int64_t pos;
    std::int64_t size;
} latest{};

void draw_latest()
{
    latest.waiting = false;
    const int step = last_frame_of_search(latest.before, latest.passes);
    if (step < 0)
        return;
    char frame[32];
    const int n = std::snprintf(frame, sizeof frame, "%c %3.0ld%%", FRAME_SIGNS[static_cast<std::uint64_t>(step) / FRAME_EVERY],
                                progress_percent(latest.pos, latest.size));
    if (n != FRAME_WIDTH)
        return;
    console_to_column(place);
    console_text(std::string_view(frame, static_cast<std::size_t>(n)));
    console_flush();
    drawn = true;
    last_draw = std::chrono::steady_clock::now();
}

} // namespace

int last_frame_of_search(std::uint64_t before, std::uint64_t passes)
{
    if (passes == 0)
        return -1;
    // The last line numbered 1 modulo 100 among lines before + 1 to before + passes.
    const std::uint64_t end = before + passes;
    const std::uint64_t line = end - (end - 1) % FRAME_EVERY;
    if (line <= before)
        return -1;
    if (line == 1)
        return 0;
    return static_cast<int>((((line - 1) / FRAME_EVERY - 1) % 4 + 1) * FRAME_EVERY);
}

void sign_reset()
{
    total_passes = 0;
}

long progress_percent(std::int64_t pos, std::int64_t size)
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

void sign_begin()
{
    place = console_column();
    drawn = false;
    latest.waiting = false;
    int width = console_width();
    if (width <= 0)
        width = USUAL_WIDTH;
    // A name that filled its row to the edge leaves the cursor waiting to
    // wrap; and the last column stays free, where some consoles wrap at once.
    const bool at_edge = place > 0 && place % width == 0;
    place %= width;
    shown = console_has_screen() && !at_edge && place + FRAME_WIDTH < width;
    last_draw = std::chrono::steady_clock::now() - DRAW_INTERVAL;
    offered = 0;
}

void sign_passes(std::uint64_t passes, std::int64_t pos, std::int64_t size)
{
    const std::uint64_t before = total_passes;
    total_passes += passes;
    if (!shown || passes == 0)
        return;
    latest = search{true, before, passes, pos, size};
    if ((!drawn || ++offered % CLOCK_EVERY == 0) && std::chrono::steady_clock::now() - last_draw >= DRAW_INTERVAL)
        draw_latest();
}

void sign_end()
{
    if (shown && latest.waiting)
        draw_latest();
    if (drawn) {
        console_to_column(place);
        console_clear_line_end();
    }
    drawn = false;
}

void sign_resume()
{
    if (!shown)
        return;
    console_text("\r\n");
    place = 0;
    drawn = false;
    shown = console_has_screen();
}
