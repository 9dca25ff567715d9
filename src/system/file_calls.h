// The few calls on files the program makes, one set a system (UTF-8 paths, 64-bit offsets), and the reasons they fail in the system's words.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Room for a path and its terminator, wherever the program keeps one.
constexpr std::size_t PATH_CAPACITY = 4096;

// The one bounded copy: as much of text as fits into out, terminated.
// Returns the copy (empty for an empty out).
std::string_view copy_text(std::span<char> out, std::string_view text);
// Copies path into out as a terminated string for the system's calls; a
// path is never cut: returns false when it does not fit or holds a NUL byte.
[[nodiscard]] bool copy_path(std::span<char> out, std::string_view path);
// Makes every later read give up, as if interrupted, once *flag is set: a
// run asked to stop must not wait for the end of a long line or a slow pipe.
// The flag is set by a signal handler and read by the read-ahead thread too.
void file_reads_stop_on(const std::atomic<int>* flag);

// Why a call on a file failed, as the system said it: an errno value, or
// the error code of one of Windows' own calls. Both 0 for no failure.
struct failure_reason {
    int error;            // errno
    unsigned long system; // GetLastError() on Windows; 0 elsewhere
};
// The reason errno gives for the call that just failed; EIO when it gives none.
[[nodiscard]] failure_reason errno_reason();
// Writes the system's words for reason into text and returns them; empty
// for no failure.
[[nodiscard]] std::string_view describe_failure(failure_reason reason, std::span<char> text);
// Returns true when two file names name one file as the file system
// compares them: ASCII letters folded on Unix (lists arrive in either
// case), every letter's case folded on Windows, as its wildcards do.
[[nodiscard]] bool file_names_equal(std::string_view a, std::string_view b);
// Writes into out how the file at the root that an argument taken for a
// switch ("/x.ndl") would name is written as a list: "//x.ndl" on Unix,
// "\\x.ndl" on Windows, where "//" begins a network path.
[[nodiscard]] std::string_view root_file_path(std::string_view switch_like, std::span<char> out);
// Room for the words of describe_failure.
constexpr std::size_t FAILURE_TEXT_CAPACITY = 256;

// What a path names.
struct path_facts {
    bool exists;
    bool regular;
    std::int64_t modified; // nanoseconds since 1970, to the finest time the system keeps
};

// Opens path (UTF-8) with the open flags O_RDONLY, O_RDWR, O_CREAT, O_APPEND,
// O_TRUNC, O_EXCL, in binary and kept from child processes; -1 with errno set.
[[nodiscard]] int file_open(const char* path, int flags);
// Opens path (UTF-8) for reading only when it is a regular file: a FIFO, a
// device, a socket or a folder is never waited on; -1 with errno set
// (EINVAL for a file that is no regular one).
[[nodiscard]] int file_open_regular(const char* path);
// Opens path (UTF-8) for appending, made where it is not there, never
// waiting for a FIFO's reader: a FIFO nobody reads fails with ENXIO.
[[nodiscard]] int file_open_appending(const char* path);
// Reads up to n bytes; the count, 0 at the end, -1 with errno set (EINTR once a stop was asked for).
[[nodiscard]] long long file_read(int fd, char* buf, std::size_t n);
// Reads up to n bytes whatever signal came: for a step that must be
// finished once begun (a copy into the user list). The count, 0 at the end, -1 with errno set.
[[nodiscard]] long long file_read_through(int fd, char* buf, std::size_t n);
// Writes up to n bytes; the count, or -1 with errno set.
[[nodiscard]] long long file_write(int fd, const char* buf, std::size_t n);
// Moves the offset as lseek does; the new offset, or -1.
std::int64_t file_seek(int fd, std::int64_t offset, int whence);
// Cuts the file at size bytes; false when it cannot be done.
[[nodiscard]] bool file_cut(int fd, std::int64_t size);
// Makes the system put the file's bytes on disk; false (errno set) when it could not.
[[nodiscard]] bool file_sync(int fd);
// Closes fd; false (errno set) when the close reported a failure.
bool file_close(int fd);
// Returns the size of a regular file, -1 for anything else (a pipe, a
// terminal, a device) or when it cannot be looked at.
[[nodiscard]] std::int64_t file_regular_size(int fd);
// Returns true for a regular file; false for a pipe, a terminal, a device.
[[nodiscard]] bool file_is_regular(int fd);
// Returns the size of a regular file, 0 for anything else.
[[nodiscard]] std::int64_t file_size(int fd);
// Finds out what path (UTF-8) names; false (errno set) when it cannot be looked at.
// A missing path is no failure: exists is then false.
[[nodiscard]] bool path_facts_of(const char* path, path_facts& facts);
// Returns true when path (UTF-8) names a link that leads to nothing.
[[nodiscard]] bool is_link_to_nothing(const char* path);
// Returns true when the name at path (UTF-8; a link itself, not what it
// leads to) belongs to neither the user running nor its folder's owner, in
// a sticky folder that others may write to: anyone may have put it there.
[[nodiscard]] bool is_strangers_file(const char* path);
// Removes the file at path (UTF-8); false (errno set) when it cannot.
bool file_remove(const char* path);
// Calls each with every name in the folder at path (UTF-8); false (errno
// set) when the folder cannot be read to its end.
bool list_folder(const char* path, void (*each)(void* context, const char* name), void* context);
