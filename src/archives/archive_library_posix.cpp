// The archive library loaded on first need: each of its calls the program makes, passed on to the library found by dlopen.
#include "archives/archive_library.h"
#include "system/library_call_posix.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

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

// Every call the program makes of the library, each named once: its
// return type, name, parameters, the arguments passed on, and what it gives
// while the library is not there, as the library fails its own. ON_ARCHIVE
// is a call of one archive that fails as ARCHIVE_FATAL. archive_set_error
// takes a format and is written out below.
#define ARCHIVE_LIBRARY_CALLS(CALL, ON_ARCHIVE) \
    CALL(__LA_MODE_T, archive_entry_filetype, (struct archive_entry* e), (e), 0) \
    CALL(const char*, archive_entry_pathname, (struct archive_entry* e), (e), nullptr) \
    CALL(const char*, archive_entry_pathname_utf8, (struct archive_entry* e), (e), nullptr) \
    CALL(const wchar_t*, archive_entry_pathname_w, (struct archive_entry* e), (e), nullptr) \
    CALL(la_int64_t, archive_entry_size, (struct archive_entry* e), (e), 0) \
    CALL(int, archive_entry_size_is_set, (struct archive_entry* e), (e), 0) \
    CALL(const char*, archive_error_string, (struct archive* a), (a), nullptr) \
    CALL(int, archive_filter_code, (struct archive* a, int n), (a, n), -1) \
    CALL(int, archive_filter_count, (struct archive* a), (a), 0) \
    CALL(const char*, archive_filter_name, (struct archive* a, int n), (a, n), nullptr) \
    CALL(int, archive_format, (struct archive* a), (a), 0) \
    CALL(la_ssize_t, archive_read_data, (struct archive* a, void* buffer, size_t size), (a, buffer, size), ARCHIVE_FATAL) \
    CALL(int, archive_read_data_block, (struct archive* a, const void** buffer, size_t* size, la_int64_t* offset), (a, buffer, size, offset), ARCHIVE_FATAL) \
    CALL(la_int64_t, archive_read_header_position, (struct archive* a), (a), ARCHIVE_FATAL) \
    CALL(struct archive*, archive_read_new, (void), (), nullptr) \
    CALL(int, archive_read_next_header, (struct archive* a, struct archive_entry** entry), (a, entry), ARCHIVE_FATAL) \
    CALL(int, archive_read_open, (struct archive* a, void* data, archive_open_callback* open, archive_read_callback* read, archive_close_callback* close), (a, data, open, read, close), ARCHIVE_FATAL) \
    CALL(int, archive_read_open_memory, (struct archive* a, const void* buffer, size_t size), (a, buffer, size), ARCHIVE_FATAL) \
    CALL(int, archive_read_set_callback_data, (struct archive* a, void* data), (a, data), ARCHIVE_FATAL) \
    CALL(int, archive_read_set_options, (struct archive* a, const char* options), (a, options), ARCHIVE_FATAL) \
    CALL(int, archive_read_set_read_callback, (struct archive* a, archive_read_callback* read), (a, read), ARCHIVE_FATAL) \
    CALL(int, archive_read_set_seek_callback, (struct archive* a, archive_seek_callback* seek), (a, seek), ARCHIVE_FATAL) \
    ON_ARCHIVE(archive_read_close) \
    ON_ARCHIVE(archive_read_free) \
    ON_ARCHIVE(archive_read_open1) \
    ON_ARCHIVE(archive_read_support_filter_bzip2) \
    ON_ARCHIVE(archive_read_support_filter_compress) \
    ON_ARCHIVE(archive_read_support_filter_grzip) \
    ON_ARCHIVE(archive_read_support_filter_gzip) \
    ON_ARCHIVE(archive_read_support_filter_lrzip) \
    ON_ARCHIVE(archive_read_support_filter_lz4) \
    ON_ARCHIVE(archive_read_support_filter_lzip) \
    ON_ARCHIVE(archive_read_support_filter_lzma) \
    ON_ARCHIVE(archive_read_support_filter_lzop) \
    ON_ARCHIVE(archive_read_support_filter_rpm) \
    ON_ARCHIVE(archive_read_support_filter_xz) \
    ON_ARCHIVE(archive_read_support_filter_zstd) \
    ON_ARCHIVE(archive_read_support_format_7zip) \
    ON_ARCHIVE(archive_read_support_format_ar) \
    ON_ARCHIVE(archive_read_support_format_cab) \
    ON_ARCHIVE(archive_read_support_format_cpio) \
    ON_ARCHIVE(archive_read_support_format_empty) \
    ON_ARCHIVE(archive_read_support_format_iso9660) \
    ON_ARCHIVE(archive_read_support_format_lha) \
    ON_ARCHIVE(archive_read_support_format_rar) \
    ON_ARCHIVE(archive_read_support_format_rar5) \
    ON_ARCHIVE(archive_read_support_format_raw) \
    ON_ARCHIVE(archive_read_support_format_tar) \
    ON_ARCHIVE(archive_read_support_format_warc) \
    ON_ARCHIVE(archive_read_support_format_xar) \
    ON_ARCHIVE(archive_read_support_format_zip)

#define LIBRARY_FIELD_ON_ARCHIVE(name) decltype(&::name) name;

struct library_calls {
    ARCHIVE_LIBRARY_CALLS(LIBRARY_CALL_FIELD, LIBRARY_FIELD_ON_ARCHIVE)
    decltype(&::archive_set_error) archive_set_error;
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
    bool all = true;
#define TAKE_CALL(ret, name, params, args, failed) all = take(s, handle, #name, s.calls.name) && all;
#define TAKE_CALL_ON_ARCHIVE(name) TAKE_CALL(int, name, (), (), 0)
    ARCHIVE_LIBRARY_CALLS(TAKE_CALL, TAKE_CALL_ON_ARCHIVE)
    all = take(s, handle, "archive_set_error", s.calls.archive_set_error) && all;
    return all;
}

library_state load()
{
    library_state s{};
    // Bound lazily, as a library linked at start is: binding the calls of
    // the nine libraries under it up front costs more than a small run takes.
    void* handle = dlopen(PRELVIK_LIBARCHIVE_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        keep_problem(s, dlerror());
        return s;
    }
    if (!take_calls(s, handle)) {
        s.calls = library_calls{};
        dlclose(handle);
        return s;
    }
    s.loaded = true;
    return s;
}

const library_state& library()
{
    return library_loaded_once<library_state, load>();
}

} // namespace

bool archive_library_ready()
{
    return library().loaded;
}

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

#define FORWARD_CALL(ret, name, params, args, failed) FORWARD_LIBRARY_CALL(library, ret, name, params, args, failed)
#define FORWARD_CALL_ON_ARCHIVE(name) FORWARD_CALL(int, name, (struct archive* a), (a), ARCHIVE_FATAL)
ARCHIVE_LIBRARY_CALLS(FORWARD_CALL, FORWARD_CALL_ON_ARCHIVE)

void archive_set_error(struct archive* a, int error, const char* format, ...)
{
    const library_state& s = library();
    if (!s.loaded)
        return;
    char words[1024];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(words, sizeof words, format, args);
    va_end(args);
    s.calls.archive_set_error(a, error, "%s", n >= 0 ? words : format);
}

} // extern "C"
