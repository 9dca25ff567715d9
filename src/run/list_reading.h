// One list argument read into the user list: its file opened as the list or the issue it makes, walked, and every list's records taken in turn.
#pragma once

#include <string_view>

#include "run/run_state.h"

// Reads one list argument: the file itself or its newest issue, a NODEDIFF
// as the issue it makes, as text or as the archive it is. Returns
// exit_status::done, or the status to end with.
[[nodiscard]] exit_status process_list(run_state& run, std::string_view argument);
