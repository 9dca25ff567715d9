// End-to-end tests of the run driver: command line, modes, files and exit statuses.
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run/run_driver.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string HEADER = user_list_header();
const std::string BANNER = banner_text();
const std::string CANNOT_OPEN = "Не удается открыть файл.\n";
// The line that says which issues of a missing list were looked for.
std::string no_issues(const std::string& base)
{
    return "Выпусков этого списка тоже нет: " + base + ".NNN, " + base + ".?NN\n";
}
const std::string KEPT = "Список пользователей оставлен как был: gate.usr\n";
const std::string LISTS_AFTER_SWITCH = "Поинт/нод листы указываются перед ключом /r, а не после него, ничего не сделано.\n";
// "/r" alone starts the list afresh, header only, and says so where cron mails it.
const std::string HEADER_ONLY = "Открываем файл списка пользователей в режиме перезаписи: gate.usr\n"
                                "Закрываем файл списка пользователей: gate.usr\n"
                                "Внимание: не указан ни один поинт/нод лист, в списке пользователей теперь только заголовок: gate.usr\n"
                                "Всего добавлено 0 имен.\n";
const std::string OVERWRITE_MESSAGE = "Открываем файл списка пользователей в режиме перезаписи: gate.usr\n";
const std::string NO_RECORDS = "В нод/поинтлисте нет ни одной записи, список пользователей не перезаписан: ";
const std::string APPEND_MESSAGE = "Открываем файл списка пользователей в режиме добавления: gate.usr\n";
const std::string NO_FILE = "Нет такого файла или папки\n";
// The first line said for a list that is not there.
std::string missing_list(const std::string& argument)
{
    return "Не удается открыть нод/поинтлист: " + argument + "\n";
}
// The line that tells how a list named with a leading '-' is given.
std::string dash_list(const std::string& argument)
{
    return "Список, имя которого начинается с -, указывается так: ./" + argument + " или после --\n";
}
// The note for an argument the rules take as a switch other than /r.
std::string other_switch(const std::string& argument)
{
    return "Внимание: " + argument + " принят за ключ, а не за список; файл в корне пишется так: /" + argument + "\n";
}

// matches is the total for the run up to the end of this list, not the count for this list alone.
// For a.ndl, a.ndl, b.ndl the totals are 0, 1, 1: the second a.ndl repeats one name and b.ndl adds
// no match. The time is fixed at 0 seconds, so the small test lists must be reported as taking
// that long.
std::string processed(const std::string& path, int matches)
{
    return "Обрабатываем файл нод/поинтлиста: " + path + "  0 сек.\n Всего найдено " + std::to_string(matches) +
        " совпадений имен.\n";
}

// added counts the new names of all lists of the run together; names already in the user list or
// seen earlier in the run are left out of it.
std::string closing(int added)
{
    return "Закрываем файл списка пользователей: gate.usr\nВсего добавлено " + std::to_string(added) + " имен.\n";
}

// A list of one node whose operator is called name.
std::string one_node(int node, const std::string& name)
{
    // The name is given as a nodelist spells it, with underscores. Zone 2 and Host 50 put the node
    // at 2:50, so one_node(1, "Alpha_One") must come out as the user list line that record(1,
    // "Alpha One") builds.
    return "Zone,2\r\nHost,50\r\n," + std::to_string(node) + ",Sys,Town," + name + ",-,300\r\n";
}

// Takes the name with spaces, as the user list holds it, while one_node takes it with underscores.
// Mixing the two makes an expected list that cannot match.
std::string record(int node, const std::string& name)
{
    return net_record(node, name);
}

TEST(RunDriver, EachCommandLineGivesItsStatusOutputAndUserList)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string output_tail; // what the output ends with after the banner
        std::string gate_usr;    // the user list afterwards ("<missing>" when none)
    } cases[] = {
        {"/r alone starts the list afresh, with a warning", {"/r"}, 0, HEADER_ONLY, HEADER},
        {"/R alone too", {"/R"}, 0, HEADER_ONLY, HEADER},
        {"/r behind -- alone too", {"--", "/r"}, 0, HEADER_ONLY, HEADER},
        {"another switch alone appends", {"/rr"}, 0, other_switch("/rr") + APPEND_MESSAGE + closing(0), "keep\r\n"},
        {"another switch after a list appends", {"a.ndl", "/x"}, 0,
         other_switch("/x") + APPEND_MESSAGE + processed("a.ndl", 0) + closing(1), "keep\r\n" + record(1, "Alpha One")},
        {"a list at the root is a switch, and named", {"/NODELIST.052"}, 0,
         other_switch("/NODELIST.052") + APPEND_MESSAGE + closing(0), "keep\r\n"},
        {"lists after the switch are refused", {"/r", "a.ndl", "b.ndl"}, 1, LISTS_AFTER_SWITCH, "keep\r\n"},
        {"a list between two switches is refused", {"a.ndl", "/r", "b.ndl"}, 1, LISTS_AFTER_SWITCH, "keep\r\n"},
        {"a second switch is refused", {"a.ndl", "/x", "/r"}, 1, other_switch("/x") + LISTS_AFTER_SWITCH, "keep\r\n"},
        {"-r behind a list is refused, and the switch is told", {"a.ndl", "-r"}, 1,
         "Ключи указываются перед списками, ничего не сделано: -r\nКлюч перезаписи пишется так: /r, а не -r\n" + dash_list("-r"),
         "keep\r\n"},
        {"-R before /r too", {"a.ndl", "-R", "/r"}, 1,
         "Ключи указываются перед списками, ничего не сделано: -R\nКлюч перезаписи пишется так: /r, а не -R\n" + dash_list("-R"),
         "keep\r\n"},
        {"-r first is an option the program does not know", {"-r", "a.ndl"}, 1,
         "Неизвестный ключ, ничего не сделано: -r\nКлюч перезаписи пишется так: /r, а не -r\n" + dash_list("-r"), "keep\r\n"},
        {"after -- a list may begin with '-'", {"--", "-r", "/r"}, 2, missing_list("-r") + NO_FILE +
         "Ключ перезаписи пишется так: /r, а не -r\n" + KEPT, "keep\r\n"},
        {"--log without its file", {"--log"}, 1, "После ключа --log указывается файл лога, ничего не сделано.\n", "keep\r\n"},
        {"-- alone names no list", {"--"}, 1, "<usage>", "keep\r\n"},
        {"an empty argument is a list that cannot be opened", {"a.ndl", "", "b.ndl", "/r"}, 2,
         missing_list("") + NO_FILE + KEPT, "keep\r\n"},
        {"a missing second list leaves the old list with /r", {"a.ndl", "missing.ndl", "b.ndl", "/r"}, 2,
         missing_list("missing.ndl") + NO_FILE + no_issues("missing.ndl") + KEPT, "keep\r\n"},
        {"a missing second list leaves the old list when appending", {"a.ndl", "missing.ndl", "b.ndl"}, 2,
         missing_list("missing.ndl") + NO_FILE + no_issues("missing.ndl") + KEPT, "keep\r\n"},
        {"a missing last list too", {"a.ndl", "b.ndl", "missing.ndl"}, 2,
         missing_list("missing.ndl") + NO_FILE + no_issues("missing.ndl") + KEPT, "keep\r\n"},
        {"a zero-byte list never starts the list anew", {"a.ndl", "empty.ndl", "/r"}, 2,
         OVERWRITE_MESSAGE + processed("a.ndl", 0) + "Обрабатываем файл нод/поинтлиста: empty.ndl \n" + NO_RECORDS + "empty.ndl\n" + KEPT,
         "keep\r\n"},
        {"a list of comments only neither", {"comments.ndl", "/r"}, 2,
         OVERWRITE_MESSAGE + "Обрабатываем файл нод/поинтлиста: comments.ndl \n" + NO_RECORDS + "comments.ndl\n" + KEPT, "keep\r\n"},
        {"a zero-byte list is no list when appended either", {"empty.ndl"}, 2,
         APPEND_MESSAGE + processed("empty.ndl", 0) + "В файле нет ни одной строки нод/поинтлиста, список не принят: empty.ndl\n" + KEPT,
         "keep\r\n"},
        {"prose with commas is no list: a README named by mistake", {"readme.txt"}, 2,
         APPEND_MESSAGE + processed("readme.txt", 0) + "В файле нет ни одной строки нод/поинтлиста, список не принят: readme.txt\n" + KEPT,
         "keep\r\n"},
        {"nor does it start the list anew", {"readme.txt", "/r"}, 2,
         OVERWRITE_MESSAGE + "Обрабатываем файл нод/поинтлиста: readme.txt \n" + NO_RECORDS + "readme.txt\n" + KEPT, "keep\r\n"},
        {"a directory is no list", {"folder", "/r"}, 2,
         OVERWRITE_MESSAGE + "Обрабатываем файл нод/поинтлиста: folder " + CANNOT_OPEN + "Это папка, а не файл\n" + KEPT, "keep\r\n"},
        {"an absolute path is a list, not a switch", {"@DIR@/a.ndl", "/r"}, 0,
         OVERWRITE_MESSAGE + processed("@DIR@/a.ndl", 0) + closing(1), HEADER + record(1, "Alpha One")},
        {"matches count over the whole run", {"a.ndl", "a.ndl", "b.ndl", "/r"}, 0,
         OVERWRITE_MESSAGE + processed("a.ndl", 0) + processed("a.ndl", 1) + processed("b.ndl", 1) + closing(2),
         HEADER + record(1, "Alpha One") + record(2, "Beta Two")},
        {"an LF-only list with 0x1A", {"lf.ndl", "/r"}, 0, OVERWRITE_MESSAGE + processed("lf.ndl", 0) + closing(1),
         HEADER + record(3, "Gamma Three")},
        {"a path longer than 4095 bytes fails like a missing list", {std::string(5000, 'p'), "/r"}, 2,
         missing_list(std::string(5000, 'p')) + "Слишком длинное имя файла\n" + KEPT,
         "keep\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "keep\r\n");
        write_file(dir + "/a.ndl", one_node(1, "Alpha_One"));
        write_file(dir + "/b.ndl", one_node(2, "Beta_Two"));
        write_file(dir + "/lf.ndl", "; comment\nZone,2\nHost,50\n,3,Sys,Town,Gamma_Three,-,300\n\x1a");
        write_file(dir + "/empty.ndl", "");
        write_file(dir + "/readme.txt", "7-Zip, RAR, LHA, tar, gzip, bzip2, xz and the like, told by the\r\nlibrary, Zone, Host, as said.\r\n");
        write_file(dir + "/comments.ndl", ";A Nodelist for Friday\r\n;S nothing else\r\n\x1a");
        mkdir((dir + "/folder").c_str(), 0755);
        std::vector<std::string> args = c.args;
        std::string tail = c.output_tail;
        for (std::string& a : args)
            if (a.rfind("@DIR@", 0) == 0)
                a = dir + a.substr(5);
        for (std::size_t at; (at = tail.find("@DIR@")) != std::string::npos;)
            tail.replace(at, 5, dir);
        if (tail == "<usage>")
            tail = usage_text() + ".\n";
        const program_run run = run_prelvik(dir, args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, BANNER + tail);
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.gate_usr);
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

TEST(RunDriver, FiftyListsAtMost)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "keep\r\n");
    std::vector<std::string> args;
    std::string expected = HEADER;
    std::string output = BANNER + OVERWRITE_MESSAGE;
    // All 51 lists are written and passed, but the expected records and messages stop at the
    // fiftieth, ready for the second run.
    for (int i = 1; i <= 51; ++i) {
        const std::string name = join({"l", std::to_string(i), ".ndl"});
        write_file(dir + "/" + name, one_node(i, join({"Op_", std::to_string(i)})));
        args.push_back(name);
        if (i <= 50) {
            expected += record(i, join({"Op ", std::to_string(i)}));
            output += processed(name, 0);
        }
    }
    // One list too many: nothing is read and nothing touched.
    args.emplace_back("/r");
    // With 51 lists the run is refused with status 1, before the opening message of the user list
    // is printed, and the old list stays although /r was given.
    program_run run = run_prelvik(dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, BANNER + "Можно указать не больше 50 поинт/нод листов, ничего не сделано.\n");
    EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");

    // args holds the lists at 0 to 50 and /r at 51. Erasing index 50 takes out l51.ndl and keeps
    // the switch last, which leaves exactly fifty lists.
    args.erase(args.begin() + 50);
    run = run_prelvik(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, output + closing(50));
    EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
    remove_scratch_dir(dir);
}

TEST(RunDriver, AppendKeepsEveryByteAndSkipsNamesTheListHolds)
{
    // Traced against an old list holding Old Name and Other One: OLD_NAME matches (1), New_Name is
    // added, new_name matches it (2); then Other_One matches (3) and Third is added. That gives
    // the totals 2 and 3 and two added names, and shows that case does not matter.
    const std::string a_list = "Zone,2\r\nHost,50\r\n,1,S,T,OLD_NAME,-\r\n,2,S,T,New_Name,-\r\n,3,S,T,new_name,-\r\n";
    const std::string b_list = "Zone,2\r\nHost,50\r\n,4,S,T,Other_One,-\r\n,5,S,T,Third,-\r\n";
    // In the second row the last old line has no line end. The run must write CR LF before its
    // first record, or New Name would run on in the line of Other One; that unfinished line must
    // still count as a held name.
    const struct {
        const char* what;
        std::string old;
        std::string output;  // after the banner
        std::string added;   // what the run adds behind the old bytes
    } cases[] = {
        {"names the list holds are skipped", HEADER + record(9, "Old Name") + record(8, "Other One"),
         APPEND_MESSAGE + processed("a.ndl", 2) + processed("b.ndl", 3) + closing(2), record(2, "New Name") + record(5, "Third")},
        {"a glued last line gets its line end first", "; my own list\r\n" + record(9, "Old Name") + " 2:50/8.0           Other One",
         APPEND_MESSAGE + processed("a.ndl", 2) + processed("b.ndl", 3) + closing(2),
         "\r\n" + record(2, "New Name") + record(5, "Third")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", c.old);
        write_file(dir + "/a.ndl", a_list);
        write_file(dir + "/b.ndl", b_list);
        const program_run run = run_prelvik(dir, {"a.ndl", "b.ndl"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, BANNER + c.output);
        // The old bytes are compared as a prefix, so comments and foreign lines in the user list
        // must survive an append unchanged.
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.old + c.added);
        remove_scratch_dir(dir);
    }
}

TEST(RunDriver, SampleNodelistAndPointlistGiveTheExactUserList)
{
    const std::string dir = make_scratch_dir();
    // Both macros are joined to the file names as adjacent string literals, so the build has to
    // define them as quoted strings.
    const program_run run = run_prelvik(dir, {PRELVIK_SAMPLE_DIR "/sample.ndl", PRELVIK_SAMPLE_DIR "/sample.pnt", "/r"});
    EXPECT_EQ(run.status, 0);
    // Records come in the order of reading, all of the nodelist's before the pointlist's. The line
    // of 2:5030/3.0 keeps its extra spaces before, inside and after the name: they are part of the
    // expected bytes and must not be tidied.
    const std::string expected = HEADER +
        " 2:2/0.0            Irma Zonecoord\r\n"
        " 2:50/0.0           Oleg Regional\r\n"
        " 2:5020/0.0         Pavel Netcoord\r\n"
        " 2:5020/101.0       Anna Sysoeva\r\n"
        " 2:5020/102.0       Boris Lesnoy\r\n"
        " 2:5020/103.0       Vera Tikhonova\r\n"
        " 2:5020/104.0       Grigory Sonin\r\n"
        " 2:5020/106.0       Dmitri Vratov\r\n"
        " 2:5020/107.0       Elena Pustova\r\n"
        " 2:5030/0.0         Nikolai Nevsky\r\n"
        " 2:5030/1.0         Olga Mostova\r\n"
        " 2:5030/3.0          Yuri  Tumanov \r\n"
        " 2:5020/101.1       Kirill Sovin\r\n"
        " 2:5020/101.3       Larisa Nochnaya\r\n"
        " 2:5030/1.10        Maxim Razvodov\r\n";
    EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
    // The closing message is part of the search, so the 5 is the total after the last list and not
    // one printed between the two.
    EXPECT_NE(run.output.find(" Всего найдено 5 совпадений имен.\nЗакрываем"), std::string::npos);
    EXPECT_NE(run.output.find("Всего добавлено 15 имен.\n"), std::string::npos);
}

// Whatever stands at the user list's path that is no regular file is left
// as it is, in either mode.
TEST(RunDriver, UserListMustBeARegularFile)
{
    const struct {
        const char* what;
        const char* mode;
        mode_t kind; // what stays at gate.usr
    } cases[] = {
        {"a FIFO, overwrite", "/r", S_IFIFO},       {"a FIFO, append", "/x", S_IFIFO},
        {"a link to a device", "/r", S_IFLNK},      {"a directory, overwrite", "/r", S_IFDIR},
        {"a directory, append", "/x", S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        const std::string user_list = dir + "/gate.usr";
        // Each kind is made at the very path the program opens. The link leads to a device and not
        // to a regular file, which sets it apart from the link in
        // OverwriteKeepsModesAndFollowsOwnLinks, where the run must succeed.
        if (c.kind == S_IFIFO)
            ASSERT_EQ(mkfifo(user_list.c_str(), 0600), 0);
        else if (c.kind == S_IFLNK)
            ASSERT_EQ(symlink("/dev/full", user_list.c_str()), 0);
        else
            ASSERT_EQ(mkdir(user_list.c_str(), 0755), 0);
        write_file(dir + "/a.ndl", one_node(1, "Alpha_One"));
        const program_run run = run_prelvik(dir, {"a.ndl", c.mode});
        EXPECT_EQ(run.status, 2);
        // The search starts at the end of the opening message, ": gate.usr", because the words
        // before it differ between overwriting and appending.
        EXPECT_NE(run.output.find(": gate.usr\n" + CANNOT_OPEN + "Файл списка пользователей не является обычным файлом: gate.usr\n"),
                  std::string::npos)
            << run.output;
        // lstat looks at the link itself; stat would follow it and report the device, and the row
        // that expects S_IFLNK would fail.
        struct stat st{};
        ASSERT_EQ(lstat(user_list.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

TEST(RunDriver, OverwriteKeepsModesAndFollowsOwnLinks)
{
    const std::string dir = make_scratch_dir();
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    write_file(dir + "/real/gate.usr", "old\r\n");
    ASSERT_EQ(chmod((dir + "/real/gate.usr").c_str(), 0640), 0);
    // The target is relative and resolves from the folder of the link, so the list itself lies in
    // real/.
    ASSERT_EQ(symlink("real/gate.usr", (dir + "/gate.usr").c_str()), 0);
    write_file(dir + "/a.ndl", one_node(1, "Alpha_One"));
    EXPECT_EQ(run_prelvik(dir, {"a.ndl", "/r"}).status, 0);
    // Three things must hold after the overwrite: gate.usr is still a link, its target still has
    // mode 0640, and the new content is in the target. Renaming a new file over the link itself
    // would break the first.
    struct stat st{};
    ASSERT_EQ(lstat((dir + "/gate.usr").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir + "/real/gate.usr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir + "/real/gate.usr"), HEADER + record(1, "Alpha One"));
    // Leftovers are looked for in real/, the folder of the list the link leads to.
    EXPECT_EQ(new_lists_left(dir + "/real"), "");
    remove_scratch_dir(dir);
}

TEST(RunDriver, UnwritableUserListCannotBeOpened)
{
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv to drop root";
    const std::string dir = make_scratch_dir();
    // The folder is open to everyone, so nobody can create out.txt there and only the mode 0444 of
    // the list stands in the way of the run.
    chmod(dir.c_str(), 0777);
    write_file(dir + "/gate.usr", "read only\r\n");
    chmod((dir + "/gate.usr").c_str(), 0444);
    write_file(dir + "/a.ndl", one_node(1, "Alpha_One"));
    // Root writes through file modes, so the run is made as nobody, with a
    // copy of the program that nobody can reach wherever the build lies.
    ASSERT_EQ(std::system(("cp " PRELVIK_BINARY " " + dir + "/prelvik && chmod 755 " + dir + "/prelvik").c_str()), 0);
    for (const char* mode : {"/x", "/r"}) {
        SCOPED_TRACE(mode);
        // setpriv is put in front only when the test runs as root; another user is already bound
        // by the file mode. The redirection is inside sh -c, so out.txt is created by the
        // unprivileged user too.
        const std::string cmd = std::string(geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
            "sh -c 'cd " + dir + " && ./prelvik a.ndl " + mode + " </dev/null >out.txt 2>&1'";
        // system returns a wait status, not an exit code, so WEXITSTATUS means something only once
        // WIFEXITED holds. The shell passes on the status of prelvik, the last command it runs.
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        EXPECT_EQ(read_file(dir + "/gate.usr"), "read only\r\n");
        EXPECT_NE(read_file(dir + "/out.txt").find(": gate.usr\n" + CANNOT_OPEN), std::string::npos);
    }
}

TEST(RunDriver, PlainOutputHasNoControlSequences)
{
    const std::string dir = make_scratch_dir();
    const program_run run = run_prelvik(dir, {PRELVIK_SAMPLE_DIR "/sample.ndl", "/r"});
    // The messages end in a bare LF, unlike the CR LF of the user list, so neither an escape byte
    // nor a carriage return has a place in the captured output.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.output.find('\r'), std::string::npos);
}

} // namespace

namespace {

// Records meet the store some records after their lines are read: a repeat
// close behind its first occurrence, on either side of the ring's size,
// must still lose to it.
TEST(RunDriver, RepeatsAtAnyDistanceLoseToTheFirstOccurrence)
{
    // The repeat is entry 1 + distance: for 16 that is entry 17, and for 33 it is entry 34. A
    // larger distance must stay below 40, or the list would hold no repeat and the expected one
    // match would not come.
    for (const int distance : {1, 2, 8, 9, 15, 16, 17, 33}) {
        SCOPED_TRACE(distance);
        std::string list = "Zone,2\r\nHost,50\r\n";
        std::string expected = HEADER;
        for (int i = 1; i <= 40; ++i) {
            // Entry 1 is First One; the entry distance records behind it repeats the name in capitals.
            const bool repeat = i == 1 + distance;
            const std::string name = i == 1 ? "First_One" : repeat ? "FIRST_ONE" : join({"Op_", std::to_string(i)});
            list += join({",", std::to_string(i), ",S,T,", name, ",-\r\n"});
            // The repeat gets no expected record, which leaves 39, and the name stays in the
            // spelling and at the address of entry 1. A run that let the later line win would
            // write FIRST ONE instead.
            if (!repeat)
                expected += record(i, i == 1 ? "First One" : join({"Op ", std::to_string(i)}));
        }
        const std::string dir = make_scratch_dir();
        write_file(dir + "/a.ndl", list);
        const program_run run = run_prelvik(dir, {"a.ndl", "/r"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find(" Всего найдено 1 совпадений имен.\n"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
        remove_scratch_dir(dir);
    }
}

} // namespace

namespace {

// Where there was no user list before a failed run, there is none after it,
// and the last message says so.
TEST(RunDriver, AFailedRunLeavesNoFileItMade)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a missing second list when appending", {"a.ndl", "missing.ndl"}},
        {"a missing second list with /r", {"a.ndl", "missing.ndl", "/r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,S,T,Alpha_One\r\n");
        const program_run run = run_prelvik(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(file_exists(dir + "/gate.usr"));
        EXPECT_TRUE(run.output.ends_with("Список пользователей не создан: gate.usr\n")) << run.output;
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

} // namespace

namespace {

// A log that cannot be written (a full disk under it) fails the run as a
// failed write of the user list does: status 2, the old list kept.
TEST(RunDriver, AnUnwritableLogFailsTheRun)
{
    for (const char* mode : {"/r", ""}) {
        SCOPED_TRACE(mode);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,S,T,Alpha_One\r\n");
        std::vector<std::string> args = {"a.ndl"};
        // For appending no argument is added at all. An empty string would be taken as a list that
        // cannot be opened, and the run would end with status 2 for that reason instead of the
        // log.
        if (*mode != '\0')
            args.push_back(mode);
        // The callback points standard output at /dev/full, where every write fails with ENOSPC,
        // as on a full disk.
        const int child = start_prelvik(dir, args, -1, [] {
            const int full = open("/dev/full", O_WRONLY);
            if (full >= 0)
                dup2(full, STDOUT_FILENO);
        });
        // start_prelvik only starts the program, so the test waits for the child itself; the files
        // may be looked at only after that.
        int raw = 0;
        waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        EXPECT_EQ(new_lists_left(dir), "");
        remove_scratch_dir(dir);
    }
}

// The driver run in the test's own process, with its messages in a file.
struct in_process_run {
    exit_status status;
    std::string output;
};

in_process_run run_in_process(const std::string& dir, std::vector<std::string> args, const std::string& out_to = "")
{
    args.insert(args.begin(), "prelvik");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = out_to.empty() ? dir + "/out.txt" : out_to;
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, STDOUT_FILENO);
    dup2(out_fd, STDERR_FILENO);
    close(out_fd);
    const exit_status status = run_program(static_cast<int>(args.size()), argv.data());
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    return {status, out_to.empty() ? read_file(out) : std::string()};
}

// Returns true when no run holds the lock of the user list in dir.
bool nobody_holds(const std::string& dir)
{
    // The lock is an flock on the folder itself. This open makes a new open file description, so a
    // lock still held through another descriptor conflicts even within the same process. LOCK_NB
    // answers at once instead of waiting, and close gives up the lock just taken. A folder that
    // cannot be opened counts as held.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return free;
}

// Runs made one after another in one process each start afresh: their
// counts, their names seen and their fate are their own.
TEST(RunDriver, RunsOneAfterAnotherInOneProcess)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", one_node(1, "Alpha_One") + ",2,Sys,Town,Beta_Two,-,300\r\n");
    write_file(dir + "/b.ndl", one_node(3, "Gamma_Three"));
    // The working directory is shared by all tests of the process, so it is remembered here and
    // restored before the scratch folder is removed.
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("LC_ALL", "C.UTF-8", 1);

    const in_process_run appended = run_in_process(dir, {"a.ndl"});
    EXPECT_EQ(appended.status, exit_status::done);
    EXPECT_NE(appended.output.find(closing(2)), std::string::npos) << appended.output;
    // There was no user list before, and appending to none writes the records without the header
    // that /r puts first.
    EXPECT_EQ(read_file(dir + "/gate.usr"), record(1, "Alpha One") + record(2, "Beta Two"));

    // The names the first run saw are not this one's: a.ndl's come again.
    const in_process_run replaced = run_in_process(dir, {"b.ndl", "a.ndl", "/r"});
    EXPECT_EQ(replaced.status, exit_status::done);
    // Had the names of the first run stayed in memory, a.ndl would show 2 matches here and only 1
    // name would be added instead of 3.
    EXPECT_NE(replaced.output.find(processed("b.ndl", 0) + processed("a.ndl", 0) + closing(3)), std::string::npos)
        << replaced.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + record(3, "Gamma Three") + record(1, "Alpha One") + record(2, "Beta Two"));

    const in_process_run failed = run_in_process(dir, {"missing.ndl"});
    EXPECT_EQ(failed.status, exit_status::file_error);
    // By now the folder has a user list, so the failed run reports it as kept, and the bytes
    // compared next are those of the run before.
    EXPECT_NE(failed.output.find(KEPT), std::string::npos) << failed.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + record(3, "Gamma Three") + record(1, "Alpha One") + record(2, "Beta Two"));
    // Each run let go of its folder's lock, however it ended.
    EXPECT_TRUE(nobody_holds(dir));

    // A run in another folder locks and lets go of that one.
    const std::string other = make_scratch_dir();
    write_file(other + "/b.ndl", one_node(3, "Gamma_Three"));
    ASSERT_EQ(chdir(other.c_str()), 0);
    const in_process_run elsewhere = run_in_process(other, {"b.ndl"});
    EXPECT_EQ(elsewhere.status, exit_status::done) << elsewhere.output;
    // Gamma Three was already added in the first folder; it is added again here because neither
    // the names seen nor the folder carry over from run to run.
    EXPECT_EQ(read_file(other + "/gate.usr"), record(3, "Gamma Three"));
    EXPECT_TRUE(nobody_holds(other));
    EXPECT_TRUE(nobody_holds(dir));
    remove_scratch_dir(other);

    unsetenv("LC_ALL");
    ASSERT_EQ(chdir(home), 0);
    remove_scratch_dir(dir);
}

int threads_of_this_process()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        static_cast<void>(task);
        ++count;
    }
    return count;
}

int descriptors_of_this_process()
{
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(fd);
        ++count;
    }
    return count;
}

int host_interrupts = 0;
void count_host_interrupt(int)
{
    ++host_interrupts;
}

// A run leaves the process as it found it, so that the next run in it
// behaves as in a fresh one: after a run whose messages were lost, after a
// run in another code page, and with the host's own Ctrl-C between runs.
TEST(RunDriver, ARunLeavesTheProcessAsItFoundIt)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", one_node(1, "Alpha_One"));
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string locale_before = setlocale(LC_CTYPE, nullptr);

    {
        SCOPED_TRACE("after a run whose messages were lost");
        setenv("LC_ALL", "C.UTF-8", 1);
        EXPECT_EQ(run_in_process(dir, {"a.ndl"}, "/dev/full").status, exit_status::file_error);
        const in_process_run next = run_in_process(dir, {"a.ndl", "/r"});
        EXPECT_EQ(next.status, exit_status::done) << next.output;
        EXPECT_NE(next.output.find(OVERWRITE_MESSAGE), std::string::npos) << next.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + record(1, "Alpha One"));
    }
    const std::string locales = make_scratch_dir();
    if (std::system(("localedef -i ru_RU -f KOI8-R " + locales + "/ru_RU.KOI8-R >/dev/null 2>&1").c_str()) == 0) {
        SCOPED_TRACE("after a run in another code page");
        setenv("LOCPATH", locales.c_str(), 1);
        setenv("LC_ALL", "ru_RU.KOI8-R", 1);
        const in_process_run koi8 = run_in_process(dir, {"a.ndl", "/r"});
        EXPECT_EQ(koi8.status, exit_status::done);
        EXPECT_EQ(koi8.output.find(OVERWRITE_MESSAGE), std::string::npos) << koi8.output;
        EXPECT_NE(koi8.output.find(": gate.usr"), std::string::npos) << koi8.output;
        unsetenv("LOCPATH");
        setenv("LC_ALL", "C.UTF-8", 1);
        const in_process_run utf8 = run_in_process(dir, {"a.ndl", "/r"});
        EXPECT_EQ(utf8.status, exit_status::done);
        EXPECT_NE(utf8.output.find(OVERWRITE_MESSAGE), std::string::npos) << utf8.output;
    }
    remove_scratch_dir(locales);
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), locale_before);
    {
        SCOPED_TRACE("with the host's Ctrl-C between two runs");
        struct sigaction host{};
        host.sa_handler = count_host_interrupt;
        sigemptyset(&host.sa_mask);
        struct sigaction was{};
        ASSERT_EQ(sigaction(SIGINT, &host, &was), 0);
        host_interrupts = 0;
        EXPECT_EQ(run_in_process(dir, {"a.ndl", "/r"}).status, exit_status::done);
        raise(SIGINT);
        EXPECT_EQ(host_interrupts, 1);
        const in_process_run next = run_in_process(dir, {"a.ndl", "/r"});
        EXPECT_EQ(next.status, exit_status::done) << next.output;
        EXPECT_NE(next.output.find(closing(1)), std::string::npos) << next.output;
        raise(SIGINT);
        EXPECT_EQ(host_interrupts, 2);
        sigaction(SIGINT, &was, nullptr);
    }
    {
        SCOPED_TRACE("lists the command line opened and the run never read");
        write_file(dir + "/empty.ndl", "");
        const int open_before = descriptors_of_this_process();
        // The second list is found missing, the second run fails on its first list: neither reads a.ndl.
        EXPECT_EQ(run_in_process(dir, {"a.ndl", "missing.ndl", "a.ndl"}).status, exit_status::file_error);
        EXPECT_EQ(run_in_process(dir, {"empty.ndl", "a.ndl", "a.ndl", "/r"}).status, exit_status::file_error);
        EXPECT_EQ(descriptors_of_this_process(), open_before);
        EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER + record(1, "Alpha One"));
    }
    {
        SCOPED_TRACE("a new list synced as it is written, its thread gone with the run");
        std::string big = "Zone,2\r\nHost,50\r\n";
        for (int node = 1; node <= 80000; ++node)
            big += "," + std::to_string(node) + ",Sys,Town,Name_" + std::to_string(node) + ",-,300\r\n";
        write_file(dir + "/big.ndl", big);
        const int threads = threads_of_this_process();
        EXPECT_EQ(run_in_process(dir, {"big.ndl", "/r"}).status, exit_status::done);
        EXPECT_GT(read_file(dir + "/gate.usr").size(), std::size_t{2} << 20);
        EXPECT_EQ(threads_of_this_process(), threads);
    }
    unsetenv("LC_ALL");
    ASSERT_EQ(chdir(home), 0);
    remove_scratch_dir(dir);
}

} // namespace

namespace {

// The status the log's last line states, or -1 when its last line is no end line.
int logged_status(const std::string& log)
{
    const std::string word = "статус выхода ";
    const std::size_t last = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
    const std::string line = log.substr(last == std::string::npos ? 0 : last + 1);
    const std::size_t at = line.find(word);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + word.size());
}

// The ways a status and what is said of the run can part: a signal or a
// full disk at each of the run's last writes, once the lists are read and
// the user list is being finished. The log's last line states the status
// the process ends with, and a failure once the new list is in place says so.
TEST(RunDriver, TheStatusAndTheLogsLastLineNeverPart)
{
    const std::string list = "Zone,2\r\nHost,50\r\n,1,S,T,Alpha_One\r\n,2,S,T,Beta_Two\r\n";
    const auto set_up = [&] {
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/a.ndl", list);
        return dir;
    };
    const std::string counted = set_up();
    const std::string counts = counted + ".counts";
    ASSERT_EQ(run_prelvik(counted, {"--log", "run.log", "a.ndl", "/r"}, failing_call("", 0, false, counts)).status, 0);
    const std::string new_list = read_file(counted + "/gate.usr");
    const std::string made = read_file(counts);
    const int writes = std::atoi(made.c_str() + made.find("write ") + 6);
    std::remove(counts.c_str());
    remove_scratch_dir(counted);
    struct fault {
        const char* what;
        std::function<void()> (*make)(int at);
    };
    const fault faults[] = {
        {"SIGTERM", [](int at) { return signal_at_call("write", at, SIGTERM); }},
        {"a full disk", [](int at) { return failing_call("write", at, false); }},
    };
    int in_place_failures = 0;
    for (int at = writes - 5; at <= writes; ++at) {
        for (const fault& f : faults) {
            SCOPED_TRACE(std::string(f.what) + " at write #" + std::to_string(at) + " of " + std::to_string(writes));
            const std::string dir = set_up();
            const program_run_apart run = run_prelvik_apart(dir, {"--log", "run.log", "a.ndl", "/r"}, f.make(at));
            const std::string log = read_file(dir + "/run.log");
            const std::string now = read_file(dir + "/gate.usr");
            EXPECT_TRUE(now == "old\r\n" || now == new_list);
            if (const int logged = logged_status(log); logged >= 0) {
                EXPECT_EQ(logged, run.status) << log;
            }
            if (run.status != 0 && now == new_list) {
                EXPECT_NE(run.err.find("Новый список пользователей уже на месте: gate.usr"), std::string::npos) << run.err;
                ++in_place_failures;
            }
            if (now == "old\r\n") {
                EXPECT_NE(run.status, 0);
                EXPECT_EQ(run.err.find("уже на месте"), std::string::npos) << run.err;
            }
            remove_scratch_dir(dir);
        }
    }
    EXPECT_GT(in_place_failures, 0) << "no fault came once the new list was in place";
}

// A failure no one hears of is none: standard output on a full disk, or a
// pipe whose reader went, is said on standard error and in the log.
TEST(RunDriver, LostStandardOutputIsSaidOnStandardErrorAndInTheLog)
{
    const struct {
        const char* what;
        void (*make_output)();
    } outputs[] = {
        {"a full disk", [] {
             const int full = open("/dev/full", O_WRONLY);
             if (full >= 0)
                 dup2(full, STDOUT_FILENO);
         }},
        {"a pipe with no reader", [] {
             int fds[2];
             if (pipe(fds) == 0) {
                 close(fds[0]);
                 dup2(fds[1], STDOUT_FILENO);
             }
         }},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "old\r\n");
        write_file(dir + "/a.ndl", "Zone,2\r\nHost,50\r\n,1,S,T,Alpha_One\r\n");
        const program_run_apart run = run_prelvik_apart(dir, {"--log", "l.log", "a.ndl", "/r"}, o.make_output);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(read_file(dir + "/gate.usr"), "old\r\n");
        EXPECT_NE(run.err.find("Ошибка записи сообщений на стандартный вывод.\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Список пользователей оставлен как был: gate.usr\n"), std::string::npos) << run.err;
        const std::string log = read_file(dir + "/l.log");
        EXPECT_NE(log.find("Ошибка записи сообщений на стандартный вывод."), std::string::npos) << log;
        EXPECT_EQ(logged_status(log), 2) << log;
        remove_scratch_dir(dir);
    }
}

} // namespace
