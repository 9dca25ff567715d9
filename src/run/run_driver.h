// The run driver: command line, user list, and every list read in turn.
#pragma once

// Exit statuses of the program.
constexpr int STATUS_DONE = 0;
constexpr int STATUS_USAGE = 1;
constexpr int STATUS_FILE_ERROR = 2;

// Runs the program on its command line; returns the exit status.
[[nodiscard]] int run_program(int argc, char** argv);
