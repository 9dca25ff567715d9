// Test helpers for files: scratch folders, files written and read back, streams on bytes, the user list's state.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct byte_stream;
struct seen_names;

// Joins pieces into one text, without the chains of + on temporaries that
// draw a false warning of overlapping copies at -O3.
std::string join(std::initializer_list<std::string_view> pieces);
// Makes a new empty folder under /tmp and returns its path; it goes when
// the test process ends.
std::string make_scratch_dir();
// Removes a scratch folder and everything in it.
void remove_scratch_dir(const std::string& dir);
void write_file(const std::string& path, std::string_view bytes);
// Returns the file's bytes, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
[[nodiscard]] bool file_exists(const std::string& path);
// Seeds the seen-names store from the user list at path, if there is one.
void seed_from_file(seen_names& names, const std::string& path);
// Opens a stream on a scratch file holding bytes.
byte_stream* stream_with(std::string_view bytes);
// Limits, in the calling process, the size of files it writes.
void limit_file_size(long bytes);
// Returns the names of the files beside the user list in dir (new lists,
// the journal, the operator's own), sorted, one a line.
std::string new_lists_left(const std::string& dir);
// Returns true when text is made of whole CR LF lines with no other CR or LF.
[[nodiscard]] bool whole_crlf_lines(const std::string& text);
