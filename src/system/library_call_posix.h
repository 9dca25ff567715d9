// A call of a library loaded on first need, taken from the library's own handle, the library loaded once and its calls passed on: private to the POSIX library loaders.
#pragma once

#include <cstring>

#include <dlfcn.h>
#include <pthread.h>

// Sets to the named call of the library behind handle; false when the
// library has none of that name.
template <typename call>
[[nodiscard]] bool take_library_call(void* handle, const char* name, call& to)
{
    void* found = dlsym(handle, name);
    if (found == nullptr)
        return false;
    // POSIX makes a function's address from dlsym's result this way.
    static_assert(sizeof(call) == sizeof(void*));
    std::memcpy(&to, &found, sizeof to);
    return true;
}

// Returns the process's one state of a library, made by load at the first
// call from any thread: a library is the process's, loaded once for every
// run in it, so its state is held here and not by a run. pthread_once
// rather than a static's guard: that guard is the C++ runtime's.
template <typename library_state, library_state (*load)()>
[[nodiscard]] const library_state& library_loaded_once()
{
    static constinit library_state state{};
    static constinit pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { state = load(); });
    return state;
}

// A loader's parts, written from one list of the library's calls, each
// CALL(ret, name, params, args, failed): the pointer a call is taken into,
// and the program's own definition of the call, passed on through that
// pointer while the library is loaded and giving failed, as the library
// fails its own, while it is not. library() returns a state with .loaded
// and .calls.
#define LIBRARY_CALL_FIELD(ret, name, params, args, failed) decltype(&::name) name;
#define FORWARD_LIBRARY_CALL(library, ret, name, params, args, failed) \
    ret name params \
    { \
        const auto& s = library(); \
        return s.loaded ? s.calls.name args : failed; \
    }
