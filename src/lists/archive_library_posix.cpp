// The archive library loaded on first need: each of its calls the program makes, passed on to the library found by dlopen.
#include "lists/archive_library.h"
#include "lists/library_call_posix.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>

#include <archive.h>
#include <archive_entry.h>

// The library and the nine it pulls in (an XML parser, ICU, packers) cost
// a run over a plain list more to map than to read the list: it is loaded
// only once a list is not plain text. The program's definitions of its
// calls stand in for the library's; each forwards through a pointer taken
// from the library's own handle, never from the global scope, so that
// where the library is linked as well (the tests) a call cannot come back
// here.

#if !defined(PRELVIK_LIBARCHIVE_SONAME)
#define PRELVIK_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace {

// Forwards the program's archive calls to a library opened at run time. This table holds one
// pointer for each forwarded call; load opens the library and fills the table, and library runs
// load once and hands out the shared state. Every extern "C" function further down fetches that
// state, then either calls through its pointer or returns a failure value of its own. The first
// use of any of them therefore triggers the loading, and archive_library_ready lets a caller find
// out beforehand whether it worked. Table, take_calls and forwarding functions must be kept in
// step: a new call needs an entry in all three.
struct library_calls {
    __LA_MODE_T (*archive_entry_filetype)(struct archive_entry* e);
    const char* (*archive_entry_pathname)(struct archive_entry* e);
    const char* (*archive_entry_pathname_utf8)(struct archive_entry* e);
    const wchar_t* (*archive_entry_pathname_w)(struct archive_entry* e);
    la_int64_t (*archive_entry_size)(struct archive_entry* e);
    int (*archive_entry_size_is_set)(struct archive_entry* e);
    const char* (*archive_error_string)(struct archive* a);
    int (*archive_filter_code)(struct archive* a, int n);
    int (*archive_filter_count)(struct archive* a);
    const char* (*archive_filter_name)(struct archive* a, int n);
    int (*archive_format)(struct archive* a);
    int (*archive_read_close)(struct archive* a);
    // Signed result: a count of bytes, 0 at the end of the data, or a negative code.
    la_ssize_t (*archive_read_data)(struct archive* a, void* buffer, size_t size);
    int (*archive_read_data_block)(struct archive* a, const void** buffer, size_t* size, la_int64_t* offset);
    int (*archive_read_free)(struct archive* a);
    la_int64_t (*archive_read_header_position)(struct archive* a);
    struct archive* (*archive_read_new)(void);
    int (*archive_read_next_header)(struct archive* a, struct archive_entry** entry);
    // Three callbacks of different types follow the data pointer; the forwarding function has to
    // pass them in this same order.
    int (*archive_read_open)(struct archive* a, void* data, archive_open_callback* open, archive_read_callback* read, archive_close_callback* close);
    int (*archive_read_open1)(struct archive* a);
    int (*archive_read_open_memory)(struct archive* a, const void* buffer, size_t size);
    int (*archive_read_set_callback_data)(struct archive* a, void* data);
    int (*archive_read_set_options)(struct archive* a, const char* options);
    int (*archive_read_set_read_callback)(struct archive* a, archive_read_callback* read);
    int (*archive_read_set_seek_callback)(struct archive* a, archive_seek_callback* seek);
    int (*archive_read_support_filter_bzip2)(struct archive* a);
    int (*archive_read_support_filter_compress)(struct archive* a);
    int (*archive_read_support_filter_grzip)(struct archive* a);
    int (*archive_read_support_filter_gzip)(struct archive* a);
    int (*archive_read_support_filter_lrzip)(struct archive* a);
    int (*archive_read_support_filter_lz4)(struct archive* a);
    int (*archive_read_support_filter_lzip)(struct archive* a);
    int (*archive_read_support_filter_lzma)(struct archive* a);
    int (*archive_read_support_filter_lzop)(struct archive* a);
    int (*archive_read_support_filter_rpm)(struct archive* a);
    int (*archive_read_support_filter_xz)(struct archive* a);
    int (*archive_read_support_filter_zstd)(struct archive* a);
    int (*archive_read_support_format_7zip)(struct archive* a);
    int (*archive_read_support_format_ar)(struct archive* a);
    int (*archive_read_support_format_cab)(struct archive* a);
    int (*archive_read_support_format_cpio)(struct archive* a);
    int (*archive_read_support_format_empty)(struct archive* a);
    int (*archive_read_support_format_iso9660)(struct archive* a);
    int (*archive_read_support_format_lha)(struct archive* a);
    int (*archive_read_support_format_rar)(struct archive* a);
    int (*archive_read_support_format_rar5)(struct archive* a);
    int (*archive_read_support_format_raw)(struct archive* a);
    int (*archive_read_support_format_tar)(struct archive* a);
    int (*archive_read_support_format_warc)(struct archive* a);
    int (*archive_read_support_format_xar)(struct archive* a);
    int (*archive_read_support_format_zip)(struct archive* a);
    // The only variadic entry, and the only one whose forwarding function has to do more than pass
    // its arguments on.
    void (*archive_set_error)(struct archive*, int, const char*, ...);
};

struct library_state {
    bool loaded;
    library_calls calls;
    char problem[256];
    bool lacks_calls;
};

void keep_problem(library_state& s, const char* words)
{
    std::snprintf(s.problem, sizeof s.problem, "%s", words != nullptr ? words : PRELVIK_LIBARCHIVE_SONAME);
}

template <typename call>
bool take(library_state& s, void* handle, const char* name, call& to)
{
    if (take_library_call(handle, name, to))
        return true;
    if (s.problem[0] == '\0')
        std::snprintf(s.problem, sizeof s.problem, "%s: %s", PRELVIK_LIBARCHIVE_SONAME, name);
    s.lacks_calls = true;
    return false;
}

// Takes every call from the library; a call missing means the library is
// not the one the program was built for, and none is used.
bool take_calls(library_state& s, void* handle)
{
    // Stays true only while every lookup succeeds.
    bool all = true;
    // take stands left of && so that it runs even after an earlier failure. With the operands
    // swapped, the first missing call would end all further lookups.
    all = take(s, handle, "archive_entry_filetype", s.calls.archive_entry_filetype) && all;
    all = take(s, handle, "archive_entry_pathname", s.calls.archive_entry_pathname) && all;
    all = take(s, handle, "archive_entry_pathname_utf8", s.calls.archive_entry_pathname_utf8) && all;
    all = take(s, handle, "archive_entry_pathname_w", s.calls.archive_entry_pathname_w) && all;
    all = take(s, handle, "archive_entry_size", s.calls.archive_entry_size) && all;
    all = take(s, handle, "archive_entry_size_is_set", s.calls.archive_entry_size_is_set) && all;
    all = take(s, handle, "archive_error_string", s.calls.archive_error_string) && all;
    all = take(s, handle, "archive_filter_code", s.calls.archive_filter_code) && all;
    all = take(s, handle, "archive_filter_count", s.calls.archive_filter_count) && all;
    all = take(s, handle, "archive_filter_name", s.calls.archive_filter_name) && all;
    all = take(s, handle, "archive_format", s.calls.archive_format) && all;
    all = take(s, handle, "archive_read_close", s.calls.archive_read_close) && all;
    all = take(s, handle, "archive_read_data", s.calls.archive_read_data) && all;
    all = take(s, handle, "archive_read_data_block", s.calls.archive_read_data_block) && all;
    all = take(s, handle, "archive_read_free", s.calls.archive_read_free) && all;
    all = take(s, handle, "archive_read_header_position", s.calls.archive_read_header_position) && all;
    all = take(s, handle, "archive_read_new", s.calls.archive_read_new) && all;
    all = take(s, handle, "archive_read_next_header", s.calls.archive_read_next_header) && all;
    all = take(s, handle, "archive_read_open", s.calls.archive_read_open) && all;
    all = take(s, handle, "archive_read_open1", s.calls.archive_read_open1) && all;
    all = take(s, handle, "archive_read_open_memory", s.calls.archive_read_open_memory) && all;
    all = take(s, handle, "archive_read_set_callback_data", s.calls.archive_read_set_callback_data) && all;
    all = take(s, handle, "archive_read_set_options", s.calls.archive_read_set_options) && all;
    all = take(s, handle, "archive_read_set_read_callback", s.calls.archive_read_set_read_callback) && all;
    all = take(s, handle, "archive_read_set_seek_callback", s.calls.archive_read_set_seek_callback) && all;
    all = take(s, handle, "archive_read_support_filter_bzip2", s.calls.archive_read_support_filter_bzip2) && all;
    all = take(s, handle, "archive_read_support_filter_compress", s.calls.archive_read_support_filter_compress) && all;
    all = take(s, handle, "archive_read_support_filter_grzip", s.calls.archive_read_support_filter_grzip) && all;
    all = take(s, handle, "archive_read_support_filter_gzip", s.calls.archive_read_support_filter_gzip) && all;
    all = take(s, handle, "archive_read_support_filter_lrzip", s.calls.archive_read_support_filter_lrzip) && all;
    all = take(s, handle, "archive_read_support_filter_lz4", s.calls.archive_read_support_filter_lz4) && all;
    all = take(s, handle, "archive_read_support_filter_lzip", s.calls.archive_read_support_filter_lzip) && all;
    all = take(s, handle, "archive_read_support_filter_lzma", s.calls.archive_read_support_filter_lzma) && all;
    all = take(s, handle, "archive_read_support_filter_lzop", s.calls.archive_read_support_filter_lzop) && all;
    all = take(s, handle, "archive_read_support_filter_rpm", s.calls.archive_read_support_filter_rpm) && all;
    all = take(s, handle, "archive_read_support_filter_xz", s.calls.archive_read_support_filter_xz) && all;
    all = take(s, handle, "archive_read_support_filter_zstd", s.calls.archive_read_support_filter_zstd) && all;
    all = take(s, handle, "archive_read_support_format_7zip", s.calls.archive_read_support_format_7zip) && all;
    all = take(s, handle, "archive_read_support_format_ar", s.calls.archive_read_support_format_ar) && all;
    all = take(s, handle, "archive_read_support_format_cab", s.calls.archive_read_support_format_cab) && all;
    all = take(s, handle, "archive_read_support_format_cpio", s.calls.archive_read_support_format_cpio) && all;
    all = take(s, handle, "archive_read_support_format_empty", s.calls.archive_read_support_format_empty) && all;
    all = take(s, handle, "archive_read_support_format_iso9660", s.calls.archive_read_support_format_iso9660) && all;
    all = take(s, handle, "archive_read_support_format_lha", s.calls.archive_read_support_format_lha) && all;
    all = take(s, handle, "archive_read_support_format_rar", s.calls.archive_read_support_format_rar) && all;
    all = take(s, handle, "archive_read_support_format_rar5", s.calls.archive_read_support_format_rar5) && all;
    all = take(s, handle, "archive_read_support_format_raw", s.calls.archive_read_support_format_raw) && all;
    all = take(s, handle, "archive_read_support_format_tar", s.calls.archive_read_support_format_tar) && all;
    all = take(s, handle, "archive_read_support_format_warc", s.calls.archive_read_support_format_warc) && all;
    all = take(s, handle, "archive_read_support_format_xar", s.calls.archive_read_support_format_xar) && all;
    all = take(s, handle, "archive_read_support_format_zip", s.calls.archive_read_support_format_zip) && all;
    all = take(s, handle, "archive_set_error", s.calls.archive_set_error) && all;
    // False after even one missing call; load then drops the pointers that were found as well.
    return all;
}

// Builds the whole state in a local and returns it, on failure with loaded still false and the
// reason in problem.
library_state load()
{
    // The braces zero everything; take relies on the empty problem to know that no failure has
    // been noted yet.
    library_state s{};
    // Bound lazily, as a library linked at start is: binding the calls of
    // the nine libraries under it up front costs more than a small run takes.
    void* handle = dlopen(PRELVIK_LIBARCHIVE_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror describes the latest failure only, so it is asked before any other call of its
        // family.
        keep_problem(s, dlerror());
        return s;
    }
    if (!take_calls(s, handle)) {
        // The pointers found so far lead into the library that is about to be closed, so they are
        // wiped first. problem is kept, as take has put the missing call's name there.
        s.calls = library_calls{};
        dlclose(handle);
        return s;
    }
    // The handle is deliberately not closed on this path: closing it could unmap the code the
    // pointers lead to. It stays open until the process ends.
    s.loaded = true;
    return s;
}

// The library is the process's, loaded once for every run in it: its
// state is the process's too, not a run's, and so held here.
const library_state& library()
{
    // pthread_once rather than a static's guard: that guard is the C++ runtime's.
    static constinit library_state state{};
    // Both objects are initialised at compile time, as constinit enforces, so no guard is needed
    // for them.
    static constinit pthread_once_t once = PTHREAD_ONCE_INIT;
    // Threads that arrive during the first call wait here until load has finished. The walk can
    // unpack on a second thread, so this matters. A failed load counts as done too: it is not
    // tried again. The lambda captures nothing, which lets it turn into the plain function pointer
    // pthread_once takes; it can still name state because that is static.
    pthread_once(&once, [] { state = load(); });
    // Nothing writes to the state after this point, so readers need no lock.
    return state;
}

} // namespace

// The first call may take as long as loading the library does; later ones only read the stored
// answer.
bool archive_library_ready()
{
    return library().loaded;
}

// Loads the library too if nothing has yet, so the answer does not depend on archive_library_ready
// having been called before.
std::string_view archive_library_problem()
{
    return library().problem;
}

bool archive_library_lacks_calls()
{
    return library().lacks_calls;
}

// Until the library is there each call fails as the library fails its own.
extern "C" {

// The pattern for the functions below: same name and C linkage as the library's own, so callers
// need not know about the loading. 0 means no type bits; no entry reaches this without the
// library, since archive_read_next_header fails then.
__LA_MODE_T archive_entry_filetype(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_filetype(e) : 0;
}

// The last name read_header tries; when this is null or empty it shows "?".
const char* archive_entry_pathname(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_pathname(e) : nullptr;
}

// The first name read_header tries. Null is also what the library gives for a name it cannot
// convert, so callers have to be ready for it in either case.
const char* archive_entry_pathname_utf8(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_pathname_utf8(e) : nullptr;
}

// Second choice of read_header, after the UTF-8 name.
const wchar_t* archive_entry_pathname_w(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_pathname_w(e) : nullptr;
}

// 0 is also a real size, so member_size asks archive_entry_size_is_set first.
la_int64_t archive_entry_size(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_size(e) : 0;
}

// 0 says that no size is known; member_size then answers 0 without asking for the size.
int archive_entry_size_is_set(struct archive_entry* e)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_entry_size_is_set(e) : 0;
}

// Null means there are no words; fail_from and filter_bytes put their own in their place.
const char* archive_error_string(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_error_string(a) : nullptr;
}

// -1 rather than 0, because 0 is ARCHIVE_FILTER_NONE, a valid answer.
int archive_filter_code(struct archive* a, int n)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_filter_code(a, n) : -1;
}

// With 0, a loop over the filters has nothing to visit.
int archive_filter_count(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_filter_count(a) : 0;
}

// Index 0 is the filter next to the format. filter_bytes asks for that one, to name the filter in
// front of the library's words.
const char* archive_filter_name(struct archive* a, int n)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_filter_name(a, n) : nullptr;
}

// 0 equals none of the formats the walk compares with: not raw, not ZIP, not cpio with a sum.
int archive_format(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_format(a) : 0;
}

// finish_level takes anything but ARCHIVE_OK as a damaged archive, so this fallback counts as a
// failure there.
int archive_read_close(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_close(a) : ARCHIVE_FATAL;
}

// ARCHIVE_FATAL is negative, so member_bytes sees a failed read; 0 would look like the member's
// end.
la_ssize_t archive_read_data(struct archive* a, void* buffer, size_t size)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_data(a, buffer, size) : ARCHIVE_FATAL;
}

// On the fallback the three outputs stay untouched. filter_bytes sets them beforehand and returns
// before using them when the result is neither ARCHIVE_OK nor ARCHIVE_WARN.
int archive_read_data_block(struct archive* a, const void** buffer, size_t* size, la_int64_t* offset)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_data_block(a, buffer, size, offset) : ARCHIVE_FATAL;
}

// Also closes a reader that is still open, so close_level can call it after a failure without
// archive_read_close.
int archive_read_free(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_free(a) : ARCHIVE_FATAL;
}

// Where the last header began, counted in the container's bytes; keep_cpio_header finds its copy
// of the header by it. The negative fallback is not reached from there, since archive_format
// answers 0 first.
la_int64_t archive_read_header_position(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_header_position(a) : ARCHIVE_FATAL;
}

// Without the library no reader ever comes into being: open_filter and open_level stop at this
// null and report "out of memory". Asking archive_library_ready first is what gives the true
// reason.
struct archive* archive_read_new(void)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_new() : nullptr;
}

// ARCHIVE_FATAL is distinct from ARCHIVE_EOF, so read_header reports a failure and not an archive
// with no more members. entry is not written in that case.
int archive_read_next_header(struct archive* a, struct archive_entry** entry)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_next_header(a, entry) : ARCHIVE_FATAL;
}

// The library may run the read callback before this returns, and that callback may call
// archive_set_error below. Loading is over by then, so the nested call passes straight through
// pthread_once.
int archive_read_open(struct archive* a, void* data, archive_open_callback* open, archive_read_callback* read, archive_close_callback* close)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_open(a, data, open, read, close) : ARCHIVE_FATAL;
}

// Opens with the callbacks set one by one before, so those have to be in place first. Like
// archive_read_open it may already pull bytes in order to recognise the format.
int archive_read_open1(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_open1(a) : ARCHIVE_FATAL;
}

// The library reads the buffer where it lies, so the caller keeps it alive and unchanged while the
// reader is in use.
int archive_read_open_memory(struct archive* a, const void* buffer, size_t size)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_open_memory(a, buffer, size) : ARCHIVE_FATAL;
}

// The pointer comes back as the context of each callback. The walk gives a level or a
// filter_layer, which must therefore not move while its reader is open.
int archive_read_set_callback_data(struct archive* a, void* data)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_set_callback_data(a, data) : ARCHIVE_FATAL;
}

// Options are one string of comma-separated settings, and are given before the archive is opened.
int archive_read_set_options(struct archive* a, const char* options)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_set_options(a, options) : ARCHIVE_FATAL;
}

// The callback returns a count of bytes, 0 at the end, or a negative number for a failure.
int archive_read_set_read_callback(struct archive* a, archive_read_callback* read)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_set_read_callback(a, read) : ARCHIVE_FATAL;
}

// open_level sets this only for a level whose bytes can be read out of order; without it the
// library reads strictly forwards.
int archive_read_set_seek_callback(struct archive* a, archive_seek_callback* seek)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_set_seek_callback(a, seek) : ARCHIVE_FATAL;
}

// The functions from here on switch on one filter or format each, and have to be called before the
// reader is opened. The library's answer goes back unchanged, so ARCHIVE_WARN, meaning that a
// filter works only through an outside program, reaches the caller too.
int archive_read_support_filter_bzip2(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_bzip2(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_compress(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_compress(a) : ARCHIVE_FATAL;
}

// Always handled by an outside program, so ARCHIVE_WARN is the usual answer here and no failure.
int archive_read_support_filter_grzip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_grzip(a) : ARCHIVE_FATAL;
}

// open_filter does not come this way: it reads gzip data through zlib, for the sake of the checks.
int archive_read_support_filter_gzip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_gzip(a) : ARCHIVE_FATAL;
}

// Needs an outside program, as grzip does.
int archive_read_support_filter_lrzip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_lrzip(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_lz4(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_lz4(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_lzip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_lzip(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_lzma(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_lzma(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_lzop(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_lzop(a) : ARCHIVE_FATAL;
}

// Counts as a filter, although it unpacks nothing: it strips the package's leading headers and
// passes on what follows, which is usually compressed and so a further filter.
int archive_read_support_filter_rpm(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_rpm(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_xz(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_xz(a) : ARCHIVE_FATAL;
}

int archive_read_support_filter_zstd(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_filter_zstd(a) : ARCHIVE_FATAL;
}

// Its directory lies at the end of the file, so this format depends on the seek callback.
int archive_read_support_format_7zip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_7zip(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_ar(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_ar(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_cab(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_cab(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_cpio(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_cpio(a) : ARCHIVE_FATAL;
}

// Accepts input of no bytes at all as an archive without members, where the library would
// otherwise report an unknown format.
int archive_read_support_format_empty(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_empty(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_iso9660(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_iso9660(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_lha(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_lha(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_rar(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_rar(a) : ARCHIVE_FATAL;
}

// A reader apart from the older one above: the two formats share little but the name, and
// switching on one does not bring the other.
int archive_read_support_format_rar5(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_rar5(a) : ARCHIVE_FATAL;
}

// Takes any bytes as a single member. open_filter uses it to get at a filter's plain output, and
// is_raw recognises by it a list that was compressed alone.
int archive_read_support_format_raw(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_raw(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_tar(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_tar(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_warc(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_warc(a) : ARCHIVE_FATAL;
}

int archive_read_support_format_xar(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_xar(a) : ARCHIVE_FATAL;
}

// Switches on both of the library's ZIP readers: one goes through the members in order, the other
// starts from the directory at the end and needs seeking.
int archive_read_support_format_zip(struct archive* a)
{
    const library_state& s = library();
    return s.loaded ? s.calls.archive_read_support_format_zip(a) : ARCHIVE_FATAL;
}

// C offers no way to pass "..." on to another variadic function, so the message is made here and
// handed over as finished text.
void archive_set_error(struct archive* a, int error, const char* format, ...)
{
    const library_state& s = library();
    if (!s.loaded)
        return;
    // Longer messages are cut to 1023 characters and still end in a NUL.
    char words[1024];
    std::va_list args;
    va_start(args, format);
    // Negative only when formatting fails; a message that was merely cut gives its full length,
    // which passes the test below.
    const int n = std::vsnprintf(words, sizeof words, format, args);
    va_end(args);
    // The "%s" keeps a percent sign in the finished text from being read as a conversion: "50%
    // read" arrives as it is. If formatting failed, the bare format goes through as plain text.
    s.calls.archive_set_error(a, error, "%s", n >= 0 ? words : format);
}

} // extern "C"
