// The process's surroundings on each system: its standard descriptors and the name it is run by.
#include "run/process.h"

// A Windows program without a console or redirection has no descriptors
// 0 to 2 that a file could take: its files get descriptors from 3 on.
void keep_standard_descriptors_taken() {}

std::string_view program_file_name()
{
    return "prelvik.exe";
}

std::string_view manual_reference()
{
    return "README.md";
}
