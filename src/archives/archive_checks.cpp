// The checks the archive library leaves out: a cpio "crc" member's sum of its data, a ZIP's directory at the end of its file.
#include "archives/archive_layers.h"

#include <cstring>
#include <span>

#include "system/byte_stream.h"

namespace {

// Copies the container's bytes at offset out of those handed last; false
// when they are not all there still.
bool copy_handed(const level& at, std::int64_t offset, std::span<char> out)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t o = offset + static_cast<std::int64_t>(i);
        if (o >= at.handed && o - at.handed < static_cast<std::int64_t>(at.chunk.size()))
            out[i] = at.chunk[static_cast<std::size_t>(o - at.handed)];
        else if (o < at.handed && at.handed - o <= static_cast<std::int64_t>(at.before_len))
            out[i] = at.before[at.before_len - static_cast<std::size_t>(at.handed - o)];
        else
            return false;
    }
    return true;
}

} // namespace

void keep_cpio_header(level& at)
{
    at.cpio_crc = false;
    if (archive_format(at.reader) != ARCHIVE_FORMAT_CPIO_SVR4_CRC)
        return;
    char header[CPIO_HEADER_SIZE];
    if (!copy_handed(at, archive_read_header_position(at.reader), header) || std::memcmp(header, "070702", 6) != 0)
        return;
    std::uint32_t check = 0;
    for (std::size_t i = CPIO_HEADER_SIZE - 8; i < CPIO_HEADER_SIZE; ++i) {
        const char c = header[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return;
        check = check << 4 | static_cast<std::uint32_t>(digit);
    }
    at.cpio_crc = true;
    at.expected = check;
    at.sum = 0;
}


void note_handed(level& at, std::string_view bytes)
{
    const std::size_t keep = at.chunk.size() < CPIO_HEADER_SIZE ? at.chunk.size() : CPIO_HEADER_SIZE;
    const std::size_t room = CPIO_HEADER_SIZE - keep;
    const std::size_t old = at.before_len < room ? at.before_len : room;
    if (old > 0)
        std::memmove(at.before, at.before + at.before_len - old, old);
    if (keep > 0)
        std::memcpy(at.before + old, at.chunk.data() + at.chunk.size() - keep, keep);
    at.before_len = old + keep;
    at.handed += static_cast<std::int64_t>(at.chunk.size());
    at.chunk = bytes;
}

bool zip_ends_whole(list_walk& w, byte_stream* file)
{
    const std::int64_t size = stream_file_size(file);
    const std::int64_t want = size < static_cast<std::int64_t>(sizeof w.zip_end) ? size : static_cast<std::int64_t>(sizeof w.zip_end);
    std::size_t got = 0;
    if (want >= 22 && stream_seek(file, size - want, seek_from::start)) {
        for (std::string_view bytes = stream_peek(file); !bytes.empty() && got < static_cast<std::size_t>(want);
             bytes = stream_peek(file)) {
            const std::size_t n = bytes.size() < static_cast<std::size_t>(want) - got ? bytes.size() : static_cast<std::size_t>(want) - got;
            std::memcpy(w.zip_end + got, bytes.data(), n);
            stream_skip(file, n);
            got += n;
        }
    }
    for (std::size_t at = got >= 22 ? got - 22 + 1 : 0; at-- > 0;) {
        if (std::memcmp(w.zip_end + at, "PK\x05\x06", 4) != 0)
            continue;
        const std::size_t comment = static_cast<unsigned char>(w.zip_end[at + 20]) |
                                    static_cast<std::size_t>(static_cast<unsigned char>(w.zip_end[at + 21])) << 8;
        if (at + 22 + comment == got)
            return true;
    }
    return false;
}

