// Test helpers for files: scratch folders, files written and read back, the files beside the user list.
#pragma once

#include <string>
#include <string_view>

// Makes a new empty folder under /tmp and returns its path; it goes when
// the test process ends.
std::string make_scratch_dir();
// Removes a scratch folder and everything in it.
void remove_scratch_dir(const std::string& dir);
void write_file(const std::string& path, std::string_view bytes);
// Returns the file's bytes, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
[[nodiscard]] bool file_exists(const std::string& path);
// Returns the names of the files beside the user list in dir (new lists,
// the journal, the operator's own), sorted, one a line.
std::string new_lists_left(const std::string& dir);
