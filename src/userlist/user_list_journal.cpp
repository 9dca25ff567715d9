// The user list's journal: what a run has under way on gate.usr, kept beside it so that the next run can finish or undo what a killed one left.
#include "userlist/user_list_journal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include "lists/text_part.h"
#include "userlist/user_list_file.h"

namespace {

constexpr std::string_view JOURNAL_HEAD = "prelvik journal 1\n";
// Room for the head, one entry line and its check.
constexpr std::size_t JOURNAL_CAPACITY = 512;

constexpr std::string_view STEP_WORDS[] = {"none", "appending", "writing-new", "copying-in"};

// The journal is written over in place: a write cut by a power loss leaves
// a mix of two entries, which its check tells from either.
std::uint32_t check_of(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool parse_entry(std::string_view line, journal_entry& entry)
{
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    const std::string_view word = text_part(line, 0, first);
    entry.step = journal_step::none;
    for (std::size_t i = 1; i < std::size(STEP_WORDS); ++i)
        if (word == STEP_WORDS[i])
            entry.step = static_cast<journal_step>(i);
    if (entry.step == journal_step::none)
        return false;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos || second == first + 1)
        return false;
    std::int64_t number = 0;
    for (const char c : text_part(line, first + 1, second - first - 1)) {
        if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10)
            return false;
        number = number * 10 + (c - '0');
    }
    entry.number = number;
    const std::string_view name = text_from(line, second + 1);
    // A name is a file beside the user list, never a path elsewhere.
    if (name.find_first_of("/\\") != std::string_view::npos || name == "." || name == "..")
        return false;
    return copy_path(entry.name, name);
}

} // namespace

bool place_journal(user_list_journal& journal, const char* target, const char* dir)
{
    journal.on_disk = false;
    const int len = std::snprintf(journal.path, sizeof journal.path, "%s%.*s", target, static_cast<int>(JOURNAL_MARK.size()),
                                  JOURNAL_MARK.data());
    return len > 0 && static_cast<std::size_t>(len) < sizeof journal.path && copy_path(journal.dir, dir);
}

bool path_beside(const user_list_journal& journal, std::string_view name, char (&out)[PATH_CAPACITY])
{
    const int len = std::snprintf(out, sizeof out, "%s/%.*s", journal.dir, static_cast<int>(name.size()), name.data());
    return len > 0 && static_cast<std::size_t>(len) < sizeof out;
}

journal_found read_journal(user_list_journal& journal, journal_entry& entry, failure_reason& why)
{
    entry = journal_entry{};
    why = {};
    const int fd = file_open(journal.path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT)
            return journal_found::none;
        why = errno_reason();
        return journal_found::unreadable;
    }
    journal.on_disk = true;
    char text[JOURNAL_CAPACITY];
    std::size_t len = 0;
    while (len < sizeof text) {
        const long long got = file_read(fd, text + len, sizeof text - len);
        if (got < 0) {
            why = errno_reason();
            file_close(fd);
            return journal_found::unreadable;
        }
        if (got == 0)
            break;
        len += static_cast<std::size_t>(got);
    }
    file_close(fd);
    const std::string_view all(text, len);
    // The head, the entry's line, then the check of both, each ending in LF.
    const std::size_t entry_end = all.find('\n', JOURNAL_HEAD.size());
    if (text_part(all, 0, JOURNAL_HEAD.size()) != JOURNAL_HEAD || entry_end == std::string_view::npos)
        return journal_found::damaged;
    char check[16];
    const int n = std::snprintf(check, sizeof check, "%08" PRIx32 "\n", check_of(text_part(all, 0, entry_end + 1)));
    if (n <= 0 || text_from(all, entry_end + 1) != std::string_view(check, static_cast<std::size_t>(n)))
        return journal_found::damaged;
    const std::string_view line = text_part(all, JOURNAL_HEAD.size(), entry_end - JOURNAL_HEAD.size());
    return parse_entry(line, entry) ? journal_found::entry : journal_found::damaged;
}

bool write_journal(user_list_journal& journal, const journal_entry& entry, bool durable, failure_reason& why)
{
    why = {};
    char text[JOURNAL_CAPACITY];
    const std::string_view step = STEP_WORDS[static_cast<std::size_t>(entry.step)];
    int len = std::snprintf(text, sizeof text, "%.*s%.*s %lld %s\n", static_cast<int>(JOURNAL_HEAD.size()), JOURNAL_HEAD.data(),
                            static_cast<int>(step.size()), step.data(), static_cast<long long>(entry.number), entry.name);
    if (len <= 0 || static_cast<std::size_t>(len) + 10 > sizeof text) {
        why = {ENAMETOOLONG, 0};
        return false;
    }
    const int tail = std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), "%08" PRIx32 "\n",
                                   check_of(std::string_view(text, static_cast<std::size_t>(len))));
    if (tail <= 0)
        return false;
    len += tail;
    const bool created = !journal.on_disk;
    // A journal made anew is made where it is named: a link left at its
    // name would have it written into a file elsewhere.
    const int fd = file_open(journal.path, created ? O_RDWR | O_CREAT | O_EXCL : O_RDWR | O_CREAT);
    if (fd < 0) {
        why = errno_reason();
        return false;
    }
    journal.on_disk = true;
    bool written = file_seek(fd, 0, SEEK_SET) == 0 &&
                   file_write(fd, text, static_cast<std::size_t>(len)) == static_cast<long long>(len) &&
                   file_cut(fd, len) && (!durable || file_sync(fd));
    if (!written)
        why = errno_reason();
    if (!file_close(fd) && written) {
        written = false;
        why = errno_reason();
    }
    // A journal the folder does not know of yet is lost with a power cut.
    if (written && created && durable)
        written = sync_folder(journal.dir, why);
    return written;
}

bool clear_journal(user_list_journal& journal)
{
    if (journal.on_disk && !file_remove(journal.path) && errno != ENOENT)
        return false;
    journal.on_disk = false;
    return true;
}
