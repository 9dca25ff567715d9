// The seen-names store as a plain linear search over a temporary file: the
// reference the indexed store must agree with.
#include "reference/linear_store.h"

#include <cstdlib>

#include <unistd.h>

#include "lists/crlf_io.h"
#include "lists/byte_stream.h"
#include "userlist/user_list.h"

namespace {

constexpr std::size_t NAME_CAPACITY = 255;

std::string_view trim_spaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

bool equal_folded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool linear_open(linear_store& store)
{
    // The store lives in a file with no name, gone once it is closed.
    char name[] = "/tmp/prelvik-linear-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        unlink(name);
    store = linear_store{fd >= 0 ? stream_adopt(fd, false) : nullptr, 0, -1};
    return store.file != nullptr;
}

void linear_close(linear_store& store)
{
    if (store.file != nullptr)
        stream_close(store.file);
    store.file = nullptr;
}

void linear_seed(linear_store& store, std::string_view path)
{
    byte_stream* old_list = stream_open(path, "r+b");
    if (old_list == nullptr)
        return;
    stream_seek(store.file, 0, seek_from::start);
    char line[LINE_CAPACITY];
    while (!stream_eof(old_list)) {
        const std::size_t len = read_any_line(line, old_list);
        const std::string_view text(line, len);
        if (is_data_line(text))
            write_crlf_line(extract_record_name(text), store.file);
    }
    stream_close(old_list);
    stream_seek(store.file, 0, seek_from::start);
}

int linear_add(linear_store& store, std::string_view record)
{
    std::string_view name = extract_record_name(record);
    if (name.size() > NAME_CAPACITY - 1)
        name = name.substr(0, NAME_CAPACITY - 1);
    store.last_frame = -1;
    stream_seek(store.file, 0, seek_from::start);
    bool found = false;
    char line[NAME_CAPACITY];
    while (!stream_eof(store.file)) {
        const unsigned step = store.scan_step++;
        if (step == 0 || step == 100 || step == 200 || step == 300 || step == 400) {
            store.last_frame = static_cast<int>(step);
            if (step == 400)
                store.scan_step = 1;
        }
        const std::size_t len = read_crlf_line(line, store.file);
        if (len == 0)
            continue;
        if (equal_folded(trim_spaces(std::string_view(line, len)), name)) {
            found = true;
            break;
        }
    }
    if (!found) {
        stream_seek(store.file, 0, seek_from::end);
        write_crlf_line(name, store.file);
    }
    return found ? 1 : 0;
}
