/* The same job as prelvik LIST /r done by a minimal C program, as a floor for start-up: read one nodelist or
 * pointlist, keep each entry's 4D address, list each name once, and put the user list in place as a whole.
 *
 *     minimal_userlist LIST OUT
 */
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Turns a nodelist or pointlist into a fixed-layout user list held in memory, then replaces the
   output file in one step. The input is read whole and cut into lines in place; each line updates
   a running address that later lines inherit. Lines with a name not yet seen append one record to
   a growing buffer, and the name goes into a hash set that filters repeats. Nothing reaches disk
   until every line is handled, and a failed step ends the run with status 2. */
static char *out;
static size_t out_len, out_cap;

/* The names listed, upper-cased and trimmed: an open-addressing set of their hashes and texts. */
struct slot {
    size_t hash;
    /* A null key marks a free slot, which ends every probe. */
    const char *key;
};
static struct slot *seen;
static size_t seen_cap, seen_count;

static void emit(const char *s, size_t n)
{
    /* Growth doubles the needed size, so the many small appends seldom reallocate. The first call
       passes a null pointer, which realloc treats as malloc. */
    if (out_len + n > out_cap) {
        out_cap = (out_len + n) * 2;
        out = realloc(out, out_cap);
        if (!out)
            exit(2);
    }
    memcpy(out + out_len, s, n);
    out_len += n;
}

static size_t hash_of(const char *s)
{
    size_t h = 14695981039346656037u;
    for (; *s; ++s)
        h = (h ^ (unsigned char)*s) * 1099511628211u;
    /* The shift binds before the xor, folding high bits into the low ones that the table mask
       picks. */
    return h ^ h >> 29;
}

/* Doesn't look for duplicates, so the caller must know the key is absent and a slot is free. cap
   must be a power of two for the mask to work. */
static void put(struct slot *table, size_t cap, struct slot s)
{
    size_t j = s.hash & (cap - 1);
    while (table[j].key)
        j = (j + 1) & (cap - 1);
    table[j] = s;
}

/* Returns 1 when key was not there yet and is now. */
static int add_name(const char *key)
{
    /* Keeps the table at most half full, so probing always meets a free slot. With 32768 slots,
       the 16385th name triggers doubling. */
    if (2 * (seen_count + 1) > seen_cap) {
        size_t cap = seen_cap ? seen_cap * 2 : 1 << 15;
        struct slot *t = calloc(cap, sizeof *t);
        if (!t)
            exit(2);
        /* A slot's place depends on the capacity, so entries are placed anew; the key strings just
           change tables and must not be freed. */
        for (size_t i = 0; i < seen_cap; ++i)
            if (seen[i].key)
                put(t, cap, seen[i]);
        free(seen);
        seen = t;
        seen_cap = cap;
    }
    const size_t h = hash_of(key);
    for (size_t j = h & (seen_cap - 1); seen[j].key; j = (j + 1) & (seen_cap - 1))
        if (seen[j].hash == h && strcmp(seen[j].key, key) == 0)
            return 0;
    char *copy = strdup(key);
    if (!copy)
        exit(2);
    put(seen, seen_cap, (struct slot){h, copy});
    ++seen_count;
    return 1;
}

static void emit_number(long n)
{
    char digits[24];
    int i = sizeof digits;
    /* Digits fill the buffer from its end; testing after the first one makes 0 print as "0". */
    do
        digits[--i] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    emit(digits + i, sizeof digits - (size_t)i);
}

/* One line of the list, its line end cut off; the fields are cut apart in place. */
static void take_line(char *line, long *zone, long *net, long *node, long *point, int *boss)
{
    const char *p = line;
    while (*p == ' ')
        ++p;
    /* The comma check also guarantees that field[1] exists below. */
    if (*p == ';' || *p == '\0' || !strchr(line, ','))
        return;
    char *field[8];
    int nf = 0;
    for (char *f = line; nf < 8;) {
        field[nf++] = f;
        char *comma = strchr(f, ',');
        if (!comma)
            break;
        *comma = '\0';
        f = comma + 1;
    }
    for (char *k = field[0]; *k; ++k)
        *k = (char)toupper((unsigned char)*k);
    if (strcmp(field[0], "BOSS") == 0) {
        char *colon = strchr(field[1], ':'), *slash = strchr(field[1], '/');
        if (!colon || !slash)
            return;
        *zone = strtol(field[1], NULL, 10);
        *net = strtol(colon + 1, NULL, 10);
        *node = strtol(slash + 1, NULL, 10);
        *point = 0;
        *boss = 1;
        return;
    }
    /* A ZONE line sets the net too: "Zone,2,..." gives 2:2/0. */
    int coordinator = !strcmp(field[0], "ZONE") || !strcmp(field[0], "REGION") || !strcmp(field[0], "HOST");
    if (coordinator) {
        if (!strcmp(field[0], "ZONE"))
            *zone = strtol(field[1], NULL, 10);
        *net = strtol(field[1], NULL, 10);
        *node = *point = 0;
        *boss = 0;
    }
    /* Short lines yield no record, but a coordinator's numbers above are already kept for the
       lines after it. */
    if (nf < 5)
        return;
    if (!coordinator) {
        /* After "Boss,2:5020/100", a line ",1,..." becomes 2:5020/100.1; without a boss its number
           would be the node. */
        if (*boss || !strcmp(field[0], "POINT"))
            *point = strtol(field[1], NULL, 10);
        else {
            *node = strtol(field[1], NULL, 10);
            *point = 0;
        }
    }
    char *name = field[4];
    size_t name_len = strlen(name);
    char *key = malloc(name_len + 1);
    if (!key)
        exit(2);
    for (size_t i = 0; i < name_len; ++i) {
        if (name[i] == '_')
            name[i] = ' ';
        key[i] = (char)toupper((unsigned char)name[i]);
    }
    size_t kn = name_len;
    while (kn > 0 && key[kn - 1] == ' ')
        --kn;
    key[kn] = '\0';
    const char *k = key;
    while (*k == ' ')
        ++k;
    /* Entries with a blank name bypass the set, so each is listed. */
    const int listed = *k == '\0' || add_name(k);
    free(key);
    if (!listed)
        return;
    const size_t start = out_len;
    emit(" ", 1);
    emit_number(*zone);
    emit(":", 1);
    emit_number(*net);
    emit("/", 1);
    emit_number(*node);
    emit(".", 1);
    emit_number(*point);
    /* Pads the address to 20 columns: " 2:5020/100.1" is 13 long and gets 7 spaces. */
    while (out_len - start < 20)
        emit(" ", 1);
    emit(name, name_len);
    emit("\r\n", 2);
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int in = open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0)
        return 2;
    /* The extra byte lets a last line without a newline be terminated too. */
    char *text = malloc((size_t)st.st_size + 1);
    if (!text || read(in, text, (size_t)st.st_size) != st.st_size)
        return 2;
    text[st.st_size] = '\0';
    close(in);
    static const char header[] = ";\r\n; \221\257\250\341\256\252 \257\256\253\354\247\256\242\240\342\245\253\245\251 "
                                 "\243\245\251\342\240\r\n; \224\256\340\254\240\342 \341\342\340\256\252\250: "
                                 "\240\244\340\245\341 \250\254\357\r\n;\r\n\r\n";
    emit(header, sizeof header - 1);
    long zone = 0, net = 0, node = 0, point = 0;
    int boss = 0;
    for (char *line = text; line < text + st.st_size;) {
        char *end = memchr(line, '\n', (size_t)(text + st.st_size - line));
        char *next = end ? end + 1 : text + st.st_size;
        if (!end)
            end = text + st.st_size;
        /* The first test keeps an empty line from reading the byte before it. */
        if (end > line && end[-1] == '\r')
            --end;
        *end = '\0';
        take_line(line, &zone, &net, &node, &point, &boss);
        line = next;
    }
    /* A new file, on disk before it takes the old one's place. */
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.new", argv[2]);
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    /* The data is synced before the rename, so the final name never refers to a partly written
       list. */
    if (fd < 0 || write(fd, out, out_len) != (ssize_t)out_len || fsync(fd) != 0 || close(fd) != 0)
        return 2;
    if (rename(temp, argv[2]) != 0)
        return 2;
    int dir = open(".", O_RDONLY);
    if (dir < 0 || fsync(dir) != 0)
        return 2;
    close(dir);
    return 0;
}
