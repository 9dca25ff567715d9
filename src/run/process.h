// The process's surroundings on each system: its standard descriptors and the name it is run by.
#pragma once

#include <string_view>

// Opens the null device on descriptors 0, 1 and 2 where they are closed, so
// that no file the run opens can land on one and take the program's messages.
void keep_standard_descriptors_taken();
// Returns the program's file name as its system shows it: "prelvik", "prelvik.exe".
[[nodiscard]] std::string_view program_file_name();
// Returns where the program's rules are told in full: "man prelvik", the README.
[[nodiscard]] std::string_view manual_reference();
