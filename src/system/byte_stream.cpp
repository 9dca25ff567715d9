// Buffered byte streams that read files and bytes the program is handed, with stdio's end-of-file rules.
#include "system/byte_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "system/file_calls.h"

namespace {

// A stream and its buffer are one allocation, the opener's until it closes
// the stream: nothing of a stream outlives it, and as many are open as
// their openers hold.
struct stream_room {
    byte_stream stream;
    char buffer[STREAM_BUFFER_SIZE];
};

byte_stream* new_stream(int fd)
{
    auto* room = static_cast<stream_room*>(std::malloc(sizeof(stream_room)));
    if (room == nullptr) {
        if (fd >= 0)
            file_close(fd);
        return nullptr;
    }
    byte_stream& s = room->stream;
    s = byte_stream{};
    s.fd = fd;
    s.buf = room->buffer;
    s.home = s.buf;
    // What the file is does not change while it is open: asked once.
    s.regular_size = fd >= 0 ? file_regular_size(fd) : -1;
    return &s;
}

// Keeps the reason of a failed seek for stream_error; returns false.
bool seek_failed(byte_stream* s)
{
    if (s->error.error == 0 && s->error.system == 0)
        s->error = errno_reason();
    return false;
}

// Reads up to capacity bytes into buf; -1 on failure.
long long read_some(byte_stream* s, char* buf, std::size_t capacity)
{
    return s->reader != nullptr ? s->reader(s->reader_context, buf, capacity) : file_read(s->fd, buf, capacity);
}

void note_read_failure(byte_stream* s)
{
    // Interrupted reads end here too: the caller looks at why it stopped.
    // A stream fed by the program says its own words where it reads from.
    if (!s->read_failed)
        s->error = s->reader != nullptr || errno == 0 ? failure_reason{EIO, 0} : errno_reason();
    s->read_failed = true;
    s->eof = true;
}

} // namespace

void stream_fill(byte_stream* s)
{
    s->base += static_cast<std::int64_t>(s->rlen);
    s->rpos = 0;
    s->rlen = 0;
    long long n = 0;
    if (s->lender != nullptr) {
        char* block = nullptr;
        n = s->lender(s->lender_context, &block);
        if (n > 0)
            s->buf = block;
    } else {
        n = read_some(s, s->buf, STREAM_BUFFER_SIZE);
    }
    if (n < 0) {
        note_read_failure(s);
        return;
    }
    if (n == 0) {
        s->eof = true;
        return;
    }
    s->rlen = static_cast<std::size_t>(n);
}

std::string_view stream_gather(byte_stream* s, bool (*enough)(std::string_view bytes))
{
    if (s->rpos > 0 || s->buf != s->home) {
        // A lent block is gathered from into the stream's own buffer.
        std::memmove(s->home, s->buf + s->rpos, s->rlen - s->rpos);
        s->buf = s->home;
        s->base += static_cast<std::int64_t>(s->rpos);
        s->rlen -= s->rpos;
        s->rpos = 0;
    }
    while (!s->eof && s->rlen < STREAM_BUFFER_SIZE) {
        const long long n = read_some(s, s->buf + s->rlen, STREAM_BUFFER_SIZE - s->rlen);
        if (n < 0) {
            // What was gathered stays readable; the failure shows once it is used up.
            if (s->rlen == 0)
                note_read_failure(s);
            break;
        }
        if (n == 0) {
            // The end shows when the bytes gathered are used up, as it would have.
            if (s->rlen == 0)
                s->eof = true;
            break;
        }
        s->rlen += static_cast<std::size_t>(n);
        if (enough != nullptr && enough(stream_buffered(s)))
            break;
    }
    return stream_buffered(s);
}

namespace {

int open_descriptor(std::string_view path, bool regular_only, failure_reason& why)
{
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path)) {
        why = {path.empty() ? ENOENT : ENAMETOOLONG, 0};
        return -1;
    }
    const int fd = regular_only ? file_open_regular(cpath) : file_open(cpath, O_RDONLY);
    if (fd < 0)
        why = errno_reason();
    return fd;
}

opened_stream open_with(std::string_view path, bool regular_only)
{
    failure_reason why{};
    const int fd = open_descriptor(path, regular_only, why);
    if (fd < 0)
        return {nullptr, why};
    byte_stream* stream = stream_adopt(fd);
    return {stream, stream != nullptr ? failure_reason{} : failure_reason{ENOMEM, 0}};
}

} // namespace

int stream_open_descriptor(std::string_view path, failure_reason& why)
{
    return open_descriptor(path, false, why);
}

opened_stream stream_open(std::string_view path)
{
    return open_with(path, false);
}

opened_stream stream_open_regular(std::string_view path)
{
    return open_with(path, true);
}

byte_stream* stream_open_reader(stream_reader reader, void* context)
{
    byte_stream* s = new_stream(-1);
    if (s != nullptr) {
        s->reader = reader;
        s->reader_context = context;
    }
    return s;
}

void stream_set_reader(byte_stream* s, stream_reader reader, void* context)
{
    s->reader = reader;
    s->reader_context = context;
}

void stream_set_lender(byte_stream* s, stream_lender lender, void* context)
{
    s->lender = lender;
    s->lender_context = context;
}

byte_stream* stream_adopt(int fd)
{
    return new_stream(fd);
}

bool stream_close(byte_stream* s, failure_reason* why)
{
    if (s == nullptr)
        return false;
    bool ok = true;
    if (s->fd >= 0 && !file_close(s->fd)) {
        ok = false;
        if (why != nullptr)
            *why = errno_reason();
    }
    // The stream is the first member of its room.
    std::free(reinterpret_cast<stream_room*>(s));
    return ok;
}

bool stream_seek(byte_stream* s, std::int64_t offset, seek_from whence)
{
    std::int64_t target = offset;
    if (whence == seek_from::current) {
        target = stream_tell(s) + offset;
    } else if (whence == seek_from::end) {
        const std::int64_t end = file_seek(s->fd, 0, SEEK_END);
        if (end < 0)
            return seek_failed(s);
        target = end + offset;
        s->base += static_cast<std::int64_t>(s->rlen);
        s->rpos = 0;
        s->rlen = 0;
    }
    if (target < 0) {
        errno = EINVAL;
        return seek_failed(s);
    }
    s->eof = false;
    // A seek inside the window keeps the buffered bytes.
    if (s->rlen > 0 && target >= s->base && target <= s->base + static_cast<std::int64_t>(s->rlen)) {
        s->rpos = static_cast<std::size_t>(target - s->base);
        return true;
    }
    if (file_seek(s->fd, target, SEEK_SET) < 0)
        return seek_failed(s);
    s->base = target;
    s->rpos = 0;
    s->rlen = 0;
    return true;
}

std::int64_t stream_tell(byte_stream* s)
{
    return s->base + static_cast<std::int64_t>(s->rpos);
}

bool stream_read_failed(const byte_stream* s)
{
    return s->read_failed;
}

bool stream_may_wait(const byte_stream* s)
{
    return s->fd >= 0 && s->regular_size < 0;
}

std::int64_t stream_file_size(const byte_stream* s)
{
    return s->regular_size > 0 ? s->regular_size : 0;
}

failure_reason stream_error(const byte_stream* s)
{
    return s->error;
}
