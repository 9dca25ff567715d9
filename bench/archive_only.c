/* A packed list's reading through the archive library alone, the floor of reading it packed as the program does:
 * the library loaded at run time, as the program loads it, and the archive's first member unpacked into a buffer
 * that is thrown away, the library checking it as it goes.
 *
 *     archive_only FILE
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stddef.h>

struct archive;
struct archive_entry;

static char out[1 << 18];

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    void *lib = dlopen("libarchive.so.13", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return 2;
    struct archive *(*read_new)(void) = (struct archive * (*)(void)) dlsym(lib, "archive_read_new");
    int (*all_formats)(struct archive *) = (int (*)(struct archive *))dlsym(lib, "archive_read_support_format_all");
    int (*all_filters)(struct archive *) = (int (*)(struct archive *))dlsym(lib, "archive_read_support_filter_all");
    int (*open_file)(struct archive *, const char *, size_t) =
        (int (*)(struct archive *, const char *, size_t))dlsym(lib, "archive_read_open_filename");
    int (*next_header)(struct archive *, struct archive_entry **) =
        (int (*)(struct archive *, struct archive_entry **))dlsym(lib, "archive_read_next_header");
    long (*read_data)(struct archive *, void *, size_t) = (long (*)(struct archive *, void *, size_t))dlsym(lib, "archive_read_data");
    int (*read_free)(struct archive *) = (int (*)(struct archive *))dlsym(lib, "archive_read_free");
    if (!read_new || !all_formats || !all_filters || !open_file || !next_header || !read_data || !read_free)
        return 2;
    struct archive *a = read_new();
    all_formats(a);
    all_filters(a);
    struct archive_entry *entry;
    if (open_file(a, argv[1], 1 << 18) != 0 || next_header(a, &entry) != 0)
        return 2;
    unsigned long long total = 0;
    long n;
    while ((n = read_data(a, out, sizeof out)) > 0)
        total += (unsigned long long)n;
    if (n < 0)
        return 2;
    read_free(a);
    printf("%llu\n", total);
    return 0;
}
