// The new list of an overwrite run on Windows: created beside the old one and moved over it.
#include "userlist/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "lists/file_calls.h"
#include "lists/wide_path.h"

namespace {


// Tries of the move while another program holds the old list, a tenth of a second apart.
constexpr int MOVE_TRIES = 30;

char new_path[PATH_CAPACITY];
char target_path[PATH_CAPACITY];
wchar_t wide_new[WIDE_PATH_CAPACITY];
wchar_t wide_target[WIDE_PATH_CAPACITY];
bool in_place = false;
char copy_buffer[1 << 16];

char unique_char(unsigned value)
{
    constexpr char LETTERS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return LETTERS[value % (sizeof LETTERS - 1)];
}

} // namespace

int begin_new_list(const char* target, const char* dir, int old, failure_reason& why)
{
    (void)dir;
    abandon_new_list();
    why = {};
    // The gateway may know the list by a second name: a move would leave
    // that name on the old list. The old list is not kept open: an open
    // file cannot be moved over.
    in_place = false;
    if (old >= 0) {
        BY_HANDLE_FILE_INFORMATION info{};
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(old));
        if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks > 1)
            in_place = true;
        ::_close(old);
    }
    if (!copy_path(target_path, target)) {
        why = {ENAMETOOLONG, 0};
        return -1;
    }
    unsigned seed = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char unique[NEW_LIST_UNIQUE + 1];
        for (std::size_t i = 0; i < NEW_LIST_UNIQUE; ++i) {
            seed = seed * 1103515245u + 12345u;
            unique[i] = unique_char(seed >> 16);
        }
        unique[NEW_LIST_UNIQUE] = '\0';
        const int len = std::snprintf(new_path, sizeof new_path, "%s%.*s%s", target, static_cast<int>(NEW_LIST_MARK.size()),
                                      NEW_LIST_MARK.data(), unique);
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof new_path) {
            new_path[0] = '\0';
            why = {ENAMETOOLONG, 0};
            return -1;
        }
        const int fd = file_open(new_path, O_RDWR | O_CREAT | O_EXCL);
        if (fd >= 0)
            return fd;
        why = errno_reason();
        if (why.error != EEXIST)
            break;
    }
    new_path[0] = '\0';
    return -1;
}


std::string_view new_list_path()
{
    return new_path;
}

namespace {

// Copies the new list over the old one's bytes, in the old one's own file,
// open as target; the new list's file then goes.
replace_result copy_into(HANDLE target, failure_reason& why)
{
    const HANDLE source = CreateFileW(wide_new, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        why = {0, GetLastError()};
        return replace_result::failed;
    }
    bool copied_any = false;
    DWORD failed = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, copy_buffer, sizeof copy_buffer, &got, nullptr)) {
            failed = GetLastError();
            break;
        }
        if (got == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(target, copy_buffer, got, &put, nullptr) || put != got) {
            failed = GetLastError();
            // A short write with no error is a full disk.
            if (failed == 0)
                failed = ERROR_HANDLE_DISK_FULL;
            break;
        }
        copied_any = true;
    }
    CloseHandle(source);
    if (failed == 0 && (!SetEndOfFile(target) || !FlushFileBuffers(target)))
        failed = GetLastError();
    if (failed != 0) {
        why = {0, failed};
        return copied_any ? replace_result::failed_half_copied : replace_result::failed;
    }
    if (!DeleteFileW(wide_new)) {
        why = {0, GetLastError()};
        return replace_result::done_new_list_left;
    }
    new_path[0] = '\0';
    return replace_result::done;
}

replace_result copy_into_old(failure_reason& why)
{
    const HANDLE target = CreateFileW(wide_target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        why = {0, GetLastError()};
        return replace_result::failed_busy;
    }
    const replace_result copied = copy_into(target, why);
    CloseHandle(target);
    return copied;
}

} // namespace

replace_result put_new_list_in_place(failure_reason& why)
{
    why = {};
    if (new_path[0] == '\0' || !to_wide_path(new_path, wide_new, WIDE_PATH_CAPACITY) ||
        !to_wide_path(target_path, wide_target, WIDE_PATH_CAPACITY)) {
        why = {new_path[0] == '\0' ? ENOENT : ENAMETOOLONG, 0};
        abandon_new_list();
        return replace_result::failed;
    }
    replace_result result = replace_result::failed;
    if (in_place) {
        result = copy_into_old(why);
    } else {
        // Another program (a gateway, a virus checker, a backup) may hold
        // the old list open for a moment; after that, the new list is
        // copied into the old one's file where that can be written.
        bool moved = false;
        for (int attempt = 0; attempt < MOVE_TRIES && !moved; ++attempt) {
            moved = MoveFileExW(wide_new, wide_target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            const DWORD refused = moved ? 0 : GetLastError();
            if (!moved && refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION && refused != ERROR_LOCK_VIOLATION)
                break;
            if (!moved && attempt + 1 < MOVE_TRIES)
                Sleep(100);
        }
        if (moved) {
            new_path[0] = '\0';
            return replace_result::done;
        }
        result = copy_into_old(why);
    }
    if (result == replace_result::failed || result == replace_result::failed_busy)
        abandon_new_list();
    return result;
}

void abandon_new_list()
{
    if (new_path[0] != '\0' && to_wide_path(new_path, wide_new, WIDE_PATH_CAPACITY))
        DeleteFileW(wide_new);
    new_path[0] = '\0';
}

void forget_new_list()
{
    new_path[0] = '\0';
}

namespace {

struct stale_search {
    std::string_view base;
    const char* dir;
    int removed;
};

void remove_if_stale(void* context, const char* name)
{
    stale_search& search = *static_cast<stale_search*>(context);
    if (!is_new_list_name(name, search.base))
        return;
    char path[PATH_CAPACITY];
    const int n = std::snprintf(path, sizeof path, "%s\\%s", search.dir, name);
    static wchar_t wide[WIDE_PATH_CAPACITY];
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path || !to_wide_path(path, wide, WIDE_PATH_CAPACITY))
        return;
    // Only files: a folder or a link of that name is someone's own.
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return;
    if (DeleteFileW(wide))
        ++search.removed;
}

} // namespace

int remove_stale_new_lists(const char* target, const char* dir)
{
    const char* slash = std::strrchr(target, '\\');
    if (slash == nullptr)
        slash = std::strrchr(target, '/');
    stale_search search{slash != nullptr ? slash + 1 : target, dir, 0};
    list_folder(dir, remove_if_stale, &search);
    return search.removed;
}
