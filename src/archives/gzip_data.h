// Gzip data inflated with zlib, which checks every member's CRC and length as the archive library does not.
#pragma once

#include <cstddef>
#include <string_view>

#include <zlib.h>

// Gives the next bytes of the gzip data, valid until it is called again;
// empty at their end, or with failed set when they cannot be read.
using gzip_input = std::string_view (*)(void* context, bool& failed);

// One gzip stream being inflated: a value of its reader's.
// Why gzip data could not be read.
enum class gzip_fault { none, unreadable, cut_short, no_memory, damaged };

struct gzip_data {
    z_stream z;
    gz_header header;
    bool z_ready;
    bool first_member;
    int at; // where the stream stands between its members
    gzip_input input;
    void* context;
    std::string_view pending; // bytes given by input and not yet inflated
    char name[256];
    gzip_fault fault;
    char failure[128]; // zlib's own words, where it said any
};

// Starts inflating the gzip data that input gives.
void gzip_begin(gzip_data& data, gzip_input input, void* context);
// Fills out with the next inflated bytes; returns their count, 0 at the
// end of the data (every member whole, bytes behind the last one passed
// over as gzip does), or -1 when the data is damaged or cut short or the
// input cannot be read (gzip_failure says why).
[[nodiscard]] long long gzip_read(gzip_data& data, char* out, std::size_t capacity);
// Returns the name the first member's header gives the file it holds, if any.
[[nodiscard]] std::string_view gzip_name(const gzip_data& data);
// Returns zlib's own words for the failure, "" where it said none.
[[nodiscard]] std::string_view gzip_failure(const gzip_data& data);
// Lets zlib's memory go.
void gzip_end(gzip_data& data);
