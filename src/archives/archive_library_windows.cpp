// Whether the archive library can be used: the Windows build links it in, so it always can.
#include "archives/archive_library.h"

bool archive_library_ready()
{
    return true;
}

std::string_view archive_library_problem()
{
    return {};
}

bool archive_library_lacks_calls()
{
    return false;
}
