// A call of a library loaded on first need, taken from the library's own handle, private to the POSIX library loaders.
#pragma once

#include <cstring>

#include <dlfcn.h>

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
