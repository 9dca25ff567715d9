// A new file put on disk from a second thread while the run goes on writing it, on POSIX systems.
#include "system/sync_behind.h"

// Why, and what it earns: userlist/list_records.h.

#include <cerrno>
#include <cstddef>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::int64_t SYNC_EVERY = std::int64_t{2} << 20;
constexpr std::size_t SYNCER_STACK_BYTES = std::size_t{256} << 10;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
pthread_t syncer;
bool running = false;
// The rest is shared with the thread and guarded by lock.
int sync_fd = -1;
bool asked = false;
bool stopping = false;
int failure = 0; // the first failed sync's reason
std::int64_t asked_at = 0; // the file's size at the last ask

void* sync_while_asked(void*)
{
    pthread_mutex_lock(&lock);
    for (;;) {
        while (!asked && !stopping)
            pthread_cond_wait(&wake, &lock);
        if (!asked)
            break;
        asked = false;
        pthread_mutex_unlock(&lock);
        const int reason = ::fdatasync(sync_fd) == 0 ? 0 : errno;
        pthread_mutex_lock(&lock);
        // The system tells a failure to the first sync only: keep it for the last.
        if (failure == 0)
            failure = reason;
    }
    pthread_mutex_unlock(&lock);
    return nullptr;
}

// Starts the thread with every signal blocked, so that signals reach the
// run itself and interrupt its reads.
bool start_syncer(int fd)
{
    sync_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sync_fd < 0)
        return false;
    sigset_t all;
    sigset_t was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    // A sync needs little stack: the system's 8 MiB would come out of a
    // run's address space, where a limit on it leaves the name index short.
    pthread_attr_t attributes;
    const bool small = pthread_attr_init(&attributes) == 0;
    if (small)
        pthread_attr_setstacksize(&attributes, SYNCER_STACK_BYTES);
    running = pthread_create(&syncer, small ? &attributes : nullptr, sync_while_asked, nullptr) == 0;
    if (small)
        pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (!running) {
        ::close(sync_fd);
        sync_fd = -1;
    }
    return running;
}

} // namespace

void sync_behind(int fd, std::int64_t written)
{
    if (written - asked_at < SYNC_EVERY)
        return;
    asked_at = written;
    // Without a thread the last sync still does the work.
    if (!running && !start_syncer(fd))
        return;
    pthread_mutex_lock(&lock);
    asked = true;
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&lock);
}

int stop_syncing_behind()
{
    asked_at = 0;
    if (!running)
        return 0;
    pthread_mutex_lock(&lock);
    asked = false;
    stopping = true;
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&lock);
    pthread_join(syncer, nullptr);
    running = false;
    stopping = false;
    ::close(sync_fd);
    sync_fd = -1;
    const int reason = failure;
    failure = 0;
    return reason;
}
