// Program entry of prelvik on Windows: the command line taken in UTF-16 and handed on in UTF-8.
#include <cstdlib>

#include <windows.h>

#include "lists/wide_path.h"
#include "run/run_driver.h"

namespace {

constexpr int MAX_ARGUMENTS = 256;
constexpr std::size_t ARGUMENT_BYTES = 1 << 16;

// Every argument, whatever the code page, as the program keeps text inside.
char argument_bytes[ARGUMENT_BYTES];
char* arguments[MAX_ARGUMENTS + 1];

} // namespace

int main()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return 2;
    std::size_t used = 0;
    int taken = 0;
    for (int i = 0; i < count && taken < MAX_ARGUMENTS; ++i) {
        char* at = argument_bytes + used;
        if (!to_utf8(wide[i], at, sizeof argument_bytes - used))
            break;
        arguments[taken++] = at;
        while (argument_bytes[used] != '\0')
            ++used;
        ++used;
    }
    arguments[taken] = nullptr;
    LocalFree(wide);
    return static_cast<int>(run_program(taken, arguments));
}
