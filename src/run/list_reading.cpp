// One list argument read into the user list: its file opened as the list or the issue it makes, walked, and every list's records taken in turn.
#include "run/list_reading.h"

#include <cerrno>
#include <cstdint>

#include "console/console.h"
#include "system/byte_stream.h"
#include "archives/list_archive.h"
#include "lists/list_check.h"
#include "lists/list_issue.h"
#include "lists/list_kind.h"
#include "lists/list_source.h"
#include "run/messages.h"
#include "run/process.h"
#include "run/progress_sign.h"
#include "userlist/seen_names.h"

namespace {

// Lists pack to a fifth of their size or so; more than eight times the
// packed bytes is taken for a size an archive made up.
constexpr std::int64_t MAX_PACKING_GUESS = 8;

// A record's turn: it goes to the user list unless its name was seen
// before. Returns exit_status::done to go on, or the status to end with.
exit_status offer_record(run_state& run, const keyed_record& due, std::int64_t size)
{
    const name_answer answer = add_keyed_name(run.names, due.key);
    if (answer.result == NAME_NEW) {
        ++run.names_added;
        write_user_record(run.user_list, due.record);
    } else if (answer.result == NAME_SEEN) {
        ++run.name_matches;
    }
    sign_passes(run.sign, answer.passes, due.pos, size);
    if (answer.result == NAME_NO_MEMORY || user_list_write_failed(run.user_list)) {
        sign_end(run.sign);
        console_text("\r\n");
        return answer.result == NAME_NO_MEMORY ? report_no_memory(run) : report_write_failure(run, user_list_error(run.user_list));
    }
    return exit_status::done;
}

// One list argument's file while it is walked.
struct file_walk {
    run_state& run;
    std::string_view path;
    std::int64_t file_size;     // the bytes of the file itself, 0 when not known
    run_clock::time_point start; // when the next list began
    exit_status status;          // the status to end with, once a list asked to stop
    bool shown;                  // a processing line has been shown for the file
    int lists_read;              // the lists of the file read so far
};

// How reading one list ended.
enum class list_read {
    whole,
    read_failed, // the walk reports it
    run_ended,   // with the walk's status
};

// Tells of text behind the end mark that ended the list, not read: it may
// be why the list gave less than it seemed to hold.
void say_end_mark_note(const file_walk& walk)
{
    if (walk.run.road.text_after_end)
        say_text_after_end(walk.path);
}

// Whether a file named holds not one line that is a list's by the rule a
// member's text is told by, or a Zone line: prose with commas, a README
// named by mistake, gives no name. A pipe cannot be read again: its end
// tells instead.
bool holds_no_list_line(byte_stream* list)
{
    if (stream_may_wait(list) || stream_file_size(list) <= 0)
        return false;
    const std::int64_t from = stream_tell(list);
    const bool found = file_list_line_further(list);
    // A seek that fails leaves the stream failed, and the run fails with it.
    return stream_seek(list, from, seek_from::start) && !found;
}

// Reads one list's records into the user list; size is shown as the share
// read, and likely_bytes sizes the index.
list_read read_list_records(file_walk& walk, byte_stream* list, std::int64_t size, std::int64_t likely_bytes)
{
    run_state& run = walk.run;
    const std::int64_t offered_before = run.names_added + run.name_matches;
    name_forecast forecast = begin_name_forecast(run.names, likely_bytes, run.names_added);
    const bool prose = holds_no_list_line(list);
    records_begin_list(run.road, list, run.names);
    run.road.prose = prose;
    for (;;) {
        const keyed_record* due = records_next(run.road);
        end_if_asked(run);
        take_terminal_back(run);
        if (due == nullptr)
            break;
        update_name_forecast(run.names, forecast, due->pos, run.names_added);
        walk.status = offer_record(run, *due, size);
        if (walk.status != exit_status::done)
            return list_read::run_ended;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(steady_now() - walk.start);
    sign_end(run.sign);
    // A directory or a failing disk opens but cannot be read: that is no empty list.
    if (stream_read_failed(list))
        return list_read::read_failed;
    // An empty list (a download cut off at its start) never takes the
    // place of a user list: /r would leave it with no name at all.
    // Entries with no address at all are no list: read_list says so.
    if (overwriting(run) && run.names_added + run.name_matches == offered_before && !records_unaddressed_only(run.road)) {
        console_text("\r\n");
        say_end_mark_note(walk);
        say_list_without_records(walk.path);
        walk.status = end_unfinished(run);
        return list_read::run_ended;
    }
    say_list_read(static_cast<std::int64_t>(seconds.count()), run.name_matches);
    // The log is part of the run's success: one that cannot be written fails the run.
    if (console_output_lost()) {
        walk.status = end_unfinished(run);
        return list_read::run_ended;
    }
    return list_read::whole;
}

// Reads one list, from a file or from an archive's member ("" for the file
// itself), into the user list: a NODEDIFF as the issue it makes. Size is
// shown as the share read, and likely_bytes sizes the index.
list_read read_list(file_walk& walk, byte_stream* list, std::string_view member, std::int64_t size, std::int64_t likely_bytes)
{
    list_source source;
    if (!open_list_source(source, list, walk.path, member)) {
        sign_end(walk.run.sign);
        console_text("\r\n");
        say_diff_failure(source.failure);
        walk.status = end_unfinished(walk.run);
        return list_read::run_ended;
    }
    const std::int64_t built = built_issue_size(source.stream);
    const list_read got = read_list_records(walk, source.stream, built > 0 ? built : size, built > 0 ? built : likely_bytes);
    const list_verdict verdict = check_end(walk.run.road.check);
    // Entries only where no address was ever given: prose that looks like a line, no list.
    if (got == list_read::whole && (!verdict.list_lines || walk.run.road.prose || records_unaddressed_only(walk.run.road))) {
        // Empty, a lone first line, comments, a README: no list, whatever its name.
        say_end_mark_note(walk);
        say_no_list_lines(walk.path);
        walk.status = end_unfinished(walk.run);
        close_list_source(source);
        return list_read::run_ended;
    }
    if (got == list_read::whole && verdict.crc_wrong && overwriting(walk.run)) {
        // A download cut short or a list damaged on its way would replace
        // the user list with part of its names.
        say_crc_refused(verdict, walk.path);
        walk.status = end_unfinished(walk.run);
        close_list_source(source);
        return list_read::run_ended;
    }
    if (got == list_read::whole && source.built)
        say_built(source);
    if (got == list_read::whole)
        say_list_notes(verdict, walk.path);
    if (got == list_read::whole && walk.run.road.unaddressed > 0)
        say_unaddressed(walk.path, walk.run.road.unaddressed);
    if (got == list_read::whole)
        say_end_mark_note(walk);
    close_list_source(source);
    return got;
}

// Reads the list the walk has reached; false once the run has ended.
bool read_walked_list(file_walk& walk, const walk_next& next)
{
    end_if_asked(walk.run);
    say_processing(walk.run.sign, walk.path, next.member);
    walk.shown = true;
    // An archive may declare any size for a member; the index is sized by
    // it only as far as the archive's own bytes could hold that much text.
    const std::int64_t bound = walk.file_size * MAX_PACKING_GUESS;
    const std::int64_t likely = next.member.empty() ? next.size : (next.size < bound ? next.size : bound);
    // The archive's first list is named by the archive's own name, as a
    // chain through the archive names it.
    const list_read got = read_list(walk, next.list, walk.lists_read == 0 ? std::string_view() : next.member, next.size, likely);
    ++walk.lists_read;
    walk.start = steady_now();
    // A list that could not be read whole is the walk's to report.
    return got != list_read::run_ended;
}

// Says why a list file's walk failed, and ends the run.
exit_status report_walk(file_walk& walk, const walk_next& result)
{
    // A read cut short by a signal is the signal's end, not a damaged file.
    end_if_asked(walk.run);
    if (!walk.shown)
        say_processing(walk.run.sign, walk.path, "");
    say_walk_failed(walk.path, result);
    return end_unfinished(walk.run);
}

// The processing line of a file refused before it is read, ended.
void say_refused_file(run_state& run, std::string_view path)
{
    say_processing(run.sign, path, "");
    console_text("\r\n");
}

// Says what the choice of a base's issue passed over, unless it was refused.
void say_choice_notes(const list_choice& choice)
{
    if (choice.problem == choice_problem::none && !choice.passed_over.empty())
        say_issue_passed_over(choice.passed_over, choice.passed_over_count);
    if (choice.problem == choice_problem::none && !choice.no_list.empty())
        say_issue_without_list(choice.no_list, choice.no_list_count);
}

// The list file an argument names, opened.
struct chosen_file {
    std::string_view path;
    opened_stream opened;
};

// Opens the file the command line chose for an argument, taking over the
// descriptor its check opened. Returns exit_status::done with the file
// open, or the status to end with, said.
exit_status open_chosen_file(run_state& run, std::string_view argument, chosen_list& choice_made, chosen_file& chosen)
{
    const list_choice& choice = choice_made.choice;
    say_choice_notes(choice);
    if (choice.problem != choice_problem::none) {
        say_refused_file(run, argument);
        say_choice_failed(choice);
        return end_unfinished(run);
    }
    chosen.path = choice.path;
    // A FIFO or a device was left for now: opening it waits for its writer.
    opened_stream file{nullptr, {}};
    if (choice_made.fd >= 0) {
        file.stream = stream_adopt(choice_made.fd);
        file.why = file.stream != nullptr ? failure_reason{} : failure_reason{ENOMEM, 0};
    } else {
        file = stream_open(chosen.path);
    }
    choice_made.fd = -1;
    chosen.opened = file;
    // Opening a FIFO waits for its writer; a signal ends that wait.
    end_if_asked(run);
    if (chosen.opened.stream == nullptr) {
        say_processing(run.sign, chosen.path, "");
        say_cannot_open(chosen.opened.why);
        // A base that matches no file was looked for as a list's issues too.
        if (chosen.opened.why.error == ENOENT && chosen.path.data() == argument.data() && !argument.empty())
            say_no_issues(argument);
        return end_unfinished(run);
    }
    return exit_status::done;
}

// Reads every list the walk hands on, from its step next on; returns
// exit_status::done or the status to end with.
exit_status read_walked_lists(file_walk& walk, list_walk& lists)
{
    walk_next next = next_list(lists);
    for (; next.step == walk_step::list || next.step == walk_step::passed_over; next = next_list(lists)) {
        if (next.step == walk_step::passed_over)
            say_passed_over(walk.path, next.member, next.why);
        else if (!read_walked_list(walk, next))
            break;
    }
    // The texts of the walk's last step live as long as the walk.
    return next.step == walk_step::list   ? walk.status
           : next.step != walk_step::done ? report_walk(walk, next)
                                          : exit_status::done;
}

} // namespace

// Reads one list argument: the file itself or its newest issue, as text
// or as the archive it is. Returns exit_status::done or the status to end with.
exit_status process_list(run_state& run, std::string_view argument, chosen_list& choice)
{
    const run_clock::time_point start = steady_now();
    chosen_file chosen;
    const exit_status opened = open_chosen_file(run, argument, choice, chosen);
    if (opened != exit_status::done)
        return opened;
    byte_stream* file = chosen.opened.stream;
    file_walk walk{run, chosen.path, stream_file_size(file), start, exit_status::done, false, 0};
    list_walk* lists = open_list_walk(file, LIST_RULES);
    if (lists == nullptr) {
        stream_close(file);
        return report_no_memory(run);
    }
    const exit_status status = read_walked_lists(walk, *lists);
    close_list_walk(lists);
    failure_reason close_why{};
    const bool closed = stream_close(file, &close_why);
    if (status != exit_status::done)
        return status;
    if (!closed) {
        say_cannot_open(close_why);
        return end_unfinished(run);
    }
    return exit_status::done;
}
