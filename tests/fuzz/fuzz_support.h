// Helpers for the fuzz targets: fuzz input as a file the streams can open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "system/byte_stream.h"

// Opens a stream on an in-memory file holding the fuzz input.
inline byte_stream* stream_of_input(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("prelvik-fuzz", 0);
    if (fd < 0)
        std::abort();
    // write may take fewer bytes than asked, so each turn goes on from done. With size 0 the loop
    // is skipped and the file stays empty.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    char path[64];
    // Opening the /proc path starts a fresh file offset at 0, while fd itself stands at the end
    // after the writes. The path names fd, so fd is closed only after the open.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    byte_stream* s = stream_open(path).stream;
    close(fd);
    return s;
}

// The do-while makes the macro one statement, fit for an unbraced if with an else. Unlike assert,
// it stays on under NDEBUG.
#define FUZZ_CHECK(cond)                                                                            \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__);        \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)
