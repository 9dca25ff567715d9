// Checking gzip data whole: its CRC and length, which the archive library does not look at.
#include "lists/gzip_check.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

// Where a level's check stands.
enum class phase {
    off,      // not gzip, or not begun
    inside,   // within a member, its trailer not yet seen
    between,  // a member ended whole; another may follow
    trailing, // a member ended and bytes that start none follow: they are ignored, as gzip does
    damaged,
};

struct check {
    z_stream z;
    bool z_ready;
    phase at;
    char failure[128];
};

check checks[GZIP_CHECK_LEVELS];
// The inflated bytes are only counted by zlib, never kept.
unsigned char scratch[1 << 16];

bool valid(int level)
{
    return level >= 0 && level < GZIP_CHECK_LEVELS;
}

void set_failure(check& c, const char* text)
{
    std::snprintf(c.failure, sizeof c.failure, "gzip: %s", text != nullptr ? text : "damaged data");
    c.at = phase::damaged;
}

void release(check& c)
{
    if (c.z_ready)
        inflateEnd(&c.z);
    c.z_ready = false;
}

// Starts the next member, whose first byte is at the input.
bool start_member(check& c)
{
    const int got = c.z_ready ? inflateReset(&c.z) : inflateInit2(&c.z, 16 + MAX_WBITS);
    if (got != Z_OK) {
        set_failure(c, got == Z_MEM_ERROR ? "out of memory" : c.z.msg);
        return false;
    }
    c.z_ready = true;
    c.at = phase::inside;
    return true;
}

} // namespace

void gzip_check_begin(int level)
{
    if (!valid(level))
        return;
    check& c = checks[level];
    release(c);
    c.z = z_stream{};
    c.at = phase::between;
    c.failure[0] = '\0';
}

void gzip_check_drop(int level)
{
    if (!valid(level))
        return;
    release(checks[level]);
    checks[level].at = phase::off;
}

bool gzip_check_active(int level)
{
    return valid(level) && checks[level].at != phase::off;
}

bool gzip_check_feed(int level, std::string_view bytes)
{
    if (!valid(level))
        return true;
    check& c = checks[level];
    while (!bytes.empty()) {
        if (c.at == phase::off || c.at == phase::trailing)
            return true;
        if (c.at == phase::damaged)
            return false;
        if (c.at == phase::between) {
            // Concatenated members go on; zeros or other bytes behind the
            // last one are no member, and gzip itself passes over them.
            if (bytes.front() != '\x1f') {
                c.at = phase::trailing;
                return true;
            }
            if (!start_member(c))
                return false;
        }
        c.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        const uInt take = bytes.size() < (1u << 30) ? static_cast<uInt>(bytes.size()) : (1u << 30);
        c.z.avail_in = take;
        int got = Z_OK;
        while (c.z.avail_in > 0 && got == Z_OK) {
            c.z.next_out = scratch;
            c.z.avail_out = sizeof scratch;
            got = inflate(&c.z, Z_NO_FLUSH);
        }
        bytes.remove_prefix(take - c.z.avail_in);
        if (got == Z_STREAM_END) {
            c.at = phase::between;
        } else if (got != Z_OK && got != Z_BUF_ERROR) {
            set_failure(c, got == Z_MEM_ERROR ? "out of memory" : c.z.msg);
            return false;
        }
    }
    return c.at != phase::damaged;
}

bool gzip_check_end(int level)
{
    if (!valid(level))
        return true;
    check& c = checks[level];
    if (c.at == phase::inside)
        set_failure(c, "unexpected end of data");
    release(c);
    const bool whole = c.at != phase::damaged;
    if (whole)
        c.at = phase::off;
    return whole;
}

std::string_view gzip_check_failure(int level)
{
    return valid(level) ? std::string_view(checks[level].failure) : std::string_view();
}
