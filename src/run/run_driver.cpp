// The run driver: command line, user list, and every list read in turn.
#include "run/run_driver.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>


#include "console/console.h"
#include "console/tick_clock.h"
#include "lists/ascii_fold.h"
#include "lists/crlf_io.h"
#include "lists/list_archive.h"
#include "lists/list_issue.h"
#include "lists/list_line.h"
#include "lists/byte_stream.h"
#include "lists/file_calls.h"
#include "run/banner.h"
#include "run/process.h"
#include "run/progress_sign.h"
#include "run/read_ahead.h"
#include "run/signals.h"
#include "userlist/old_list.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

namespace {

constexpr int MAX_LISTS = 50;
constexpr std::size_t RUN_MODE_CAPACITY = 20;
// Ticks are counted at 18.2 a second, but the old screen divided by 18.
constexpr std::int64_t TICKS_PER_SHOWN_SECOND = 18;
// Lists run at about 64 bytes a line; the index is sized for that up front.
constexpr std::int64_t BYTES_PER_NAME_GUESS = 64;
// Lists pack to a fifth of their size or so; more than eight times the
// packed bytes is taken for a size an archive made up.
constexpr std::int64_t MAX_PACKING_GUESS = 8;
// A list that stops being readable half-way, not yet reported.
constexpr int STATUS_READ_FAILED = -1;

// Paths point into the command line.
std::string_view list_names[MAX_LISTS];
int list_count = 0;
char run_mode[RUN_MODE_CAPACITY];
byte_stream* user_list = nullptr;
// The address being read, carried from line to line and list to list.
address_context address{};
address_prefix prefix;
std::int64_t names_added = 0;  // names written over the whole run
std::int64_t name_matches = 0; // records dropped as repeats over the whole run
// The mode, once chosen, and whether the run has come as far as the user list.
bool overwriting = false;
bool started = false;

// A switch is a word behind '/'; "/r" is one, while an absolute path such
// as /var/spool/nodelist.362 has a second '/' and stays a list path.
bool is_switch(std::string_view arg)
{
    return !arg.empty() && arg.front() == '/' && arg.find('/', 1) == std::string_view::npos;
}

void clean_up_at_exit()
{
    abandon_user_list();
    stream_close_all();
    console_restore();
}

void print_number_text(const char* format, std::int64_t value)
{
    char text[128];
    const int n = std::snprintf(text, sizeof text, format, static_cast<long long>(value));
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
        console_text(std::string_view(text, static_cast<std::size_t>(n)));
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

std::string_view reason_of(int error)
{
    return error != 0 ? std::strerror(error) : "";
}

void print_cannot_open(std::string_view reason)
{
    console_text("Не удается открыть файл.\r\n");
    print_reason(reason);
}

// How a run that cannot be finished ends.
enum class ending {
    failed,        // status 2: the last message says what became of the user list
    failed_as_said, // status 2, the user list's fate said already
    stopped,       // by a signal: names appended so far stay
};

// Says, last, what became of the user list after a run that did not finish.
void say_what_became_of_the_list(bool stopped)
{
    if (console_column() > 0)
        console_text("\r\n");
    if (!overwriting && names_added > 0 && (user_list_existed() || stopped)) {
        print_number_text(stopped ? "Список пользователей сохранен с добавленными до остановки именами: %lld.\r\n"
                                  : "Список пользователей сохранен с добавленными до ошибки именами: %lld.\r\n",
                          names_added);
        return;
    }
    print_with_path(user_list_existed() ? "Список пользователей оставлен как был: " : "Список пользователей не создан: ",
                    USER_LIST_PATH, "\r\n");
}

// Ends a run that cannot be finished: records appended so far stay, whole;
// a new list is dropped and the old one stays as it was. A list this run
// created goes, unless a stopped run had appended names to it.
int end_unfinished(int status, ending how = ending::failed)
{
    if (user_list != nullptr)
        stream_close(user_list);
    user_list = nullptr;
    abandon_user_list();
    if (how != ending::stopped || names_added == 0 || overwriting)
        drop_created_user_list();
    if (how != ending::failed_as_said && started)
        say_what_became_of_the_list(how == ending::stopped);
    console_show_cursor();
    console_flush();
    return status;
}

// Ends the run by the signal that asked for it, with the user list whole.
[[noreturn]] void end_by_pending_signal()
{
    const int sig = signal_pending();
    sign_end();
    end_unfinished(0, ending::stopped);
    close_seen_names();
    stream_close_all();
    console_restore();
    end_by_signal(sig);
}

void end_if_asked()
{
    if (signal_pending() != 0)
        end_by_pending_signal();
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

int report_write_failure(std::string_view reason)
{
    print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    print_reason(reason);
    return end_unfinished(STATUS_FILE_ERROR);
}

int report_no_memory()
{
    console_text("Не хватает памяти для списка имен.\r\n");
    return end_unfinished(STATUS_FILE_ERROR);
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
// before. Returns STATUS_DONE or the status to end with.
int take_record(const built_record& due, std::int64_t size)
{
    const name_answer answer = add_prepared_name(due.key);
    if (answer.result == NAME_NEW) {
        ++names_added;
        write_user_record(due.record, user_list);
    } else if (answer.result == NAME_SEEN) {
        ++name_matches;
    }
    sign_passes(answer.passes, due.pos, size);
    if (answer.result == NAME_NO_MEMORY || stream_write_failed(user_list)) {
        sign_end();
        console_text("\r\n");
        return answer.result == NAME_NO_MEMORY ? report_no_memory() : report_write_failure(reason_of(stream_error(user_list)));
    }
    return STATUS_DONE;
}

// Reads one list, from a file or from an archive's member, into the user
// list; size is shown as the share read, and likely_bytes sizes the index.
// Returns STATUS_DONE, STATUS_READ_FAILED or the status to end with.
int read_list(byte_stream* list, std::int64_t size, std::int64_t likely_bytes, std::int64_t start)
{
    // A pointlist's points never leak into the next list.
    address.in_boss = false;
    expect_names(likely_bytes / BYTES_PER_NAME_GUESS);
    ahead_start({list, &address, &prefix});
    for (;;) {
        const built_record* due = ahead_next();
        end_if_asked();
        take_terminal_back();
        if (due == nullptr)
            break;
        const int status = take_record(*due, size);
        if (status != STATUS_DONE)
            return status;
    }
    const std::int64_t end = tick_count();
    sign_end();
    // A directory or a failing disk opens but cannot be read: that is no empty list.
    if (stream_read_failed(list))
        return STATUS_READ_FAILED;
    print_number_text(" %lld сек.\r\n", (end - start) / TICKS_PER_SHOWN_SECOND);
    print_number_text(" Всего найдено %lld совпадений имен.\r\n", name_matches);
    console_flush();
    // The log is part of the run's success: one that cannot be written fails the run.
    if (console_output_lost())
        return end_unfinished(STATUS_FILE_ERROR);
    return STATUS_DONE;
}

// One list argument's file while it is walked.
struct file_walk {
    std::string_view path;
    std::int64_t file_size; // the bytes of the file itself, 0 when not known
    std::int64_t start;  // ticks when the next list began
    int status;          // the status to end with, once a list asked to stop
    bool shown;          // a processing line has been shown for the file
};

bool take_list(void* context, std::string_view member, byte_stream* list, std::int64_t size)
{
    file_walk& walk = *static_cast<file_walk*>(context);
    end_if_asked();
    print_processing(walk.path, member);
    walk.shown = true;
    // An archive may declare any size for a member; the index is sized by
    // it only as far as the archive's own bytes could hold that much text.
    const std::int64_t bound = walk.file_size * MAX_PACKING_GUESS;
    const std::int64_t likely = member.empty() ? size : (size < bound ? size : bound);
    const int status = read_list(list, size, likely, walk.start);
    walk.start = tick_count();
    // A list that could not be read whole is the walk's to report.
    if (status == STATUS_READ_FAILED || status == STATUS_DONE)
        return true;
    walk.status = status;
    return false;
}

void skip_member(void* context, std::string_view member, member_skip why)
{
    const file_walk& walk = *static_cast<const file_walk*>(context);
    console_text(why == member_skip::not_text          ? "Пропускаем файл в архиве, это не нод/поинтлист: "
                 : why == member_skip::foreign_archive ? "Пропускаем архив в архиве, такие программа не читает: "
                                                       : "Пропускаем архив, вложенный слишком глубоко: ");
    console_path(walk.path);
    console_text(":");
    console_path(member);
    console_text("\r\n");
    console_flush();
}

// Says why a list file's walk failed, and ends the run.
int report_walk(const file_walk& walk, walk_end end)
{
    // A read cut short by a signal is the signal's end, not a damaged file.
    end_if_asked();
    if (!walk.shown)
        print_processing(walk.path, "");
    if (end == walk_end::read_failed) {
        print_cannot_open(archive_failure());
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (console_column() > 0)
        console_text("\r\n");
    switch (end) {
    case walk_end::damaged:
        print_with_path("Архив поврежден или не читается, список не принят: ", walk.path, "\r\n");
        print_reason(archive_failure());
        break;
    case walk_end::no_list:
        print_with_path("В архиве нет ни одного нод/поинтлиста: ", walk.path, "\r\n");
        break;
    case walk_end::not_text:
        print_with_path("Это не нод/поинтлист и не архив, который программа читает: ", walk.path, "\r\n");
        break;
    default:
        print_with_path("Архивы этого вида программа не читает, распакуйте список: ", walk.path, "\r\n");
        break;
    }
    return end_unfinished(STATUS_FILE_ERROR);
}

// Reads one list argument: the file itself or its newest issue, as text
// or as the archive it is. Returns STATUS_DONE or the status to end with.
int process_list(std::string_view argument)
{
    const std::int64_t start = tick_count();
    char newest[PATH_CAPACITY];
    char passed_over[PATH_CAPACITY];
    const list_choice choice = choose_list_file(argument, newest, passed_over);
    const std::string_view path = choice.path;
    if (!choice.passed_over.empty()) {
        print_with_path("Внимание: более новый выпуск списка программа не читает, распакуйте его: ", choice.passed_over, "\r\n");
        console_flush();
    }
    byte_stream* file = stream_open(path, "rb");
    // Opening a FIFO waits for its writer; a signal ends that wait.
    end_if_asked();
    if (file == nullptr) {
        const int error = errno;
        print_processing(path, "");
        print_cannot_open(reason_of(error));
        // A base that matches no file was looked for as a list's issues too.
        if (error == ENOENT && path.data() == argument.data() && !argument.empty()) {
            print_with_path("Выпусков этого списка тоже нет: ", argument, ".NNN, ");
            console_path(argument);
            console_text(".?NN\r\n");
        }
        return end_unfinished(STATUS_FILE_ERROR);
    }
    file_walk walk{path, stream_file_size(file), start, STATUS_DONE, false};
    const walk_end end = walk_list_file(file, {take_list, skip_member, &walk});
    const bool closed = stream_close(file);
    if (end == walk_end::stopped)
        return walk.status;
    if (end != walk_end::done)
        return report_walk(walk, end);
    if (!closed) {
        print_cannot_open(reason_of(stream_error(file)));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    return STATUS_DONE;
}

// Why a command line is refused.
enum class command_line { taken, too_many_lists, lists_after_switch };

// Takes the command line apart into list_names and the mode.
command_line take_command_line(int argc, char** argv, bool& overwrite)
{
    list_count = 0;
    int arg = 1;
    while (arg < argc && !is_switch(argv[arg])) {
        if (list_count == MAX_LISTS)
            return command_line::too_many_lists;
        list_names[list_count++] = argv[arg++];
    }
    overwrite = arg < argc && ascii_equal_fold(argv[arg], "/r");
    // Lists behind the switch would be dropped without a word: "/r
    // nodelist" would leave a user list of its header only.
    if (arg + 1 < argc)
        return command_line::lists_after_switch;
    return command_line::taken;
}

// Waits until no other run works on the user list; a file system without
// locks is said once and then lived with. Returns true when the lock is held.
bool take_user_list_lock()
{
    lock_result got = lock_user_list(false);
    if (got == lock_result::busy) {
        print_with_path("Ожидаем освобождения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        console_flush();
        while ((got = lock_user_list(true)) == lock_result::busy)
            end_if_asked();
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
    end_if_asked();
    return got == lock_result::locked || got == lock_result::locked_in_session;
}

// Takes the names of the old list into the store before appending to it.
int seed_from_old_list()
{
    if (!dropped_cut_record().empty())
        print_with_path("Последняя запись списка пользователей оборвана и удалена: ", dropped_cut_record(), "\r\n");
    const seed_result seeded = seed_from_user_list(user_list);
    end_if_asked();
    if (seeded == seed_result::no_memory)
        return report_no_memory();
    if (seeded == seed_result::read_failed) {
        print_with_path("Ошибка чтения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        print_reason(reason_of(stream_error(user_list) != 0 ? stream_error(user_list) : errno));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    return STATUS_DONE;
}

// Finds, locks and opens the user list, and starts it: the old names
// remembered in append mode, the header in overwrite mode. Returns
// STATUS_DONE or the status to end with.
int start_user_list(bool overwrite)
{
    overwriting = overwrite;
    const user_list_problem problem = find_user_list(USER_LIST_PATH);
    started = true;
    if (problem != user_list_problem::none) {
        const int error = errno;
        console_text("Не удается открыть файл.\r\n");
        if (problem == user_list_problem::not_regular)
            print_with_path("Файл списка пользователей не является обычным файлом: ", USER_LIST_PATH, "\r\n");
        else if (problem == user_list_problem::foreign_link)
            print_with_path("Файл списка пользователей - чужая ссылка в общей папке: ", USER_LIST_PATH, "\r\n");
        else
            print_reason(reason_of(error));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (take_user_list_lock()) {
        const int stale = clear_stale_new_lists();
        if (stale > 0)
            print_number_text("Удалено недописанных списков от прерванных запусков: %lld\r\n", stale);
    }
    user_list = open_user_list(run_mode);
    if (user_list == nullptr) {
        const int error = errno;
        print_cannot_open("");
        if (!new_list_folder_refused().empty())
            print_with_path("Новый список пользователей пишется рядом со старым, а в эту папку писать нельзя: ",
                            new_list_folder_refused(), "\r\n");
        print_reason(reason_of(error));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (!overwrite)
        return seed_from_old_list();
    write_user_list_header(user_list);
    return STATUS_DONE;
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

// Says the mode and takes its open-mode text.
void choose_mode(bool overwrite)
{
    const char* mode = overwrite ? "w+b" : "a+b";
    print_with_path(overwrite ? "Открываем файл списка пользователей в режиме перезаписи: "
                              : "Открываем файл списка пользователей в режиме добавления: ",
                    USER_LIST_PATH, "\r\n");
    std::snprintf(run_mode, sizeof run_mode, "%s", mode);
    console_flush();
}

// Reads every list into the open user list and closes it; returns the exit status.
int read_lists_and_finish()
{
    console_hide_cursor();
    for (int i = 0; i < list_count; ++i) {
        const int status = process_list(list_names[i]);
        if (status != STATUS_DONE)
            return status;
    }
    console_show_cursor();
    close_seen_names();
    print_with_path("Закрываем файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    console_flush();
    if (console_output_lost())
        return end_unfinished(STATUS_FILE_ERROR);
    const replace_result finished = finish_user_list(user_list);
    const int error = errno;
    user_list = nullptr;
    if (finished == replace_result::failed)
        return report_write_failure(reason_of(error));
    if (finished == replace_result::failed_busy) {
        print_with_path("Файл списка пользователей занят другой программой, старый список оставлен как был: ", USER_LIST_PATH,
                        "\r\n");
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (finished == replace_result::failed_half_copied) {
        print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
        print_reason(reason_of(error));
        print_with_path("Новый список пользователей цел в файле: ", new_list_path(), "\r\n");
        forget_new_list();
        return end_unfinished(STATUS_FILE_ERROR, ending::failed_as_said);
    }
    if (finished == replace_result::done_unsynced) {
        print_with_path("Новый список пользователей на месте, но папку не удалось записать на диск: ", USER_LIST_PATH, "\r\n");
        print_reason(reason_of(error));
        return end_unfinished(STATUS_FILE_ERROR, ending::failed_as_said);
    }
    if (finished == replace_result::done_new_list_left) {
        print_with_path("Внимание: не удается удалить файл нового списка: ", new_list_path(), "\r\n");
        print_reason(reason_of(error));
        forget_new_list();
    }
    print_number_text("Всего добавлено %lld имен.\r\n", names_added);
    console_flush();
    return console_output_lost() ? STATUS_FILE_ERROR : STATUS_DONE;
}

} // namespace

int run_program(int argc, char** argv)
{
    keep_standard_descriptors_taken();
    if (answer_question(argc > 1 ? argv[1] : ""))
        return STATUS_DONE;
    tick_clock_start();
    sign_reset();
    console_open();
    catch_signals();
    std::atexit(clean_up_at_exit);

    show_banner();
    if (argc < 2) {
        show_usage();
        return STATUS_USAGE;
    }
    bool overwrite = false;
    const command_line taken = take_command_line(argc, argv, overwrite);
    if (taken != command_line::taken) {
        console_text(taken == command_line::too_many_lists
                         ? "Можно указать не больше 50 поинт/нод листов, ничего не сделано.\r\n"
                         : "Поинт/нод листы указываются перед ключом /r, а не после него, ничего не сделано.\r\n");
        console_flush();
        return STATUS_USAGE;
    }
    choose_mode(overwrite);
    // Nothing is touched for a run whose messages cannot be written.
    if (console_output_lost())
        return STATUS_FILE_ERROR;
    if (!create_seen_names()) {
        console_text("Не хватает памяти для списка имен.\r\n");
        return STATUS_FILE_ERROR;
    }
    const int started = start_user_list(overwrite);
    if (started != STATUS_DONE)
        return started;
    return read_lists_and_finish();
}
