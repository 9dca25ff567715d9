// The run driver: the command line, the user list, every list's records taken in turn, and what the operator is told.
#pragma once

#include "run/exit_status.h"

// Runs the program on its command line; returns the exit status. A run
// may be made more than once in a process, one after the other.
[[nodiscard]] exit_status run_program(int argc, char** argv);
