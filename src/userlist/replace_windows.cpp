// The new list of an overwrite run on Windows: created beside the old one, moved over it, or its file written into.
#include "userlist/replace_platform.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/file_calls.h"
#include "system/file_calls_windows.h"
#include "system/wide_path.h"

int create_new_list_file(new_list& fresh, failure_reason& why)
{
    // The gateway may know the list by a second name: a move would leave
    // that name on the old list. The old list is not kept open: an open
    // file cannot be moved over.
    if (fresh.has_old) {
        BY_HANDLE_FILE_INFORMATION info{};
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fresh.old_fd));
        if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks > 1)
            fresh.in_place = true;
        ::_close(fresh.old_fd);
        fresh.has_old = false;
        fresh.old_fd = -1;
    }
    const int fd = file_open(fresh.path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        why = errno_reason();
    return fd;
}

replace_result rename_over_old(new_list& fresh, failure_reason& why)
{
    wchar_t wide_new[WIDE_PATH_CAPACITY];
    wchar_t wide_target[WIDE_PATH_CAPACITY];
    if (!to_wide_path(fresh.path, wide_new, WIDE_PATH_CAPACITY) || !to_wide_path(fresh.target, wide_target, WIDE_PATH_CAPACITY)) {
        why = {ENAMETOOLONG, 0};
        return replace_result::failed;
    }
    // Another program (a gateway, a virus checker, a backup) may hold the
    // old list open for a moment; after that, the new list is copied into
    // the old one's file where that can be written.
    for (int tries = 0;;) {
        if (MoveFileExW(wide_new, wide_target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return replace_result::done;
        const DWORD refused = GetLastError();
        // A move over a file open elsewhere is refused as access denied, too.
        if (!is_held_file(refused) && refused != ERROR_ACCESS_DENIED) {
            why = {0, refused};
            return replace_result::failed;
        }
        if (!wait_for_holder(tries)) {
            why = {EBUSY, refused};
            return replace_result::failed_busy;
        }
    }
}

bool rename_to_free_name(const char* from, const char* to, failure_reason& why)
{
    wchar_t wide_from[WIDE_PATH_CAPACITY];
    wchar_t wide_to[WIDE_PATH_CAPACITY];
    if (!to_wide_path(from, wide_from, WIDE_PATH_CAPACITY) || !to_wide_path(to, wide_to, WIDE_PATH_CAPACITY)) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    // A virus checker may still be looking at the new list just written.
    for (int tries = 0;;) {
        if (MoveFileExW(wide_from, wide_to, MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD refused = GetLastError();
        if (!is_held_file(refused) || !wait_for_holder(tries)) {
            why = {is_held_file(refused) ? EBUSY : 0, refused};
            return false;
        }
    }
}

bool reserve_room(int fd, std::int64_t size, failure_reason& why)
{
    // Windows keeps no room without growing the file; the copy finds out.
    (void)fd;
    (void)size;
    why = {};
    return true;
}

std::uint64_t unique_seed()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
}
