// The few calls on files the program makes, one set a system (UTF-8 paths, 64-bit offsets), and the reasons they fail in the system's words.
#include "system/file_calls.h"
#include "system/ascii_fold.h"
#include "system/file_calls_platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "system/file_calls_windows.h"
#include "system/wide_path.h"

bool to_wide_path(const char* path, wchar_t* out, std::size_t capacity)
{
    static wchar_t given[WIDE_PATH_CAPACITY];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, given, WIDE_PATH_CAPACITY) <= 0)
        return false;
    // A full path with the \\?\ prefix knows no 260-character limit; the
    // prefix also turns off the system's own reading of "." and "..",
    // which the full path has already done.
    static wchar_t full[WIDE_PATH_CAPACITY];
    const DWORD n = GetFullPathNameW(given, WIDE_PATH_CAPACITY, full, nullptr);
    if (n == 0 || n >= WIDE_PATH_CAPACITY)
        return false;
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    const bool prefixed = unc && full[2] == L'?';
    const wchar_t* prefix = prefixed ? L"" : unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = prefixed ? full : unc ? full + 1 : full;
    const int len = std::swprintf(out, capacity, L"%ls%ls", prefix, rest);
    return len > 0 && static_cast<std::size_t>(len) < capacity;
}

bool to_utf8(const wchar_t* text, char* out, std::size_t capacity)
{
    return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(capacity), nullptr, nullptr) > 0;
}

namespace {

// Another program (a gateway, a virus checker, a backup) holds a file for
// a moment: it is tried again a tenth of a second apart, three seconds in all.
constexpr int HOLDER_TRIES = 30;
constexpr DWORD HOLDER_PAUSE_MS = 100;

} // namespace

bool is_held_file(unsigned long why)
{
    return why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION;
}

bool wait_for_holder(int& tries)
{
    if (tries + 1 >= HOLDER_TRIES)
        return false;
    ++tries;
    Sleep(HOLDER_PAUSE_MS);
    return true;
}

namespace {

// The errno closest to a Windows error of one of the calls here, whose
// callers take errno as the system's reason.
int errno_of(DWORD why)
{
    switch (why) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

// A Windows error for an errno the C runtime set, so that its words are Windows' too.
DWORD system_error_of(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EIO:
        return ERROR_IO_DEVICE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return 0;
    }
}

// Sets the Windows error and the errno that goes with it, for a failure found without a call of Windows.
void fail_with(DWORD why)
{
    SetLastError(why);
    errno = errno_of(why);
}

// Windows' own words for its error why, in the language of its users, without the line end it adds.
std::string_view system_words(DWORD why, std::span<char> text)
{
    wchar_t words[FAILURE_TEXT_CAPACITY];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, why, 0, words,
                             FAILURE_TEXT_CAPACITY, nullptr);
    while (n > 0 && (words[n - 1] == L'\r' || words[n - 1] == L'\n' || words[n - 1] == L' ' || words[n - 1] == L'.'))
        --n;
    words[n] = L'\0';
    if (n > 0 && to_utf8(words, text.data(), text.size()))
        return std::string_view(text.data());
    return {};
}

} // namespace

failure_reason errno_reason()
{
    const int error = errno != 0 ? errno : EIO;
    // The file calls leave the Windows error of a failure beside its errno;
    // one that does not go with errno is another call's.
    const DWORD why = GetLastError();
    return {error, why != 0 && errno_of(why) == error ? why : 0};
}

std::string_view describe_failure(failure_reason reason, std::span<char> text)
{
    if ((reason.error == 0 && reason.system == 0) || text.empty())
        return {};
    const DWORD why = reason.system != 0 ? static_cast<DWORD>(reason.system) : system_error_of(reason.error);
    if (why != 0) {
        const std::string_view words = system_words(why, text);
        if (!words.empty())
            return words;
    }
    if (reason.system != 0) {
        char number[32];
        std::snprintf(number, sizeof number, "%lu", reason.system);
        return copy_text(text, number);
    }
    return copy_text(text, std::strerror(reason.error));
}

namespace {

// Opens wide with Windows' own call, waiting out another program that
// holds the file; the descriptor, or -1 with the Windows error in why.
int open_waiting(const wchar_t* wide, DWORD access, DWORD share, DWORD disposition, DWORD& why)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0;;) {
        file = CreateFileW(wide, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        why = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (!is_held_file(why) || !wait_for_holder(tries))
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), 0);
    if (fd < 0) {
        CloseHandle(file);
        why = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
}

} // namespace

int file_open(const char* path, int flags)
{
    static wchar_t wide[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, wide, WIDE_PATH_CAPACITY)) {
        fail_with(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    // Windows' own call, as the C runtime's open makes it (sharing reading
    // and writing), so that the reason of a failure is Windows' own.
    DWORD access = (flags & (O_RDWR | O_WRONLY)) != 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // A file opened to be appended to only (the log) gets no right to write
    // elsewhere: Windows then puts every write at the end in one step, so
    // that two runs appending to one file never write over each other.
    // A file opened for reading too (the user list) is written where its
    // offset stands: its writer seeks the end before it writes.
    if ((flags & O_APPEND) != 0 && (flags & O_WRONLY) != 0)
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) != 0)
        disposition = (flags & O_EXCL) != 0 ? CREATE_NEW : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    else if ((flags & O_TRUNC) != 0)
        disposition = TRUNCATE_EXISTING;
    // A file another program holds without sharing is waited out before it
    // is told as busy, whichever of the program's files it is.
    DWORD why = 0;
    const int fd = open_waiting(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, why);
    if (fd < 0) {
        // No Windows file name holds a wildcard: a pattern left as written
        // because it matched nothing names a file that is not there.
        const char* name = std::strrchr(path, '\\');
        const char* slash = std::strrchr(path, '/');
        name = slash != nullptr && (name == nullptr || slash > name) ? slash : name;
        if (why == ERROR_INVALID_NAME && std::strpbrk(name != nullptr ? name : path, "*?") != nullptr)
            why = ERROR_FILE_NOT_FOUND;
        // A folder is refused as access denied; it is said to be a folder, as elsewhere.
        const DWORD attributes = why == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            SetLastError(0);
            errno = EISDIR;
            return -1;
        }
        fail_with(why);
    }
    return fd;
}

int file_open_for_state(const char* path)
{
    static wchar_t wide[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, wide, WIDE_PATH_CAPACITY)) {
        fail_with(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    // Sharing is about a file's bytes and its removal: a holder shuts out
    // no open for the attributes alone.
    DWORD why = 0;
    const int fd = open_waiting(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, why);
    if (fd < 0)
        fail_with(why);
    return fd;
}

long long system_read(int fd, char* buf, std::size_t n)
{
    return ::_read(fd, buf, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
}

long long file_write(int fd, const char* buf, std::size_t n)
{
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        fail_with(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Windows' own call, at the file's offset: the C runtime's says -1 for
    // a write a full disk cut short, though part of it reached the file,
    // with a reason left from another call. What got there is told; the
    // next write says why no more does.
    DWORD put = 0;
    const BOOL written = WriteFile(file, buf, static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30)), &put, nullptr);
    if (!written && put == 0) {
        fail_with(GetLastError());
        return -1;
    }
    return put;
}

std::int64_t file_seek(int fd, std::int64_t offset, int whence)
{
    return ::_lseeki64(fd, offset, whence);
}

bool file_cut(int fd, std::int64_t size)
{
    return ::_chsize_s(fd, size) == 0;
}

bool file_sync(int fd)
{
    return ::_commit(fd) == 0;
}

bool file_close(int fd)
{
    return ::_close(fd) == 0;
}

std::int64_t file_regular_size(int fd)
{
    struct _stat64 st{};
    return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG ? st.st_size : -1;
}

bool path_facts_of(const char* path, path_facts& facts)
{
    facts = path_facts{};
    static wchar_t wide[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, wide, WIDE_PATH_CAPACITY)) {
        errno = EINVAL;
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        const DWORD why = GetLastError();
        errno = errno_of(why);
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
    }
    facts.exists = true;
    facts.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // 100 ns steps since 1601; the Unix epoch lies 11644473600 seconds later.
    const std::int64_t ticks = static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    facts.modified = (ticks - 116444736000000000LL) * 100;
    return true;
}

int file_open_appending(const char* path)
{
    // No file of a Windows folder is a FIFO that waits for its reader.
    return file_open(path, O_WRONLY | O_CREAT | O_APPEND);
}

int file_open_regular(const char* path)
{
    const int fd = file_open(path, O_RDONLY);
    if (fd >= 0 && !file_is_regular(fd)) {
        ::_close(fd);
        fail_with(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return fd;
}

// A link's own attributes are what Windows looks at: one to nothing is found, and fails to open.
bool is_link_to_nothing(const char*)
{
    return false;
}

// Windows has no sticky folders: who may put a file there is its ACL's to say.
bool is_strangers_file(const char*)
{
    return false;
}

bool list_folder(const char* path, void (*each)(void* context, const char* name), void* context)
{
    static wchar_t pattern[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, pattern, WIDE_PATH_CAPACITY - 2))
        return false;
    std::size_t len = std::wcslen(pattern);
    if (len > 0 && pattern[len - 1] != L'\\')
        pattern[len++] = L'\\';
    pattern[len++] = L'*';
    pattern[len] = L'\0';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // A name that cannot be given in UTF-8 fails the listing: an issue left out would not be seen.
    bool whole = true;
    do {
        char name[MAX_PATH * 3 + 1];
        if (!to_utf8(found.cFileName, name, sizeof name)) {
            fail_with(ERROR_NO_UNICODE_TRANSLATION);
            whole = false;
            break;
        }
        each(context, name);
    } while (FindNextFileW(search, &found));
    const DWORD why = whole ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION;
    FindClose(search);
    if (why != ERROR_NO_MORE_FILES) {
        fail_with(why);
        return false;
    }
    return true;
}

bool file_remove(const char* path)
{
    static wchar_t wide[WIDE_PATH_CAPACITY];
    if (!to_wide_path(path, wide, WIDE_PATH_CAPACITY)) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (int tries = 0;;) {
        if (DeleteFileW(wide))
            return true;
        const DWORD why = GetLastError();
        if (!is_held_file(why) || !wait_for_holder(tries)) {
            errno = errno_of(why);
            return false;
        }
    }
}

std::string_view root_file_path(std::string_view switch_like, std::span<char> out)
{
    const std::string_view rest = switch_like.empty() ? switch_like : std::string_view(switch_like.data() + 1, switch_like.size() - 1);
    const int n = std::snprintf(out.data(), out.size(), "\\%.*s", static_cast<int>(rest.size()), rest.data());
    return n > 0 && static_cast<std::size_t>(n) < out.size() ? std::string_view(out.data(), static_cast<std::size_t>(n))
                                                              : std::string_view();
}

// Room for a file's own name, in UTF-16 units.
constexpr int CHOICE_NAME_WIDE = 512;

bool file_names_equal(std::string_view a, std::string_view b)
{
    if (ascii_equal_fold(a, b))
        return true;
    wchar_t wide_a[CHOICE_NAME_WIDE];
    wchar_t wide_b[CHOICE_NAME_WIDE];
    const int n_a = a.size() < CHOICE_NAME_WIDE ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, a.data(), static_cast<int>(a.size()), wide_a, CHOICE_NAME_WIDE) : 0;
    const int n_b = b.size() < CHOICE_NAME_WIDE ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.data(), static_cast<int>(b.size()), wide_b, CHOICE_NAME_WIDE) : 0;
    return n_a > 0 && n_b > 0 && CompareStringOrdinal(wide_a, n_a, wide_b, n_b, TRUE) == CSTR_EQUAL;
}
