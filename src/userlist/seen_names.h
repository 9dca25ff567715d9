// The seen-names store: which names the user list holds already, and the progress sign.
#pragma once

#include <cstdint>
#include <string_view>

struct text_stream;

// Creates the empty store for a run; returns false when it cannot be made.
[[nodiscard]] bool create_seen_names();
// Closes the store and lets it go.
void close_seen_names();
enum class seed_result { done, read_failed, no_memory };

// Remembers every name of the user list open in user_list, read from its
// start; leaves the stream at the end of the file.
[[nodiscard]] seed_result seed_from_user_list(text_stream* user_list);
// Answers of the store: the record's name was seen before (the record is
// dropped), it is new and now remembered, or it cannot be remembered
// because memory is out.
constexpr int NAME_NEW = 0;
constexpr int NAME_SEEN = 1;
constexpr int NAME_NO_MEMORY = -1;
// Returns NAME_SEEN, NAME_NEW or NAME_NO_MEMORY for the record's name.
[[nodiscard]] int add_if_new_name(std::string_view record);
// A record's name made ready for the index, so that records read ahead can
// be looked up in order later without doing the work twice.
struct name_ticket {
    std::uint64_t words[32]; // the folded name, zero-padded to whole words
    std::size_t len;
    std::uint32_t hash;
};

// Prepares the lookup of a record's name and starts fetching its index slot.
void prepare_name(std::string_view record, name_ticket& ticket);
// Starts fetching the remembered name that the ticket's slot points to.
void prefetch_ticket_entry(const name_ticket& ticket);
// add_if_new_name for a prepared record; the same answer and counts.
[[nodiscard]] int add_prepared_name(const name_ticket& ticket);
// Makes room in the index for about names more names, so it need not grow.
void expect_names(std::int64_t names);
// Returns the step (0, 100, ..., 400) of the last progress frame that the
// last lookup's search from the first name would have shown, or -1 for none.
[[nodiscard]] int last_progress_frame();
