// The turning sign behind a list's name: where it stands, what it shows, how often it is drawn.
#pragma once

#include <chrono>
#include <cstdint>

// The latest record's search, drawn when its time comes.
struct sign_search {
    bool waiting;
    std::uint64_t before;
    std::uint64_t passes;
    std::int64_t pos;
    std::int64_t size;
};

// The time the sign paces its frames by.
using sign_clock = std::chrono::steady_clock::time_point (*)();

// One run's sign: made ({}) when the run starts.
struct progress_sign {
    sign_clock clock; // nullptr for the steady clock; a test sets its own, moved on by its events
    int place;    // the sign's column
    bool shown;   // whether the sign is drawn for this list at all
    bool drawn;   // whether a frame stands on the screen
    std::chrono::steady_clock::time_point last_draw;
    unsigned offered;
    std::uint64_t total_passes; // lines that such a search would have read in this run: the sign's pace
    sign_search latest;
};

// The sign turns once every 100 lines that a search of the store from its
// first name for every record would read, on a count that runs on across
// records and lists: lines 1, 101, 201, ... show the frames of steps 0,
// 100, 200, 300, 400, 100, ... Returns the step of the last frame among
// the passes lines read after before lines, or -1 for none.
[[nodiscard]] int last_frame_of_search(std::uint64_t before, std::uint64_t passes);
// Returns the percentage shown for pos bytes of size, truncated toward zero.
[[nodiscard]] long progress_percent(std::int64_t pos, std::int64_t size);
// Takes the place right behind the list's name just printed; the sign is
// drawn only where its frame fits before the last column.
void sign_begin(progress_sign& sign);
// Counts the passes a record's search would have made, pos of size bytes
// into the list; on a screen, the frame they show is drawn at most about
// 20 times a second, the last one held back for sign_end.
void sign_passes(progress_sign& sign, std::uint64_t passes, std::int64_t pos, std::int64_t size);
// Shows a frame held back, then removes the sign; the cursor stands where it began.
void sign_end(progress_sign& sign);
// After the program was stopped and continued: the old place may be gone,
// so the sign goes on at the start of a new line.
void sign_resume(progress_sign& sign);
