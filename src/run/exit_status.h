// The program's exit statuses.
#pragma once

enum class exit_status : int {
    done = 0,
    usage = 1,      // no lists given, or a command line refused
    file_error = 2, // a file could not be read or written; the run failed
};

// A run ended by signal n where the system cannot end it by the signal
// itself exits with this plus n, as shells show such an end.
constexpr int SIGNAL_STATUS_BASE = 128;
