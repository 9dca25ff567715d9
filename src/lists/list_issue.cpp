// Issues of a list: the newest BASE.NNN, or its archive BASE.?NN, beside a base name.
#include "lists/list_issue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lists/ascii_fold.h"
#include "lists/file_calls.h"
#include "lists/list_archive.h"
#include "lists/byte_stream.h"

namespace {

// Issues passed over before the newest one is read anyway, with its own message.
constexpr int MAX_PASSED_OVER = 8;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Returns true when day a comes after day b, the year's turn included:
// 003 comes after 362. An archive's issue (Z62) keeps only the last two
// digits of its day, so against one the days are compared that way.
bool is_later_day(int a, int b, bool two_digits)
{
    const int cycle = two_digits ? 100 : 366;
    const int ahead = ((a % cycle - b % cycle) % cycle + cycle) % cycle;
    return ahead != 0 && ahead < cycle / 2;
}

// Returns true for an issue named the archive's way, a letter and two digits.
bool is_archive_issue(std::string_view name)
{
    return name.size() >= 3 && is_letter(name[name.size() - 3]);
}

std::string_view base_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Returns true when the file at path is in a kind of archive no build reads.
bool is_unreadable_archive(const char* path)
{
    byte_stream* file = stream_open(path).stream;
    if (file == nullptr)
        return false;
    const bool foreign = is_foreign_archive(stream_peek(file).substr(0, 64));
    stream_close(file);
    return foreign;
}

} // namespace

bool is_issue_of(std::string_view name, std::string_view base, int& day)
{
    if (base.empty() || name.size() != base.size() + 4 || name[base.size()] != '.' ||
        !ascii_equal_fold(name.substr(0, base.size()), base))
        return false;
    const std::string_view number = name.substr(base.size() + 1);
    if (!(is_digit(number[0]) || is_letter(number[0])) || !is_digit(number[1]) || !is_digit(number[2]))
        return false;
    day = (number[1] - '0') * 10 + (number[2] - '0') + (is_digit(number[0]) ? (number[0] - '0') * 100 : 0);
    return true;
}

bool is_newer_issue(std::int64_t a_when, int a_day, std::string_view a_name, std::int64_t b_when, int b_day,
                    std::string_view b_name)
{
    if (a_when != b_when)
        return a_when > b_when;
    const bool two_digits = is_archive_issue(a_name) || is_archive_issue(b_name);
    if (is_later_day(a_day, b_day, two_digits) || is_later_day(b_day, a_day, two_digits))
        return is_later_day(a_day, b_day, two_digits);
    // The name last, so that the choice never depends on the folder's order.
    return a_name > b_name;
}

list_choice choose_list_file(std::string_view path, std::span<char> buffer, std::span<char> skipped)
{
    list_choice choice{path, {}};
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path))
        return choice;
    path_facts facts{};
    if (!path_facts_of(cpath, facts) || facts.exists)
        return choice;
    std::size_t len = find_newest_issue(path, buffer);
    if (len == 0)
        return choice;
    choice.path = std::string_view(buffer.data(), len);
    // A newer issue in ARC or ARJ is named, and the newest one that can be read is read.
    for (int passed = 0; passed < MAX_PASSED_OVER && is_unreadable_archive(buffer.data()); ++passed) {
        if (choice.passed_over.empty() && copy_path(skipped, choice.path))
            choice.passed_over = std::string_view(skipped.data(), len);
        char older_than[PATH_CAPACITY];
        if (!copy_path(older_than, choice.path))
            break;
        const std::size_t older = find_newest_issue(path, buffer, older_than);
        if (older == 0) {
            // None can be read: the newest is refused with its own message.
            choice.passed_over = {};
            if (copy_path(buffer, older_than))
                choice.path = std::string_view(buffer.data(), len);
            break;
        }
        len = older;
        choice.path = std::string_view(buffer.data(), len);
    }
    return choice;
}

namespace {

// The search of one folder for the newest issue of a base.
struct issue_search {
    std::string_view base;
    std::string_view prefix; // the folder part of the base's path, as given
    std::span<char> chosen;
    std::size_t chosen_len;
    std::int64_t best_time;
    int best_day; // -1 until an issue is found
    bool bounded;
    std::int64_t bound_when;
    int bound_day;
    const char* bound;
};

// Modification time in nanoseconds, so that issues made within one second still compare.
bool modified_at(const char* path, std::int64_t& when)
{
    path_facts facts{};
    if (!path_facts_of(path, facts) || !facts.exists || !facts.regular)
        return false;
    when = facts.modified;
    return true;
}

void consider_issue(void* context, const char* entry)
{
    issue_search& search = *static_cast<issue_search*>(context);
    const std::string_view name = entry;
    int day = 0;
    if (!is_issue_of(name, search.base, day))
        return;
    char candidate[PATH_CAPACITY];
    const int len = std::snprintf(candidate, sizeof candidate, "%.*s%.*s", static_cast<int>(search.prefix.size()),
                                  search.prefix.data(), static_cast<int>(name.size()), name.data());
    std::int64_t when = 0;
    if (len <= 0 || static_cast<std::size_t>(len) >= search.chosen.size() || !modified_at(candidate, when))
        return;
    if (search.bounded && !is_newer_issue(search.bound_when, search.bound_day, search.bound, when, day, candidate))
        return;
    if (search.best_day >= 0 &&
        !is_newer_issue(when, day, candidate, search.best_time, search.best_day,
                        std::string_view(search.chosen.data(), search.chosen_len)))
        return;
    static_cast<void>(copy_text(search.chosen, candidate));
    search.chosen_len = static_cast<std::size_t>(len);
    search.best_time = when;
    search.best_day = day;
}

} // namespace

std::size_t find_newest_issue(std::string_view path, std::span<char> chosen, std::string_view older_than)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
    char folder_path[PATH_CAPACITY];
    if (!copy_path(folder_path, folder) || chosen.empty())
        return 0;
    issue_search search{base_name(path), slash == std::string_view::npos ? std::string_view() : folder, chosen, 0, 0, -1,
                        !older_than.empty(), 0, 0, nullptr};
    // The issue every candidate must be older than.
    char bound[PATH_CAPACITY];
    if (search.bounded && (!copy_path(bound, older_than) || !modified_at(bound, search.bound_when) ||
                           !is_issue_of(base_name(older_than), search.base, search.bound_day)))
        return 0;
    search.bound = bound;
    if (!list_folder(folder_path, consider_issue, &search))
        return 0;
    return search.chosen_len;
}
