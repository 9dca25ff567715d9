// The run's log: dated lines, one an event, appended to the file --log names, in the form FidoNet programs keep theirs.
#include "run/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "console/catalogue.h"
#include "console/console.h"
#include "console/text_cells.h"
#include "lists/issue_search.h"
#include "run/command_text.h"
#include "system/path_parts.h"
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

// The full path of the file path leads to, its links followed to their
// end, where none may be; false when it cannot be told.
bool full_target(std::string_view path, char (&out)[PATH_CAPACITY])
{
    user_list_place place{};
    failure_reason why{};
    const user_list_problem problem = find_user_list_file(path, place, why);
    if (problem == user_list_problem::cannot_open || problem == user_list_problem::foreign_link)
        return false;
    char folder[PATH_CAPACITY];
    const std::string_view name = path_file_name(place.path);
    if (!full_folder_path(place.dir, folder))
        return false;
    const int n = std::snprintf(out, sizeof out, "%s/%.*s", folder, static_cast<int>(name.size()), name.data());
    return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

// The files named for a day in a list's folder, looked at for the log's file.
struct day_files {
    list_state log;
    char path[PATH_CAPACITY];
    std::string_view folder;
    bool found;
};

void consider_day_file(void* context, const char* name)
{
    day_files& files = *static_cast<day_files*>(context);
    list_state state{};
    failure_reason why{};
    if (files.found || !named_as_an_issue(name, -1))
        return;
    const int n = std::snprintf(files.path, sizeof files.path, "%.*s%s", static_cast<int>(files.folder.size()), files.folder.data(), name);
    files.found = n > 0 && static_cast<std::size_t>(n) < sizeof files.path && list_state_at(files.path, state, why) &&
        state.device == files.log.device && state.inode == files.log.inode;
}

// One held line: its status, its length in two bytes, its bytes.
constexpr std::size_t HELD_LINE_HEAD = 3;

} // namespace

bool open_run_log(run_log& log, std::string_view path)
{
    log = run_log{};
    log.fd = -1;
    log.path = path;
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
    const user_list_problem found = find_user_list_file(path, place, unused);
    if (found == user_list_problem::foreign_link) {
        log.foreign_link = true;
        return false;
    }
    path_facts facts{};
    const bool existed = !path_facts_of(cpath, facts) || facts.exists;
    // Written only: a log its user may append to but not read is kept, and
    // a FIFO's lines wait for its reader instead of going into a pipe nobody reads.
    log.fd = file_open_appending(cpath);
    log.created = log.fd >= 0 && !existed;
    // What the open made is the file the links lead to, not the link.
    if (log.created && !copy_path(log.made, found == user_list_problem::none ? std::string_view(place.path) : path))
        log.made[0] = '\0';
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
    const std::string_view end = text_line_end();
    std::size_t len = append_escaped(line, static_cast<std::size_t>(n), sizeof line - end.size(), text);
    for (const char c : end)
        line[len++] = c;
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
    // Each word as the system's command line takes it back, so that the
    // command pastes back as it stands; a word that would not fit ends the line.
    for (int i = 1; i < argc && len + 1 < sizeof text; ++i) {
        const std::size_t word = append_command_word(text, len + 1, sizeof text, argv[i]);
        if (word == len + 1)
            break;
        text[len] = ' ';
        len = word;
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
    drop_held_lines(log);
    close_run_log(log);
    if (log.created && empty && log.made[0] != '\0')
        static_cast<void>(file_remove(log.made));
}

log_clash log_names_a_run_file(std::string_view path, std::string_view user_list)
{
    char log_at[PATH_CAPACITY];
    char list_at[PATH_CAPACITY];
    if (!full_target(path, log_at) || !full_target(user_list, list_at))
        return log_clash::none;
    const std::string_view log_name = log_at;
    const std::string_view list_name = list_at;
    if (log_name == list_name)
        return log_clash::run_file;
    if (log_name.size() == list_name.size() + JOURNAL_MARK.size() && text_part(log_name, 0, list_name.size()) == list_name &&
        text_from(log_name, list_name.size()) == JOURNAL_MARK)
        return log_clash::journal;
    return log_clash::none;
}

bool log_is_a_list(const run_log& log, int fd, std::string_view path)
{
    list_state ours{};
    list_state theirs{};
    failure_reason why{};
    if (log.fd < 0 || !list_state_of(log.fd, ours, why))
        return false;
    if (fd >= 0 && list_state_of(fd, theirs, why) && theirs.device == ours.device && theirs.inode == ours.inode)
        return true;
    char log_at[PATH_CAPACITY];
    char list_at[PATH_CAPACITY];
    if (!full_target(path, list_at))
        return false;
    if (full_target(log.path, log_at) && path_folder(log_at) == path_folder(list_at) && named_as_an_issue(path_file_name(log_at), -1))
        return true;
    // Under another name: any file of a day beside the list may be the issue a diff applies to.
    day_files files{ours, {}, path_folder(list_at), false};
    char folder[PATH_CAPACITY];
    return copy_path(folder, files.folder) && list_folder(folder, consider_day_file, &files) && files.found;
}

bool hold_log_lines(run_log& log)
{
    log.held = static_cast<char*>(std::malloc(HELD_LINES_CAPACITY));
    log.held_len = 0;
    log.held_lost = 0;
    return log.held != nullptr;
}

bool hold_console_line(void* context, message_kind kind, std::string_view line)
{
    run_log& log = *static_cast<run_log*>(context);
    if (log.held == nullptr)
        return log_console_line(context, kind, line);
    if (line.size() > 0xFFFF || HELD_LINES_CAPACITY - log.held_len < HELD_LINE_HEAD + line.size()) {
        ++log.held_lost;
        return true;
    }
    char* at = log.held + log.held_len;
    at[0] = static_cast<char>(kind);
    at[1] = static_cast<char>(line.size() >> 8);
    at[2] = static_cast<char>(line.size() & 0xFF);
    std::memcpy(at + HELD_LINE_HEAD, line.data(), line.size());
    log.held_len += HELD_LINE_HEAD + line.size();
    return true;
}

void release_held_lines(run_log& log)
{
    char* held = log.held;
    log.held = nullptr;
    for (std::size_t at = 0; held != nullptr && at + HELD_LINE_HEAD <= log.held_len;) {
        const auto kind = static_cast<message_kind>(held[at]);
        const std::size_t len = static_cast<std::size_t>(static_cast<unsigned char>(held[at + 1])) << 8 |
                                static_cast<unsigned char>(held[at + 2]);
        static_cast<void>(log_console_line(&log, kind, std::string_view(held + at + HELD_LINE_HEAD, len)));
        at += HELD_LINE_HEAD + len;
    }
    std::free(held);
    if (log.held_lost > 0) {
        char text[256];
        char line[256];
        const int n = std::snprintf(text, sizeof text, tr("Внимание: строк запуска не вошло в лог: %d"), log.held_lost);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
            static_cast<void>(write_log_line(
                log, '?', std::string_view(line, console_in_output_charset(std::string_view(text, static_cast<std::size_t>(n)), line))));
    }
    log.held_len = 0;
    log.held_lost = 0;
}

void drop_held_lines(run_log& log)
{
    std::free(log.held);
    log.held = nullptr;
    log.held_len = 0;
    log.held_lost = 0;
}
