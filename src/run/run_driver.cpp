// The run driver: command line, user list, and every list read in turn.
#include "run/run_driver.h"

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include "console/console.h"
#include "console/tick_clock.h"
#include "lists/ascii_fold.h"
#include "lists/list_archive.h"
#include "lists/list_issue.h"
#include "lists/byte_scan.h"
#include "lists/crlf_io.h"
#include "lists/list_line.h"
#include "lists/text_stream.h"
#include "run/banner.h"
#include "run/progress_sign.h"
#include "run/run_state.h"
#include "userlist/seen_names.h"
#include "userlist/user_list.h"

namespace {

constexpr std::size_t RUN_MODE_CAPACITY = 20;
// Ticks are counted at 18.2 a second, but the old screen divided by 18.
constexpr std::int64_t TICKS_PER_SHOWN_SECOND = 18;
constexpr std::size_t PENDING_RECORDS = 16;
// A record's index slot is fetched when it is built, the name the slot
// points to this many records before it meets the store.
constexpr std::size_t ENTRY_FETCH_DISTANCE = 8;
// Lists run at about 64 bytes a line; the index is sized for that up front.
constexpr std::int64_t BYTES_PER_NAME_GUESS = 64;

// Paths point into the command line.
std::string_view list_names[MAX_LISTS];
int list_count = 0;
char run_mode[RUN_MODE_CAPACITY];
text_stream* user_list = nullptr;
volatile std::sig_atomic_t pending_signal = 0;

// A switch is a word behind '/'; "/r" is one, while an absolute path such
// as /var/spool/nodelist.362 has a second '/' and stays a list path.
bool is_switch(std::string_view arg)
{
    return !arg.empty() && arg.front() == '/' && arg.find('/', 1) == std::string_view::npos;
}

void note_signal(int signal_number)
{
    pending_signal = signal_number;
}

#if !defined(_WIN32)
volatile std::sig_atomic_t resumed = 0;

// Ctrl-Z: the terminal gets its cursor and colours back before the program
// stops, and the run takes them again once it is continued.
void stop_politely(int)
{
    const int saved_errno = errno;
    console_restore_from_handler();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t only_stop;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only_stop, nullptr);
    std::raise(SIGTSTP);
    // Here the program has been continued.
    struct sigaction again{};
    again.sa_handler = stop_politely;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART; // a stop is no reason to give up a read
    sigaction(SIGTSTP, &again, nullptr);
    resumed = 1;
    errno = saved_errno;
}
#endif

// After a stop: the terminal is taken back, the sign goes on on a fresh line.
void take_terminal_back()
{
#if !defined(_WIN32)
    if (resumed == 0)
        return;
    resumed = 0;
    console_take_back();
    console_hide_cursor();
    sign_resume();
    console_flush();
#endif
}

void install_signal_handlers()
{
#if defined(_WIN32)
    for (const int sig : {SIGINT, SIGTERM, SIGBREAK})
        std::signal(sig, note_signal);
    stream_stop_reads_on(&pending_signal);
#else
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read must come back to us
    // A signal ignored at the start stays ignored, as under nohup or in a
    // shell's background job.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction was{};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
    stream_stop_reads_on(&pending_signal);
    struct sigaction stop{};
    stop.sa_handler = stop_politely;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    struct sigaction was{};
    if (sigaction(SIGTSTP, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
        sigaction(SIGTSTP, &stop, nullptr);
    // A closed pipe on standard output must not kill a run half-way, nor
    // a file-size limit: both come back as a failed write, which is handled.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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
void print_reason(int error)
{
    if (error == 0)
        return;
    console_path(std::strerror(error));
    console_text("\r\n");
}

void print_cannot_open(int error)
{
    console_text("Не удается открыть файл.\r\n");
    print_reason(error);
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
    const int sig = pending_signal;
    sign_end();
    if (console_column() > 0)
        console_text("\r\n");
    if (user_list != nullptr)
        stream_close(user_list);
    user_list = nullptr;
    abandon_user_list();
    close_seen_names();
    stream_close_all();
    console_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

int report_write_failure(bool mid_line, int error)
{
    if (mid_line)
        console_text("\r\n");
    print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    print_reason(error);
    return end_unfinished(STATUS_FILE_ERROR);
}

int report_no_memory(bool mid_line)
{
    if (mid_line)
        console_text("\r\n");
    console_text("Не хватает памяти для списка имен.\r\n");
    return end_unfinished(STATUS_FILE_ERROR);
}

// Returns false only when nothing at all is at path; a file that cannot be
// looked at is left to the open to report.
bool path_exists(std::string_view path)
{
    char cpath[4096];
    if (path.size() >= sizeof cpath)
        return true;
    std::memcpy(cpath, path.data(), path.size());
    cpath[path.size()] = '\0';
    struct stat st{};
    return ::stat(cpath, &st) == 0 || errno != ENOENT;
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

// A list that stops being readable half-way.
constexpr int STATUS_READ_FAILED = -1;

// Reads one list, from a file or from an archive's member, into the user
// list; returns STATUS_DONE, STATUS_READ_FAILED (not yet reported) or the
// status to end with.
int read_list(text_stream* list, std::int64_t size, std::int64_t start)
{
    run_state& run = current_run();
    run.list_size = size;
    run.list_pos = 0;
    // A pointlist's points never leak into the next list.
    run.address.in_boss = false;
    expect_names(run.list_size / BYTES_PER_NAME_GUESS);

    // Lines are interpreted as they are read, but their records meet the
    // store some records later, in the same order: by then the part of the
    // index each one needs has been fetched into the cache.
    struct pending_record {
        char text[RECORD_CAPACITY];
        std::string_view record;
        std::int64_t pos;
        name_ticket ticket;
    };
    static pending_record pending[PENDING_RECORDS];
    struct stat list_stat{};
    const bool reads_may_wait =
        stream_descriptor(list) >= 0 && (fstat(stream_descriptor(list), &list_stat) != 0 || !S_ISREG(list_stat.st_mode));
    char line[LINE_CAPACITY];
    std::size_t first = 0;
    std::size_t waiting = 0;
    bool list_ended = false;
    for (;;) {
        while (!list_ended && waiting < PENDING_RECORDS) {
            if (stream_eof(list)) {
                list_ended = true;
                break;
            }
            // Records already built are handed on before a read that may
            // wait, as on a pipe: nothing read sits unused while the list is slow.
            if (waiting > 0 && reads_may_wait) {
                const std::string_view buffered = stream_buffered(list);
                if (find_byte(buffered, '\n') == buffered.size())
                    break;
            }
            const std::size_t len = read_list_line(line, list);
            const std::int64_t pos = stream_tell(list);
            if (pending_signal != 0)
                end_by_signal();
            take_terminal_back();
            // A line cut short by a failed read is not handed on.
            if (stream_read_failed(list)) {
                list_ended = true;
                break;
            }
            const std::string_view text(line, len);
            if (!is_data_line(text))
                continue;
            pending_record& next = pending[(first + waiting) % PENDING_RECORDS];
            if (!build_entry_record(text, next.text, next.record))
                continue;
            next.pos = pos;
            prepare_name(next.record, next.ticket);
            ++waiting;
        }
        if (waiting == 0)
            break;
        if (waiting > ENTRY_FETCH_DISTANCE)
            prefetch_ticket_entry(pending[(first + ENTRY_FETCH_DISTANCE) % PENDING_RECORDS].ticket);
        const pending_record& due = pending[first];
        first = (first + 1) % PENDING_RECORDS;
        --waiting;
        run.list_pos = due.pos;
        const int answer = add_prepared_name(due.ticket);
        if (answer == NAME_NEW)
            write_user_record(due.record, user_list);
        sign_show(last_progress_frame(), due.pos, run.list_size);
        if (answer == NAME_NO_MEMORY || stream_write_failed(user_list)) {
            sign_end();
            if (answer == NAME_NO_MEMORY)
                return report_no_memory(true);
            return report_write_failure(true, stream_error(user_list));
        }
    }

    const std::int64_t end = tick_count();
    sign_end();
    // A directory or a failing disk opens but cannot be read: that is no empty list.
    if (stream_read_failed(list))
        return STATUS_READ_FAILED;
    print_number_text(" %lld сек.\r\n", (end - start) / TICKS_PER_SHOWN_SECOND);
    print_number_text(" Всего найдено %lld совпадений имен.\r\n", run.name_matches);
    console_flush();
    return STATUS_DONE;
}

// Ends the reading of a list file that failed: what was printed, the reason, status 2.
int end_list_file(text_stream* file, int status, std::string_view reason)
{
    archive_close();
    stream_close(file);
    if (status == STATUS_READ_FAILED) {
        console_text("Не удается открыть файл.\r\n");
        if (!reason.empty()) {
            console_path(reason);
            console_text("\r\n");
        }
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
    std::size_t member_len = 0;
    std::int64_t size = 0;
    for (;;) {
        const std::int64_t start = tick_count();
        const member_step step = archive_next_member(member, member_len, size);
        if (pending_signal != 0)
            end_by_signal();
        if (step == member_step::end)
            break;
        if (step == member_step::failed) {
            print_processing(path, "");
            return end_list_file(file, STATUS_READ_FAILED, archive_failure());
        }
        print_processing(path, std::string_view(member, member_len));
        text_stream* list = archive_member_stream();
        const int status = list != nullptr ? read_list(list, size, start) : STATUS_READ_FAILED;
        if (list != nullptr)
            stream_close(list);
        if (status != STATUS_DONE)
            return end_list_file(file, status, archive_failure());
    }
    archive_close();
    stream_close(file);
    return STATUS_DONE;
}

// Reads one list file: the list itself, or each member of the archive it is.
// A list base names no file: its newest issue is read instead.
int process_list(std::string_view path)
{
    const std::int64_t start = tick_count();
    char newest[4096];
    if (!path.empty() && !path_exists(path)) {
        const std::size_t len = find_newest_issue(path, newest);
        if (len > 0)
            path = std::string_view(newest, len);
    }
    text_stream* file = stream_open(path, "rb");
    // Opening a FIFO waits for its writer; a signal ends that wait.
    if (pending_signal != 0)
        end_by_signal();
    if (file == nullptr) {
        const int error = errno;
        print_processing(path, "");
        print_cannot_open(error);
        return end_unfinished(STATUS_FILE_ERROR);
    }
    // An archive is told by its first bytes, whatever its name.
    const list_kind kind = list_kind_of(stream_peek(file).substr(0, 16));
    if (pending_signal != 0)
        end_by_signal();
    if (kind == list_kind::archive)
        return read_archive(path, file);
    print_processing(path, "");
    if (kind == list_kind::foreign_archive) {
        stream_close(file);
        console_text("Не удается открыть файл.\r\n");
        console_text("Архивы этого вида программа не читает, распакуйте список: ");
        console_path(path);
        console_text("\r\n");
        return end_unfinished(STATUS_FILE_ERROR);
    }
    // A pipe has no size; a file that has one must also go back to its start.
    std::int64_t size = 0;
    if (stream_seek(file, 0, seek_from::end)) {
        size = stream_tell(file);
        if (!stream_seek(file, 0, seek_from::start))
            return end_list_file(file, STATUS_READ_FAILED, std::strerror(errno));
    }
    const int status = read_list(file, size, start);
    const int error = stream_error(file);
    if (status != STATUS_DONE)
        return end_list_file(file, status, error != 0 ? std::strerror(error) : "");
    if (!stream_close(file))
        return end_list_file(nullptr, STATUS_READ_FAILED, std::strerror(stream_error(file)));
    return STATUS_DONE;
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
        while ((got = lock_user_list(true)) == lock_result::busy) {
            if (pending_signal != 0)
                end_by_signal();
        }
    }
    if (got == lock_result::unlockable) {
        print_with_path("Внимание: файл списка пользователей не заблокирован, одновременные запуски не разделены: ",
                        USER_LIST_PATH, "\r\n");
        console_flush();
    }
    if (pending_signal != 0)
        end_by_signal();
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
            print_reason(error);
        return end_unfinished(STATUS_FILE_ERROR);
    }
    take_user_list_lock();
    user_list = open_user_list(run_mode);
    if (user_list == nullptr) {
        print_cannot_open(errno);
        return end_unfinished(STATUS_FILE_ERROR);
    }
    if (overwrite) {
        write_user_list_header(user_list);
        return STATUS_DONE;
    }
    if (!dropped_cut_record().empty())
        print_with_path("Последняя запись списка пользователей оборвана и удалена: ", dropped_cut_record(), "\r\n");
    const seed_result seeded = seed_from_user_list(user_list);
    if (pending_signal != 0)
        end_by_signal();
    if (seeded == seed_result::no_memory)
        return report_no_memory(false);
    if (seeded == seed_result::read_failed) {
        print_with_path("Ошибка чтения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
        print_reason(stream_error(user_list) != 0 ? stream_error(user_list) : errno);
        return end_unfinished(STATUS_FILE_ERROR);
    }
    return STATUS_DONE;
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

} // namespace

int run_program(int argc, char** argv)
{
    keep_standard_descriptors_taken();
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h" || first == "--version") {
        // Asked for, these go to standard output as plain text, to be read or piped.
        console_open(true);
        if (first == "--version")
            console_text("prelvik " PRELVIK_VERSION "\n");
        else
            show_screen(SCREEN_USAGE);
        console_restore();
        return STATUS_DONE;
    }
    tick_clock_start();
    console_open();
    install_signal_handlers();
    std::atexit(clean_up_at_exit);

    show_screen(SCREEN_BANNER);
    if (argc < 2) {
        show_screen(SCREEN_USAGE);
        return STATUS_USAGE;
    }
    reset_run_state();
    bool overwrite = false;
    if (!take_command_line(argc, argv, overwrite)) {
        console_text("Можно указать не больше 50 поинт/нод листов, ничего не сделано.\r\n");
        console_flush();
        return STATUS_USAGE;
    }
    if (overwrite) {
        print_with_path("Открываем файл списка пользователей в режиме перезаписи: ", USER_LIST_PATH, "\r\n");
        std::snprintf(run_mode, sizeof run_mode, "%s", "w+b");
    } else {
        print_with_path("Открываем файл списка пользователей в режиме добавления: ", USER_LIST_PATH, "\r\n");
        std::snprintf(run_mode, sizeof run_mode, "%s", "a+b");
    }
    console_flush();

    if (!create_seen_names()) {
        console_text("Не хватает памяти для списка имен.\r\n");
        return STATUS_FILE_ERROR;
    }
    const int started = start_user_list(overwrite);
    if (started != STATUS_DONE)
        return started;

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
        return report_write_failure(false, error);
    print_number_text("Всего добавлено %lld имен.\r\n", current_run().names_added);
    console_flush();
    return STATUS_DONE;
}
