// Program entry of prelvik on Windows: the command line taken in UTF-16, its wildcards expanded as a Unix shell would, and handed on in UTF-8.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <windows.h>

#include "system/ascii_fold.h"
#include "system/file_calls.h"
#include "system/text_part.h"
#include "system/wide_path.h"
#include "run/command_line.h"
#include "run/exit_status.h"
#include "run/run_driver.h"

namespace {

// More than the 50 lists a run takes: a command line past them is refused
// by the run, whatever the rest would have been.
constexpr int MAX_ARGUMENTS = 256;
constexpr std::size_t ARGUMENT_BYTES = MAX_ARGUMENTS * PATH_CAPACITY;
// The longest file name Windows keeps, in UTF-16 units and in UTF-8 bytes.
constexpr std::size_t NAME_CAPACITY = MAX_PATH + 1;

// Every argument, whatever the code page, as the program keeps text inside.
struct argument_store {
    char bytes[ARGUMENT_BYTES];
    std::size_t used;
    char* arguments[MAX_ARGUMENTS + 1];
    int count;
};

// Keeps text as the next argument; false when there is no room left.
bool store_argument(argument_store& store, std::string_view before, std::string_view text)
{
    const std::size_t size = before.size() + text.size();
    if (store.count == MAX_ARGUMENTS || size >= ARGUMENT_BYTES - store.used)
        return false;
    char* at = store.bytes + store.used;
    std::memcpy(at, before.data(), before.size());
    std::memcpy(at + before.size(), text.data(), text.size());
    at[size] = '\0';
    store.arguments[store.count++] = at;
    store.used += size + 1;
    return true;
}

// Where the file name begins: behind the last separator, or behind a drive as in "C:nodelist.*".
std::size_t name_start(std::string_view argument)
{
    const std::size_t slash = argument.find_last_of("\\/");
    if (slash != std::string_view::npos)
        return slash + 1;
    return argument.size() >= 2 && argument[1] == ':' ? 2 : 0;
}

// The rule the run takes switches by: a word behind '/' with no second '/'.
// UTF-16 units of the character at text[i]: a surrogate pair is one character.
std::size_t character_units(const wchar_t* text, std::size_t i)
{
    return text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 1;
}

// Letters match without regard to case, as Windows finds file names.
bool same_unit(wchar_t a, wchar_t b)
{
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// Returns true when name matches pattern: '*' any run of characters, '?' one.
bool wildcard_match(const wchar_t* pattern, const wchar_t* name)
{
    const std::size_t pattern_len = std::wcslen(pattern);
    const std::size_t name_len = std::wcslen(name);
    std::size_t p = 0;
    std::size_t n = 0;
    bool starred = false;
    std::size_t star = 0;      // behind the last '*' seen
    std::size_t star_name = 0; // where the name stood when it was seen
    while (n < name_len) {
        if (p < pattern_len && pattern[p] == L'*') {
            starred = true;
            star = ++p;
            star_name = n;
        } else if (p < pattern_len && pattern[p] == L'?') {
            ++p;
            n += character_units(name, n);
        } else if (p < pattern_len && same_unit(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (starred) {
            // The last '*' takes one character more, and the rest is tried again.
            star_name += character_units(name, star_name);
            n = star_name;
            p = star;
        } else {
            return false;
        }
    }
    while (p < pattern_len && pattern[p] == L'*')
        ++p;
    return p == pattern_len;
}

// One wildcard argument being expanded.
struct expansion {
    argument_store& store;
    std::string_view folder; // as written, with its separator
    wchar_t pattern[NAME_CAPACITY];
    bool full; // the store ran out of room
};

void add_match(void* context, const char* name)
{
    auto& expanding = *static_cast<expansion*>(context);
    const std::string_view found(name);
    // A shell's rules: "." and ".." never, a hidden dot file only for a pattern that starts with a dot.
    if (found.empty() || found == "." || found == ".." || (found.front() == '.' && expanding.pattern[0] != L'.'))
        return;
    wchar_t wide[NAME_CAPACITY];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, NAME_CAPACITY) <= 0 ||
        !wildcard_match(expanding.pattern, wide))
        return;
    if (!expanding.full && !store_argument(expanding.store, expanding.folder, found))
        expanding.full = true;
}

// Names in one order on every file system: ASCII letters without regard to case, then byte for byte.
bool name_before(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (ascii_fold(*a) != ascii_fold(*b))
            return ascii_fold(*a) < ascii_fold(*b);
    }
    if (*a != *b)
        return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
    return std::strcmp(a, b) < 0;
}

// Keeps argument, its wildcards in the file name replaced by the names they
// match in sorted order; one that matches nothing stays as written, and is
// then a list that is not there. False when the store is full.
bool add_argument(argument_store& store, std::string_view argument)
{
    const std::size_t start = name_start(argument);
    const std::string_view name = text_from(argument, start);
    if (is_switch(argument) || name.find_first_of("*?") == std::string_view::npos)
        return store_argument(store, {}, argument);
    expansion expanding{store, text_part(argument, 0, start), {}, false};
    char folder[PATH_CAPACITY];
    char pattern[PATH_CAPACITY];
    const int first = store.count;
    if (copy_path(folder, expanding.folder.empty() ? std::string_view(".") : expanding.folder) &&
        copy_path(pattern, name) &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pattern, -1, expanding.pattern, NAME_CAPACITY) > 0)
        static_cast<void>(list_folder(folder, add_match, &expanding));
    if (expanding.full)
        return false;
    if (store.count == first)
        return store_argument(store, {}, argument);
    std::sort(store.arguments + first, store.arguments + store.count, name_before);
    return true;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return static_cast<int>(exit_status::file_error);
    static argument_store store{};
    // UTF-8 takes at most three bytes for a UTF-16 unit.
    static char argument[3 * WIDE_PATH_CAPACITY];
    for (int i = 0; i < count; ++i) {
        if (!to_utf8(wide[i], argument, sizeof argument))
            break;
        // The program's own name is no list, whatever it is spelled.
        const bool taken = i == 0 ? store_argument(store, {}, argument) : add_argument(store, argument);
        if (!taken)
            break;
    }
    store.arguments[store.count] = nullptr;
    LocalFree(wide);
    return static_cast<int>(run_program(store.count, store.arguments));
}
