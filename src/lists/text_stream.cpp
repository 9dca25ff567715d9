// Buffered binary file streams over the system's files, with stdio's end-of-file rules.
#include "lists/text_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "lists/file_calls.h"

namespace {

// A run has at most five streams open at once: the user list, the list
// file and, inside archives nested three deep, a member at each level. The
// rest are spares for the tests, which keep a few of their own.
constexpr std::size_t STREAM_SLOTS = 8;

char stream_buffers[STREAM_SLOTS][STREAM_BUFFER_SIZE];
const volatile std::sig_atomic_t* stop_flag = nullptr;
text_stream streams[STREAM_SLOTS];

text_stream* claim_slot(int fd, bool append)
{
    for (std::size_t i = 0; i < STREAM_SLOTS; ++i) {
        if (!streams[i].in_use) {
            text_stream& s = streams[i];
            s = text_stream{};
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

// After a failed write of the buffer from file offset start, of which done
// bytes got there: the file is cut behind the last whole line among them.
void cut_back_to_line_end(text_stream* s, std::int64_t start, std::size_t done)
{
    std::size_t keep = done;
    while (keep > 0 && s->buf[keep - 1] != '\n')
        --keep;
    if (keep < done || done == 0) {
        // The failed write is what is reported; a part line a failed cut
        // leaves is mended by the next run that appends.
        const int reason = errno;
        static_cast<void>(file_cut(s->fd, start + static_cast<std::int64_t>(keep)));
        errno = reason;
    }
}

bool flush_writes(text_stream* s)
{
    if (s->wlen == 0)
        return !s->write_failed;
    // An appending stream writes at the end, wherever that is now.
    const std::int64_t start = s->append ? file_seek(s->fd, 0, SEEK_END) : s->base;
    const std::size_t done = s->write_failed ? 0 : write_all(s->fd, s->buf, s->wlen);
    if (done < s->wlen) {
        if (!s->write_failed)
            s->error = errno != 0 ? errno : EIO;
        if (s->whole_lines && !s->write_failed && start >= 0)
            cut_back_to_line_end(s, start, done);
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

// Reads up to capacity bytes into buf; -1 (errno set) on failure, and at once when a stop was asked for.
long long read_some(text_stream* s, char* buf, std::size_t capacity)
{
    if (stop_flag != nullptr && *stop_flag != 0) {
        errno = EINTR;
        return -1;
    }
    return s->reader != nullptr ? s->reader(s->reader_context, buf, capacity) : file_read(s->fd, buf, capacity);
}

void note_read_failure(text_stream* s)
{
    // Interrupted reads end here too: the caller looks at why it stopped.
    if (!s->read_failed && !s->write_failed)
        s->error = errno;
    s->read_failed = true;
    s->eof = true;
}

} // namespace

void stream_fill(text_stream* s)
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

std::string_view stream_gather(text_stream* s, bool (*enough)(std::string_view bytes))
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

bool copy_path(std::span<char> out, std::string_view path)
{
    if (out.empty() || path.size() >= out.size() || path.find('\0') != std::string_view::npos)
        return false;
    std::memcpy(out.data(), path.data(), path.size());
    out[path.size()] = '\0';
    return true;
}

void stream_stop_reads_on(const volatile std::sig_atomic_t* flag)
{
    stop_flag = flag;
}

text_stream* stream_open(std::string_view path, std::string_view mode)
{
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path)) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return nullptr;
    }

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
        return nullptr;
    const int fd = file_open(cpath, flags);
    if (fd < 0)
        return nullptr;
    return stream_adopt(fd, (flags & O_APPEND) != 0);
}

text_stream* stream_open_reader(stream_reader reader, void* context)
{
    text_stream* s = claim_slot(-1, false);
    if (s != nullptr) {
        s->reader = reader;
        s->reader_context = context;
    }
    return s;
}

text_stream* stream_adopt(int fd, bool append)
{
    text_stream* s = claim_slot(fd, append);
    if (s != nullptr && append) {
        const std::int64_t end = file_seek(fd, 0, SEEK_END);
        s->base = end >= 0 ? end : 0;
    }
    return s;
}

void stream_keep_whole_lines(text_stream* s)
{
    s->whole_lines = true;
}

bool stream_flush(text_stream* s)
{
    return flush_writes(s);
}

bool stream_truncate(text_stream* s, std::int64_t size)
{
    if (!flush_writes(s))
        return false;
    return file_cut(s->fd, size);
}

bool stream_sync(text_stream* s)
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

bool stream_close(text_stream* s)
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
    for (text_stream& s : streams)
        if (s.in_use)
            stream_close(&s);
}

int stream_getc(text_stream* s)
{
    if (s->rpos == s->rlen) {
        stream_fill(s);
        if (s->rlen == 0)
            return -1;
    }
    return static_cast<unsigned char>(s->buf[s->rpos++]);
}

bool stream_write_through(text_stream* s, std::string_view bytes)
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

bool stream_seek(text_stream* s, std::int64_t offset, seek_from whence)
{
    flush_writes(s);
    std::int64_t target = offset;
    if (whence == seek_from::current) {
        target = stream_tell(s) + offset;
    } else if (whence == seek_from::end) {
        const std::int64_t end = file_seek(s->fd, 0, SEEK_END);
        if (end < 0)
            return false;
        target = end + offset;
        s->base += static_cast<std::int64_t>(s->rlen);
        s->rpos = 0;
        s->rlen = 0;
    }
    if (target < 0)
        return false;
    s->eof = false;
    // A seek inside the window keeps the buffered bytes.
    if (s->rlen > 0 && target >= s->base && target <= s->base + static_cast<std::int64_t>(s->rlen)) {
        s->rpos = static_cast<std::size_t>(target - s->base);
        return true;
    }
    if (file_seek(s->fd, target, SEEK_SET) < 0)
        return false;
    s->base = target;
    s->rpos = 0;
    s->rlen = 0;
    return true;
}

std::int64_t stream_tell(text_stream* s)
{
    if (s->wlen > 0)
        return s->base + static_cast<std::int64_t>(s->wlen);
    return s->base + static_cast<std::int64_t>(s->rpos);
}

bool stream_read_failed(const text_stream* s)
{
    return s->read_failed;
}

bool stream_write_failed(const text_stream* s)
{
    return s->write_failed;
}

bool stream_may_wait(const text_stream* s)
{
    return s->fd >= 0 && !file_is_regular(s->fd);
}

std::int64_t stream_file_size(const text_stream* s)
{
    return s->fd >= 0 ? file_size(s->fd) : 0;
}

int stream_error(const text_stream* s)
{
    return s->error;
}

int stream_descriptor(const text_stream* s)
{
    return s->fd;
}
