// A preloaded library for tests: makes the n-th call of one file call fail, or kills the process there, and counts the calls.
//
// PRELVIK_FAIL_CALL names the call (write, pwrite, fsync, fdatasync, ftruncate, fallocate, rename, renameat2, link,
// unlink, dlopen, fsetxattr, removexattr, fremovexattr, flock, readdir: a folder listing that fails after the entries
// before it, realpath, getxattr),
// PRELVIK_FAIL_AT its n-th call counted from 1, PRELVIK_FAIL_ERRNO the error it fails with (ENOSPC when not set),
// PRELVIK_FAIL_KILL=1 kills the process at that call instead, and PRELVIK_FAIL_SIGNAL=n sends it signal n there and
// then makes the call as asked; PRELVIK_FAIL_SHORT=1 makes that write write half its bytes and say so, as a disk
// that fills in the middle of it does. PRELVIK_COUNT_FILE, when set, gets
// "name count" lines at exit. Only calls on regular files count: the console's writes are no step of the user list.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char* CALLS[] = {"write",     "pwrite",       "fsync",       "fdatasync", "ftruncate", "fallocate",
                                 "rename",    "renameat2",    "link",        "unlink",    "dlopen",    "fsetxattr",
                                 "removexattr", "fremovexattr", "getxattr", "flock",  "readdir",   "realpath"};
constexpr int CALL_COUNT = sizeof CALLS / sizeof CALLS[0];
std::atomic<int> counts[CALL_COUNT];

int index_of(const char* name)
{
    for (int i = 0; i < CALL_COUNT; ++i)
        if (std::strcmp(CALLS[i], name) == 0)
            return i;
    return -1;
}

bool regular(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Counts a call; true when this one is to fail (errno set).
bool fails_now(const char* name)
{
    const int i = index_of(name);
    const int n = ++counts[i];
    const char* call = std::getenv("PRELVIK_FAIL_CALL");
    const char* at = std::getenv("PRELVIK_FAIL_AT");
    // PRELVIK_FAIL_ON=1: that call and every later one fail, as a file system that lost a feature does.
    const char* on = std::getenv("PRELVIK_FAIL_ON");
    const bool from_then_on = on != nullptr && on[0] == '1';
    if (call == nullptr || at == nullptr || std::strcmp(call, name) != 0 || (from_then_on ? n < std::atoi(at) : std::atoi(at) != n))
        return false;
    if (const char* kill_it = std::getenv("PRELVIK_FAIL_KILL"); kill_it != nullptr && kill_it[0] == '1')
        ::kill(::getpid(), SIGKILL);
    if (const char* sig = std::getenv("PRELVIK_FAIL_SIGNAL"); sig != nullptr && std::atoi(sig) > 0) {
        ::kill(::getpid(), std::atoi(sig));
        return false;
    }
    const char* error = std::getenv("PRELVIK_FAIL_ERRNO");
    errno = error != nullptr ? std::atoi(error) : ENOSPC;
    return true;
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct count_writer {
    ~count_writer()
    {
        const char* path = std::getenv("PRELVIK_COUNT_FILE");
        if (path == nullptr)
            return;
        FILE* out = std::fopen(path, "w");
        if (out == nullptr)
            return;
        for (int i = 0; i < CALL_COUNT; ++i)
            std::fprintf(out, "%s %d\n", CALLS[i], counts[i].load());
        std::fclose(out);
    }
} writer_at_exit;

} // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n)
{
    const auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (regular(fd) && fails_now("write")) {
        const char* short_write = std::getenv("PRELVIK_FAIL_SHORT");
        if (short_write != nullptr && short_write[0] == '1' && n > 1)
            return real_write(fd, buf, n / 2);
        return -1;
    }
    return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    if (regular(fd) && fails_now("pwrite"))
        return -1;
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at)
{
    if (regular(fd) && fails_now("pwrite"))
        return -1;
    return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, n, at);
}

int fsync(int fd)
{
    if (fails_now("fsync"))
        return -1;
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (fails_now("fdatasync"))
        return -1;
    return next<int (*)(int)>("fdatasync")(fd);
}

int ftruncate(int fd, off_t size)
{
    if (fails_now("ftruncate"))
        return -1;
    return next<int (*)(int, off_t)>("ftruncate")(fd, size);
}

int ftruncate64(int fd, off_t size)
{
    if (fails_now("ftruncate"))
        return -1;
    return next<int (*)(int, off_t)>("ftruncate64")(fd, size);
}

int fallocate(int fd, int mode, off_t at, off_t n)
{
    if (fails_now("fallocate"))
        return -1;
    return next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, at, n);
}

int fallocate64(int fd, int mode, off_t at, off_t n)
{
    if (fails_now("fallocate"))
        return -1;
    return next<int (*)(int, int, off_t, off_t)>("fallocate64")(fd, mode, at, n);
}

int rename(const char* from, const char* to)
{
    if (fails_now("rename"))
        return -1;
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    if (fails_now("renameat2"))
        return -1;
    return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to)
{
    if (fails_now("link"))
        return -1;
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int unlink(const char* path)
{
    if (fails_now("unlink"))
        return -1;
    return next<int (*)(const char*)>("unlink")(path);
}

// A library that is not installed: dlerror has nothing to say then.
void* dlopen(const char* file, int mode)
{
    if (fails_now("dlopen"))
        return nullptr;
    return next<void* (*)(const char*, int)>("dlopen")(file, mode);
}

// A file system without user attributes fails this with EOPNOTSUPP.
int fsetxattr(int fd, const char* name, const void* value, size_t n, int flags)
{
    if (fails_now("fsetxattr"))
        return -1;
    return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, n, flags);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t n)
{
    if (fails_now("getxattr"))
        return -1;
    return next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr")(path, name, value, n);
}

int removexattr(const char* path, const char* name)
{
    if (fails_now("removexattr"))
        return -1;
    return next<int (*)(const char*, const char*)>("removexattr")(path, name);
}

int fremovexattr(int fd, const char* name)
{
    if (fails_now("fremovexattr"))
        return -1;
    return next<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

// A file system without locks fails this with ENOLCK (the name is also
// fcntl's lock structure's, hence the assembler name).
int lock_whole_file(int fd, int how) __asm__("flock");
int lock_whole_file(int fd, int how)
{
    if (fails_now("flock"))
        return -1;
    return next<int (*)(int, int)>("flock")(fd, how);
}

// A folder whose full path is too long to tell fails this with ENAMETOOLONG.
char* realpath(const char* path, char* resolved)
{
    if (fails_now("realpath"))
        return nullptr;
    return next<char* (*)(const char*, char*)>("realpath")(path, resolved);
}

dirent* readdir(DIR* dir)
{
    if (fails_now("readdir"))
        return nullptr;
    return next<dirent* (*)(DIR*)>("readdir")(dir);
}

dirent64* readdir64(DIR* dir)
{
    if (fails_now("readdir"))
        return nullptr;
    return next<dirent64* (*)(DIR*)>("readdir64")(dir);
}

} // extern "C"
