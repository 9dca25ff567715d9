// The seen-names store: which names the user list holds already, and the progress sign.
#pragma once

#include <cstdint>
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
// Starts fetching the index slot that a record with this operator's field
// (as written in the list, '_' for spaces) will look up. Returns a hint for
// prefetch_name_entry, or 0. Hints change no answer.
std::uint32_t prefetch_name(std::string_view name_field);
// Starts fetching the remembered name that the slot of hint points to.
void prefetch_name_entry(std::uint32_t hint);
// Makes room in the index for about names more names, so it need not grow.
void expect_names(std::int64_t names);
// Shows the progress frame chosen by step with the run's share of the list done.
void draw_progress(unsigned step);
// Returns the percentage shown for pos bytes of size, truncated toward zero.
[[nodiscard]] long progress_percent(long long pos, long long size);
