// Buffered byte streams that read files and bytes the program is handed, with stdio's end-of-file rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/file_calls.h"

// A stream's state is public so that reading the buffer costs no call;
// everything else goes through the functions below.
constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 18;

// Fills buf with up to capacity bytes of a stream that is no file; returns
// the count, 0 at the end, or -1 on failure, whose words the reader keeps
// for its caller (the stream's reason is then EIO).
using stream_reader = long long (*)(void* context, char* buf, std::size_t capacity);
// Lends the next block of a stream's bytes, the stream's until the lender
// is called again; returns its size, 0 at the end, or -1 on failure.
using stream_lender = long long (*)(void* context, char** block);

struct byte_stream {
    int fd;
    bool eof;
    bool read_failed;
    failure_reason error; // the system's reason for the first failed read or seek
    char* buf;        // the read window's bytes: home, or a block lent
    char* home;       // the stream's own buffer
    std::size_t rpos; // next unread byte of the read window
    std::size_t rlen; // end of the read window
    std::int64_t base; // file offset of buf[0]
    stream_reader reader; // where the bytes come from when fd is -1
    void* reader_context;
    stream_lender lender; // where the windows come from once set, but for gathering
    void* lender_context;
    std::int64_t regular_size; // the file's size when adopted; -1 for no regular file
};

enum class seek_from { start, current, end };

// A stream just opened, or why it could not be.
struct opened_stream {
    byte_stream* stream; // nullptr on failure
    failure_reason why;
};
// Opens path for reading.
[[nodiscard]] opened_stream stream_open(std::string_view path);
// Opens path for reading and returns its descriptor, for a stream to adopt
// once it is read (stream_adopt): a file found long before it is read
// holds no stream's buffer meanwhile. -1 on failure, its reason in why.
[[nodiscard]] int stream_open_descriptor(std::string_view path, failure_reason& why);
// Opens path for reading only when it is a regular file, never waiting on
// a FIFO or a device: for files looked at, not named by the operator.
[[nodiscard]] opened_stream stream_open_regular(std::string_view path);
// Opens a read-only stream whose bytes come from reader; it cannot seek.
[[nodiscard]] byte_stream* stream_open_reader(stream_reader reader, void* context);
// Has a stream opened from a reader take its bytes from reader from now
// on, behind those it has buffered.
void stream_set_reader(byte_stream* stream, stream_reader reader, void* context);
// Has such a stream take each next window as a block lent by lender, with
// no copy; gathering still copies through the reader, into the stream's
// own buffer.
void stream_set_lender(byte_stream* stream, stream_lender lender, void* context);
// Takes over a descriptor open for reading. Returns nullptr (the
// descriptor closed) when there is no memory for the stream.
[[nodiscard]] byte_stream* stream_adopt(int fd);
// Closes the stream and lets its memory go (nullptr is let be). Returns
// false when the descriptor's close reported a failure, its reason in why
// where given.
bool stream_close(byte_stream* stream, failure_reason* why = nullptr);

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

// Returns false when the position cannot be set; clears the end-of-file indicator.
bool stream_seek(byte_stream* stream, std::int64_t offset, seek_from whence);
// Returns the offset of the next byte to be read.
[[nodiscard]] std::int64_t stream_tell(byte_stream* stream);
// Returns the end-of-file indicator.
[[nodiscard]] inline bool stream_eof(const byte_stream* stream)
{
    return stream->eof;
}
// Returns true after a failed read.
[[nodiscard]] bool stream_read_failed(const byte_stream* stream);
// Reads the stream on to its end, its bytes unused, so that whatever
// checks its reading (an archive's, a member's) sees all of it; false when
// a read failed.
inline bool stream_drain(byte_stream* stream)
{
    for (std::string_view bytes = stream_peek(stream); !bytes.empty(); bytes = stream_peek(stream))
        stream_skip(stream, bytes.size());
    return !stream_read_failed(stream);
}
// Returns the system's reason for the first failed read or seek; none when none failed.
[[nodiscard]] failure_reason stream_error(const byte_stream* stream);
// Returns true when a read may wait for its bytes (a pipe, a terminal, a
// device); false for a regular file and for a stream fed by the program.
[[nodiscard]] bool stream_may_wait(const byte_stream* stream);
// Returns the size of the regular file under the stream as it was when the
// stream took it over, 0 for anything else.
[[nodiscard]] std::int64_t stream_file_size(const byte_stream* stream);
