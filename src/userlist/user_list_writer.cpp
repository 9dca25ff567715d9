// The user list's writer: records gathered and written out whole, a failed write cut back to the last whole line, the file put on disk and closed.
#include "userlist/user_list_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes gather in a heap buffer that writer_open allocates, and reach the file when the buffer is
// full, on a sync or at the close. The first failure is latched here with its reason; from then on
// puts and flushes write nothing and return false, so a caller may put many records and look at
// the result of writer_close. That close is needed after a failure too, since it gives back the
// buffer and the descriptor.
bool fail(user_list_writer& writer, failure_reason why)
{
    // A later failure leaves the first reason standing. A reason without any code becomes EIO, so
    // a failed writer has something to tell.
    if (!writer.failed)
        writer.why = why.error != 0 || why.system != 0 ? why : failure_reason{EIO, 0};
    writer.failed = true;
    return false;
}

} // namespace

bool writer_open(user_list_writer& writer, int fd, bool append, failure_reason& why)
{
    writer = user_list_writer{};
    writer.buf = static_cast<char*>(std::malloc(WRITER_BUFFER_SIZE));
    if (writer.buf == nullptr) {
        file_close(fd);
        why = {ENOMEM, 0};
        return false;
    }
    writer.fd = fd;
    writer.open = true;
    writer.append = append;
    const std::int64_t at = append ? file_seek(fd, 0, SEEK_END) : file_seek(fd, 0, SEEK_SET);
    writer.end = at >= 0 ? at : 0;
    return true;
}

bool writer_flush(user_list_writer& writer)
{
    if (writer.failed || !writer.open)
        return false;
    if (writer.len == 0)
        return true;
    // An appended-to list is written at its end, wherever that is now.
    const std::int64_t start = writer.append ? file_seek(writer.fd, 0, SEEK_END) : writer.end;
    std::size_t done = 0;
    while (done < writer.len) {
        const long long n = file_write(writer.fd, writer.buf + done, writer.len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(writer, n == 0 ? failure_reason{ENOSPC, 0} : errno_reason());
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!writer.failed) {
        writer.lines_out = writer.lines_put;
        writer.end = start + static_cast<std::int64_t>(done);
        writer.len = 0;
        return true;
    }
    std::size_t keep = done;
    while (keep > 0 && writer.buf[keep - 1] != '\n')
        --keep;
    if (keep < done && (start < 0 || !file_cut(writer.fd, start + static_cast<std::int64_t>(keep))))
        writer.part_line_left = true;
    // Counted where they were put, less those that never got there.
    writer.lines_out = writer.lines_put - std::count(writer.buf + keep, writer.buf + writer.len, '\n');
    writer.lines_put = writer.lines_out;
    writer.end = start + static_cast<std::int64_t>(keep);
    writer.len = 0;
    return false;
}

bool writer_put(user_list_writer& writer, std::string_view bytes)
{
    while (!bytes.empty() && !writer.failed) {
        if (writer.len == WRITER_BUFFER_SIZE && !writer_flush(writer))
            break;
        const std::size_t n = bytes.size() < writer_room(writer) ? bytes.size() : writer_room(writer);
        std::memcpy(writer.buf + writer.len, bytes.data(), n);
        writer.lines_put += std::count(bytes.data(), bytes.data() + n, '\n');
        writer.len += n;
        bytes.remove_prefix(n);
    }
    return !writer.failed;
}

bool writer_sync(user_list_writer& writer)
{
    if (!writer_flush(writer))
        return false;
    return file_sync(writer.fd) || fail(writer, errno_reason());
}

bool writer_close(user_list_writer& writer)
{
    if (!writer.open)
        return false;
    bool whole = writer_flush(writer);
    // The close runs even after a failed flush, but its own error counts only when the flush went
    // well.
    if (!file_close(writer.fd) && whole)
        whole = fail(writer, errno_reason());
    writer.open = false;
    writer.fd = -1;
    std::free(writer.buf);
    writer.buf = nullptr;
    return whole && !writer.failed;
}
