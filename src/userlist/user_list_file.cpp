// The user list's own file, on each system: found behind its links, opened as itself, its folder named in full.
#include "userlist/user_list_file.h"

#include <cerrno>
#include <cstdio>

#include "system/text_part.h"
#include "userlist/user_list_file_platform.h"

bool set_user_list_folder(user_list_place& place)
{
    const std::string_view path(place.path);
    const std::size_t slash = last_separator(path);
    if (slash == std::string_view::npos)
        return copy_path(place.dir, ".");
    return copy_path(place.dir, slash == 0 ? text_part(path, 0, 1) : text_part(path, 0, slash));
}

user_list_problem find_user_list_file(std::string_view path, user_list_place& place, failure_reason& why)
{
    place.exists = false;
    why = {};
    if (!copy_path(place.path, path)) {
        why = {ENAMETOOLONG, 0};
        return user_list_problem::cannot_open;
    }
    return find_behind_path(place, why);
}

bool read_at(int fd, std::int64_t offset, char* out, std::size_t n)
{
    if (file_seek(fd, offset, SEEK_SET) != offset)
        return false;
    while (n > 0) {
        // Mending the list's end is finished whatever signal comes.
        const long long got = file_read_through(fd, out, n);
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
