// The user list's journal: what a run has under way on gate.usr, kept beside it so that the next run can finish or undo what a killed one left.
#include "userlist/user_list_journal.h"

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include "system/text_part.h"
#include "userlist/user_list_file.h"

namespace {

constexpr std::string_view JOURNAL_HEAD = "prelvik journal 2\n";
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

// Takes the number in front of line's next space off line; false when there is none.
bool take_number(std::string_view& line, std::uint64_t& number, int base)
{
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0)
        return false;
    number = 0;
    for (const char c : text_part(line, 0, space)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' && base == 16 ? c - 'a' + 10 : -1;
        if (digit < 0 || number > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return false;
        number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    line = text_from(line, space + 1);
    return true;
}

bool take_signed(std::string_view& line, std::int64_t& number)
{
    std::uint64_t n = 0;
    if (!take_number(line, n, 10) || n > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    number = static_cast<std::int64_t>(n);
    return true;
}

// The entry's line: its step, its number, the user list's device, file,
// size and time of change, the new list's check, then the file's name.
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
    line = text_from(line, first + 1);
    // One number a step: where an append's records begin, or the size of a copy's new list.
    std::int64_t& number = entry.step == journal_step::appending ? entry.append_from : entry.new_size;
    if (!take_signed(line, number) || !take_number(line, entry.list.device, 10) ||
        !take_number(line, entry.list.inode, 10) || !take_signed(line, entry.list.size) ||
        !take_signed(line, entry.list.modified) || !take_number(line, entry.check, 16))
        return false;
    // A name is a file beside the user list, never a path elsewhere.
    if (line.find_first_of("/\\") != std::string_view::npos || line == "." || line == "..")
        return false;
    return copy_path(entry.name, line);
}

} // namespace

bool place_journal(user_list_journal& journal, const char* target, const char* dir)
{
    journal.on_disk = false;
    const int len = std::snprintf(journal.path, sizeof journal.path, "%s%.*s", target, static_cast<int>(JOURNAL_MARK.size()),
                                  JOURNAL_MARK.data());
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof journal.path || !copy_path(journal.dir, dir))
        return false;
    // The name a mark on the file gives runs through its other names.
    char full[PATH_CAPACITY];
    const std::string_view all(target);
    const std::size_t slash = all.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? all : text_from(all, slash + 1);
    journal.list_name[0] = '\0';
    if (full_folder_path(dir, full)) {
        const int n = std::snprintf(journal.list_name, sizeof journal.list_name, "%s/%.*s", full, static_cast<int>(name.size()),
                                    name.data());
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof journal.list_name)
            journal.list_name[0] = '\0';
    }
    return true;
}

bool journal_mark_text(const user_list_journal& journal, journal_step step, char (&out)[PATH_CAPACITY])
{
    out[0] = '\0';
    if (journal.list_name[0] == '\0')
        return false;
    const std::string_view word = STEP_WORDS[static_cast<std::size_t>(step)];
    const int n = std::snprintf(out, sizeof out, "%.*s %s", static_cast<int>(word.size()), word.data(), journal.list_name);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof out)
        return true;
    out[0] = '\0';
    return false;
}

bool parse_journal_mark(std::string_view mark, journal_step& step, std::string_view& name)
{
    const std::size_t space = mark.find(' ');
    if (space == std::string_view::npos)
        return false;
    const std::string_view word = text_part(mark, 0, space);
    name = text_from(mark, space + 1);
    step = word == STEP_WORDS[static_cast<std::size_t>(journal_step::appending)]    ? journal_step::appending
           : word == STEP_WORDS[static_cast<std::size_t>(journal_step::copying_in)] ? journal_step::copying_in
                                                                                     : journal_step::none;
    return step != journal_step::none && !name.empty() && name.front() == '/';
}

bool path_beside(const user_list_journal& journal, std::string_view name, char (&out)[PATH_CAPACITY])
{
    // A file in the current folder is named as the operator names it.
    const bool here = std::string_view(journal.dir) == ".";
    const int len = std::snprintf(out, sizeof out, "%s%s%.*s", here ? "" : journal.dir, here ? "" : "/", static_cast<int>(name.size()),
                                  name.data());
    return len > 0 && static_cast<std::size_t>(len) < sizeof out;
}

std::uint64_t fold_list_check(std::uint64_t check, const char* bytes, std::size_t n)
{
    // Four lanes of whole words keep the multiplier busy: a byte at a time
    // the check would cost more than the copy it guards.
    constexpr std::uint64_t PRIME = 1099511628211u;
    std::uint64_t lanes[4] = {check, check ^ 1u, check ^ 2u, check ^ 3u};
    std::size_t at = 0;
    for (; n - at >= sizeof lanes; at += sizeof lanes) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at + lane * sizeof word, sizeof word);
            lanes[lane] = std::rotl(lanes[lane] ^ word, 29) * PRIME;
        }
    }
    for (; at < n; ++at)
        lanes[0] = (lanes[0] ^ static_cast<unsigned char>(bytes[at])) * PRIME;
    std::uint64_t folded = LIST_CHECK_START;
    for (const std::uint64_t lane : lanes)
        folded = std::rotl(folded ^ lane, 31) * PRIME;
    return folded ^ n;
}

journal_found read_journal(user_list_journal& journal, std::uint64_t owner, journal_entry& entry, beside_problem& problem,
                           failure_reason& why)
{
    entry = journal_entry{};
    why = {};
    const int fd = open_beside(journal.path, owner, problem, why);
    if (fd < 0) {
        if (problem == beside_problem::missing)
            return journal_found::none;
        // Whatever lies at the journal's name is the operator's to look at, never removed.
        return problem == beside_problem::unreadable ? journal_found::unreadable : journal_found::refused;
    }
    journal.on_disk = true;
    char text[JOURNAL_CAPACITY];
    std::size_t len = 0;
    while (len < sizeof text) {
        // A signal waits for the journal: what a stopped run left is finished first.
        const long long got = file_read_through(fd, text + len, sizeof text - len);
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
    int len = std::snprintf(text, sizeof text, "%.*s%.*s %lld %llu %llu %lld %lld %llx %s\n", static_cast<int>(JOURNAL_HEAD.size()),
                            JOURNAL_HEAD.data(), static_cast<int>(step.size()), step.data(), static_cast<long long>(entry.step == journal_step::appending ? entry.append_from : entry.new_size),
                            static_cast<unsigned long long>(entry.list.device), static_cast<unsigned long long>(entry.list.inode),
                            static_cast<long long>(entry.list.size), static_cast<long long>(entry.list.modified),
                            static_cast<unsigned long long>(entry.check), entry.name);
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
    long long put = -1;
    if (file_seek(fd, 0, SEEK_SET) == 0) {
        // A signal is no failure of the write.
        while ((put = file_write(fd, text, static_cast<std::size_t>(len))) < 0 && errno == EINTR) {
        }
    }
    bool written = put == static_cast<long long>(len) && file_cut(fd, len) && (!durable || file_sync(fd));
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
