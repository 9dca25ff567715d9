// Helpers for the tests: scratch folders, files, and runs of the built program.
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lists/byte_stream.h"
#include "userlist/old_list.h"

namespace {

// Every scratch folder a test process made goes when the process ends,
// whether or not its test got to remove it.
struct scratch_folders {
    std::vector<std::string> made;
    // Folders a test already removed are still listed here; remove_scratch_dir skips them because
    // their lstat fails. A forked child must leave by execv or _exit, as start_prelvik does: a
    // plain exit would run this destructor there and delete the folders of the test still running.
    ~scratch_folders()
    {
        for (const std::string& dir : made)
            remove_scratch_dir(dir);
    }
};

scratch_folders& scratch()
{
    // Built on first use, so a folder may be made even while another file's globals are being
    // initialised.
    static scratch_folders folders;
    return folders;
}

} // namespace

std::string make_scratch_dir()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/prelvik-test-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    // The test is already marked as failed here but goes on, with a path that was neither made nor
    // listed for removal.
    if (made == nullptr)
        return std::string("/tmp/prelvik-test-none");
    scratch().made.emplace_back(made);
    return std::string(made);
}

std::string join(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Does nothing for a folder that is already gone, so a test and the cleanup at process end may
// both call it. The prefix check keeps rm -rf away from paths outside the scratch folders.
void remove_scratch_dir(const std::string& dir)
{
    struct stat st{};
    if (dir.rfind("/tmp/prelvik-test-", 0) == 0 && lstat(dir.c_str(), &st) == 0)
        std::system(("rm -rf '" + dir + "'").c_str());
}

// Replaces whatever the file held. ASSERT_TRUE returns from this function only, so after a failure
// the calling test still runs on.
void write_file(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A marker instead of an empty text, so that a missing file and an empty one compare
    // differently. finish_in_terminal relies on this exact word.
    if (!in)
        return "<missing>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool file_exists(const std::string& path)
{
    // lstat looks at the name itself, so a symbolic link with no target still counts as existing.
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

void seed_from_file(const std::string& path)
{
    // A list that does not open is no failure: nothing is seeded and the caller carries on.
    byte_stream* old_list = stream_open(path, "rb");
    if (old_list == nullptr)
        return;
    EXPECT_EQ(seed_from_user_list(old_list), seed_result::done);
    stream_close(old_list);
}

// Each call writes a new file in one folder shared by the whole process, so several streams can be
// open at once without touching each other's bytes. Closing the stream is left to the caller.
byte_stream* stream_with(std::string_view bytes)
{
    static int counter = 0;
    static const std::string dir = make_scratch_dir();
    const std::string path = dir + "/stream" + std::to_string(counter++);
    write_file(path, bytes);
    return stream_open(path, "rb");
}

// Folds a waitpid status into one number the way a shell does: exit 2 gives 2, death by SIGINT (2)
// gives 130. Anything else, such as a stopped child, gives -1.
static int decode_status(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// Meant for the setup hook of start_prelvik: there it binds only the child and lasts through
// execv, while a direct call would limit the test process itself.
void limit_file_size(long bytes)
{
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string new_lists_left(const std::string& dir)
{
    std::string names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return "<no folder>";
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // The dot at the end of the prefix leaves out gate.usr itself. No match gives an empty
        // text, which is what tests compare with when no new list may remain.
        if (name.rfind("gate.usr.", 0) == 0)
            names += name + "\n";
    }
    closedir(d);
    return names;
}

// Returns the child's pid at once, or -1 when fork fails; the caller has to wait for the child.
// With out_fd below 0 the output goes to /dev/null, and standard error stays as inherited.
int start_prelvik(const std::string& dir, const std::vector<std::string>& args, int out_fd,
                  const std::function<void()>& setup)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // A new session has no controlling terminal, as under cron.
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(null_fd, STDIN_FILENO);
    // Runs after the redirections, so it can close or replace descriptors 0 to 2, and before the
    // loop below, so it can still dup2 from a descriptor of the test.
    if (setup)
        setup();
    // Nothing of the test's own may stay open in the program, a pipe's writer least of all.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    // _exit and not exit: the child holds copies of the test's output buffers and static objects,
    // which must not be flushed or destroyed here.
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    // LC_ALL and LC_CTYPE both take precedence over LANG, so they have to go for this value to
    // count.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    std::vector<char*> argv;
    // execv wants pointers to non-const char. They point into args, which outlives the call, and
    // the list must end with a null pointer.
    argv.push_back(const_cast<char*>(PRELVIK_BINARY));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PRELVIK_BINARY, argv.data());
    // Reached only when execv fails; 127 tells this apart from the failed chdir above.
    _exit(127);
}

program_run run_prelvik(const std::string& dir, const std::vector<std::string>& args,
                        const std::function<void()>& setup)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {-1, ""};
    const pid_t child = start_prelvik(dir, args, pipe_fds[1], setup);
    // The parent's copy of the writing end must go, or the read loop below would never see the end
    // of the output.
    close(pipe_fds[1]);
    std::string output;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting: a program that fills the pipe blocks until someone reads,
    // so calling waitpid first could hang both.
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    return {decode_status(raw), output};
}

// An empty text passes. "a\r\nb" fails because its tail has no line end, and "a\r\r\n" fails
// because the line cut out is "a\r", with a CR left in it.
bool whole_crlf_lines(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            return false;
        at = end + 2;
    }
    return true;
}

bool have_tmux()
{
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'. Commands that pass through two shells are quoted
// twice.
static std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Returns standard output only. The exit status is dropped, so a command that fails looks like one
// that printed nothing.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

static terminal_session new_session(const std::string& dir)
{
    static int counter = 0;
    // The process id keeps test processes running side by side apart, the counter the terminals
    // within one. The name serves as both tmux socket and session, so each terminal has a server
    // of its own and kill-server ends just that one.
    return terminal_session{join({"prelvik-test-", std::to_string(getpid()), "-", std::to_string(counter++)}), dir};
}

// Logs every byte written to the pane into dir/.pane-output.
static void log_pane_output(const terminal_session& session)
{
    // The inner quotes protect the path in the shell that runs cat, the outer ones protect the
    // whole cat command in the shell started here.
    std::system(("tmux -L " + session.name + " pipe-pane -o -t " + session.name + " " +
                 shell_quote("cat >> " + shell_quote(session.dir + "/.pane-output")))
                    .c_str());
}

// Returns while the command is still running; pass the session to finish_in_terminal, which waits
// for the end, collects the results and stops the server.
terminal_session start_in_terminal(const std::string& dir, const std::string& command, int width, int height)
{
    const terminal_session session = new_session(dir);
    // What an earlier run in the same folder left must not be taken for this one's.
    for (const char* left : {"/.done", "/.status", "/.pane-output"})
        unlink((dir + left).c_str());
    // The shell stays open after the program so the screen can be read; its
    // trap keeps it alive through a Ctrl-C or Ctrl-\, which its children take as usual.
    const std::string script = "trap : INT QUIT; cd " + shell_quote(dir) + "; " + command + "; echo $? > .status; echo '<end>'; touch .done; exec sleep 60";
    // The shell waits for a word from the test before the command, so that
    // the pane's output is logged from its first byte.
    const std::string start = "tmux -L " + session.name + " -f /dev/null new-session -d -s " + session.name + " -x " +
        std::to_string(width) + " -y " + std::to_string(height) + " env LANG=C.UTF-8 TERM=screen sh -c " +
        shell_quote("tmux -L " + session.name + " wait-for go; " + script);
    if (std::system(start.c_str()) != 0)
        ADD_FAILURE() << "tmux did not start";
    // Logging has to be in place before the word "go" releases the command, or its first bytes
    // would be missing from .pane-output.
    log_pane_output(session);
    std::system(("tmux -L " + session.name + " wait-for -S go").c_str());
    return session;
}

// Without startup files the prompt is exactly "$ ", which tests can wait for. Nothing here writes
// .done or .status, so finish_in_terminal does not fit such a session; callers stop the server
// themselves.
terminal_session start_shell_in_terminal(const std::string& dir)
{
    const terminal_session session = new_session(dir);
    const std::string start = "tmux -L " + session.name + " -f /dev/null new-session -d -s " + session.name +
        " -x 120 -y 40 -c " + shell_quote(dir) + " env LANG=C.UTF-8 TERM=screen PS1='$ ' bash --norc --noprofile -i";
    if (std::system(start.c_str()) != 0)
        ADD_FAILURE() << "tmux did not start";
    log_pane_output(session);
    return session;
}

std::string screen_text(const terminal_session& session)
{
    return capture("tmux -L " + session.name + " capture-pane -p -t " + session.name);
}

bool cursor_shown(const terminal_session& session)
{
    return capture("tmux -L " + session.name + " display-message -p -t " + session.name + " '#{cursor_flag}'") == "1\n";
}

bool wait_for_screen(const terminal_session& session, const std::string& text, int timeout_ms)
{
    // Only the pauses count towards the timeout, not the tmux calls: 5000 means up to 100 looks at
    // the screen. A timeout of 0 returns false without looking.
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        if (capture("tmux -L " + session.name + " capture-pane -p -t " + session.name).find(text) != std::string::npos)
            return true;
        usleep(50 * 1000);
    }
    return false;
}

void send_keys(const terminal_session& session, const std::string& keys)
{
    // keys goes into the command unquoted so that it can hold several arguments: "'echo typed'
    // Enter" is a text and then a key. Callers quote what the shell must not touch.
    std::system(("tmux -L " + session.name + " send-keys -t " + session.name + " " + keys).c_str());
}

terminal_run finish_in_terminal(const terminal_session& session)
{
    const std::string tmux = "tmux -L " + session.name + " ";
    // Waits up to 20 seconds. The script writes .status before it touches .done, so once .done
    // exists the status is complete. After a timeout the screen is still collected and the status
    // is -1.
    for (int i = 0; i < 400 && !file_exists(session.dir + "/.done"); ++i)
        usleep(50 * 1000);
    usleep(100 * 1000);
    terminal_run run{"", "", -1, false, "", "", ""};
    // All captures have to come before kill-server, which takes the screen and its history with
    // it. This one keeps the colour sequences (-e); the text below goes without them.
    run.screen = capture(tmux + "capture-pane -e -p -t " + session.name);
    run.text = capture(tmux + "capture-pane -p -t " + session.name);
    run.cursor_visible = cursor_shown(session);
    // From the start of the history to the end of the visible screen, so lines that have scrolled
    // away are included.
    run.scrollback = capture(tmux + "capture-pane -p -S - -E - -t " + session.name);
    run.title = capture(tmux + "display-message -p -t " + session.name + " '#{pane_title}'");
    run.output = read_file(session.dir + "/.pane-output");
    std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
    const std::string s = read_file(session.dir + "/.status");
    run.status = s == "<missing>" ? -1 : std::atoi(s.c_str());
    return run;
}

terminal_run run_in_terminal(const std::string& dir, const std::string& command, int width, int height)
{
    return finish_in_terminal(start_in_terminal(dir, command, width, height));
}

// Takes ASCII and two-byte UTF-8 sequences only; a longer sequence would be split wrongly. A
// two-byte character outside the ranges below becomes '?'.
std::string cp866(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // A lone last byte is copied as it is, since there is no second byte to read.
        if (b < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(b);
            continue;
        }
        // Five bits of the first byte and six of the second: D0 90 gives 0x410, which becomes
        // 0x80. The small letters are split in the code page, so D1 80 (0x440) starts again at
        // 0xE0.
        const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        unsigned c = '?';
        if (cp >= 0x410 && cp <= 0x43F)
            c = 0x80 + (cp - 0x410);
        else if (cp >= 0x440 && cp <= 0x44F)
            c = 0xE0 + (cp - 0x440);
        else if (cp == 0x401)
            c = 0xF0;
        else if (cp == 0x451)
            c = 0xF1;
        out += static_cast<char>(c);
    }
    return out;
}

std::string net_list(int first, int last, std::string_view prefix)
{
    std::string list = "Zone,2\r\nHost,50\r\n";
    // Only the node number wraps, the name keeps the full count: entry 30001 is node 1 with the
    // name PREFIX_30001. Long lists therefore repeat addresses but never names.
    for (int i = first; i <= last; ++i)
        list += join({",", std::to_string(i % 30000), ",Sys,Town,", prefix, "_", std::to_string(i), ",-,300\r\n"});
    return list;
}

std::string net_record(int node, std::string_view name)
{
    std::string address = join({" 2:50/", std::to_string(node), ".0"});
    // The name starts at column 21: " 2:50/1.0" is 9 characters and gets 11 spaces. With "Alpha
    // One" and CR LF the record is 31 bytes long.
    address.resize(20, ' ');
    return join({address, name, "\r\n"});
}

const std::string& credit_line()
{
    static const std::string line = "prelvik " PRELVIK_VERSION;
    return line;
}

const std::string& banner_text()
{
    static const std::string text = "\n\n" + credit_line() + "\nПредставляет:\n"
        "Программа конвертации нодлиста/поинтлиста в список имен для гейта Morvesa\n";
    return text;
}

const std::string& usage_text()
{
    // help_text repeats all of these lines but the first, so a change in their wording has to be
    // made in both.
    static const std::string text = "Укажите пожалуйста аргументы:\n"
                                    "prelvik [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\n"
                                    "Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"
                                    "В конце параметр /r говорит о создании нового списка и удалению старого,\n"
                                    "по умолчанию будет добавление к старому.\n"
                                    "При совпадении имен остается то имя которое встретилось первым";
    return text;
}

const std::string& help_text()
{
    static const std::string text = "prelvik [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\n"
                                    "Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"
                                    "В конце параметр /r говорит о создании нового списка и удалению старого,\n"
                                    "по умолчанию будет добавление к старому.\n"
                                    "При совпадении имен остается то имя которое встретилось первым.\n"
                                    "Список можно назвать по основе имени: nodelist читает самый новый выпуск рядом,\n"
                                    "nodelist.NNN или его архив NODELIST.?NN.\n"
                                    "Списки в архивах (ZIP, 7-Zip, RAR, LHA, tar, gzip, bzip2, xz, zstd, lz4)\n"
                                    "читаются прямо из архива, архив должен быть цел.\n"
                                    "prelvik --version показывает версию программы. Все правила: man prelvik.\n";
    return text;
}

const std::string& user_list_header()
{
    // Built on first call, so a global in another file, such as HEADER in the surroundings tests,
    // can be initialised from it. The fifth line is the empty one at the end.
    static const std::string header = ";\r\n" + cp866("; Список пользователей гейта") + "\r\n" +
        cp866("; Формат строки: адрес имя") + "\r\n;\r\n\r\n";
    return header;
}
