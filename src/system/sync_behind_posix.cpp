// A new file put on disk from a second thread while the run goes on writing it, on POSIX systems.
#include "system/sync_behind.h"

// Why: userlist/list_records.h; what it earns: the README's benchmark section.

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::int64_t SYNC_EVERY = std::int64_t{2} << 20;
constexpr std::size_t SYNCER_STACK_BYTES = std::size_t{256} << 10;

} // namespace

// The thread and what it shares with the run, guarded by lock.
struct syncer {
    pthread_mutex_t lock;
    pthread_cond_t wake;
    pthread_t thread;
    int fd;
    bool asked;
    bool stopping;
    int failure; // the first failed sync's reason
};

namespace {

void* sync_while_asked(void* context)
{
    syncer& s = *static_cast<syncer*>(context);
    pthread_mutex_lock(&s.lock);
    for (;;) {
        while (!s.asked && !s.stopping)
            pthread_cond_wait(&s.wake, &s.lock);
        if (!s.asked)
            break;
        s.asked = false;
        pthread_mutex_unlock(&s.lock);
        const int reason = ::fdatasync(s.fd) == 0 ? 0 : errno;
        pthread_mutex_lock(&s.lock);
        // The system tells a failure to the first sync only: keep it for the last.
        if (s.failure == 0)
            s.failure = reason;
    }
    pthread_mutex_unlock(&s.lock);
    return nullptr;
}

// Starts the thread with every signal blocked, so that signals reach the
// run itself and interrupt its reads; nullptr when it cannot be.
syncer* start_syncer(int fd)
{
    auto* s = static_cast<syncer*>(std::calloc(1, sizeof(syncer)));
    if (s == nullptr)
        return nullptr;
    s->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (s->fd < 0 || pthread_mutex_init(&s->lock, nullptr) != 0) {
        if (s->fd >= 0)
            ::close(s->fd);
        std::free(s);
        return nullptr;
    }
    if (pthread_cond_init(&s->wake, nullptr) != 0) {
        pthread_mutex_destroy(&s->lock);
        ::close(s->fd);
        std::free(s);
        return nullptr;
    }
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
    const bool running = pthread_create(&s->thread, small ? &attributes : nullptr, sync_while_asked, s) == 0;
    if (small)
        pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (!running) {
        pthread_cond_destroy(&s->wake);
        pthread_mutex_destroy(&s->lock);
        ::close(s->fd);
        std::free(s);
        return nullptr;
    }
    return s;
}

} // namespace

void sync_behind(syncing& sync, int fd, std::int64_t written)
{
    if (written - sync.asked_at < SYNC_EVERY)
        return;
    sync.asked_at = written;
    // Without a thread the last sync still does the work.
    if (sync.thread == nullptr && (sync.thread = start_syncer(fd)) == nullptr)
        return;
    syncer& s = *sync.thread;
    pthread_mutex_lock(&s.lock);
    s.asked = true;
    pthread_cond_signal(&s.wake);
    pthread_mutex_unlock(&s.lock);
}

int stop_syncing_behind(syncing& sync)
{
    syncer* s = sync.thread;
    sync = syncing{};
    if (s == nullptr)
        return 0;
    pthread_mutex_lock(&s->lock);
    s->asked = false;
    s->stopping = true;
    pthread_cond_signal(&s->wake);
    pthread_mutex_unlock(&s->lock);
    pthread_join(s->thread, nullptr);
    pthread_cond_destroy(&s->wake);
    pthread_mutex_destroy(&s->lock);
    ::close(s->fd);
    const int reason = s->failure;
    std::free(s);
    return reason;
}
