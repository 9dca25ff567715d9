// Buffered byte streams over files and over bytes the program is handed, with stdio's end-of-file rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lists/file_calls.h"

// A stream's state is public so that reading the buffer costs no call;
// everything else goes through the functions below.
constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 18;

// Fills buf with up to capacity bytes of a stream that is no file; returns
// the count, 0 at the end, or -1 on failure, whose words the reader keeps
// for its caller (the stream's reason is then EIO).
using stream_reader = long long (*)(void* context, char* buf, std::size_t capacity);

struct byte_stream {
    int fd;
    bool in_use;
    bool append;
    bool eof;
    bool read_failed;
    bool write_failed;
    int error; // the system's reason for the first failed read or write
    char* buf;
    std::size_t rpos; // next unread byte of the read window
    std::size_t rlen; // end of the read window
    std::size_t wlen; // bytes waiting to be written
    std::int64_t base; // file offset of buf[0]
    stream_reader reader; // where the bytes come from when fd is -1
    void* reader_context;
    std::int64_t failed_at;    // file offset where the failed write began
    std::size_t failed_done;   // bytes of it that got there, still at the buffer's start
};

enum class seek_from { start, current, end };

// A stream just opened, or why it could not be.
struct opened_stream {
    byte_stream* stream; // nullptr on failure
    failure_reason why;
};
// Opens path with mode "rb", "r+b", "a+b" or "w+b" as stdio would.
[[nodiscard]] opened_stream stream_open(std::string_view path, std::string_view mode);
// Opens a read-only stream whose bytes come from reader; it cannot seek.
[[nodiscard]] byte_stream* stream_open_reader(stream_reader reader, void* context);
// Takes over an open descriptor; append when every write must go to the
// end. Returns nullptr (the descriptor closed) when no slot is free.
[[nodiscard]] byte_stream* stream_adopt(int fd, bool append);
// Where the write that failed began in the file, and the bytes of it that
// got there; valid until the stream is written again.
struct failed_write {
    std::int64_t at; // -1 when not known
    std::string_view done;
};
[[nodiscard]] failed_write stream_failed_write(const byte_stream* stream);
// Returns the bytes that fit in the buffer before it must be written out.
[[nodiscard]] inline std::size_t stream_room(const byte_stream* stream)
{
    return stream->rlen == 0 ? STREAM_BUFFER_SIZE - stream->wlen : 0;
}
// Writes out what is buffered; returns false when a byte did not get there.
bool stream_flush(byte_stream* stream);
// Cuts the file at size bytes; returns false when it cannot be done.
[[nodiscard]] bool stream_truncate(byte_stream* stream, std::int64_t size);
// Writes out what is buffered and makes the system put it on disk; returns
// false when a byte did not get there.
[[nodiscard]] bool stream_sync(byte_stream* stream);
// Returns true when every byte written reached the file and the close succeeded.
bool stream_close(byte_stream* stream);
// Flushes and closes every stream still open (the exit clean-up).
void stream_close_all();

// Returns the next byte, or -1 with the end-of-file indicator set.
[[nodiscard]] int stream_getc(byte_stream* stream);
// Reads the next block into the buffer once its bytes are all consumed.
void stream_fill(byte_stream* stream);
// Reads until the buffer is full, the stream ends or enough (when given)
// says the bytes gathered are enough, and returns the bytes buffered ahead
// of the read position: a pipe's first bytes, for telling what it holds.
[[nodiscard]] std::string_view stream_gather(byte_stream* stream, bool (*enough)(std::string_view bytes) = nullptr);
// Returns the bytes buffered ahead of the read position without reading more.
[[nodiscard]] inline std::string_view stream_buffered(const byte_stream* stream)
{
    return std::string_view(stream->buf + stream->rpos, stream->rlen - stream->rpos);
}
// Returns the bytes buffered ahead of the read position, reading more when
// none are; empty (end-of-file indicator set) at the end or on a read error.
[[nodiscard]] inline std::string_view stream_peek(byte_stream* stream)
{
    if (stream->rpos == stream->rlen)
        stream_fill(stream);
    return stream_buffered(stream);
}
// Consumes n bytes of what stream_peek returned.
inline void stream_skip(byte_stream* stream, std::size_t n)
{
    const std::size_t left = stream->rlen - stream->rpos;
    stream->rpos += n < left ? n : left;
}

// Writes what does not fit the buffer; stream_write's slow way.
bool stream_write_through(byte_stream* stream, std::string_view bytes);
// Returns false when the bytes could not be written.
inline bool stream_write(byte_stream* stream, std::string_view bytes)
{
    // Most writes are short records that just go into the buffer.
    if (stream->rlen == 0 && bytes.size() <= STREAM_BUFFER_SIZE - stream->wlen) {
        std::memcpy(stream->buf + stream->wlen, bytes.data(), bytes.size());
        stream->wlen += bytes.size();
        return !stream->write_failed;
    }
    return stream_write_through(stream, bytes);
}
// Returns false when the position cannot be set; clears the end-of-file indicator.
bool stream_seek(byte_stream* stream, std::int64_t offset, seek_from whence);
// Returns the offset of the next byte to be read or written.
[[nodiscard]] std::int64_t stream_tell(byte_stream* stream);
// Returns the end-of-file indicator.
[[nodiscard]] inline bool stream_eof(const byte_stream* stream)
{
    return stream->eof;
}
// Returns true after a failed read.
[[nodiscard]] bool stream_read_failed(const byte_stream* stream);
// Returns true after a failed write or flush.
[[nodiscard]] bool stream_write_failed(const byte_stream* stream);
// Returns the system's reason for the first failed read, write, seek or cut; none when none failed.
[[nodiscard]] failure_reason stream_error(const byte_stream* stream);
// Returns true when a read may wait for its bytes (a pipe, a terminal, a
// device); false for a regular file and for a stream fed by the program.
[[nodiscard]] bool stream_may_wait(const byte_stream* stream);
// Returns the size of the regular file under the stream, 0 for anything else.
[[nodiscard]] std::int64_t stream_file_size(const byte_stream* stream);
// Returns the descriptor under the stream.
[[nodiscard]] int stream_descriptor(const byte_stream* stream);
