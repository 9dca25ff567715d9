// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#include "userlist/list_file.h"
#include "userlist/list_file_platform.h"

#include <cerrno>

#include <fcntl.h>
#include <windows.h>

#include "lists/file_calls.h"
#include "lists/wide_path.h"

user_list_problem find_behind_path(list_file_place& place, failure_reason& why)
{
    path_facts facts{};
    if (!path_facts_of(place.path, facts)) {
        why = errno_reason();
        return user_list_problem::cannot_open;
    }
    if (facts.exists && !facts.regular)
        return user_list_problem::not_regular;
    place.exists = facts.exists;
    if (!take_list_folder(place)) {
        why = {ENAMETOOLONG, 0};
        return user_list_problem::cannot_open;
    }
    return user_list_problem::none;
}

int open_list_file(const list_file_place& place, bool append, failure_reason& why)
{
    const int fd = file_open(place.path, append ? O_RDWR | O_CREAT | O_APPEND : O_RDWR);
    why = fd < 0 ? errno_reason() : failure_reason{};
    return fd;
}

bool full_folder_path(const char* dir, std::span<char> out)
{
    static wchar_t wide[WIDE_PATH_CAPACITY];
    static char full[WIDE_PATH_CAPACITY * 3];
    if (!to_wide_path(dir, wide, WIDE_PATH_CAPACITY) || !to_utf8(wide, full, sizeof full))
        return false;
    // The long-path prefix is the system's business, not the operator's.
    const std::string_view shown = std::string_view(full).starts_with("\\\\?\\") ? std::string_view(full).substr(4) : full;
    return copy_path(out, shown);
}
