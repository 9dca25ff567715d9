// Whether the archive library can be used: on Linux it is loaded the first time a list is not plain text.
#pragma once

#include <string_view>

// Loads the archive library where the program loads it itself; true once it
// is there with every call the walk makes, or where it is linked in.
[[nodiscard]] bool archive_library_ready();
// Why the library could not be loaded, in the system's words ("" when it was).
[[nodiscard]] std::string_view archive_library_problem();
