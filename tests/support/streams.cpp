// Test helpers for streams: a stream on bytes, and the seen-names store seeded from a user list's file.
#include "support/streams.h"

#include <gtest/gtest.h>

#include "system/byte_stream.h"
#include "support/files.h"
#include "userlist/old_list.h"

byte_stream* stream_with(std::string_view bytes)
{
    static int counter = 0;
    static const std::string dir = make_scratch_dir();
    const std::string path = dir + "/stream" + std::to_string(counter++);
    write_file(path, bytes);
    return stream_open(path).stream;
}

void seed_from_file(seen_names& names, const std::string& path)
{
    byte_stream* old_list = stream_open(path).stream;
    if (old_list == nullptr)
        return;
    failure_reason why{};
    EXPECT_EQ(seed_from_user_list(names, old_list, why), seed_result::done);
    stream_close(old_list);
}
