// A NODEDIFF: telling one from a list, and the new issue it makes of the old one, built in memory and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lists/line_reader.h"
#include "system/file_calls.h"

// Enough of a file's first bytes to tell a diff from a list: its first
// line and the lines behind it. Every road that tells one looks this far.
constexpr std::size_t LIST_HEAD_BYTES = 4096;

// Returns true when bytes begin as a NODEDIFF does: a first line (the first
// line of the issue it applies to), then, blank lines aside, a command line
// Cn, Dn or An. No line of a list is a command.
[[nodiscard]] bool looks_like_diff(std::string_view head);

// Bytes the program holds in memory: a list read whole, or an issue built.
struct held_bytes {
    char* data; // nullptr when none
    std::size_t size;
    std::size_t capacity;
};
void release_bytes(held_bytes& bytes);
// Returns the bytes held as text; never a null pointer, so that an empty
// hold goes to the C library's calls as any empty text does.
[[nodiscard]] inline std::string_view held_text(const held_bytes& bytes)
{
    return bytes.data != nullptr ? std::string_view(bytes.data, bytes.size) : std::string_view("", 0);
}
// Adds bytes behind what out holds; false when memory is out.
[[nodiscard]] bool hold_bytes(held_bytes& out, std::string_view bytes);

// A line of bytes held: the text up to its line end (CR LF, LF or CR), and
// the bytes behind that line end.
struct split_line {
    std::string_view text;
    std::string_view rest;
    bool ended; // a line end was there
};
[[nodiscard]] split_line next_line(std::string_view bytes);
// Returns the text of the first line of bytes.
[[nodiscard]] std::string_view first_line_of(std::string_view bytes);
// Sets the first line of the issue a diff makes, as far as the diff alone
// tells; false when it does not tell.
[[nodiscard]] bool made_first_line(std::string_view diff, std::string_view& made);

enum class diff_problem {
    none,
    bad_count,     // a command whose count is no number
    bad_command,   // a line where a command should stand that is none
    past_end,      // a copy or a delete past the old issue's end
    add_cut_short, // the diff ends inside the lines of an add
    crc_wrong,     // the issue built does not have the CRC its first line states
    crc_unstated,  // the issue built states no CRC that can be checked: the diff cannot be trusted
    no_issue,      // the issue it applies to is not there
    none_fits,     // files of the day with the issue's first line were there, none gave the stated CRC
    many_fit,      // more than one file of the day fits, and they make different issues: tried names them
    issue_crc_wrong, // the issue tried does not have the CRC its own first line states: file names it
    chain_too_costly, // the chain would read and build more bytes than a run spends on one
    chain_too_long,   // the chain has more steps than a run takes
    chain_loops,      // the chain comes back to an issue it already makes
    not_a_list,       // a file of the day, neither a list nor a diff: file names it
    strangers_file,   // a file of the day in a sticky folder others may write to is another user's: file names it
    unreadable_folder, // the folder the issue is looked for in could not be listed whole
    unreadable_issue, // the issue it applies to could not be read
    unreadable_diff,  // the diff itself could not be read
    no_memory,        // for the issue built
    no_stream,        // no stream is left to read the issue built
};

// Why a diff could not be applied: the diff, the problem with the numbers
// it has, and the first line of the issue looked for when none was there.
struct diff_failure {
    diff_problem problem;
    char diff[LINE_CAPACITY]; // the name of the diff that failed
    long long line;       // bad_command, bad_count, past_end, add_cut_short: the diff's line of the command
    long long old_lines;  // past_end: the lines of the issue the diff applies to
    long long crc_made;   // crc_wrong, issue_crc_wrong: the CRC the issue's bytes give
    long long crc_stated; // crc_wrong, issue_crc_wrong: the CRC its first line states
    long long day;        // no_issue (-1 when the first line names none), none_fits, many_fit: the issue's day
    long long bound;      // chain_too_costly: the MiB a chain may cost; chain_too_long: the steps it may take
    char looked_for[LINE_CAPACITY]; // empty unless problem is no_issue, none_fits or chain_loops
    char file[LINE_CAPACITY];       // the issue or the folder that could not be read
    char tried[1024];               // for none_fits: the files tried, for many_fit the files that fit, parted by ", "
    long long tried_left_out;       // names that did not fit into tried
    failure_reason why;             // the system's reason, for a folder or a file that could not be read
};

// Sets failure's problem; its numbers are set by name beside it.
void set_diff_failure(diff_failure& failure, diff_problem problem);

// Applies diff to old, both whole in memory, into out (CR LF line ends,
// no end-of-file byte); then checks the CRC the new first line states,
// which it must state: nothing else tells a diff damaged on its way.
// Returns false with failure's problem and reason set.
[[nodiscard]] bool apply_diff(std::string_view old, std::string_view diff, held_bytes& out, diff_failure& failure);

// Returns the day number a first line names ("Day number 362"), or -1.
[[nodiscard]] int day_of_first_line(std::string_view first_line);

