// The run's log: dated lines, one an event, appended to the file --log names, in the form FidoNet programs keep theirs.
#include "run/run_log.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include "console/catalogue.h"
#include "console/console.h"
#include "console/text_cells.h"
#include "run/process.h"
#include "userlist/user_list.h"
#include "userlist/user_list_file.h"

namespace {

constexpr std::size_t LOG_LINE_CAPACITY = 4096;
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends text to line, every byte a terminal could take as a command as
// \xNN, as the screen shows it: one event stays one line, and a log shown
// on a terminal cannot steer it.
std::size_t append_escaped(char* line, std::size_t len, std::size_t capacity, std::string_view text)
{
    constexpr char HEX[] = "0123456789abcdef";
    const bool utf8 = console_output_is_utf8();
    for (std::size_t i = 0; i < text.size();) {
        const shown_character shown = character_shown(text, i, utf8);
        if (len + shown.length * (shown.escaped ? 4 : 1) >= capacity)
            break;
        for (std::size_t k = 0; k < shown.length; ++k, ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (!shown.escaped) {
                line[len++] = text[i];
                continue;
            }
            line[len++] = '\\';
            line[len++] = 'x';
            line[len++] = HEX[b >> 4];
            line[len++] = HEX[b & 15];
        }
    }
    return len;
}

} // namespace

bool open_run_log(run_log& log, std::string_view path)
{
    log = run_log{-1, path, false, {}, false, false};
    char cpath[PATH_CAPACITY];
    if (!copy_path(cpath, path)) {
        log.why = failure_reason{ENAMETOOLONG, 0};
        return false;
    }
    // Looked at before the open, which would follow it, and make its
    // target where there is none; a path the look cannot follow is left
    // to the open to tell.
    user_list_place place{};
    failure_reason unused{};
    if (find_user_list_file(path, place, unused) == user_list_problem::foreign_link) {
        log.foreign_link = true;
        return false;
    }
    path_facts facts{};
    const bool existed = !path_facts_of(cpath, facts) || facts.exists;
    // Written only: a log its user may append to but not read is kept, and
    // a FIFO's lines wait for its reader instead of going into a pipe nobody reads.
    log.fd = file_open(cpath, O_WRONLY | O_CREAT | O_APPEND);
    log.created = log.fd >= 0 && !existed;
    if (log.fd < 0) {
        log.why = errno_reason();
        return false;
    }
    return true;
}

log_clash log_is_a_run_file(const run_log& log, std::string_view user_list_path, int argc, char** argv, int first)
{
    list_state ours{};
    failure_reason why{};
    if (log.fd < 0 || !list_state_of(log.fd, ours, why))
        return log_clash::none;
    const auto same = [&](const char* path) {
        list_state other{};
        return list_state_at(path, other, why) && other.device == ours.device && other.inode == ours.inode;
    };
    char user_list[PATH_CAPACITY];
    if (copy_path(user_list, user_list_path) && same(user_list))
        return log_clash::run_file;
    for (int i = first; i < argc; ++i)
        if (same(argv[i]))
            return log_clash::run_file;
    // The journal lies beside the file the user list's links lead to.
    user_list_place place{};
    char journal[PATH_CAPACITY];
    if (find_user_list_file(user_list_path, place, why) == user_list_problem::none &&
        std::snprintf(journal, sizeof journal, "%s%.*s", place.path, static_cast<int>(JOURNAL_MARK.size()), JOURNAL_MARK.data()) <
            static_cast<int>(sizeof journal) &&
        same(journal))
        return log_clash::journal;
    return log_clash::none;
}

bool write_log_line(run_log& log, char status, std::string_view text)
{
    if (log.fd < 0 || log.failed)
        return log.fd < 0;
    std::tm now{};
    local_time_now(now);
    char line[LOG_LINE_CAPACITY];
    const int n = std::snprintf(line, sizeof line, "%c %02d %s %04d %02d:%02d:%02d prelvik ", status, now.tm_mday,
                                MONTHS[now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0], now.tm_year + 1900, now.tm_hour,
                                now.tm_min, now.tm_sec);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line)
        return false;
    std::size_t len = append_escaped(line, static_cast<std::size_t>(n), sizeof line - 1, text);
    line[len++] = '\n';
    // One write a line: lines of runs on other folders that share the log do not mix.
    const long long written = file_write(log.fd, line, len);
    if (written == static_cast<long long>(len))
        return true;
    log.why = written < 0 ? errno_reason() : failure_reason{ENOSPC, 0};
    // The part of a line a full disk let through would run into the next
    // run's first line: it goes again, unless another run wrote behind it.
    if (written > 0 && file_is_regular(log.fd) && file_seek(log.fd, 0, SEEK_CUR) == file_size(log.fd))
        static_cast<void>(file_cut(log.fd, file_size(log.fd) - written));
    log.failed = true;
    return false;
}

bool log_console_line(void* log, message_kind kind, std::string_view line)
{
    const char status = kind == message_kind::error ? '!' : kind == message_kind::warning ? '?' : '-';
    // The screen's indent of a count is no part of the event.
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return write_log_line(*static_cast<run_log*>(log), status, line);
}

void log_start(run_log& log, int argc, char** argv)
{
    char text[LOG_LINE_CAPACITY];
    char words[256];
    const int n = std::snprintf(words, sizeof words, "%s%s", tr("Запуск prelvik "), PRELVIK_VERSION ":");
    // In the charset of the lines the console gives the log; the arguments are in it already.
    std::size_t len = n > 0 && static_cast<std::size_t>(n) < sizeof words
        ? console_in_output_charset(std::string_view(words, static_cast<std::size_t>(n)), std::span<char>(text, sizeof text - 1))
        : 0;
    for (int i = 1; i < argc && len + 2 < sizeof text; ++i) {
        text[len++] = ' ';
        const std::string_view arg = argv[i];
        for (std::size_t k = 0; k < arg.size() && len + 1 < sizeof text; ++k)
            text[len++] = arg[k];
    }
    static_cast<void>(write_log_line(log, '+', std::string_view(text, len)));
}

void log_end(run_log& log, int status)
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, tr("Запуск окончен, статус выхода %d"), status);
    char line[256];
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
        static_cast<void>(write_log_line(
            log, status == 0 ? '+' : '!',
            std::string_view(line, console_in_output_charset(std::string_view(text, static_cast<std::size_t>(n)), line))));
}

void close_run_log(run_log& log)
{
    if (log.fd >= 0 && !file_close(log.fd) && !log.failed) {
        log.why = errno_reason();
        log.failed = true;
    }
    log.fd = -1;
}

void drop_refused_log(run_log& log)
{
    list_state state{};
    failure_reason why{};
    const bool empty = log.fd >= 0 && list_state_of(log.fd, state, why) && state.size == 0;
    close_run_log(log);
    char cpath[PATH_CAPACITY];
    if (log.created && empty && copy_path(cpath, log.path))
        static_cast<void>(file_remove(cpath));
}
