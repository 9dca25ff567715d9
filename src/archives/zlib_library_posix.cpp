// zlib loaded on first need: each of its calls the program makes, passed on to the library found by dlopen.
#include <dlfcn.h>
#include <pthread.h>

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

struct zlib_calls {
    int (*inflate)(z_streamp strm, int flush);
    int (*inflateEnd)(z_streamp strm);
    int (*inflateGetHeader)(z_streamp strm, gz_headerp head);
    int (*inflateInit2_)(z_streamp strm, int window_bits, const char* version, int stream_size);
    int (*inflateReset)(z_streamp strm);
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
    bool all = take_library_call(handle, "inflate", s.calls.inflate);
    all = take_library_call(handle, "inflateEnd", s.calls.inflateEnd) && all;
    all = take_library_call(handle, "inflateGetHeader", s.calls.inflateGetHeader) && all;
    all = take_library_call(handle, "inflateInit2_", s.calls.inflateInit2_) && all;
    all = take_library_call(handle, "inflateReset", s.calls.inflateReset) && all;
    if (!all) {
        dlclose(handle);
        return zlib_state{};
    }
    s.loaded = true;
    return s;
}

// The library is the process's, loaded once for every run in it.
const zlib_state& library()
{
    static constinit zlib_state state{};
    static constinit pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { state = load(); });
    return state;
}

} // namespace

// Without the library the stream cannot even start: zlib's own answer for
// a library that is not the one the caller was built for.
extern "C" {

int inflateInit2_(z_streamp strm, int window_bits, const char* version, int stream_size)
{
    const zlib_state& s = library();
    return s.loaded ? s.calls.inflateInit2_(strm, window_bits, version, stream_size) : Z_VERSION_ERROR;
}

int inflate(z_streamp strm, int flush)
{
    const zlib_state& s = library();
    return s.loaded ? s.calls.inflate(strm, flush) : Z_STREAM_ERROR;
}

int inflateEnd(z_streamp strm)
{
    const zlib_state& s = library();
    return s.loaded ? s.calls.inflateEnd(strm) : Z_STREAM_ERROR;
}

int inflateGetHeader(z_streamp strm, gz_headerp head)
{
    const zlib_state& s = library();
    return s.loaded ? s.calls.inflateGetHeader(strm, head) : Z_STREAM_ERROR;
}

int inflateReset(z_streamp strm)
{
    const zlib_state& s = library();
    return s.loaded ? s.calls.inflateReset(strm) : Z_STREAM_ERROR;
}

} // extern "C"
