// The run driver: the command line, the user list, every list's records taken in turn, and what the operator is told.
#include "run/run_driver.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "lists/ascii_fold.h"
#include "lists/byte_stream.h"
#include "lists/file_calls.h"
#include "lists/list_archive.h"
#include "lists/list_check.h"
#include "lists/list_source.h"
#include "lists/list_issue.h"
#include "run/banner.h"
#include "run/process.h"
#include "run/progress_sign.h"
#include "run/signals.h"
#include "userlist/list_records.h"
#include "userlist/old_list.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

namespace {

constexpr int MAX_LISTS = 50;
// Lists run at about 64 bytes a line; the index is sized for that up front.
constexpr std::int64_t BYTES_PER_NAME_GUESS = 64;
// Lists pack to a fifth of their size or so; more than eight times the
// packed bytes is taken for a size an archive made up.
constexpr std::int64_t MAX_PACKING_GUESS = 8;
// The index is sized for a list's first names up front, and for the rest
// of it by the names of its first eighth, with a quarter more: an index
// that must grow near the list's end costs a tenth of the run.
constexpr std::int64_t EXPECTED_SHARE_READ = 8;

using run_clock = std::chrono::steady_clock;

// Everything one run knows, made when it starts and handed to every step.
struct run_state {
    std::string_view list_names[MAX_LISTS]; // point into the command line
    int list_count;
    bool overwriting;
    bool started; // the run has come as far as the user list
    user_list_state user_list;
    std::int64_t names_added;  // names written over the whole run
    std::int64_t name_matches; // records dropped as repeats over the whole run
    list_records road;
};

// A switch is a word behind '/'; "/r" is one, while an absolute path such
// as /var/spool/nodelist.362 has a second '/' and stays a list path.
bool is_switch(std::string_view arg)
{
    return !arg.empty() && arg.front() == '/' && arg.find('/', 1) == std::string_view::npos;
}

// Prints format with value in place of its one conversion ("%lld",
// "%03lld"): the texts around it go out as they are, so that no length of
// theirs can cut the line.
void print_number_text(std::string_view format, std::int64_t value)
{
    const std::size_t at = format.find('%');
    const std::size_t end = at == std::string_view::npos ? at : format.find("lld", at);
    if (end == std::string_view::npos || end - at > 8) {
        console_text(format);
        return;
    }
    char conversion[16];
    char number[32];
    static_cast<void>(copy_text(conversion, format.substr(at, end + 3 - at)));
    const int n = std::snprintf(number, sizeof number, conversion, static_cast<long long>(value));
    console_text(format.substr(0, at));
    if (n > 0 && static_cast<std::size_t>(n) < sizeof number)
        console_text(std::string_view(number, static_cast<std::size_t>(n)));
    console_text(format.substr(end + 3));
}

void print_with_path(std::string_view before, std::string_view path, std::string_view after)
{
    console_text(before);
    console_path(path);
    console_text(after);
}

// The system's own words for why a file could not be used, on a line of their own.
void print_reason(std::string_view reason)
{
    if (reason.empty())
        return;
    console_path(reason);
    console_text("\r\n");
}

void print_failure(failure_reason why)
{
    char words[FAILURE_TEXT_CAPACITY];
    print_reason(describe_failure(why, words));
}

void print_cannot_open(std::string_view reason)
{
    console_text("Не удается открыть файл.\r\n");
    print_reason(reason);
}

void print_cannot_open(failure_reason why)
{
    char words[FAILURE_TEXT_CAPACITY];
    print_cannot_open(describe_failure(why, words));
}

// How a run that cannot be finished ends.
enum class ending {
    failed,         // status 2: the last message says what became of the user list
    failed_as_said, // status 2, the user list's fate said already
    stopped,        // by a signal: names appended so far stay
};

// Says, last, what became of the user list after a run that did not finish.
void say_what_became_of_the_list(const run_state& run, bool stopped)
{
    if (console_column() > 0)
        console_text("\r\n");
    if (!run.overwriting && run.names_added > 0 && (user_list_existed(run.user_list) || stopped)) {
        print_number_text(stopped ? "Список пользователей сохранен с добавленными до остановки именами: %lld.\r\n"
                                  : "Список пользователей сохранен с добавленными до ошибки именами: %lld.\r\n",
                          run.names_added);
        return;
    }
    print_with_path(user_list_existed(run.user_list) ? "Список пользователей оставлен как был: " : "Список пользователей не создан: ",
                    USER_LIST_PATH, "\r\n");
}

// Ends a run that cannot be finished: records appended so far stay, whole;
// a new list is dropped and the old one stays as it was. A list this run
// created goes, unless a stopped run had appended names to it.
exit_status end_unfinished(run_state& run, ending how = ending::failed)
{
    close_unfinished_user_list(run.user_list, how == ending::stopped && run.names_added > 0 && !run.overwriting);
    if (how != ending::failed_as_said && run.started)
        say_what_became_of_the_list(run, how == ending::stopped);
    console_show_cursor();
    console_flush();
    return exit_status::file_error;
}

// Ends the run by the signal that asked for it, with the user list whole.
[[noreturn]] void end_by_pending_signal(run_state& run)
{
    const int sig = signal_pending();
    sign_end();
    static_cast<void>(end_unfinished(run, ending::stopped));
    release_user_list(run.user_list);
    close_seen_names();
    console_restore();
    end_by_signal(sig);
}

void end_if_asked(run_state& run)
{
    if (signal_pending() != 0)
        end_by_pending_signal(run);
}

// After a stop: the terminal is taken back, the sign goes on on a fresh line.
void take_terminal_back()
{
    if (!take_continued())
        return;
    console_take_back();
    console_hide_cursor();
    sign_resume();
    console_flush();
}

exit_status report_write_failure(run_state& run, failure_reason why)
{
    print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    print_failure(why);
    return end_unfinished(run);
}

exit_status report_no_memory(run_state& run)
{
    console_text("Не хватает памяти для списка имен.\r\n");
    return end_unfinished(run);
}

// Shows which list is read now and keeps the place behind it for the sign.
void print_processing(std::string_view path, std::string_view member)
{
    console_text("Обрабатываем файл нод/поинтлиста: ");
    console_path(path);
    if (!member.empty()) {
        console_text(":");
        console_path(member);
    }
    console_text(" ");
    sign_begin();
    console_flush();
}

// A record's turn: it goes to the user list unless its name was seen
// before. Returns exit_status::done to go on, or the status to end with.
exit_status take_record(run_state& run, const keyed_record& due, std::int64_t size)
{
    const name_answer answer = add_keyed_name(due.key);
    if (answer.result == NAME_NEW) {
        ++run.names_added;
        write_user_record(run.user_list, due.record);
    } else if (answer.result == NAME_SEEN) {
        ++run.name_matches;
    }
    sign_passes(answer.passes, due.pos, size);
    if (answer.result == NAME_NO_MEMORY || user_list_write_failed(run.user_list)) {
        sign_end();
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
};

// How reading one list ended.
enum class list_read {
    whole,
    read_failed, // the walk reports it
    run_ended,   // with the walk's status
};

// Reads one list's records into the user list; size is shown as the share
// read, and likely_bytes sizes the index.
list_read read_list_records(file_walk& walk, byte_stream* list, std::int64_t size, std::int64_t likely_bytes)
{
    run_state& run = walk.run;
    expect_names(likely_bytes / BYTES_PER_NAME_GUESS);
    const std::int64_t names_before = run.names_added;
    std::int64_t look_again_at = likely_bytes / EXPECTED_SHARE_READ;
    records_begin_list(run.road, list);
    for (;;) {
        const keyed_record* due = records_next(run.road);
        end_if_asked(run);
        take_terminal_back();
        if (due == nullptr)
            break;
        // Once a share of the list is read, the names it gave say how many the rest will give.
        if (due->pos >= look_again_at && look_again_at > 0) {
            expect_names((run.names_added - names_before) * (likely_bytes / due->pos) * 5 / 4);
            look_again_at = 0;
        }
        walk.status = take_record(run, *due, size);
        if (walk.status != exit_status::done)
            return list_read::run_ended;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run_clock::now() - walk.start);
    sign_end();
    // A directory or a failing disk opens but cannot be read: that is no empty list.
    if (stream_read_failed(list))
        return list_read::read_failed;
    print_number_text(" %lld сек.\r\n", static_cast<std::int64_t>(seconds.count()));
    print_number_text(" Всего найдено %lld совпадений имен.\r\n", run.name_matches);
    console_flush();
    // The log is part of the run's success: one that cannot be written fails the run.
    if (console_output_lost()) {
        walk.status = end_unfinished(run);
        return list_read::run_ended;
    }
    return list_read::whole;
}

// Says which issue was built from diffs, and from what.
void print_built(const list_source& source)
{
    if (source.made_day >= 0)
        print_number_text("Собран выпуск списка %03lld: ", source.made_day);
    else
        console_text("Собран выпуск списка: ");
    console_path(source.made_from);
    console_text("\r\n");
    console_flush();
}

// Says why a diff could not be applied: the diff, the reason, and the
// issue it looked for when that was not there.
void print_diff_failure(const diff_failure& failure)
{
    print_with_path("Разностный файл не применен, список не принят: ", failure.diff, "\r\n");
    console_text(failure.reason);
    console_text("\r\n");
    if (failure.looked_for[0] != '\0')
        print_with_path("Первая строка искомого выпуска: ", failure.looked_for, "\r\n");
}

// Says what a list's own bytes told of it: a CRC that does not match its
// first line, entries that took a zone from outside the list.
void print_list_notes(const file_walk& walk)
{
    const list_verdict verdict = check_end(walk.run.road.check);
    if (verdict.crc_wrong) {
        char numbers[96];
        const int n = std::snprintf(numbers, sizeof numbers, " (указана %05u, посчитана %05u): ", unsigned{verdict.stated},
                                    unsigned{verdict.counted});
        console_text("Внимание: контрольная сумма списка не совпадает с указанной в его первой строке");
        if (n > 0 && static_cast<std::size_t>(n) < sizeof numbers)
            console_text(numbers);
        console_path(walk.path);
        console_text("\r\n");
    }
    if (verdict.zone_borrowed) {
        console_text("Внимание: записи списка идут раньше его собственной строки Zone, их адреса взяли зону ");
        print_number_text("%lld", verdict.zone_taken);
        console_text(verdict.zone_taken == 0 ? ": " : " предыдущего списка: ");
        console_path(walk.path);
        console_text("\r\n");
    }
    console_flush();
}

// Reads one list, from a file or from an archive's member, into the user
// list: a NODEDIFF as the issue it makes. Size is shown as the share read,
// and likely_bytes sizes the index.
list_read read_list(file_walk& walk, byte_stream* list, std::int64_t size, std::int64_t likely_bytes)
{
    list_source source;
    if (!open_list_source(source, list, walk.path)) {
        sign_end();
        console_text("\r\n");
        print_diff_failure(source.failure);
        walk.status = end_unfinished(walk.run);
        return list_read::run_ended;
    }
    const std::int64_t built = built_issue_size(source.stream);
    const list_read got = read_list_records(walk, source.stream, built > 0 ? built : size, built > 0 ? built : likely_bytes);
    if (got == list_read::whole && source.built)
        print_built(source);
    if (got == list_read::whole)
        print_list_notes(walk);
    close_list_source(source);
    return got;
}

// Reads the list the walk has reached; false once the run has ended.
bool take_list(file_walk& walk, const walk_next& next)
{
    end_if_asked(walk.run);
    print_processing(walk.path, next.member);
    walk.shown = true;
    // An archive may declare any size for a member; the index is sized by
    // it only as far as the archive's own bytes could hold that much text.
    const std::int64_t bound = walk.file_size * MAX_PACKING_GUESS;
    const std::int64_t likely = next.member.empty() ? next.size : (next.size < bound ? next.size : bound);
    const list_read got = read_list(walk, next.list, next.size, likely);
    walk.start = run_clock::now();
    // A list that could not be read whole is the walk's to report.
    return got != list_read::run_ended;
}

void say_passed_over(const file_walk& walk, const walk_next& next)
{
    switch (next.why) {
    case member_skip::not_text:
        console_text("Пропускаем файл в архиве, это не нод/поинтлист: ");
        break;
    case member_skip::no_list_lines:
        console_text("Пропускаем файл в архиве, в нем нет строк нод/поинтлиста: ");
        break;
    case member_skip::foreign_archive:
        console_text("Пропускаем архив в архиве, такие программа не читает: ");
        break;
    case member_skip::too_deep:
        console_text("Пропускаем архив, вложенный слишком глубоко: ");
        break;
    case member_skip::needs_seeking:
        console_text("Пропускаем архив в архиве, он читается только из файла, распакуйте его: ");
        break;
    case member_skip::not_a_file:
        console_text("Пропускаем ссылку или устройство в архиве, данных в них нет: ");
        break;
    }
    console_path(walk.path);
    console_text(":");
    console_path(next.member);
    console_text("\r\n");
    console_flush();
}

// Says why a list file's walk failed, and ends the run.
exit_status report_walk(file_walk& walk, const walk_next& result)
{
    // A read cut short by a signal is the signal's end, not a damaged file.
    end_if_asked(walk.run);
    if (!walk.shown)
        print_processing(walk.path, "");
    if (result.step == walk_step::read_failed) {
        print_cannot_open(result.reason);
        return end_unfinished(walk.run);
    }
    if (console_column() > 0)
        console_text("\r\n");
    switch (result.step) {
    case walk_step::damaged:
        print_with_path("Архив поврежден или не читается, список не принят: ", walk.path, "\r\n");
        print_reason(result.reason);
        break;
    case walk_step::no_list:
        print_with_path("В архиве нет ни одного нод/поинтлиста: ", walk.path, "\r\n");
        break;
    case walk_step::not_text:
        print_with_path("Это не нод/поинтлист и не архив, который программа читает: ", walk.path, "\r\n");
        break;
    case walk_step::needs_seeking:
        print_with_path("Архив читается только из файла, а не из канала: укажите сам файл или распакуйте его: ", walk.path,
                        "\r\n");
        break;
    default:
        print_with_path("Архивы этого вида программа не читает, распакуйте список: ", walk.path, "\r\n");
        break;
    }
    return end_unfinished(walk.run);
}

// Reads one list argument: the file itself or its newest issue, as text
// or as the archive it is. Returns exit_status::done or the status to end with.
exit_status process_list(run_state& run, std::string_view argument)
{
    const run_clock::time_point start = run_clock::now();
    char newest[PATH_CAPACITY];
    char passed_over[PATH_CAPACITY];
    char unapplied[PATH_CAPACITY];
    const list_choice choice = choose_list_file(argument, newest, passed_over, unapplied);
    const std::string_view path = choice.path;
    if (!choice.passed_over.empty()) {
        print_with_path("Внимание: более новый выпуск списка программа не читает, распакуйте его: ", choice.passed_over, "\r\n");
        console_flush();
    }
    if (!choice.unapplied.empty()) {
        print_with_path("Внимание: разностный файл не относится ни к одному выпуску рядом с ним: ", choice.unapplied, "\r\n");
        console_flush();
    }
    list_source built;
    const opened_stream opened = open_list_file(built, path);
    // Opening a FIFO waits for its writer; a signal ends that wait.
    end_if_asked(run);
    if (built.failure.problem != diff_problem::none) {
        print_processing(path, "");
        console_text("\r\n");
        print_diff_failure(built.failure);
        return end_unfinished(run);
    }
    if (built.built)
        print_built(built);
    if (opened.stream == nullptr) {
        print_processing(path, "");
        print_cannot_open(opened.why);
        // A base that matches no file was looked for as a list's issues too.
        if (opened.why.error == ENOENT && path.data() == argument.data() && !argument.empty()) {
            print_with_path("Выпусков этого списка тоже нет: ", argument, ".NNN, ");
            console_path(argument);
            console_text(".?NN\r\n");
        }
        return end_unfinished(run);
    }
    byte_stream* file = opened.stream;
    file_walk walk{run, path, stream_file_size(file), start, exit_status::done, false};
    list_walk* lists = open_list_walk(file);
    if (lists == nullptr) {
        stream_close(file);
        return report_no_memory(run);
    }
    walk_next next = next_list(*lists);
    for (; next.step == walk_step::list || next.step == walk_step::passed_over; next = next_list(*lists)) {
        if (next.step == walk_step::passed_over)
            say_passed_over(walk, next);
        else if (!take_list(walk, next))
            break;
    }
    // The texts of the walk's last step live as long as the walk.
    const exit_status status = next.step == walk_step::list     ? walk.status
                               : next.step != walk_step::done ? report_walk(walk, next)
                                                              : exit_status::done;
    close_list_walk(lists);
    const bool closed = stream_close(file);
    release_list_source(built);
    if (status != exit_status::done)
        return status;
    if (!closed) {
        print_cannot_open(stream_error(file));
        return end_unfinished(run);
    }
    return exit_status::done;
}

// Why a command line is refused.
enum class command_line { taken, too_many_lists, lists_after_switch };

// Takes the command line apart into the run's lists and its mode.
command_line take_command_line(run_state& run, int argc, char** argv)
{
    run.list_count = 0;
    int arg = 1;
    while (arg < argc && !is_switch(argv[arg])) {
        if (run.list_count == MAX_LISTS)
            return command_line::too_many_lists;
        run.list_names[run.list_count++] = argv[arg++];
    }
    // Any other switch appends; note_other_switch names it, since a list
    // at the root such as /NODELIST.052 is one by this rule.
    run.overwriting = arg < argc && ascii_equal_fold(argv[arg], "/r");
    // Lists behind the switch would be dropped without a word: "/r
    // nodelist" would leave a user list of its header only.
    if (arg + 1 < argc)
        return command_line::lists_after_switch;
    return command_line::taken;
}

// Says, for a run that ends before the user list is touched, that it was not.
void say_user_list_untouched()
{
    char cpath[PATH_CAPACITY];
    path_facts facts{};
    const bool exists = copy_path(cpath, USER_LIST_PATH) && path_facts_of(cpath, facts) && facts.exists;
    print_with_path(exists ? "Список пользователей оставлен как был: " : "Список пользователей не создан: ", USER_LIST_PATH,
                    "\r\n");
}

// A switch other than /r is named: "/NODELIST.052" is a switch by the rules,
// and a run that reads nothing must not pass for one that read a list.
void note_other_switch(const run_state& run, int argc, char** argv)
{
    const int at = 1 + run.list_count;
    if (at >= argc || !is_switch(argv[at]) || ascii_equal_fold(argv[at], "/r"))
        return;
    console_text("Внимание: ");
    console_path(argv[at]);
    console_text(" принят за ключ, а не за список; файл в корне пишется так: /");
    console_path(argv[at]);
    console_text("\r\n");
    console_flush();
}

// Why a list named on the command line cannot be read, or none: the file
// itself or the newest issue of its base, opened as the run opens it.
failure_reason why_list_is_missing(std::string_view argument)
{
    char newest[PATH_CAPACITY];
    char passed_over[PATH_CAPACITY];
    const list_choice choice = choose_list_file(argument, newest, passed_over);
    char cpath[PATH_CAPACITY];
    path_facts facts{};
    // A FIFO or a device is found as it is; opening one would wait for its writer.
    if (copy_path(cpath, choice.path) && path_facts_of(cpath, facts) && facts.exists && !facts.regular)
        return failure_reason{};
    const opened_stream opened = stream_open(choice.path);
    if (opened.stream == nullptr)
        return opened.why;
    static_cast<void>(stream_close(opened.stream));
    return failure_reason{};
}

// Every list is found before the user list is touched: a missing one ends
// the run with the user list as it was, in either mode. Returns
// exit_status::done or the status to end with.
exit_status find_every_list(const run_state& run)
{
    for (int i = 0; i < run.list_count; ++i) {
        const std::string_view argument = run.list_names[i];
        const failure_reason why = why_list_is_missing(argument);
        if (why.error == 0 && why.system == 0)
            continue;
        print_with_path("Не удается открыть нод/поинтлист: ", argument, "\r\n");
        print_failure(why);
        // The Unix habit: "-r" is a list by the rules, and the switch is "/r".
        if (why.error == ENOENT && (argument == "-r" || argument == "-R")) {
            print_with_path("Ключ перезаписи пишется так: /r, а не ", argument, "\r\n");
        } else if (why.error == ENOENT && !argument.empty()) {
            print_with_path("Выпусков этого списка тоже нет: ", argument, ".NNN, ");
            console_path(argument);
            console_text(".?NN\r\n");
        }
        say_user_list_untouched();
        console_flush();
        return exit_status::file_error;
    }
    return exit_status::done;
}

// Waits until no other run works on the user list; a file system without
// locks is said once and then lived with. Returns true when the lock is
// held; problem is what the list was found to be then.
bool take_user_list_lock(run_state& run, user_list_problem& problem, failure_reason& why)
{
    lock_result got = lock_user_list(run.user_list, false, problem, why);
    if (got == lock_result::busy) {
        print_with_path("Ожидаем освобождения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        console_flush();
        while ((got = lock_user_list(run.user_list, true, problem, why)) == lock_result::busy)
            end_if_asked(run);
    }
    if (got == lock_result::locked_in_session) {
        print_with_path("Внимание: блокировка действует только в этом сеансе, запуски из других сеансов не разделены: ",
                        USER_LIST_PATH, "\r\n");
        console_flush();
    }
    if (got == lock_result::unlockable) {
        print_with_path("Внимание: файл списка пользователей не заблокирован, одновременные запуски не разделены: ",
                        USER_LIST_PATH, "\r\n");
        console_flush();
    }
    end_if_asked(run);
    return got == lock_result::locked || got == lock_result::locked_in_session;
}

// Takes the names of the old list into the store before appending to it.
exit_status seed_from_old_list(run_state& run)
{
    failure_reason why{};
    byte_stream* old_list = read_old_list(run.user_list, why);
    const seed_result seeded = old_list != nullptr ? seed_from_user_list(old_list, why) : seed_result::read_failed;
    stream_close(old_list);
    end_if_asked(run);
    if (seeded == seed_result::no_memory)
        return report_no_memory(run);
    if (seeded == seed_result::read_failed) {
        print_with_path("Ошибка чтения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        print_failure(why);
        return end_unfinished(run);
    }
    return exit_status::done;
}

// Says what stands in the way of the user list's file; returns true when nothing does.
bool say_user_list_problem(user_list_problem problem, failure_reason why)
{
    if (problem == user_list_problem::none)
        return true;
    console_text("Не удается открыть файл.\r\n");
    if (problem == user_list_problem::not_regular)
        print_with_path("Файл списка пользователей не является обычным файлом: ", USER_LIST_PATH, "\r\n");
    else if (problem == user_list_problem::foreign_link)
        print_with_path("Файл списка пользователей - чужая ссылка в общей папке: ", USER_LIST_PATH, "\r\n");
    else
        print_failure(why);
    return false;
}

// Finishes or undoes what a stopped run left on the user list, and says
// so; returns exit_status::done to go on, or the status to end with.
exit_status recover_stopped_run(run_state& run)
{
    failure_reason why{};
    const recovery_report report = recover_user_list(run.user_list, why);
    switch (report.what) {
    case recovery::nothing:
        return exit_status::done;
    case recovery::new_list_removed:
        print_number_text("Удалено недописанных списков от прерванных запусков: %lld\r\n", report.removed);
        break;
    case recovery::copy_finished:
        print_with_path("Закончено копирование нового списка пользователей, прерванное прошлым запуском: ", USER_LIST_PATH,
                        "\r\n");
        break;
    case recovery::part_record_cut:
        print_with_path("Последняя запись списка пользователей оборвана и удалена: ", dropped_cut_record(run.user_list), "\r\n");
        break;
    case recovery::journal_damaged:
        print_with_path("Внимание: журнал прерванного запуска не читается и удален, ничего другого не тронуто: ",
                        USER_LIST_PATH, ".journal\r\n");
        break;
    case recovery::copy_unfinished:
        print_with_path("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: ",
                        USER_LIST_PATH, "\r\n");
        print_failure(why);
        print_with_path("Файл списка пользователей изменен не до конца, целый новый список в файле: ", report.copy_left, "\r\n");
        console_flush();
        return end_unfinished(run, ending::failed_as_said);
    case recovery::journal_unreadable:
    case recovery::cut_failed:
        print_with_path(report.what == recovery::cut_failed
                            ? "Не удается удалить оборванную прерванным запуском запись списка пользователей: "
                            : "Не удается прочитать журнал прерванного запуска: ",
                        USER_LIST_PATH, "\r\n");
        print_failure(why);
        return end_unfinished(run);
    }
    console_flush();
    return exit_status::done;
}

// Finds, locks and opens the user list, and starts it: what a stopped run
// left finished first, the old names remembered in append mode, the header
// in overwrite mode. Returns exit_status::done or the status to end with.
exit_status start_user_list(run_state& run, std::string_view mode)
{
    failure_reason why{};
    user_list_problem problem = find_user_list(run.user_list, USER_LIST_PATH, why);
    run.started = true;
    if (!say_user_list_problem(problem, why))
        return end_unfinished(run);
    if (take_user_list_lock(run, problem, why)) {
        if (!say_user_list_problem(problem, why))
            return end_unfinished(run);
        const exit_status recovered = recover_stopped_run(run);
        if (recovered != exit_status::done)
            return recovered;
    }
    if (!open_user_list(run.user_list, mode, why)) {
        print_cannot_open("");
        if (why.error == EBUSY)
            print_with_path("Файл списка пользователей занят другой программой: ", USER_LIST_PATH, "\r\n");
        if (!new_list_folder_refused(run.user_list).empty())
            print_with_path("Новый список пользователей пишется рядом со старым, а в эту папку писать нельзя: ",
                            new_list_folder_refused(run.user_list), "\r\n");
        print_failure(why);
        return end_unfinished(run);
    }
    if (!run.overwriting)
        return seed_from_old_list(run);
    write_user_list_header(run.user_list);
    return exit_status::done;
}

// --help, -h, /?, -? and --version, asked for on purpose: plain text to standard
// output, to be read or piped. Returns true when the argument was one of them.
bool answer_question(std::string_view first)
{
    // "/?" is how help is asked for on Windows.
    if (first != "--help" && first != "-h" && first != "/?" && first != "-?" && first != "--version")
        return false;
    console_open(true);
    if (first == "--version")
        console_text("prelvik " PRELVIK_VERSION "\n");
    else
        show_help();
    console_restore();
    return true;
}

// Says the mode; returns its open-mode text.
std::string_view choose_mode(const run_state& run)
{
    print_with_path(run.overwriting ? "Открываем файл списка пользователей в режиме перезаписи: "
                                    : "Открываем файл списка пользователей в режиме добавления: ",
                    USER_LIST_PATH, "\r\n");
    console_flush();
    return run.overwriting ? "w+b" : "a+b";
}

// Closes the user list, putting a new one in place; returns the exit status.
exit_status finish(run_state& run)
{
    failure_reason why{};
    const replace_result finished = finish_user_list(run.user_list, why);
    switch (finished) {
    case replace_result::failed:
        return report_write_failure(run, why);
    case replace_result::failed_busy:
        print_with_path("Файл списка пользователей занят другой программой, старый список оставлен как был: ", USER_LIST_PATH,
                        "\r\n");
        return end_unfinished(run);
    case replace_result::failed_half_copied:
        print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
        print_failure(why);
        print_with_path("Файл списка пользователей изменен не до конца, целый новый список в файле: ",
                        new_list_file(run.user_list), "\r\n");
        print_with_path("Следующий запуск сначала докопирует его в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
        forget_new_list(run.user_list.fresh);
        return end_unfinished(run, ending::failed_as_said);
    case replace_result::done_unsynced:
        print_with_path("Новый список пользователей на месте, но папку не удалось записать на диск: ", USER_LIST_PATH, "\r\n");
        print_failure(why);
        return end_unfinished(run, ending::failed_as_said);
    case replace_result::done_new_list_left:
        print_with_path("Внимание: не удается удалить файл нового списка: ", new_list_file(run.user_list), "\r\n");
        print_failure(why);
        forget_new_list(run.user_list.fresh);
        break;
    case replace_result::done:
        break;
    }
    if (user_list_unjournaled(run.user_list))
        print_with_path("Внимание: рядом со списком пользователей нельзя записать журнал, запись, оборванную остановкой запуска, "
                        "следующий запуск не уберет: ",
                        USER_LIST_PATH, ".journal\r\n");
    print_number_text("Всего добавлено %lld имен.\r\n", run.names_added);
    console_flush();
    return console_output_lost() ? exit_status::file_error : exit_status::done;
}

// Reads every list into the open user list and closes it; returns the exit status.
exit_status read_lists_and_finish(run_state& run)
{
    console_hide_cursor();
    for (int i = 0; i < run.list_count; ++i) {
        const exit_status status = process_list(run, run.list_names[i]);
        if (status != exit_status::done)
            return status;
    }
    console_show_cursor();
    close_seen_names();
    print_with_path("Закрываем файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    console_flush();
    if (console_output_lost())
        return end_unfinished(run);
    return finish(run);
}

exit_status run(run_state& run, int argc, char** argv)
{
    show_banner();
    if (argc < 2) {
        show_usage();
        return exit_status::usage;
    }
    const command_line taken = take_command_line(run, argc, argv);
    note_other_switch(run, argc, argv);
    if (taken != command_line::taken) {
        console_text(taken == command_line::too_many_lists
                         ? "Можно указать не больше 50 поинт/нод листов, ничего не сделано.\r\n"
                         : "Поинт/нод листы указываются перед ключом /r, а не после него, ничего не сделано.\r\n");
        console_flush();
        return exit_status::usage;
    }
    const exit_status found = find_every_list(run);
    if (found != exit_status::done)
        return found;
    const std::string_view mode = choose_mode(run);
    // Nothing is touched for a run whose messages cannot be written.
    if (console_output_lost())
        return exit_status::file_error;
    create_seen_names();
    const exit_status started = start_user_list(run, mode);
    if (started != exit_status::done)
        return started;
    return read_lists_and_finish(run);
}

} // namespace

exit_status run_program(int argc, char** argv)
{
    keep_standard_descriptors_taken();
    if (answer_question(argc > 1 ? argv[1] : ""))
        return exit_status::done;
    sign_reset();
    console_open();
    catch_signals();
    run_state state{};
    const exit_status status = run(state, argc, argv);
    release_user_list(state.user_list);
    console_restore();
    return status;
}
