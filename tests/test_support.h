// Helpers for the tests: scratch folders, files, and runs of the built program.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct byte_stream;

// Joins pieces into one text. (Chains of + on temporaries make GCC 12
// warn falsely about overlapping copies at -O3.)
std::string join(std::initializer_list<std::string_view> pieces);
// Makes a new empty folder under /tmp and returns its path.
std::string make_scratch_dir();
// Removes a scratch folder and everything in it.
void remove_scratch_dir(const std::string& dir);
void write_file(const std::string& path, std::string_view bytes);
// Returns the file's bytes, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
[[nodiscard]] bool file_exists(const std::string& path);
// Seeds the seen-names store from the user list at path, if there is one.
void seed_from_file(const std::string& path);
// Opens a stream on a scratch file holding bytes.
byte_stream* stream_with(std::string_view bytes);

struct program_run {
    int status;         // exit status, or 128 + signal number
    std::string output; // what the program wrote to standard output
};

// Runs the built program in dir without a controlling terminal; setup runs
// in the child just before the program starts.
program_run run_prelvik(const std::string& dir, const std::vector<std::string>& args,
                        const std::function<void()>& setup = {});
// Starts the built program in dir without a controlling terminal, standard
// output to out_fd (or /dev/null when -1); returns its process id.
int start_prelvik(const std::string& dir, const std::vector<std::string>& args, int out_fd = -1,
                  const std::function<void()>& setup = {});
// Limits, in the calling process, the size of files it writes.
void limit_file_size(long bytes);
// Returns the names of new user lists an overwrite run left in dir, one a line.
std::string new_lists_left(const std::string& dir);
// Returns true when text is made of whole CR LF lines with no other CR or LF.
[[nodiscard]] bool whole_crlf_lines(const std::string& text);

// Whether tmux can be used for terminal tests here.
[[nodiscard]] bool have_tmux();
struct terminal_run {
    std::string screen;     // the screen with its attributes (capture-pane -e)
    std::string text;       // the screen as plain text
    int status;             // the command's exit status
    bool cursor_visible;    // whether the terminal shows its cursor afterwards
    std::string scrollback; // every line the pane held, scrolled off or not
    std::string title;      // the pane's title
    std::string output;     // every byte the programs wrote to the pane
};

// Runs command in a detached 120x40 tmux session in dir and waits until it
// ends; the shell then prints "<end>" on the next line.
terminal_run run_in_terminal(const std::string& dir, const std::string& command, int width = 120, int height = 40);

// The same in steps, for tests that type into the running program.
struct terminal_session {
    std::string name;
    std::string dir;
};
terminal_session start_in_terminal(const std::string& dir, const std::string& command, int width = 120, int height = 40);
// Starts an interactive shell with job control in a terminal; commands are typed with send_keys.
terminal_session start_shell_in_terminal(const std::string& dir);
// Returns what command prints.
std::string capture(const std::string& command);
// Returns the pane's text now.
std::string screen_text(const terminal_session& session);
// Returns whether the pane shows its cursor now.
bool cursor_shown(const terminal_session& session);
// Waits up to timeout_ms until the screen shows text; returns whether it did.
bool wait_for_screen(const terminal_session& session, const std::string& text, int timeout_ms);
void send_keys(const terminal_session& session, const std::string& keys);
// Waits until the command ends, reads the screen and closes the session.
terminal_run finish_in_terminal(const terminal_session& session);

// A colour sequence as the terminal console writes it, for expected screens.
#define SGR(n) "\x1b[" #n "m"

// Code page 866 bytes of a UTF-8 text (Cyrillic and ASCII only).
std::string cp866(std::string_view utf8);
// A list of net 2:50 whose entries first to last (nodes numbered modulo
// 30000) are run by PREFIX_first to PREFIX_last.
std::string net_list(int first, int last, std::string_view prefix = "Operator");
// The record, with its CR LF, of node 2:50/node run by name.
std::string net_record(int node, std::string_view name);
// The five header lines of a user list started anew, as bytes.
const std::string& user_list_header();
// The banner's credit line, as the program shows it.
const std::string& credit_line();
// The banner as plain text.
const std::string& banner_text();
// The usage text as plain text, without its closing full stop.
const std::string& usage_text();
// What --help shows, as plain text.
const std::string& help_text();
