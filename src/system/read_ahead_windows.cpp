// The read-ahead's thread, lock and condition on Windows.
#include "system/read_ahead_platform.h"

#include <cstdlib>

#include <windows.h>

struct ahead_waits {
    SRWLOCK lock;
    CONDITION_VARIABLE wake;
    HANDLE thread;
    void (*work)(void*);
    void* context;
};

namespace {

DWORD WINAPI run_work(LPVOID waits)
{
    ahead_waits& w = *static_cast<ahead_waits*>(waits);
    w.work(w.context);
    return 0;
}

} // namespace

bool several_processors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0)
        return false;
    // More than one bit set.
    return (process & (process - 1)) != 0;
}

ahead_waits* make_ahead_waits()
{
    auto* w = static_cast<ahead_waits*>(std::calloc(1, sizeof(ahead_waits)));
    if (w == nullptr)
        return nullptr;
    InitializeSRWLock(&w->lock);
    InitializeConditionVariable(&w->wake);
    w->thread = nullptr;
    return w;
}

void free_ahead_waits(ahead_waits* w)
{
    std::free(w);
}

void lock_ahead(ahead_waits& w)
{
    AcquireSRWLockExclusive(&w.lock);
}

void unlock_ahead(ahead_waits& w)
{
    ReleaseSRWLockExclusive(&w.lock);
}

void wait_ahead(ahead_waits& w)
{
    SleepConditionVariableSRW(&w.wake, &w.lock, INFINITE, 0);
}

void wake_ahead(ahead_waits& w)
{
    WakeConditionVariable(&w.wake);
}

bool start_ahead_thread(ahead_waits& w, void (*work)(void*), void* context)
{
    w.work = work;
    w.context = context;
    w.thread = CreateThread(nullptr, 0, run_work, &w, 0, nullptr);
    return w.thread != nullptr;
}

void join_ahead_thread(ahead_waits& w)
{
    WaitForSingleObject(w.thread, INFINITE);
    CloseHandle(w.thread);
    w.thread = nullptr;
}
