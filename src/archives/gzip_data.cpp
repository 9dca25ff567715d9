// Gzip data inflated with zlib, which checks every member's CRC and length as the archive library does not.
#include "archives/gzip_data.h"

#include <cstdio>
#include <cstring>

namespace {

// Where a stream stands between its members.
constexpr int IN_MEMBER = 0; // within a member, its trailer not yet seen
constexpr int BETWEEN = 1;   // a member ended whole; another may follow
constexpr int FINISHED = 2;  // the data has ended

long long fail(gzip_data& s, gzip_fault fault, const char* words = nullptr)
{
    s.fault = fault;
    std::snprintf(s.failure, sizeof s.failure, "%s", words != nullptr ? words : "");
    return -1;
}

// Starts the member whose first byte is next in the input.
bool start_member(gzip_data& s)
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
    s.at = IN_MEMBER;
    return true;
}

} // namespace

void gzip_begin(gzip_data& s, gzip_input input, void* context)
{
    gzip_end(s);
    s.input = input;
    s.context = context;
    s.pending = {};
    s.header = gz_header{};
    s.first_member = true;
    s.at = BETWEEN;
    std::memset(s.name, 0, sizeof s.name);
    s.fault = gzip_fault::none;
    s.failure[0] = '\0';
}

long long gzip_read(gzip_data& s, char* out, std::size_t capacity)
{
    std::size_t produced = 0;
    while (produced < capacity && s.at != FINISHED) {
        if (s.pending.empty()) {
            bool failed = false;
            s.pending = s.input(s.context, failed);
            if (failed)
                return fail(s, gzip_fault::unreadable);
        }
        if (s.pending.empty()) {
            if (s.at == IN_MEMBER)
                return fail(s, gzip_fault::cut_short);
            s.at = FINISHED;
            break;
        }
        if (s.at == BETWEEN) {
            // Members may follow one another; zeros or other bytes behind
            // the last one are no member, and gzip itself passes over them.
            if (s.pending.front() != '\x1f') {
                s.at = FINISHED;
                break;
            }
            if (!start_member(s))
                return fail(s, gzip_fault::no_memory);
        }
        const uInt given = s.pending.size() < (1u << 30) ? static_cast<uInt>(s.pending.size()) : (1u << 30);
        const std::size_t room = capacity - produced;
        s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.pending.data()));
        s.z.avail_in = given;
        s.z.next_out = reinterpret_cast<Bytef*>(out + produced);
        s.z.avail_out = room < (1u << 30) ? static_cast<uInt>(room) : (1u << 30);
        const uInt out_before = s.z.avail_out;
        const int got = inflate(&s.z, Z_NO_FLUSH);
        s.pending.remove_prefix(given - s.z.avail_in);
        produced += out_before - s.z.avail_out;
        if (got == Z_STREAM_END)
            s.at = BETWEEN;
        else if (got != Z_OK && got != Z_BUF_ERROR)
            return got == Z_MEM_ERROR ? fail(s, gzip_fault::no_memory) : fail(s, gzip_fault::damaged, s.z.msg);
    }
    return static_cast<long long>(produced);
}

std::string_view gzip_name(const gzip_data& s)
{
    if (s.header.done != 1 || s.header.name == Z_NULL)
        return {};
    return std::string_view(s.name, strnlen(s.name, sizeof s.name - 1));
}

std::string_view gzip_failure(const gzip_data& s)
{
    return s.failure;
}

void gzip_end(gzip_data& s)
{
    if (s.z_ready)
        inflateEnd(&s.z);
    s.z = z_stream{};
    s.z_ready = false;
    s.input = nullptr;
    s.context = nullptr;
    s.pending = {};
}
