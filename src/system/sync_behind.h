// A new file put on disk from a second thread while the run goes on writing it.
#pragma once

#include <cstdint>

struct syncer;

// What one file's syncing has under way: the writer's from its first write
// to its stop, made {} with it.
struct syncing {
    syncer* thread;        // started the first time a sync is asked for; nullptr before
    std::int64_t asked_at; // the file's size at the last ask
};

// Asks for what has been written to fd so far to be put on disk, without
// waiting for it; written is the file's size now. Only every few megabytes
// does anything happen: the first time, a thread starts with its own copy of
// the descriptor. Lists of the usual size never get that far.
void sync_behind(syncing& sync, int fd, std::int64_t written);
// Waits for a sync under way, ends the thread, lets its memory go and
// returns the system's reason for a sync that failed, 0 when none did (or
// none was asked for). The syncing is {} again after it.
[[nodiscard]] int stop_syncing_behind(syncing& sync);
