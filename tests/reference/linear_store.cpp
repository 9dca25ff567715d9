// The seen-names store as the plain linear search it stands for, with a reader of its own: the reference the indexed store must agree with.
#include "reference/linear_store.h"

#include <fstream>
#include <sstream>

#include "reference/plain_lines.h"

namespace {

// A user list line holds at most 255 bytes; a name at most 254.
constexpr std::size_t LINE_BYTES = 255;
constexpr std::size_t NAME_BYTES = 254;

bool is_data_line(const std::string& line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    return i < line.size() && line[i] != ';';
}

// The name behind the address and the spaces after it, without trailing spaces.
std::string name_of(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    while (i < line.size() && line[i] != ' ')
        ++i;
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::size_t end = line.size();
    while (end > i && line[end - 1] == ' ')
        --end;
    return std::string(line.substr(i, end - i).substr(0, NAME_BYTES));
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One line of the search read: the old count goes on, and a frame is
// drawn on every hundredth step.
void count_step(linear_store& store)
{
    const unsigned step = store.scan_step++;
    ++store.passes;
    if (step % 100 == 0 && step <= 400) {
        store.last_frame = static_cast<int>(step);
        if (step == 400)
            store.scan_step = 1;
    }
}

} // namespace

void linear_seed(linear_store& store, std::string_view path)
{
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in)
        return;
    std::ostringstream all;
    all << in.rdbuf();
    for (std::string line : plain_lines(all.str(), LINE_BYTES)) {
        // A last record may run into the DOS end mark: the name ends before it.
        while (!line.empty() && line.back() == '\x1a')
            line.pop_back();
        if (is_data_line(line))
            store.names.push_back(name_of(line));
    }
}

std::string linear_folded_name(std::string_view record)
{
    return upper(name_of(record));
}

int linear_add(linear_store& store, std::string_view record)
{
    const std::string wanted = linear_folded_name(record);
    store.last_frame = -1;
    for (const std::string& name : store.names) {
        count_step(store);
        if (!name.empty() && upper(name) == wanted)
            return 1;
    }
    // The search read every line and then found the end.
    count_step(store);
    store.names.push_back(wanted);
    return 0;
}
