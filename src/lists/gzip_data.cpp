// Gzip data inflated with zlib, which checks every member's CRC and length as the archive library does not.
#include "lists/gzip_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "lists/byte_stream.h"

namespace {

// Where a stream stands between its members.
enum class phase {
    member,   // within a member, its trailer not yet seen
    between,  // a member ended whole; another may follow
    finished, // the data has ended
};

struct inflating {
    z_stream z;
    gz_header header;
    bool z_ready;
    bool first_member;
    phase at;
    byte_stream* source;
    char name[256];
    char failure[128];
};

inflating streams[GZIP_STREAMS];

bool valid(int n)
{
    return n >= 0 && n < GZIP_STREAMS;
}

long long fail(inflating& s, const char* why)
{
    std::snprintf(s.failure, sizeof s.failure, "gzip: %s", why != nullptr ? why : "damaged data");
    return -1;
}

// Starts the member whose first byte is next in the source.
bool start_member(inflating& s)
{
    const int got = s.z_ready ? inflateReset(&s.z) : inflateInit2(&s.z, 16 + MAX_WBITS);
    if (got != Z_OK)
        return false;
    s.z_ready = true;
    if (s.first_member) {
        // The file name the first header carries, for showing.
        s.header = gz_header{};
        s.header.name = reinterpret_cast<Bytef*>(s.name);
        s.header.name_max = sizeof s.name - 1;
        inflateGetHeader(&s.z, &s.header);
        s.first_member = false;
    }
    s.at = phase::member;
    return true;
}

} // namespace

bool gzip_begin(int n, byte_stream* source)
{
    if (!valid(n))
        return false;
    gzip_end(n);
    inflating& s = streams[n];
    s.source = source;
    s.first_member = true;
    s.at = phase::between;
    std::memset(s.name, 0, sizeof s.name);
    s.failure[0] = '\0';
    return true;
}

long long gzip_read(int n, char* out, std::size_t capacity)
{
    if (!valid(n))
        return -1;
    inflating& s = streams[n];
    std::size_t produced = 0;
    while (produced < capacity && s.at != phase::finished) {
        const std::string_view bytes = stream_peek(s.source);
        if (bytes.empty()) {
            if (stream_read_failed(s.source)) {
                char words[FAILURE_TEXT_CAPACITY];
                return fail(s, describe_failure(stream_error(s.source), words).data());
            }
            if (s.at == phase::member)
                return fail(s, "unexpected end of data");
            s.at = phase::finished;
            break;
        }
        if (s.at == phase::between) {
            // Members may follow one another; zeros or other bytes behind
            // the last one are no member, and gzip itself passes over them.
            if (bytes.front() != '\x1f') {
                s.at = phase::finished;
                break;
            }
            if (!start_member(s))
                return fail(s, "out of memory");
        }
        const uInt given = bytes.size() < (1u << 30) ? static_cast<uInt>(bytes.size()) : (1u << 30);
        const std::size_t room = capacity - produced;
        s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        s.z.avail_in = given;
        s.z.next_out = reinterpret_cast<Bytef*>(out + produced);
        s.z.avail_out = room < (1u << 30) ? static_cast<uInt>(room) : (1u << 30);
        const uInt out_before = s.z.avail_out;
        const int got = inflate(&s.z, Z_NO_FLUSH);
        stream_skip(s.source, given - s.z.avail_in);
        produced += out_before - s.z.avail_out;
        if (got == Z_STREAM_END)
            s.at = phase::between;
        else if (got != Z_OK && got != Z_BUF_ERROR)
            return fail(s, got == Z_MEM_ERROR ? "out of memory" : s.z.msg);
    }
    return static_cast<long long>(produced);
}

std::string_view gzip_name(int n)
{
    if (!valid(n) || streams[n].header.done != 1 || streams[n].header.name == Z_NULL)
        return {};
    return std::string_view(streams[n].name, strnlen(streams[n].name, sizeof streams[n].name - 1));
}

std::string_view gzip_failure(int n)
{
    return valid(n) ? std::string_view(streams[n].failure) : std::string_view();
}

void gzip_end(int n)
{
    if (!valid(n))
        return;
    inflating& s = streams[n];
    if (s.z_ready)
        inflateEnd(&s.z);
    s.z = z_stream{};
    s.z_ready = false;
    s.source = nullptr;
}
