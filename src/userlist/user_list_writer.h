// The user list's writer: records gathered and written out whole, a failed write cut back to the last whole line, the file put on disk and closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "system/file_calls.h"

// Records are gathered this many bytes at a time before they are written.
constexpr std::size_t WRITER_BUFFER_SIZE = std::size_t{1} << 18;

// One open user list's file, as one run writes it. Made empty ({}).
struct user_list_writer {
    int fd;
    bool open;
    bool append;           // every write goes to the file's end
    char* buf;             // WRITER_BUFFER_SIZE bytes, the writer's own
    std::size_t len;       // bytes gathered, not yet written
    std::int64_t end;      // where the file ends as written so far
    bool failed;           // a write, sync or close failed; nothing more is written
    failure_reason why;    // the system's reason for the first failure
    bool part_line_left;   // a failed write's part line could not be cut off
    std::int64_t lines_out; // whole lines that reached the file
    std::int64_t lines_put; // line ends gathered or written, counted as they are put
};

// Takes over fd, open for writing: with append every write goes to the
// file's end, else from its start. False (fd closed, why set) when no room
// can be had for the buffer.
[[nodiscard]] bool writer_open(user_list_writer& writer, int fd, bool append, failure_reason& why);
// Returns the bytes that fit before the gathered ones must be written.
[[nodiscard]] inline std::size_t writer_room(const user_list_writer& writer)
{
    return WRITER_BUFFER_SIZE - writer.len;
}
// Gathers bytes as they are; false once the writer has failed.
bool writer_put(user_list_writer& writer, std::string_view bytes);
// Gathers text and CR LF; a line that does not fit is written through.
// Once a record: one that fits is stored with its line end in one step.
inline void writer_put_line(user_list_writer& writer, std::string_view text)
{
    if (writer.open && !writer.failed && text.size() + 2 <= writer_room(writer)) {
        char* at = writer.buf + writer.len;
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\r';
        at[text.size() + 1] = '\n';
        writer.len += text.size() + 2;
        // A record holds no line end of its own: lines are split at every CR and LF.
        ++writer.lines_put;
        return;
    }
    writer_put(writer, text);
    writer_put(writer, "\r\n");
}
// Writes out what is gathered. A write that fails is cut back to the end of
// the last whole line that reached the file: the list never ends in part of
// a record. Returns false once anything has failed.
bool writer_flush(user_list_writer& writer);
// Writes out what is gathered and makes the system put the file on disk.
[[nodiscard]] bool writer_sync(user_list_writer& writer);
// Writes out what is gathered and closes the file; true when every byte got there.
bool writer_close(user_list_writer& writer);
