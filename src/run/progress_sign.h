// The turning sign behind a list's name: where it stands, what it shows, how often it is drawn.
#pragma once

#include <cstdint>

// The old search read the store from its first name for every record and
// turned the sign every 100 lines, on a count that runs on across records
// and lists. Counts passes more lines; returns the step (0, 100, ..., 400)
// of the last frame those lines would have shown, or -1 for none.
[[nodiscard]] int sign_pace(std::uint64_t passes);
// Returns the pacing count as it stands (1 to 400, 0 before the first line).
[[nodiscard]] unsigned sign_scan_step();
// Starts the pacing count anew, as at the start of a run.
void sign_reset();
// Returns the percentage shown for pos bytes of size, truncated toward zero.
[[nodiscard]] long progress_percent(std::int64_t pos, std::int64_t size);
// Takes the place right behind the list's name just printed; the sign is
// drawn only where its frame fits before the last column.
void sign_begin();
// Shows the frame for step (0, 100, ..., 400) with pos of size bytes read;
// on a screen at most about 20 times a second, the rest held back.
void sign_show(int step, std::int64_t pos, std::int64_t size);
// Shows a frame held back, then removes the sign; the cursor stands where it began.
void sign_end();
// After the program was stopped and continued: the old place may be gone,
// so the sign goes on at the start of a new line.
void sign_resume();
