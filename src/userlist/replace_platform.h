// The replace's platform side, private to src/userlist/replace: the new list's file made, renamed and copied into.
#pragma once

#include <cstdint>

#include "userlist/replace.h"

// Creates the new list's file at fresh.path, which must not exist yet,
// with the old list's modes (see begin_new_list); -1 with why set, EEXIST
// when the name is taken.
[[nodiscard]] int create_new_list_file(new_list& fresh, failure_reason& why);
// Renames the new list over the old one and puts that on disk: done,
// done_unsynced, failed, or failed_busy where another program holds the old list.
[[nodiscard]] replace_result rename_over_old(new_list& fresh, failure_reason& why);
// Renames from to to, where nothing of that name may be; false with why set.
[[nodiscard]] bool rename_to_free_name(const char* from, const char* to, failure_reason& why);
// Makes room for size bytes in fd without changing what a reader sees;
// false (why set) only when the disk is known to be full.
[[nodiscard]] bool reserve_room(int fd, std::int64_t size, failure_reason& why);
// Returns a number that differs from run to run, for new lists' names.
[[nodiscard]] std::uint64_t unique_seed();
