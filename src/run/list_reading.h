// One list argument read into the user list: its file opened as the list or the issue it makes, walked, and every list's records taken in turn.
#pragma once

#include <string_view>

#include "run/run_state.h"

// Reads one list argument from the file the command line chose for it
// (the file itself or its newest issue), a NODEDIFF as the issue it makes,
// as text or as the archive it is; the file the choice opened is taken
// over. Returns exit_status::done, or the status to end with.
[[nodiscard]] exit_status process_list(run_state& run, std::string_view argument, chosen_list& chosen);
