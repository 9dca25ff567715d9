// The run driver: command line, user list, and every list read in turn.
#pragma once

// Runs the program on its command line; returns the exit status.
[[nodiscard]] int run_program(int argc, char** argv);
