// The turning sign behind a list's name: where it stands, what it shows, how often it is drawn.
#include "run/progress_sign.h"

#include <chrono>
#include <cstdio>

#include "console/console.h"
#include "run/process.h"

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

std::chrono::steady_clock::time_point now(const progress_sign& sign)
{
    return sign.clock != nullptr ? sign.clock() : steady_now();
}


void draw_latest(progress_sign& sign)
{
    sign.latest.waiting = false;
    const int step = last_frame_of_search(sign.latest.before, sign.latest.passes);
    if (step < 0)
        return;
    char frame[32];
    const int n = std::snprintf(frame, sizeof frame, "%c %3.0ld%%", FRAME_SIGNS[static_cast<std::uint64_t>(step) / FRAME_EVERY],
                                progress_percent(sign.latest.pos, sign.latest.size));
    if (n != FRAME_WIDTH)
        return;
    console_begin(message_kind::note);
    console_to_column(sign.place);
    console_text(std::string_view(frame, static_cast<std::size_t>(n)));
    console_flush();
    sign.drawn = true;
    sign.last_draw = now(sign);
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

void sign_begin(progress_sign& sign)
{
    sign.place = console_column();
    sign.drawn = false;
    sign.latest.waiting = false;
    int width = console_width();
    if (width <= 0)
        width = USUAL_WIDTH;
    // A name that filled its row to the edge leaves the cursor waiting to
    // wrap; and the last column stays free, where some consoles wrap at once.
    const bool at_edge = sign.place > 0 && sign.place % width == 0;
    sign.place %= width;
    sign.shown = console_has_screen() && !at_edge && sign.place + FRAME_WIDTH < width;
    sign.last_draw = now(sign) - DRAW_INTERVAL;
    sign.offered = 0;
}

void sign_passes(progress_sign& sign, std::uint64_t passes, std::int64_t pos, std::int64_t size)
{
    const std::uint64_t before = sign.total_passes;
    sign.total_passes += passes;
    if (!sign.shown || passes == 0)
        return;
    sign.latest = sign_search{true, before, passes, pos, size};
    if ((!sign.drawn || ++sign.offered % CLOCK_EVERY == 0) && now(sign) - sign.last_draw >= DRAW_INTERVAL)
        draw_latest(sign);
}

void sign_end(progress_sign& sign)
{
    if (sign.shown && sign.latest.waiting)
        draw_latest(sign);
    if (sign.drawn) {
        console_begin(message_kind::note);
        console_to_column(sign.place);
        console_clear_line_end();
    }
    sign.drawn = false;
}

void sign_resume(progress_sign& sign)
{
    if (!sign.shown)
        return;
    console_begin(message_kind::note);
    console_text("\r\n");
    sign.place = 0;
    sign.drawn = false;
    sign.shown = console_has_screen();
}
