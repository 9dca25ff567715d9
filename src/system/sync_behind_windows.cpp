// A new file put on disk from a second thread while the run goes on writing it: on Windows, not at all.
#include "system/sync_behind.h"

// On Windows the last sync puts the whole new list on disk.
void sync_behind(syncing&, int, std::int64_t) {}

int stop_syncing_behind(syncing& sync)
{
    sync = syncing{};
    return 0;
}
