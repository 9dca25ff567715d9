// Issues of a list: the newest BASE.NNN, or its archive BASE.?NN, beside a base name.
#include "lists/list_issue.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "lists/ascii_fold.h"
#include "lists/text_stream.h"

namespace {

constexpr std::size_t PATH_CAPACITY = 4096;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Modification time in nanoseconds, so that issues made within one second still compare.
bool modified_at(const char* path, std::int64_t& when)
{
#if defined(_WIN32)
    struct _stat64 st{};
    if (::_stat64(path, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    when = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
#else
    struct stat st{};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    when = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return true;
}

} // namespace

bool is_issue_of(std::string_view name, std::string_view base, int& day)
{
    if (base.empty() || name.size() != base.size() + 4 || name[base.size()] != '.' ||
        !ascii_equal_fold(name.substr(0, base.size()), base))
        return false;
    const std::string_view number = name.substr(base.size() + 1);
    if (!(is_digit(number[0]) || is_letter(number[0])) || !is_digit(number[1]) || !is_digit(number[2]))
        return false;
    day = (number[1] - '0') * 10 + (number[2] - '0') + (is_digit(number[0]) ? (number[0] - '0') * 100 : 0);
    return true;
}

std::string_view choose_list_file(std::string_view path, std::span<char> buffer)
{
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path))
        return path;
    struct stat st{};
    if (::stat(cpath, &st) == 0 || errno != ENOENT)
        return path;
    const std::size_t len = find_newest_issue(path, buffer);
    return len > 0 ? std::string_view(buffer.data(), len) : path;
}

std::size_t find_newest_issue(std::string_view path, std::span<char> chosen)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    char folder_path[PATH_CAPACITY];
    if (!copy_path(folder_path, folder) || chosen.empty())
        return 0;
    DIR* dir = ::opendir(folder_path);
    if (dir == nullptr)
        return 0;
    std::size_t chosen_len = 0;
    std::int64_t best_time = 0;
    int best_day = -1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        int day = 0;
        if (!is_issue_of(name, base, day))
            continue;
        char candidate[PATH_CAPACITY];
        const std::string_view prefix = slash == std::string_view::npos ? std::string_view() : folder;
        const int len = std::snprintf(candidate, sizeof candidate, "%.*s%.*s", static_cast<int>(prefix.size()), prefix.data(),
                                      static_cast<int>(name.size()), name.data());
        std::int64_t when = 0;
        if (len <= 0 || static_cast<std::size_t>(len) >= chosen.size() || !modified_at(candidate, when))
            continue;
        // Newest first; on a tie the later day, then the later name, so the choice never depends on the folder's order.
        const bool better = best_day < 0 || when > best_time || (when == best_time && day > best_day) ||
            (when == best_time && day == best_day && std::string_view(candidate) > std::string_view(chosen.data(), chosen_len));
        if (!better)
            continue;
        std::memcpy(chosen.data(), candidate, static_cast<std::size_t>(len) + 1);
        chosen_len = static_cast<std::size_t>(len);
        best_time = when;
        best_day = day;
    }
    ::closedir(dir);
    return chosen_len;
}
