// Issues of a list: the newest BASE.NNN, its archive BASE.?NN, or the NODEDIFF that makes it, beside a base name.
#include "lists/list_issue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/ascii_fold.h"
#include "system/byte_stream.h"
#include "system/file_calls.h"
#include "system/path_parts.h"
#include "archives/first_bytes.h"
#include "archives/list_archive.h"
#include "lists/issue_search.h"
#include "lists/list_kind.h"
#include "lists/list_source.h"
#include "system/text_part.h"

namespace {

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

// Returns true when the file at path is in a kind of archive no build reads.
bool is_unreadable_archive(const char* path)
{
    byte_stream* file = stream_open_regular(path).stream;
    if (file == nullptr)
        return false;
    const bool foreign = is_foreign_archive(stream_peek(file));
    stream_close(file);
    return foreign;
}

// Returns true when the file at path, named as a diff, can be read and is
// none: empty, or cut after its first line. Damage to its archive is the
// walk's to tell, with the library's words.
bool holds_no_diff(const char* path)
{
    held_bytes head{};
    failure_reason why{};
    const file_look got = read_list_file(path, head, LIST_HEAD_BYTES, why);
    const bool none = got == file_look::passed_over || (got == file_look::whole && !looks_like_diff(held_text(head)));
    release_bytes(head);
    return none;
}

// Returns true when the file at path is plain text without a list line, or
// an archive without a list: no issue, though named as one. A list's first
// lines tell; the whole is read only when they do not.
bool holds_no_list(const char* path)
{
    constexpr std::size_t HEAD = 65536;
    held_bytes bytes{};
    failure_reason why{};
    file_look got = read_list_file(path, bytes, HEAD, why);
    bool none = got == file_look::passed_over ||
                (got == file_look::whole && !holds_list_lines(held_text(bytes), bytes.size < HEAD));
    if (none && got == file_look::whole && bytes.size == HEAD) {
        bytes.size = 0;
        got = read_list_file(path, bytes, static_cast<std::size_t>(-1), why);
        none = got == file_look::whole && !holds_list_lines(held_text(bytes), true);
    }
    release_bytes(bytes);
    return none;
}

} // namespace

bool is_issue_of(std::string_view name, std::string_view base, int& day)
{
    // The base's case as the file system folds it: a base finds what the system's wildcards find.
    if (base.empty() || name.size() < 5 || name[name.size() - 4] != '.' ||
        !file_names_equal(text_part(name, 0, name.size() - 4), base))
        return false;
    const std::string_view number = text_from(name, name.size() - 3);
    if (!(is_ascii_digit(number[0]) || is_letter(number[0])) || !is_ascii_digit(number[1]) || !is_ascii_digit(number[2]))
        return false;
    day = (number[1] - '0') * 10 + (number[2] - '0') + (is_ascii_digit(number[0]) ? (number[0] - '0') * 100 : 0);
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

namespace {

// Issues and diffs of a base looked at, newest first; older ones beyond are not.
constexpr int MAX_CHOICES = 16;
constexpr std::size_t CHOICE_NAME_CAPACITY = 256;

struct issue_choice {
    char name[CHOICE_NAME_CAPACITY];
    std::int64_t when;
    int day;
    bool diff;
};

// The issues and diffs of a base in its folder, newest first.
struct choice_search {
    std::string_view base;
    std::string_view diff_base;
    std::string_view prefix;
    int count;
    failure_reason error; // an issue's name that could not be looked at
    char unreadable[CHOICE_NAME_CAPACITY]; // that name
    bool strangers;                        // that name is another user's
    issue_choice found[MAX_CHOICES];
};

// A diff's name beside a list's: NODEDIFF beside NODELIST, in the base's own case.
std::size_t diff_base_of(std::string_view base, std::span<char> out)
{
    constexpr std::string_view LIST = "LIST";
    constexpr std::string_view DIFF = "DIFF";
    if (base.size() < LIST.size() || base.size() >= out.size() ||
        !ascii_equal_fold(text_from(base, base.size() - LIST.size()), LIST))
        return 0;
    std::memcpy(out.data(), base.data(), base.size());
    for (std::size_t i = 0; i < DIFF.size(); ++i) {
        const char was = base[base.size() - LIST.size() + i];
        const bool lower = was >= 'a' && was <= 'z';
        out[base.size() - LIST.size() + i] = static_cast<char>(lower ? DIFF[i] - 'A' + 'a' : DIFF[i]);
    }
    out[base.size()] = '\0';
    return base.size();
}

void consider_choice(void* context, const char* entry)
{
    choice_search& search = *static_cast<choice_search*>(context);
    const std::string_view name = entry;
    int day = 0;
    const bool diff = !is_issue_of(name, search.base, day);
    if (diff && !is_issue_of(name, search.diff_base, day))
        return;
    char candidate[PATH_CAPACITY];
    const int len = std::snprintf(candidate, sizeof candidate, "%.*s%.*s", static_cast<int>(search.prefix.size()),
                                  search.prefix.data(), static_cast<int>(name.size()), name.data());
    path_facts facts{};
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof candidate || name.size() >= CHOICE_NAME_CAPACITY)
        return;
    // An issue that cannot be looked at may be the newest: the choice cannot
    // be made. A link to nothing too: its issue may lie on a drive not there.
    const bool looked = path_facts_of(candidate, facts);
    if (!looked || !facts.exists) {
        if (search.error.error == 0) {
            search.error = looked ? failure_reason{ENOENT, 0} : errno_reason();
            static_cast<void>(copy_text(search.unreadable, name));
        }
        return;
    }
    if (!facts.regular)
        return;
    // In a folder anyone may write to, another user's issue is no one's to trust.
    if (is_strangers_file(candidate)) {
        if (search.error.error == 0) {
            search.error = failure_reason{EPERM, 0};
            search.strangers = true;
            static_cast<void>(copy_text(search.unreadable, name));
        }
        return;
    }
    // Kept in order, newest first; the oldest drops out of a full table.
    int at = search.count;
    while (at > 0 && is_newer_issue(facts.modified, day, name, search.found[at - 1].when, search.found[at - 1].day,
                                    search.found[at - 1].name))
        --at;
    if (at == MAX_CHOICES)
        return;
    const int last = search.count < MAX_CHOICES ? search.count : MAX_CHOICES - 1;
    for (int i = last; i > at; --i)
        search.found[i] = search.found[i - 1];
    static_cast<void>(copy_text(search.found[at].name, name));
    search.found[at].when = facts.modified;
    search.found[at].day = day;
    search.found[at].diff = diff;
    if (search.count < MAX_CHOICES)
        ++search.count;
}

} // namespace

namespace {

// The path of the i-th issue found, written into out; empty when it does not fit.
std::string_view found_path(const choice_search& search, int i, std::span<char> out)
{
    if (out.empty())
        return {};
    const int len = std::snprintf(out.data(), out.size(), "%.*s%s", static_cast<int>(search.prefix.size()), search.prefix.data(),
                                  search.found[i].name);
    return len > 0 && static_cast<std::size_t>(len) < out.size() ? std::string_view(out.data(), static_cast<std::size_t>(len))
                                                                  : std::string_view();
}

// The path of the name that could not be looked at, written into out.
std::string_view unreadable_path(const choice_search& search, std::span<char> out)
{
    if (out.empty())
        return {};
    const int len = std::snprintf(out.data(), out.size(), "%.*s%s", static_cast<int>(search.prefix.size()), search.prefix.data(),
                                  search.unreadable);
    return len > 0 && static_cast<std::size_t>(len) < out.size() ? std::string_view(out.data(), static_cast<std::size_t>(len))
                                                                  : copy_text(out, std::string_view(search.unreadable));
}

// Adds the path of the i-th issue found to the names in out, parted by
// ", ": every issue passed over is named. One that does not fit is left out.
void add_found_path(const choice_search& search, int i, std::span<char> out, std::string_view& names, int& count)
{
    const std::size_t had = names.size();
    if (had == 0) {
        names = found_path(search, i, out);
        count = names.empty() ? 0 : 1;
        return;
    }
    if (had + 2 >= out.size())
        return;
    const std::string_view more = found_path(search, i, out.subspan(had + 2));
    if (more.empty())
        return;
    out[had] = ',';
    out[had + 1] = ' ';
    names = std::string_view(out.data(), had + 2 + more.size());
    ++count;
}

// Picks the newest issue found that this build reads and that holds a list:
// a newer one in ARC or ARJ, or one without a list line, is noted. A diff is
// taken as it is: one that cannot be applied fails the run, never an older issue.
void pick_newest(const choice_search& search, list_choice& choice, std::span<char> buffer, std::span<char> skipped,
                 std::span<char> empty)
{
    char candidate[PATH_CAPACITY];
    int chosen = -1;
    for (int i = 0; i < search.count && chosen < 0; ++i) {
        const std::string_view at = found_path(search, i, candidate);
        if (at.empty())
            continue;
        if (is_unreadable_archive(candidate)) {
            add_found_path(search, i, skipped, choice.passed_over, choice.passed_over_count);
        } else if (search.found[i].diff) {
            chosen = i;
            if (holds_no_diff(candidate))
                choice.problem = choice_problem::not_a_diff;
        } else if (holds_no_list(candidate)) {
            add_found_path(search, i, empty, choice.no_list, choice.no_list_count);
        } else {
            chosen = i;
        }
    }
    // When none can be read, the newest is refused with its own message.
    if (chosen < 0) {
        chosen = 0;
        choice.passed_over = {};
        choice.no_list = {};
        choice.passed_over_count = 0;
        choice.no_list_count = 0;
    }
    choice.path = found_path(search, chosen, buffer);
}

} // namespace

list_choice choose_list_file(std::string_view path, std::span<char> buffer, std::span<char> skipped, std::span<char> empty)
{
    list_choice choice{path, {}, {}, choice_problem::none, {}, false, 0, 0};
    char cpath[PATH_CAPACITY];
    if (path.empty() || !copy_path(cpath, path))
        return choice;
    path_facts facts{};
    if (!path_facts_of(cpath, facts) || facts.exists) {
        choice.special = facts.exists && !facts.regular;
        return choice;
    }
    // A link to nothing is a list named, its file on a drive not there: no base.
    if (is_link_to_nothing(cpath)) {
        choice.problem = choice_problem::issue_unreadable;
        choice.why = failure_reason{ENOENT, 0};
        return choice;
    }
    char folder_path[PATH_CAPACITY];
    char diff_base[CHOICE_NAME_CAPACITY];
    const std::size_t diff_len = diff_base_of(path_file_name(path), diff_base);
    choice_search search{};
    search.base = path_file_name(path);
    search.diff_base = std::string_view(diff_base, diff_len);
    search.prefix = path_folder(path);
    if (!copy_path(folder_path, search.prefix.empty() ? std::string_view(".") : search.prefix))
        return choice;
    const bool listed = list_folder(folder_path, consider_choice, &search);
    if (!listed) {
        // A listing cut short may have left the newest issue out.
        choice.why = errno_reason();
        choice.problem = choice_problem::folder_unreadable;
        choice.path = copy_text(buffer, search.prefix.empty() ? std::string_view(".") : search.prefix);
        return choice;
    }
    if (search.error.error != 0) {
        choice.why = search.error;
        choice.problem = search.strangers ? choice_problem::strangers_issue : choice_problem::issue_unreadable;
        choice.path = unreadable_path(search, buffer);
        return choice;
    }
    if (search.count == 0)
        return choice;
    pick_newest(search, choice, buffer, skipped, empty);
    if (choice.path.empty())
        choice.path = path;
    return choice;
}
