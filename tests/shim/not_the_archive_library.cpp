// A library for tests under the archive library's file name that has none of its calls: a broken or foreign install.
extern "C" int prelvik_not_the_archive_library()
{
    return 0;
}
