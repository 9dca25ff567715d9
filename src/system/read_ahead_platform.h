// The read-ahead's platform side, private to src/system/read_ahead: its thread, a lock and one condition to wait on.
#pragma once

struct ahead_waits;

// Returns true when more than one processor may run the program's threads.
[[nodiscard]] bool several_processors();
// A lock and a condition, unlocked; nullptr without memory.
[[nodiscard]] ahead_waits* make_ahead_waits();
void free_ahead_waits(ahead_waits* waits);
void lock_ahead(ahead_waits& waits);
void unlock_ahead(ahead_waits& waits);
// Waits, the lock held, until woken; may wake without cause.
void wait_ahead(ahead_waits& waits);
void wake_ahead(ahead_waits& waits);
// Starts work on a thread of its own, every signal kept off it so that
// signals reach the run; false when no thread can be had.
[[nodiscard]] bool start_ahead_thread(ahead_waits& waits, void (*work)(void* context), void* context);
// Waits for the thread to end.
void join_ahead_thread(ahead_waits& waits);
