// Gzip data inflated with zlib, which checks every member's CRC and length as the archive library does not.
#pragma once

#include <cstddef>
#include <string_view>

struct byte_stream;

// Gzip streams read at once: one for each archive level.
constexpr int GZIP_STREAMS = 4;

// Starts inflating the gzip data of source as stream number n; false when zlib cannot start.
[[nodiscard]] bool gzip_begin(int n, byte_stream* source);
// Fills out with the next inflated bytes of stream n; returns their count,
// 0 at the end of the data (every member whole, bytes behind the last one
// passed over as gzip does), or -1 when the data is damaged or cut short or
// the source cannot be read (gzip_failure says why).
[[nodiscard]] long long gzip_read(int n, char* out, std::size_t capacity);
// Returns the name the first member's header gives the file it holds, if any.
[[nodiscard]] std::string_view gzip_name(int n);
// Returns the words for stream n's failure.
[[nodiscard]] std::string_view gzip_failure(int n);
// Ends stream n.
void gzip_end(int n);
