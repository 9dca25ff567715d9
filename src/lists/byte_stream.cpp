// Buffered byte streams over files and over bytes the program is handed, with stdio's end-of-file rules.
#include "lists/byte_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "lists/file_calls.h"

namespace {

// A run has at most five streams open at once: the user list, the list
// file and, inside archives nested three deep, a member at each level.
constexpr std::size_t STREAM_SLOTS = 5;

char stream_buffers[STREAM_SLOTS][STREAM_BUFFER_SIZE];
byte_stream streams[STREAM_SLOTS];

byte_stream* claim_slot(int fd, bool append)
{
    for (std::size_t i = 0; i < STREAM_SLOTS; ++i) {
        if (!streams[i].in_use) {
            byte_stream& s = streams[i];
            s = byte_stream{};
            s.fd = fd;
            s.in_use = true;
            s.append = append;
            s.buf = stream_buffers[i];
            return &s;
        }
    }
    if (fd >= 0)
        file_close(fd);
    return nullptr;
}

// Returns the number of bytes written, short of len when a write failed.
std::size_t write_all(int fd, const char* data, std::size_t len)
{
    std::size_t done = 0;
    while (done < len) {
        const long long n = file_write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Keeps the reason of a failed seek or cut for stream_error; returns false.
bool seek_failed(byte_stream* s)
{
    if (s->error == 0)
        s->error = errno != 0 ? errno : EIO;
    return false;
}

bool flush_writes(byte_stream* s)
{
    if (s->wlen == 0)
        return !s->write_failed;
    // An appending stream writes at the end, wherever that is now.
    const std::int64_t start = s->append ? file_seek(s->fd, 0, SEEK_END) : s->base;
    const std::size_t done = s->write_failed ? 0 : write_all(s->fd, s->buf, s->wlen);
    if (done < s->wlen) {
        if (!s->write_failed) {
            s->error = errno != 0 ? errno : EIO;
            s->failed_at = start;
            s->failed_done = done;
        }
        s->write_failed = true;
    }
    if (s->append) {
        const std::int64_t end = file_seek(s->fd, 0, SEEK_CUR);
        s->base = end >= 0 ? end : s->base + static_cast<std::int64_t>(s->wlen);
    } else {
        s->base += static_cast<std::int64_t>(s->wlen);
    }
    s->wlen = 0;
    return !s->write_failed;
}

} // namespace

namespace {

// Reads up to capacity bytes into buf; -1 on failure.
long long read_some(byte_stream* s, char* buf, std::size_t capacity)
{
    return s->reader != nullptr ? s->reader(s->reader_context, buf, capacity) : file_read(s->fd, buf, capacity);
}

void note_read_failure(byte_stream* s)
{
    // Interrupted reads end here too: the caller looks at why it stopped.
    // A stream fed by the program says its own words where it reads from.
    if (!s->read_failed && !s->write_failed)
        s->error = s->reader != nullptr || errno == 0 ? EIO : errno;
    s->read_failed = true;
    s->eof = true;
}

} // namespace

void stream_fill(byte_stream* s)
{
    flush_writes(s);
    s->base += static_cast<std::int64_t>(s->rlen);
    s->rpos = 0;
    s->rlen = 0;
    const long long n = read_some(s, s->buf, STREAM_BUFFER_SIZE);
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
    flush_writes(s);
    if (s->rpos > 0) {
        std::memmove(s->buf, s->buf + s->rpos, s->rlen - s->rpos);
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

opened_stream stream_open(std::string_view path, std::string_view mode)
{
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path))
        return {nullptr, {path.empty() ? ENOENT : ENAMETOOLONG, 0}};
    int flags = 0;
    if (mode == "rb")
        flags = O_RDONLY;
    else if (mode == "r+b")
        flags = O_RDWR;
    else if (mode == "a+b")
        flags = O_RDWR | O_CREAT | O_APPEND;
    else if (mode == "w+b")
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else
        return {nullptr, {EINVAL, 0}};
    const int fd = file_open(cpath, flags);
    if (fd < 0)
        return {nullptr, errno_reason()};
    byte_stream* stream = stream_adopt(fd, (flags & O_APPEND) != 0);
    return {stream, stream != nullptr ? failure_reason{} : failure_reason{EMFILE, 0}};
}

byte_stream* stream_open_reader(stream_reader reader, void* context)
{
    byte_stream* s = claim_slot(-1, false);
    if (s != nullptr) {
        s->reader = reader;
        s->reader_context = context;
    }
    return s;
}

byte_stream* stream_adopt(int fd, bool append)
{
    byte_stream* s = claim_slot(fd, append);
    if (s != nullptr && append) {
        const std::int64_t end = file_seek(fd, 0, SEEK_END);
        s->base = end >= 0 ? end : 0;
    }
    return s;
}

failed_write stream_failed_write(const byte_stream* s)
{
    if (!s->write_failed)
        return {-1, {}};
    return {s->failed_at, std::string_view(s->buf, s->failed_done)};
}

bool stream_flush(byte_stream* s)
{
    return flush_writes(s);
}

bool stream_truncate(byte_stream* s, std::int64_t size)
{
    if (!flush_writes(s))
        return false;
    return file_cut(s->fd, size) || seek_failed(s);
}

bool stream_sync(byte_stream* s)
{
    if (!flush_writes(s))
        return false;
    const bool synced = file_sync(s->fd);
    if (!synced) {
        s->error = errno;
        s->write_failed = true;
    }
    return synced;
}

bool stream_close(byte_stream* s)
{
    if (s == nullptr || !s->in_use)
        return false;
    bool ok = flush_writes(s);
    if (s->fd >= 0 && !file_close(s->fd) && ok) {
        s->error = errno;
        ok = false;
    }
    s->in_use = false;
    s->fd = -1;
    return ok;
}

void stream_close_all()
{
    for (byte_stream& s : streams)
        if (s.in_use)
            stream_close(&s);
}

int stream_getc(byte_stream* s)
{
    if (s->rpos == s->rlen) {
        stream_fill(s);
        if (s->rlen == 0)
            return -1;
    }
    return static_cast<unsigned char>(s->buf[s->rpos++]);
}

bool stream_write_through(byte_stream* s, std::string_view bytes)
{
    if (s->rlen > 0) {
        // Leave the read window: the file position goes back to where the reader is.
        const std::int64_t at = s->base + static_cast<std::int64_t>(s->rpos);
        if (!s->append)
            file_seek(s->fd, at, SEEK_SET);
        s->base = at;
        s->rpos = 0;
        s->rlen = 0;
    }
    while (!bytes.empty()) {
        if (s->wlen == STREAM_BUFFER_SIZE && !flush_writes(s))
            return false;
        const std::size_t room = STREAM_BUFFER_SIZE - s->wlen;
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        std::memcpy(s->buf + s->wlen, bytes.data(), n);
        s->wlen += n;
        bytes.remove_prefix(n);
    }
    return !s->write_failed;
}

bool stream_seek(byte_stream* s, std::int64_t offset, seek_from whence)
{
    flush_writes(s);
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
    if (s->wlen > 0)
        return s->base + static_cast<std::int64_t>(s->wlen);
    return s->base + static_cast<std::int64_t>(s->rpos);
}

bool stream_read_failed(const byte_stream* s)
{
    return s->read_failed;
}

bool stream_write_failed(const byte_stream* s)
{
    return s->write_failed;
}

bool stream_may_wait(const byte_stream* s)
{
    return s->fd >= 0 && !file_is_regular(s->fd);
}

std::int64_t stream_file_size(const byte_stream* s)
{
    return s->fd >= 0 ? file_size(s->fd) : 0;
}

failure_reason stream_error(const byte_stream* s)
{
    return {s->error, 0};
}

int stream_descriptor(const byte_stream* s)
{
    return s->fd;
}
