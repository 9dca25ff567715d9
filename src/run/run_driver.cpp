// The run driver: command line, user list, and every list read in turn.
#include "run/run_driver.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "console/console.h"
#include "console/tick_clock.h"
#include "lists/ascii_fold.h"
#include "lists/crlf_io.h"
#include "lists/list_archive.h"
#include "lists/list_issue.h"
#include "lists/list_line.h"
#include "lists/text_stream.h"
#include "run/banner.h"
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
// A list that stops being readable half-way, not yet reported.
constexpr int STATUS_READ_FAILED = -1;

// Paths point into the command line.
std::string_view list_names[MAX_LISTS];
int list_count = 0;
char run_mode[RUN_MODE_CAPACITY];
text_stream* user_list = nullptr;
// The address being read, carried from line to line and list to list.
address_context address{};
address_prefix prefix;
std::int64_t names_added = 0;  // names written over the whole run
std::int64_t name_matches = 0; // records dropped as repeats over the whole run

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

// Opens /dev/null on descriptors 0, 1 and 2 where they are closed, so that
// no file the run opens can land on one and take the program's messages.
void keep_standard_descriptors_taken()
{
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd)
            ::close(null_fd);
    }
#endif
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

// Ends a run that cannot be finished: records appended so far stay, whole;
// a new list is dropped and the old one stays as it was.
int end_unfinished(int status)
{
    if (user_list != nullptr)
        stream_close(user_list);
    user_list = nullptr;
    abandon_user_list();
    console_show_cursor();
    console_flush();
    return status;
}

// Ends the run by the signal that asked for it, with the user list whole.
[[noreturn]] void end_by_signal()
{
    const int sig = signal_pending();
    sign_end();
    if (console_column() > 0)
        console_text("\r\n");
    end_unfinished(0);
    close_seen_names();
    stream_close_all();
    console_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

void end_if_asked()
{
    if (signal_pending() != 0)
        end_by_signal();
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
// list; returns STATUS_DONE, STATUS_READ_FAILED or the status to end with.
int read_list(text_stream* list, std::int64_t size, std::int64_t start)
{
    // A pointlist's points never leak into the next list.
    address.in_boss = false;
    expect_names(size / BYTES_PER_NAME_GUESS);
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
    return STATUS_DONE;
}

// Ends the reading of a list file that failed: the reason, and status 2.
int end_list_file(text_stream* file, int status, std::string_view reason)
{
    archive_close();
    stream_close(file);
    if (status == STATUS_READ_FAILED) {
        print_cannot_open(reason);
        status = STATUS_FILE_ERROR;
    }
    return end_unfinished(status);
}

// Reads every regular member of the archive open in file as a list of its own.
int read_archive(std::string_view path, text_stream* file)
{
    if (!archive_open(file)) {
        print_processing(path, "");
        return end_list_file(file, STATUS_READ_FAILED, archive_failure());
    }
    char member[LINE_CAPACITY];
    for (;;) {
        const std::int64_t start = tick_count();
        std::size_t member_len = 0;
        std::int64_t size = 0;
        const member_step step = archive_next_member(member, member_len, size);
        end_if_asked();
        if (step == member_step::end)
            break;
        print_processing(path, step == member_step::member ? std::string_view(member, member_len) : "");
        text_stream* list = step == member_step::member ? archive_member_stream() : nullptr;
        const int status = list != nullptr ? read_list(list, size, start) : STATUS_READ_FAILED;
        stream_close(list);
        if (status != STATUS_DONE)
            return end_list_file(file, status, archive_failure());
    }
    archive_close();
    stream_close(file);
    return STATUS_DONE;
}

// Reads a list that is a text file as it is; returns STATUS_DONE or the status to end with.
int read_text_file(std::string_view path, text_stream* file, std::int64_t start)
{
    print_processing(path, "");
    // A pipe has no size; a file that has one must also go back to its start.
    std::int64_t size = 0;
    if (stream_seek(file, 0, seek_from::end)) {
        size = stream_tell(file);
        if (!stream_seek(file, 0, seek_from::start))
            return end_list_file(file, STATUS_READ_FAILED, reason_of(errno));
    }
    const int status = read_list(file, size, start);
    if (status != STATUS_DONE)
        return end_list_file(file, status, reason_of(stream_error(file)));
    if (!stream_close(file))
        return end_list_file(nullptr, STATUS_READ_FAILED, reason_of(stream_error(file)));
    return STATUS_DONE;
}

// Reads one list argument: the file itself or its newest issue, as text
// or as the archive it is. Returns STATUS_DONE or the status to end with.
int process_list(std::string_view argument)
{
    const std::int64_t start = tick_count();
    char newest[4096];
    const std::string_view path = choose_list_file(argument, newest);
    text_stream* file = stream_open(path, "rb");
    // Opening a FIFO waits for its writer; a signal ends that wait.
    end_if_asked();
    if (file == nullptr) {
        const int error = errno;
        print_processing(path, "");
        print_cannot_open(reason_of(error));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    // An archive is told by its first bytes, whatever its name.
    const list_kind kind = list_kind_of(stream_peek(file).substr(0, 16));
    end_if_asked();
    if (kind == list_kind::archive)
        return read_archive(path, file);
    if (kind == list_kind::text)
        return read_text_file(path, file, start);
    stream_close(file);
    print_processing(path, "");
    print_cannot_open("");
    print_with_path("Архивы этого вида программа не читает, распакуйте список: ", path, "\r\n");
    return end_unfinished(STATUS_FILE_ERROR);
}

// Takes the command line apart into list_names and the mode; returns
// false when it names more lists than the program reads.
bool take_command_line(int argc, char** argv, bool& overwrite)
{
    list_count = 0;
    int arg = 1;
    while (arg < argc && !is_switch(argv[arg])) {
        if (list_count == MAX_LISTS)
            return false;
        list_names[list_count++] = argv[arg++];
    }
    overwrite = arg < argc && ascii_equal_fold(argv[arg], "/r");
    return true;
}

// Waits until no other run works on the user list; a file system without
// locks is said once and then lived with.
void take_user_list_lock()
{
    lock_result got = lock_user_list(false);
    if (got == lock_result::busy) {
        print_with_path("Ожидаем освобождения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        console_flush();
        while ((got = lock_user_list(true)) == lock_result::busy)
            end_if_asked();
    }
    if (got == lock_result::unlockable) {
        print_with_path("Внимание: файл списка пользователей не заблокирован, одновременные запуски не разделены: ",
                        USER_LIST_PATH, "\r\n");
        console_flush();
    }
    end_if_asked();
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
    const user_list_problem problem = find_user_list(USER_LIST_PATH);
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
    take_user_list_lock();
    user_list = open_user_list(run_mode);
    if (user_list == nullptr) {
        print_cannot_open(reason_of(errno));
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (!overwrite)
        return seed_from_old_list();
    write_user_list_header(user_list);
    return STATUS_DONE;
}

// --help, -h and --version, asked for on purpose: plain text to standard
// output, to be read or piped. Returns true when the argument was one of them.
bool answer_question(std::string_view first)
{
    if (first != "--help" && first != "-h" && first != "--version")
        return false;
    console_open(true);
    if (first == "--version")
        console_text("prelvik " PRELVIK_VERSION "\n");
    else
        show_usage();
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
    const bool written = finish_user_list(user_list);
    const int error = errno;
    user_list = nullptr;
    if (!written)
        return report_write_failure(reason_of(error));
    print_number_text("Всего добавлено %lld имен.\r\n", names_added);
    console_flush();
    return STATUS_DONE;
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
    if (!take_command_line(argc, argv, overwrite)) {
        console_text("Можно указать не больше 50 поинт/нод листов, ничего не сделано.\r\n");
        console_flush();
        return STATUS_USAGE;
    }
    choose_mode(overwrite);
    if (!create_seen_names()) {
        console_text("Не хватает памяти для списка имен.\r\n");
        return STATUS_FILE_ERROR;
    }
    const int started = start_user_list(overwrite);
    if (started != STATUS_DONE)
        return started;
    return read_lists_and_finish();
}
