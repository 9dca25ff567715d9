// The turning sign behind a list's name: where it stands, what it shows, how often it is drawn.
#include "run/progress_sign.h"

#include <chrono>
#include <cstdio>

#include "console/console.h"

namespace {

constexpr int FRAME_EVERY = 100;
constexpr int LAST_FRAME_STEP = 400;
constexpr char FRAME_SIGNS[] = {'-', '\\', '|', '/', '-'};
// "- 100%": the sign, a space, three columns of percentage, '%'.
constexpr int FRAME_WIDTH = 6;
// A screen that does not tell its width is taken for the old 80 columns.
constexpr int USUAL_WIDTH = 80;
// About 20 frames a second turn the sign as well as any more would.
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(50);
// Records come by the million a second: the clock is read only every so many frames offered.
constexpr unsigned CLOCK_EVERY = 256;

int place = 0;      // the sign's column
bool shown = false; // whether the sign is drawn for this list at all
bool drawn = false; // whether a frame stands on the screen
int held_step = -1; // a frame not drawn yet
std::int64_t held_pos = 0;
std::int64_t held_size = 0;
std::chrono::steady_clock::time_point last_draw;
unsigned offered = 0;
std::uint16_t scan_step = 0;

void draw(int step, std::int64_t pos, std::int64_t size)
{
    char frame[32];
    const int n = std::snprintf(frame, sizeof frame, "%c %3.0ld%%", FRAME_SIGNS[step / FRAME_EVERY], progress_percent(pos, size));
    if (n != FRAME_WIDTH)
        return;
    console_to_column(place);
    console_text(std::string_view(frame, static_cast<std::size_t>(n)));
    console_flush();
    drawn = true;
    held_step = -1;
    last_draw = std::chrono::steady_clock::now();
}

} // namespace

int sign_pace(std::uint64_t passes)
{
    if (passes == 0)
        return -1;
    int last_frame = -1;
    if (scan_step == 0) {
        // Only the very first line of a run shows step 0.
        last_frame = 0;
        scan_step = 1;
        --passes;
    }
    if (passes > 0) {
        // From here the count runs 1, 2, ..., 400 and starts again at 1;
        // the frames fall on 100, 200, 300 and 400.
        const std::uint64_t first = scan_step;
        const std::uint64_t last = (first - 1 + passes - 1) % LAST_FRAME_STEP + 1;
        const std::uint64_t frame = last / FRAME_EVERY * FRAME_EVERY;
        const std::uint64_t back = frame == 0 ? last : last - frame;
        if (back < passes)
            last_frame = frame == 0 ? LAST_FRAME_STEP : static_cast<int>(frame);
        scan_step = static_cast<std::uint16_t>(last % LAST_FRAME_STEP + 1);
    }
    return last_frame;
}

unsigned sign_scan_step()
{
    return scan_step;
}

void sign_reset()
{
    scan_step = 0;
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
    held_step = -1;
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

void sign_show(int step, std::int64_t pos, std::int64_t size)
{
    if (!shown || step < 0 || step > LAST_FRAME_STEP || step % FRAME_EVERY != 0)
        return;
    if ((drawn == false || ++offered % CLOCK_EVERY == 0) && std::chrono::steady_clock::now() - last_draw >= DRAW_INTERVAL) {
        draw(step, pos, size);
        return;
    }
    held_step = step;
    held_pos = pos;
    held_size = size;
}

void sign_end()
{
    if (shown && held_step >= 0)
        draw(held_step, held_pos, held_size);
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
