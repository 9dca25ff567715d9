// Test helpers for streams: a stream on bytes, and the seen-names store seeded from a user list's file.
#pragma once

#include <string>
#include <string_view>

struct byte_stream;
struct seen_names;

// Opens a stream on a scratch file holding bytes.
byte_stream* stream_with(std::string_view bytes);
// Seeds the seen-names store from the user list at path, if there is one.
void seed_from_file(seen_names& names, const std::string& path);
