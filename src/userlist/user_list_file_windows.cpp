// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#include "userlist/user_list_file.h"
#include "userlist/user_list_file_platform.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "system/file_calls.h"
#include "system/file_calls_windows.h"
#include "system/text_part.h"
#include "system/wide_path.h"

std::size_t last_separator(std::string_view path)
{
    return path.find_last_of("/\\");
}

user_list_problem find_behind_path(user_list_place& place, failure_reason& why)
{
    path_facts facts{};
    if (!path_facts_of(place.path, facts)) {
        why = errno_reason();
        return user_list_problem::cannot_open;
    }
    if (facts.exists && !facts.regular)
        return user_list_problem::not_regular;
    place.exists = facts.exists;
    if (!set_user_list_folder(place)) {
        why = {ENAMETOOLONG, 0};
        return user_list_problem::cannot_open;
    }
    return user_list_problem::none;
}

int open_user_list_file(const user_list_place& place, bool append, failure_reason& why)
{
    // Another program (a gateway, a virus checker, a backup) may hold the
    // list for a moment: the open waits it out, then tells it as busy (EBUSY).
    const int fd = file_open(place.path, append ? O_RDWR | O_CREAT | O_APPEND : O_RDWR);
    why = fd >= 0 ? failure_reason{} : errno_reason();
    return fd;
}

bool full_folder_path(const char* dir, std::span<char> out)
{
    static wchar_t wide[WIDE_PATH_CAPACITY];
    static char full[WIDE_PATH_CAPACITY * 3];
    if (!to_wide_path(dir, wide, WIDE_PATH_CAPACITY) || !to_utf8(wide, full, sizeof full))
        return false;
    // The long-path prefix is the system's business, not the operator's.
    const std::string_view shown = text_part(full, 0, 4) == "\\\\?\\" ? text_from(full, 4) : full;
    return copy_path(out, shown);
}

bool sync_folder(const char* dir, failure_reason& why)
{
    // A move made with MOVEFILE_WRITE_THROUGH is on disk when it returns,
    // and a new file's name with its first flush.
    (void)dir;
    why = {};
    return true;
}

bool list_state_of(int fd, list_state& state, failure_reason& why)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        why = {EIO, GetLastError()};
        return false;
    }
    state.device = info.dwVolumeSerialNumber;
    state.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    state.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    state.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    state.owner = 0;
    state.names = info.nNumberOfLinks;
    return true;
}

bool list_state_at(const char* path, list_state& state, failure_reason& why)
{
    // Looking at the list's state reads none of its bytes, so no program
    // that holds the list shuts it out, and a held list is never taken for
    // an unreadable journal: the open that writes it waits the holder out.
    const int fd = file_open_for_state(path);
    if (fd < 0) {
        why = errno_reason();
        return false;
    }
    const bool known = list_state_of(fd, state, why);
    file_close(fd);
    return known;
}

int open_beside(const char* path, std::uint64_t owner, beside_problem& problem, failure_reason& why)
{
    // Windows gives no other user's file in a shared folder the run's own
    // rights, and a link there is made by an administrator only.
    (void)owner;
    problem = beside_problem::none;
    why = {};
    path_facts facts{};
    if (!path_facts_of(path, facts) || !facts.exists) {
        why = facts.exists ? errno_reason() : failure_reason{ENOENT, 0};
        problem = facts.exists ? beside_problem::unreadable : beside_problem::missing;
        return -1;
    }
    if (!facts.regular) {
        problem = beside_problem::not_regular;
        return -1;
    }
    const int fd = file_open(path, O_RDONLY);
    if (fd < 0) {
        why = errno_reason();
        problem = beside_problem::unreadable;
    }
    return fd;
}

// Lists with several names are rare on Windows, and a run through another
// name is told by the file's own lock; no mark is kept there.
mark_result set_list_mark(int fd, std::string_view name_path)
{
    (void)fd;
    (void)name_path;
    return mark_result::unsupported;
}

bool read_list_mark(const char* path, std::span<char> out)
{
    (void)path;
    (void)out;
    return false;
}

bool list_mark_absent(const char* path)
{
    (void)path;
    return false;
}

bool clear_list_mark(int fd)
{
    (void)fd;
    return true;
}

bool clear_list_mark_at(const char* path)
{
    (void)path;
    return true;
}
