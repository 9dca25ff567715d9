// Tests of how the program talks: notes on standard output, warnings and errors on standard error, -q, --log, the language chosen.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/catalogue.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

// A list of one node; crc is stated on its first line where given.
std::string one_node_list(const std::string& first_line)
{
    return first_line + "\r\nZone,2\r\nHost,50\r\n,1,Sys,Town,Alpha_One,-,300\r\n";
}

std::function<void()> in_english()
{
    return [] { setenv("LC_MESSAGES", "en_GB.UTF-8", 1); };
}

TEST(Voice, EachRunSaysNotesOnStandardOutputAndTroubleOnStandardError)
{
    const std::string RU_PROCESS = "Обрабатываем файл нод/поинтлиста: ";
    const std::string RU_WARNING = "Внимание: контрольная сумма списка не совпадает с указанной в его первой строке "
                                   "(указана 00001, посчитана ";
    const std::string EN_WARNING = "Warning: the list's CRC is not the one its first line states (stated 00001, counted ";
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool english;
        int status;
        std::string out_has; // "" where standard output must be empty
        std::string err;     // standard error begins so; "" where it must be empty
    } cases[] = {
        {"a clean run", {"good.ndl", "/r"}, false, 0, "Всего добавлено 1 имен.\n", ""},
        {"a clean quiet run says nothing", {"-q", "good.ndl", "/r"}, false, 0, "", ""},
        {"--quiet too", {"--quiet", "good.ndl", "/r"}, false, 0, "", ""},
        {"a clean run in English", {"good.ndl", "/r"}, true, 0, "Names added in all: 1.\n", ""},
        {"a warning", {"crc.ndl"}, false, 0, "Всего добавлено 1 имен.\n", RU_WARNING},
        {"a warning in a quiet run", {"-q", "crc.ndl"}, false, 0, "", RU_WARNING},
        {"a warning in English", {"-q", "crc.ndl"}, true, 0, "", EN_WARNING},
        {"a damaged list refused for /r", {"-q", "crc.ndl", "/r"}, false, 2, "",
         "Контрольная сумма списка не совпадает с указанной в его первой строке (указана 00001, посчитана "},
        {"a missing list", {"missing.ndl", "/r"}, false, 2, "Представляет:\n",
         "Не удается открыть нод/поинтлист: missing.ndl\nНет такого файла или папки\n"},
        {"a missing list, quiet", {"-q", "missing.ndl"}, false, 2, "",
         "Не удается открыть нод/поинтлист: missing.ndl\nНет такого файла или папки\n"},
        {"a missing list in English", {"-q", "missing.ndl"}, true, 2, "",
         "Cannot open the node or point list: missing.ndl\nNo such file or folder\n"},
        // The line begun on standard output is said again where the error is read alone.
        {"a folder for a list", {"folder", "/r"}, false, 2, RU_PROCESS + "folder \n",
         RU_PROCESS + "folder Не удается открыть файл.\nЭто папка, а не файл\nСписок пользователей оставлен как был: gate.usr\n"},
        {"a folder for a list, quiet", {"-q", "folder", "/r"}, false, 2, "",
         RU_PROCESS + "folder Не удается открыть файл.\nЭто папка, а не файл\n"},
        {"a folder in English", {"-q", "folder", "/r"}, true, 2, "",
         "Reading the node or point list: folder Cannot open the file.\nThis is a folder, not a file\n"},
        {"no lists is an error", {"-q"}, false, 1, "", "Укажите пожалуйста аргументы:\n"},
        {"an unknown option", {"-x", "good.ndl"}, false, 1, "Представляет:\n",
         "Неизвестный ключ, ничего не сделано: -x\nСписок, имя которого начинается с -, указывается так: ./-x или после --\n"},
        {"an option behind the lists", {"good.ndl", "-q"}, true, 1, "Presents:\n",
         "Options come before the lists, nothing was done: -q\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "keep\r\n");
        write_file(dir + "/good.ndl", one_node_list(";A plain list"));
        write_file(dir + "/crc.ndl", one_node_list(";A list for Friday, December 18, 2026 -- Day number 352 : 00001"));
        mkdir((dir + "/folder").c_str(), 0755);
        const program_run_apart run = run_prelvik_apart(dir, c.args, c.english ? in_english() : std::function<void()>{});
        EXPECT_EQ(run.status, c.status);
        if (c.out_has.empty())
            EXPECT_EQ(run.out, "");
        else
            EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
        if (c.err.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        // Nothing of an error is said on standard output.
        for (const char* trouble : {"Не удается", "Внимание", "Cannot", "Warning", "Неизвестный", "Options come"})
            EXPECT_EQ(run.out.find(trouble), std::string::npos) << run.out;
        if (c.status != 0) {
            EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
        }
        remove_scratch_dir(dir);
    }
}

// The log after two runs: each event one dated line, the program named, the status last.
TEST(Voice, TheLogGetsOneDatedLineAnEventRunAfterRun)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    write_file(dir + "/crc.ndl", one_node_list(";A list for Friday, December 18, 2026 -- Day number 352 : 00001"));
    const program_run_apart first = run_prelvik_apart(dir, {"-q", "--log", "run.log", "good.ndl", "crc.ndl"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "");
    const program_run_apart second = run_prelvik_apart(dir, {"--log=run.log", "missing.ndl"}, in_english());
    EXPECT_EQ(second.status, 2);
    const std::string log = read_file(dir + "/run.log");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    ASSERT_TRUE(log.ends_with("\n"));
    const std::regex form(R"([-+?!] \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d prelvik .+)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    std::string events;
    for (const std::string& line : lines)
        events += line.substr(0, 1) + std::regex_replace(line.substr(31), std::regex("  [0-9]+ сек"), "  N сек") + "\n";
    EXPECT_EQ(events, "+Запуск prelvik " PRELVIK_VERSION ": -q --log run.log good.ndl crc.ndl\n"
                      "-Открываем файл списка пользователей в режиме добавления: gate.usr\n"
                      "-Обрабатываем файл нод/поинтлиста: good.ndl  N сек.\n"
                      "-Всего найдено 0 совпадений имен.\n"
                      "-Обрабатываем файл нод/поинтлиста: crc.ndl  N сек.\n"
                      "-Всего найдено 1 совпадений имен.\n"
                      "?Внимание: контрольная сумма списка не совпадает с указанной в его первой строке"
                      " (указана 00001, посчитана 61275): crc.ndl\n"
                      "-Закрываем файл списка пользователей: gate.usr\n"
                      "-Всего добавлено 1 имен.\n"
                      "+Запуск окончен, статус выхода 0\n"
                      "+Run of prelvik " PRELVIK_VERSION ": --log=run.log missing.ndl\n"
                      "!Cannot open the node or point list: missing.ndl\n"
                      "!No such file or folder\n"
                      "!No issues of this list either: missing.ndl.NNN, missing.ndl.?NN\n"
                      "!The user list was left as it was: gate.usr\n"
                      "!Run ended, exit status 2\n");
    remove_scratch_dir(dir);
}

// A run stopped by a signal still ends its log with the status it ends with.
TEST(Voice, AStoppedRunsLogEndsWithItsStatus)
{
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(mkfifo((dir + "/waiting.ndl").c_str(), 0644), 0);
    const int pid = start_prelvik(dir, {"-q", "--log", "run.log", "waiting.ndl", "/r"});
    // Opened by both ends, the list is read and waits for bytes that do not come.
    const int writer = open((dir + "/waiting.ndl").c_str(), O_WRONLY);
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(writer);
    EXPECT_EQ(decode_status(raw), 128 + SIGTERM);
    const std::string log = read_file(dir + "/run.log");
    EXPECT_TRUE(log.ends_with("prelvik Запуск окончен, статус выхода 143\n")) << log;
    EXPECT_NE(log.rfind("\n! "), std::string::npos) << log;
    remove_scratch_dir(dir);
}

// A log that cannot be kept fails the run, as lost messages do: at the
// start nothing is touched; a line lost later keeps the old list.
TEST(Voice, ALogThatCannotBeWrittenFailsTheRun)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    const program_run_apart unopened = run_prelvik_apart(dir, {"-q", "--log", "no/such/folder/run.log", "good.ndl", "/r"});
    EXPECT_EQ(unopened.status, 2);
    EXPECT_EQ(unopened.err, "Не удается открыть лог, ничего не сделано: no/such/folder/run.log\nНет такого файла или папки\n");
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    const program_run_apart full = run_prelvik_apart(dir, {"-q", "--log", "/dev/full", "good.ndl", "/r"});
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("Ошибка записи в лог: /dev/full\nНет места на диске\n"), std::string::npos) << full.err;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    remove_scratch_dir(dir);
}

// A log is only written to: one the operator may append to and not read
// is kept, and a FIFO's lines wait for its reader, as a shell's ">>" does,
// not lost in a pipe nobody reads.
TEST(Voice, ALogIsOpenedForWritingOnly)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    write_file(dir + "/append-only.log", "");
    ASSERT_EQ(chmod((dir + "/append-only.log").c_str(), 0200), 0);
    // Root reads whatever the mode says: the run is another user's then.
    const bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((dir + "/append-only.log").c_str(), 65534, 65534), 0);
    }
    const program_run_apart kept = run_prelvik_apart(dir, {"-q", "--log", "append-only.log", "good.ndl", "/r"}, [as_root] {
        if (as_root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    }, program_anyone_can_run());
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    ASSERT_EQ(chmod((dir + "/append-only.log").c_str(), 0600), 0);
    EXPECT_NE(read_file(dir + "/append-only.log").find("prelvik Запуск окончен, статус выхода 0\n"), std::string::npos);

    ASSERT_EQ(mkfifo((dir + "/pipe.log").c_str(), 0600), 0);
    const int pid = start_prelvik(dir, {"-q", "--log", "pipe.log", "good.ndl", "/r"});
    // The reader comes after the run began: the run waits for it.
    const int reader = open((dir + "/pipe.log").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string lines;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
        lines.append(buf, static_cast<std::size_t>(n));
    close(reader);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_EQ(decode_status(raw), 0);
    EXPECT_NE(lines.find("prelvik Запуск prelvik "), std::string::npos) << lines;
    EXPECT_TRUE(lines.ends_with("prelvik Запуск окончен, статус выхода 0\n")) << lines;
    remove_scratch_dir(dir);
}

// A disk that fills in the middle of a log's line: the run fails, and the
// part written is taken back, so that the next run's first line does not
// go on from it.
TEST(Voice, ALineCutByAFullDiskIsTakenBackFromTheLog)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    write_file(dir + "/run.log", "an older line\n");
    // The log's second line is the run's second write to a regular file.
    const program_run_apart cut = run_prelvik_apart(dir, {"-q", "--log", "run.log", "good.ndl", "/r"}, [] {
        failing_call("write", 2, false)();
        setenv("PRELVIK_FAIL_SHORT", "1", 1);
    });
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find("Ошибка записи в лог: run.log\n"), std::string::npos) << cut.err;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    const std::string log = read_file(dir + "/run.log");
    EXPECT_TRUE(log.starts_with("an older line\n+ ")) << log;
    EXPECT_TRUE(log.ends_with("\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    remove_scratch_dir(dir);
}

// A locale of another charset than UTF-8: every text the program says,
// the reasons of failures too, is in that charset on the console and in
// the log, and a list's name, in that charset already, is as it was given.
TEST(Voice, ALocaleOfAnotherCharsetGetsEveryTextInIt)
{
    const std::string dir = make_scratch_dir();
    const std::string locales = dir + "/locales";
    ASSERT_EQ(mkdir(locales.c_str(), 0755), 0);
    if (std::system(("localedef -i ru_RU -f KOI8-R " + locales + "/ru_RU.KOI8-R >/dev/null 2>&1").c_str()) != 0) {
        remove_scratch_dir(dir);
        GTEST_SKIP() << "needs localedef to make a KOI8-R locale";
    }
    const auto koi8 = [](const std::string& utf8) {
        std::string out;
        iconv_t to = iconv_open("KOI8-R", "UTF-8");
        char buf[4096];
        char* in = const_cast<char*>(utf8.data());
        std::size_t in_left = utf8.size();
        char* at = buf;
        std::size_t out_left = sizeof buf;
        iconv(to, &in, &in_left, &at, &out_left);
        iconv_close(to);
        return std::string(buf, sizeof buf - out_left);
    };
    const std::string name = koi8("Список.ndl");
    write_file(dir + "/" + name, one_node_list(";A plain list"));
    mkdir((dir + "/folder").c_str(), 0755);
    // Through the shell: the test runs' own surroundings set the locale to UTF-8.
    const std::string command = "cd '" + dir + "' && LOCPATH='" + locales + "' LANG=ru_RU.KOI8-R LC_ALL= LC_CTYPE= LC_MESSAGES= LANGUAGE= " +
        PRELVIK_BINARY + " -q --log run.log '" + name + "' folder /r >out.txt 2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    const program_run_apart run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir + "/out.txt"), read_file(dir + "/err.txt")};
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, koi8("Обрабатываем файл нод/поинтлиста: folder Не удается открыть файл.\nЭто папка, а не файл\n"
                            "Список пользователей не создан: gate.usr\n"));
    std::string events;
    const std::string log = read_file(dir + "/run.log");
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        events += log.substr(at, 1) + std::regex_replace(log.substr(at + 31, end - at - 31), std::regex("  [0-9]+ "), "  N ") + "\n";
    EXPECT_EQ(events, koi8("+Запуск prelvik " PRELVIK_VERSION ": -q --log run.log ") + name + " folder /r\n" +
                          koi8("-Открываем файл списка пользователей в режиме перезаписи: gate.usr\n"
                               "-Обрабатываем файл нод/поинтлиста: ") + name + koi8("  N сек.\n"
                               "-Всего найдено 0 совпадений имен.\n"
                               "!Обрабатываем файл нод/поинтлиста: folder Не удается открыть файл.\n"
                               "!Это папка, а не файл\n"
                               "!Список пользователей не создан: gate.usr\n"
                               "!Запуск окончен, статус выхода 2\n"));
    remove_scratch_dir(dir);
}

// A log that is a file of the run would be garbled by its lines: the user
// list, a list named, or the same file under another name.
TEST(Voice, ALogThatIsAFileOfTheRunIsRefused)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    const std::string list = one_node_list(";A plain list");
    write_file(dir + "/good.ndl", list);
    ASSERT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/other.name").c_str()), 0);
    for (const char* log : {"gate.usr", "good.ndl", "other.name", "./gate.usr"}) {
        SCOPED_TRACE(log);
        const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", log, "good.ndl"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("Лог не может быть списком пользователей или нод/поинтлистом, ничего не сделано: ") + log + "\n");
        EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
        EXPECT_EQ(read_file(dir + "/good.ndl"), list);
    }
    // The journal's place: a run would take the log for a stopped run's
    // journal and remove it; the empty file the refused open made goes too.
    for (const char* log : {"gate.usr.journal", "./gate.usr.journal"}) {
        SCOPED_TRACE(log);
        const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", log, "good.ndl", "/r"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("Лог не может быть журналом списка пользователей, ничего не сделано: ") + log + "\n");
        EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
        EXPECT_FALSE(file_exists(dir + "/gate.usr.journal"));
    }
    // The files the run chooses: a base's newest issue, and the issue of the
    // day a diff beside it is applied to; nothing is written into either.
    write_file(dir + "/NODELIST.362", list);
    write_file(dir + "/NODEDIFF.004", "diff\r\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"NODELIST", "/r"}, {"NODEDIFF.004", "/r"}, {"NODEDIFF.004"}}) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> all = {"-q", "--log", "NODELIST.362"};
        all.insert(all.end(), args.begin(), args.end());
        const program_run_apart run = run_prelvik_apart(dir, all);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "Лог не может быть списком пользователей или нод/поинтлистом, ничего не сделано: NODELIST.362\n");
        EXPECT_EQ(read_file(dir + "/NODELIST.362"), list);
        EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    }
    // The issue under another name in another folder: the same file.
    ASSERT_EQ(mkdir((dir + "/logs").c_str(), 0755), 0);
    ASSERT_EQ(link((dir + "/NODELIST.362").c_str(), (dir + "/logs/prelvik.log").c_str()), 0);
    const program_run_apart linked = run_prelvik_apart(dir, {"-q", "--log", "logs/prelvik.log", "NODEDIFF.004", "/r"});
    EXPECT_EQ(linked.status, 2);
    EXPECT_EQ(linked.err, "Лог не может быть списком пользователей или нод/поинтлистом, ничего не сделано: logs/prelvik.log\n");
    EXPECT_EQ(read_file(dir + "/NODELIST.362"), list);
    remove_scratch_dir(dir);
}

// A log that is a FIFO nobody reads would hold the night's run for ever: it
// is refused at once, nothing done.
TEST(Voice, ALogThatIsAFifoNobodyReadsIsRefusedAtOnce)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    ASSERT_EQ(mkfifo((dir + "/my.log").c_str(), 0600), 0);
    const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", "my.log", "good.ndl"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("my.log"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
    remove_scratch_dir(dir);
}

// A log that is a link to nothing where the user list or its journal would
// be: refused before its open would make the file, the link as it was.
TEST(Voice, ALogLinkToTheUserListsPlaceIsRefusedBeforeAnythingIsMade)
{
    for (const char* target : {"gate.usr", "gate.usr.journal"}) {
        SCOPED_TRACE(target);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/good.ndl", one_node_list(";A plain list"));
        ASSERT_EQ(symlink(target, (dir + "/link").c_str()), 0);
        const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", "link", "good.ndl"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("ничего не сделано: link\n"), std::string::npos) << run.err;
        EXPECT_FALSE(file_exists(dir + "/" + target));
        char to[64] = {};
        EXPECT_GT(readlink((dir + "/link").c_str(), to, sizeof to - 1), 0) << "the operator's link went";
        EXPECT_EQ(std::string(to), target);
        remove_scratch_dir(dir);
    }
}

// Another user's link in a sticky folder anyone may write to is not
// followed, as the user list's is not: the run would append to, or make,
// whatever file the link's owner chose.
TEST(Voice, ALogThatIsAnotherUsersLinkInASharedFolderIsRefused)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    write_file(dir + "/good.ndl", one_node_list(";A plain list"));
    write_file(dir + "/victim", "victim's\n");
    ASSERT_EQ(mkdir((dir + "/shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
    for (const char* target : {"victim", "made-by-the-link"}) {
        SCOPED_TRACE(target);
        const std::string link = dir + "/shared/run.log";
        ASSERT_EQ(symlink((dir + "/" + target).c_str(), link.c_str()), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        }
        const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", "shared/run.log", "good.ndl", "/r"});
        if (geteuid() == 0) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "Лог - чужая ссылка в общей папке, ничего не сделано: shared/run.log\n");
            EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
            EXPECT_EQ(read_file(dir + "/victim"), "victim's\n");
            EXPECT_FALSE(file_exists(dir + "/made-by-the-link"));
        } else {
            // One's own link is followed.
            EXPECT_EQ(run.status, 0);
        }
        ASSERT_EQ(unlink(link.c_str()), 0);
    }
    remove_scratch_dir(dir);
}

// --help and --version that cannot be written are no answer: a script sees it.
TEST(Voice, AnswersToAFullDiskFail)
{
    const std::string dir = make_scratch_dir();
    for (const char* question : {"--help", "--version", "-q"}) {
        SCOPED_TRACE(question);
        const int pid = start_prelvik(dir, {question}, open("/dev/full", O_WRONLY));
        int raw = 0;
        waitpid(pid, &raw, 0);
        EXPECT_NE(decode_status(raw), 0);
    }
    const program_run_apart help = run_prelvik_apart(dir, {"--help"}, in_english());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:\n  0 "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  128+n  stopped by signal n"), std::string::npos) << help.out;
    remove_scratch_dir(dir);
}

// The language as gettext chooses it: LANGUAGE first unless the locale is C,
// then LC_ALL, LC_MESSAGES, LANG; Russian by default and where no catalogue fits.
TEST(Voice, TheLanguageIsChosenAsGettextChoosesIt)
{
    const struct {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "ru"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "ru"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "ru"},
        {nullptr, nullptr, "en_GB", "ru_RU.UTF-8", "en"},
        {nullptr, "ru_RU.KOI8-R", "en_GB", "en_US", "ru"},
        {"de:en", nullptr, nullptr, "ru_RU.UTF-8", "en"},
        {"en", nullptr, nullptr, "C", "ru"},
        // LANGUAGE is passed over for the C locale itself only.
        {"en", "C.UTF-8", nullptr, nullptr, "en"},
        {"en", nullptr, nullptr, "C.UTF-8", "en"},
        {"en", "POSIX", nullptr, "en_US.UTF-8", "ru"},
        {"en", nullptr, nullptr, nullptr, "ru"},
        {"ru:en", "en_US.UTF-8", nullptr, nullptr, "ru"},
        {"", nullptr, nullptr, "en_US.UTF-8", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lc_all ? c.lc_all : "-") + " " +
                     (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
        const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.language, c.lc_all, c.lc_messages, c.lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        catalogue_choose();
        EXPECT_EQ(catalogue_language(), c.chosen);
        EXPECT_STREQ(tr("Не удается открыть файл.\n"), std::string(c.chosen) == "en" ? "Cannot open the file.\n"
                                                                                    : "Не удается открыть файл.\n");
    }
    static_cast<void>(catalogue_choose_language("ru"));
    unsetenv("LANGUAGE");
    unsetenv("LC_MESSAGES");
}

} // namespace
