// The read-ahead's thread, lock and condition on POSIX systems.
#include "system/read_ahead_platform.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

struct ahead_waits {
    pthread_mutex_t lock;
    pthread_cond_t wake;
    pthread_t thread;
    void (*work)(void*);
    void* context;
};

namespace {

constexpr std::size_t AHEAD_STACK_BYTES = std::size_t{1} << 20;

void* run_work(void* waits)
{
    ahead_waits& w = *static_cast<ahead_waits*>(waits);
    w.work(w.context);
    return nullptr;
}

} // namespace

bool several_processors()
{
    // The processors this process may run on, not those the machine has:
    // a container or taskset may leave it one.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 1;
    return sysconf(_SC_NPROCESSORS_ONLN) > 1;
}

ahead_waits* make_ahead_waits()
{
    auto* w = static_cast<ahead_waits*>(std::calloc(1, sizeof(ahead_waits)));
    if (w == nullptr)
        return nullptr;
    pthread_mutex_init(&w->lock, nullptr);
    pthread_cond_init(&w->wake, nullptr);
    return w;
}

void free_ahead_waits(ahead_waits* w)
{
    pthread_cond_destroy(&w->wake);
    pthread_mutex_destroy(&w->lock);
    std::free(w);
}

void lock_ahead(ahead_waits& w)
{
    pthread_mutex_lock(&w.lock);
}

void unlock_ahead(ahead_waits& w)
{
    pthread_mutex_unlock(&w.lock);
}

void wait_ahead(ahead_waits& w)
{
    pthread_cond_wait(&w.wake, &w.lock);
}

void wake_ahead(ahead_waits& w)
{
    pthread_cond_signal(&w.wake);
}

bool start_ahead_thread(ahead_waits& w, void (*work)(void*), void* context)
{
    w.work = work;
    w.context = context;
    // The unpacking needs no more stack than Windows gives a thread (1 MiB);
    // the system's 8 MiB would come out of a run's address space, where a
    // limit on it leaves the name index short.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, AHEAD_STACK_BYTES);
    sigset_t all;
    sigset_t was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    const bool started = pthread_create(&w.thread, &attributes, run_work, &w) == 0;
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}

void join_ahead_thread(ahead_waits& w)
{
    pthread_join(w.thread, nullptr);
}
