// The run's log: dated lines, one an event, appended to the file --log names.
#pragma once

#include <string_view>

#include "console/console.h"
#include "system/file_calls.h"

// Lines held while the log may not be written yet: until every list is
// chosen, the log is not known to be none of them.
constexpr std::size_t HELD_LINES_CAPACITY = std::size_t{64} << 10;

// The log as one run holds it; fd -1 while there is none.
struct run_log {
    int fd;
    std::string_view path;
    bool failed;       // a line could not be written
    failure_reason why; // why the open or a write failed
    bool foreign_link; // not opened: another user's link in a folder anyone may write to
    bool created;      // the open made the file
    char made[PATH_CAPACITY]; // the file the open made, links followed
    char* held;        // lines held, each its status, its length's two bytes and its bytes; nullptr when none are
    std::size_t held_len;
    int held_lost;     // lines that did not fit where they were held
};

// Opens path for appending, made where it is not there; false (why set) when
// it cannot be, or (foreign_link set) when it is another user's link in a
// sticky folder anyone may write to, as the user list is never followed.
[[nodiscard]] bool open_run_log(run_log& log, std::string_view path);
// Whether the open log is a file of the run: the user list at user_list or
// one of the files argv names from first on (lines appended there would
// garble it), or the user list's journal (which a run removes as a stopped run's).
enum class log_clash { none, run_file, journal };
[[nodiscard]] log_clash log_is_a_run_file(const run_log& log, std::string_view user_list, int argc, char** argv, int first);
// Whether the log path names, its links followed to their end (to nothing
// too), the user list or its journal: looked at before the open, which
// would make the file there.
[[nodiscard]] log_clash log_names_a_run_file(std::string_view path, std::string_view user_list);
// Whether the open log is one of the lists the run chose (the file fd is
// open on, at path): lines appended there would go into what the run
// reads, or could be an issue a diff in the same folder is applied to,
// being named for a day there.
[[nodiscard]] bool log_is_a_list(const run_log& log, int fd, std::string_view path);
// Holds the lines the console gives the log, until the log may take them
// (release_held_lines) or is refused (drop_held_lines); false when memory is out.
[[nodiscard]] bool hold_log_lines(run_log& log);
// The console's line sink while lines are held.
bool hold_console_line(void* log, message_kind kind, std::string_view line);
// Writes the held lines to the log, and a word for any that did not fit.
void release_held_lines(run_log& log);
void drop_held_lines(run_log& log);
// Appends one dated line: status ('+' the run's start and a good end, '-'
// a note, '?' a warning, '!' an error), the date and time, the program's
// name, the text (its control bytes escaped); false when it could not be written.
bool write_log_line(run_log& log, char status, std::string_view text);
// The console's line sink for the log: every line the run shows, by its kind.
bool log_console_line(void* log, message_kind kind, std::string_view line);
// The run's start: the program, its version and its arguments.
void log_start(run_log& log, int argc, char** argv);
// The run's end, with its exit status.
void log_end(run_log& log, int status);
void close_run_log(run_log& log);
// Closes a log the run refused, taking away the empty file its open made:
// where it is the journal's place, the next run would find an odd journal.
void drop_refused_log(run_log& log);
