// The process's surroundings on each system: its standard descriptors, its clock and the name it is run by.
#pragma once

#include <chrono>
#include <ctime>
#include <string_view>

// Opens the null device on descriptors 0, 1 and 2 where they are closed, so
// that no file the run opens can land on one and take the program's messages.
void keep_standard_descriptors_taken();
// Returns the program's file name as its system shows it: "prelvik", "prelvik.exe".
[[nodiscard]] std::string_view program_file_name();
// Returns where the program's rules are told in full: "man prelvik", the README.
[[nodiscard]] std::string_view manual_reference();
// Returns the time on the system's clock that only goes forward, read
// from the system itself: steady_clock::now() is the C++ runtime library's.
[[nodiscard]] std::chrono::steady_clock::time_point steady_now();
// The local date and time now, as the system's clock and time zone give them.
void local_time_now(std::tm& now);
