// A packed list's bytes unpacked by a second thread ahead of the reading of those unpacked before, so that the two overlap.
#pragma once

#include <cstddef>

#include "system/byte_stream.h"

struct read_ahead;

// Starts a thread that fills blocks from reader, in order, ahead of the
// caller's reads; from then on only that thread calls reader, until it has
// given its end or failure or is stopped. Returns nullptr when reading
// ahead would not pay (one processor) or no thread or memory can be had:
// the caller then reads in turn.
[[nodiscard]] read_ahead* start_read_ahead(stream_reader reader, void* context);
// A stream_reader over the blocks read ahead (context is the read_ahead):
// the bytes in order, then the reader's end (0) or failure (-1), which
// stays. Whatever reader wrote for its caller is written by then.
long long read_ahead_bytes(void* context, char* buf, std::size_t capacity);
// A stream_lender over the same blocks: the next block's bytes not yet
// read, the block the caller's until it asks again.
long long read_ahead_block(void* context, char** block);
// Stops the thread once it is out of reader, waits for it to end and lets
// the blocks go; a thread that has given its end has ended already.
void stop_read_ahead(read_ahead* ahead);
