// The lock every run on one user list takes: on the folder the list lies in, whatever path reaches it.
#include "userlist/folder_lock.h"

#include <cstdio>
#include <cwchar>

#include <windows.h>

#include "system/wide_path.h"

namespace {

// Names the folder by what the file system knows it as, its volume and
// its file number, so that a drive letter, a share and any other spelling
// of one folder come to one name.
bool name_of_folder(const char* path, wchar_t* name, std::size_t capacity, const wchar_t* space)
{
    wchar_t wide[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, wide, WIDE_PATH_CAPACITY))
        return false;
    const HANDLE folder = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(folder, &info) != 0;
    CloseHandle(folder);
    if (!known)
        return false;
    const int len = std::swprintf(name, capacity, L"%ls\\prelvik-%08lx-%08lx%08lx", space, info.dwVolumeSerialNumber,
                                  info.nFileIndexHigh, info.nFileIndexLow);
    return len > 0 && static_cast<std::size_t>(len) < capacity;
}

HANDLE mutex_of(const folder_lock& lock)
{
    return reinterpret_cast<HANDLE>(lock.folder);
}

} // namespace

lock_result lock_folder(folder_lock& lock, const char* path, bool wait)
{
    if (lock.folder_held)
        return lock.session_only ? lock_result::locked_in_session : lock_result::locked;
    // A named mutex: a lock on the file itself would keep the new list
    // from taking its place. Runs of every session share the global
    // namespace where the system lets the user make names in it.
    if (!lock.folder_open) {
        wchar_t name[128];
        if (!name_of_folder(path, name, sizeof name / sizeof name[0], L"Global"))
            return lock_result::unlockable;
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
        if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED &&
            name_of_folder(path, name, sizeof name / sizeof name[0], L"Local")) {
            mutex = CreateMutexW(nullptr, FALSE, name);
            lock.session_only = mutex != nullptr;
        }
        if (mutex == nullptr)
            return lock_result::unlockable;
        lock.folder = reinterpret_cast<std::intptr_t>(mutex);
        lock.folder_open = true;
    }
    // The wait is cut into short pieces so that the caller can look at signals.
    const DWORD got = WaitForSingleObject(mutex_of(lock), wait ? 100 : 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
        lock.folder_held = true;
        return lock.session_only ? lock_result::locked_in_session : lock_result::locked;
    }
    return got == WAIT_TIMEOUT ? lock_result::busy : lock_result::unlockable;
}

lock_result lock_file(folder_lock& lock, const char* path, bool wait)
{
    // A second name of one file in another folder is rare on Windows; the
    // folder's lock is the one runs share there.
    (void)path;
    (void)wait;
    lock.file_held = true;
    return lock_result::locked;
}

void unlock_all(folder_lock& lock)
{
    if (lock.folder_open) {
        if (lock.folder_held)
            ReleaseMutex(mutex_of(lock));
        CloseHandle(mutex_of(lock));
    }
    lock = folder_lock{};
}
