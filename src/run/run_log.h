// The run's log: dated lines, one an event, appended to the file --log names.
#pragma once

#include <string_view>

#include "console/console.h"
#include "system/file_calls.h"

// The log as one run holds it; fd -1 while there is none.
struct run_log {
    int fd;
    std::string_view path;
    bool failed;       // a line could not be written
    failure_reason why; // why the open or a write failed
    bool foreign_link; // not opened: another user's link in a folder anyone may write to
    bool created;      // the open made the file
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
