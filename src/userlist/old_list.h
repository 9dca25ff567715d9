// The names of the old user list, taken into the store before a run appends to it.
#pragma once

#include "system/file_calls.h"
#include "userlist/seen_names.h"

struct byte_stream;

enum class seed_result { done, read_failed, no_memory };

// Remembers every name of the user list open in user_list, read from its
// start with any line end; leaves the stream at the end of the file. why
// says what a failed read failed on.
[[nodiscard]] seed_result seed_from_user_list(seen_names& names, byte_stream* user_list, failure_reason& why);
