// Whether the archive library can be used: on Linux it is loaded the first time a list is not plain text.
#pragma once

#include <string_view>

// Loads the archive library where the program loads it itself; true once it
// is there with every call the walk makes, or where it is linked in.
[[nodiscard]] bool archive_library_ready();
// Why the library could not be loaded, in the loader's words, or the call
// missing from it ("" when it was loaded).
[[nodiscard]] std::string_view archive_library_problem();
// Returns true when the library was found but lacks a call the walk makes.
[[nodiscard]] bool archive_library_lacks_calls();
