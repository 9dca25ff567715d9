/* A packed list's inflating alone with zlib, the floor of reading it packed: a gzip file's every member, or a
 * ZIP file's first member, inflated into a buffer that is thrown away and checked against its CRC-32, as zlib
 * checks a gzip member's by itself.
 *
 *     inflate_only FILE
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static unsigned char in[1 << 18], out[1 << 18];

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f)
        return 2;
    size_t n = fread(in, 1, sizeof in, f);
    z_stream z;
    memset(&z, 0, sizeof z);
    int zip = n >= 30 && memcmp(in, "PK\3\4", 4) == 0;
    size_t skip = 0;
    int has_crc = 0;
    uLong want = 0;
    if (zip) {
        /* The local header's CRC-32; a ZIP written in one pass keeps it in a descriptor behind the data instead. */
        has_crc = !(in[6] & 8);
        want = (uLong)in[14] | (uLong)in[15] << 8 | (uLong)in[16] << 16 | (uLong)in[17] << 24;
        /* The local header: 30 bytes, then the name and the extra field. */
        skip = 30 + (size_t)(in[26] | in[27] << 8) + (size_t)(in[28] | in[29] << 8);
        if (in[8] != 8 || skip > n)
            return 2;
    }
    if (inflateInit2(&z, zip ? -MAX_WBITS : 16 + MAX_WBITS) != Z_OK)
        return 2;
    z.next_in = in + skip;
    z.avail_in = (uInt)(n - skip);
    unsigned long long total = 0;
    uLong crc = crc32(0, Z_NULL, 0);
    for (;;) {
        if (z.avail_in == 0) {
            n = fread(in, 1, sizeof in, f);
            if (n == 0)
                break;
            z.next_in = in;
            z.avail_in = (uInt)n;
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        int r = inflate(&z, Z_NO_FLUSH);
        total += sizeof out - z.avail_out;
        if (zip)
            crc = crc32(crc, out, (uInt)(sizeof out - z.avail_out));
        if (r == Z_STREAM_END) {
            if (zip && has_crc && crc != want)
                return 2;
            /* A gzip file may hold more members behind this one. */
            if (zip || z.avail_in == 0)
                break;
            inflateReset(&z);
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            return 2;
        }
    }
    inflateEnd(&z);
    printf("%llu\n", total);
    return 0;
}
