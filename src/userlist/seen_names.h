// The seen-names store: which names the user list holds already, and the progress sign.
#pragma once

#include <string_view>

struct text_stream;

// Creates the empty store for a run; returns false when it cannot be made.
[[nodiscard]] bool create_seen_names();
// Closes the store and lets it go.
void close_seen_names();
// Remembers every name of the existing user list at path; does nothing when
// the file cannot be opened.
void seed_from_user_list(std::string_view path);
// Returns 1 when the record's name was seen before (the record is dropped),
// 0 when it is new and now remembered.
[[nodiscard]] int add_if_new_name(std::string_view record);
// Shows the progress frame chosen by step with the run's share of the list done.
void draw_progress(unsigned step);
// Returns the percentage shown for pos bytes of size, truncated toward zero.
[[nodiscard]] long progress_percent(long long pos, long long size);
