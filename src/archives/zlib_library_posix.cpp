// zlib loaded on first need: each of its calls the program makes, passed on to the library found by dlopen.
#include <dlfcn.h>

#include <zlib.h>

#include "system/library_call_posix.h"

// Gzip data is inflated only inside an archive's walk, after the archive
// library (which needs zlib itself) is loaded: linked at start, zlib would
// cost every run over a plain list its mapping for nothing. As with the
// archive library, each call forwards through a pointer taken from the
// library's own handle, so that where zlib is linked as well (the tests) a
// call cannot come back here.

#if !defined(PRELVIK_ZLIB_SONAME)
#define PRELVIK_ZLIB_SONAME "libz.so.1"
#endif

namespace {

// Every call the program makes of zlib, each named once, as the archive
// library's are. Without the library a stream cannot even start: zlib's
// own answer for a library that is not the one the caller was built for.
#define ZLIB_CALLS(CALL) \
    CALL(int, inflate, (z_streamp strm, int flush), (strm, flush), Z_STREAM_ERROR) \
    CALL(int, inflateEnd, (z_streamp strm), (strm), Z_STREAM_ERROR) \
    CALL(int, inflateGetHeader, (z_streamp strm, gz_headerp head), (strm, head), Z_STREAM_ERROR) \
    CALL(int, inflateInit2_, (z_streamp strm, int window_bits, const char* version, int stream_size), \
         (strm, window_bits, version, stream_size), Z_VERSION_ERROR) \
    CALL(int, inflateReset, (z_streamp strm), (strm), Z_STREAM_ERROR)

struct zlib_calls {
    ZLIB_CALLS(LIBRARY_CALL_FIELD)
};

struct zlib_state {
    bool loaded;
    zlib_calls calls;
};

zlib_state load()
{
    zlib_state s{};
    void* handle = dlopen(PRELVIK_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return s;
    bool all = true;
#define TAKE_CALL(ret, name, params, args, failed) all = take_library_call(handle, #name, s.calls.name) && all;
    ZLIB_CALLS(TAKE_CALL)
    if (!all) {
        dlclose(handle);
        return zlib_state{};
    }
    s.loaded = true;
    return s;
}

const zlib_state& library()
{
    return library_loaded_once<zlib_state, load>();
}

} // namespace

extern "C" {

#define FORWARD_CALL(ret, name, params, args, failed) FORWARD_LIBRARY_CALL(library, ret, name, params, args, failed)
ZLIB_CALLS(FORWARD_CALL)

} // extern "C"
