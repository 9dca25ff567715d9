// The user list through failing system calls and kills at every step of replacing and appending: the next run always starts from a whole list, and nothing of the operator's goes.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run/exit_status.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

enum class mode { copy_in, rename, append };

struct scenario {
    const char* what;
    mode how;
};

constexpr scenario SCENARIOS[] = {
    {"/r over a list with a second name: copied in place", mode::copy_in},
    {"/r over a list with one name: renamed over it", mode::rename},
    {"appending", mode::append},
};

constexpr const char* FAILING_CALLS[] = {"write", "fsync", "fdatasync", "ftruncate", "fallocate", "renameat2", "rename", "unlink"};
const std::string OPERATORS_FILE = "gate.usr.new-backup";

struct lists {
    std::string old_list; // the user list before the run
    std::string new_list; // what the run writes in full: the new list, or the old one with the records appended
};

// Runs the program once in a scratch folder and returns the gate.usr it wrote.
std::string user_list_of(const std::string& list, const std::vector<std::string>& args)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/a.ndl", list);
    const program_run run = run_prelvik(dir, args);
    EXPECT_EQ(run.status, 0) << run.output;
    std::string made = read_file(dir + "/gate.usr");
    remove_scratch_dir(dir);
    return made;
}

const lists& lists_for(mode how)
{
    static std::map<mode, lists> made;
    if (made.count(how) == 0) {
        // Lists of a few blocks of the copy and the stream each.
        lists l;
        l.old_list = user_list_of(net_list(1, 9000, "Old"), {"a.ndl", "/r"});
        l.new_list = how == mode::append ? l.old_list + user_list_of(net_list(1, 9000, "New"), {"a.ndl"})
                                         : user_list_of(net_list(1, 9000, "New"), {"a.ndl", "/r"});
        made[how] = l;
    }
    return made[how];
}

// A folder as the run meets it: the old list, the operator's own file, and the list to read.
std::string set_up(mode how)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", lists_for(how).old_list);
    write_file(dir + "/" + OPERATORS_FILE, "mine\r\n");
    write_file(dir + "/a.ndl", net_list(1, 9000, "New"));
    write_file(dir + "/empty.ndl", NO_RECORDS);
    if (how == mode::copy_in) {
        EXPECT_EQ(link((dir + "/gate.usr").c_str(), (dir + "/gateway.lst").c_str()), 0);
    }
    return dir;
}

std::vector<std::string> args_for(mode how)
{
    return how == mode::append ? std::vector<std::string>{"a.ndl"} : std::vector<std::string>{"a.ndl", "/r"};
}

// How often a whole run makes each call.
std::map<std::string, int> calls_of_a_run(mode how)
{
    const std::string dir = set_up(how);
    const std::string counts = dir + "/../" + dir.substr(dir.rfind('/') + 1) + ".counts";
    const program_run run = run_prelvik(dir, args_for(how), failing_call("", 0, false, counts));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), lists_for(how).new_list);
    std::map<std::string, int> made;
    std::istringstream in(read_file(counts));
    std::string name;
    int n = 0;
    while (in >> name >> n)
        made[name] = n;
    std::remove(counts.c_str());
    remove_scratch_dir(dir);
    return made;
}

// A folder of its own where the user list in one has a second name.
std::string second_name(const std::string& one)
{
    const std::string two = make_scratch_dir();
    EXPECT_EQ(link((one + "/gate.usr").c_str(), (two + "/gate.usr").c_str()), 0);
    return two;
}

// No journal and no copy-in file left beside the list in dir.
void expect_nothing_left(const std::string& dir)
{
    const std::string left = new_lists_left(dir);
    EXPECT_EQ(left.find("journal"), std::string::npos) << left;
    EXPECT_EQ(left.find("copy-in"), std::string::npos) << left;
}

// The user list as a run must leave it: the old or the new list byte for
// byte where it was replaced; the old list and whole records of the new
// ones behind it where it was appended to.
void expect_whole(mode how, const std::string& now)
{
    const lists& l = lists_for(how);
    if (how != mode::append) {
        EXPECT_TRUE(now == l.old_list || now == l.new_list) << "a mix of " << now.size() << " bytes";
        return;
    }
    ASSERT_GE(now.size(), l.old_list.size());
    EXPECT_EQ(now.substr(0, l.old_list.size()), l.old_list);
    EXPECT_EQ(l.new_list.substr(0, now.size()), now) << "not a part of the records appended";
    EXPECT_TRUE(whole_crlf_lines(now.substr(l.old_list.size()))) << "a part record left";
}

TEST(UserListFailures, EveryFailedCallAndKillLeavesAWholeListForTheNextRun)
{
    for (const scenario& s : SCENARIOS) {
        SCOPED_TRACE(s.what);
        const std::map<std::string, int> calls = calls_of_a_run(s.how);
        for (const char* call : FAILING_CALLS) {
            const int made = calls.count(call) != 0 ? calls.at(call) : 0;
            for (int at = 1; at <= made; ++at) {
                for (const bool kill_there : {false, true}) {
                    SCOPED_TRACE(std::string(kill_there ? "killed at " : "failing ") + call + " #" + std::to_string(at));
                    const std::string dir = set_up(s.how);
                    const program_run first = run_prelvik(dir, args_for(s.how), failing_call(call, at, kill_there));
                    const std::string after_first = read_file(dir + "/gate.usr");
                    if (kill_there) {
                        EXPECT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL) << first.output;
                    }
                    // A run never says the list stayed when a byte of it changed.
                    if (first.output.find("оставлен как был") != std::string::npos) {
                        EXPECT_EQ(after_first, lists_for(s.how).old_list) << first.output;
                    }
                    if (first.status == 0) {
                        EXPECT_EQ(after_first, lists_for(s.how).new_list) << first.output;
                    }
                    const program_run next = run_prelvik(dir, {"empty.ndl"});
                    EXPECT_EQ(next.status, 0) << first.output << next.output;
                    const std::string after_next = read_file(dir + "/gate.usr");
                    expect_whole(s.how, after_next);
                    if (s.how == mode::copy_in) {
                        EXPECT_EQ(read_file(dir + "/gateway.lst"), after_next);
                    }
                    EXPECT_EQ(read_file(dir + "/" + OPERATORS_FILE), "mine\r\n");
                    remove_scratch_dir(dir);
                }
            }
        }
    }
}

// SIGINT, SIGTERM or SIGHUP at any write of a /r run over a list with a
// second name: the run ends as the signal asks, with gate.usr old or new
// byte for byte, and the next run finds nothing to finish.
TEST(UserListFailures, ASignalAtEveryWriteOfACopyInPlaceLeavesTheOldOrTheNewList)
{
    const std::map<std::string, int> calls = calls_of_a_run(mode::copy_in);
    const lists& l = lists_for(mode::copy_in);
    constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
    int finished_first = 0;
    for (int at = 1; at <= calls.at("write"); ++at) {
        const int sig = SIGNALS[at % 3];
        SCOPED_TRACE("signal " + std::to_string(sig) + " at write #" + std::to_string(at));
        const std::string dir = set_up(mode::copy_in);
        const program_run first = run_prelvik(dir, args_for(mode::copy_in), signal_at_call("write", at, sig));
        EXPECT_EQ(first.status, SIGNAL_STATUS_BASE + sig) << first.output;
        const std::string after_first = read_file(dir + "/gate.usr");
        EXPECT_TRUE(after_first == l.old_list || after_first == l.new_list) << "a mix of " << after_first.size() << " bytes";
        EXPECT_EQ(first.output.find("Interrupted"), std::string::npos) << first.output;
        finished_first += after_first == l.new_list;
        const program_run next = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), after_first);
        EXPECT_EQ(read_file(dir + "/gateway.lst"), after_first);
        remove_scratch_dir(dir);
    }
    EXPECT_GT(finished_first, 0) << "no signal came during the copy";
}

// gate.usr linked into a second folder: a /r run or an append in the first
// killed at any write, the next run through the second name finishes what
// it left before anything else, and the first folder's next run finds it whole.
TEST(UserListFailures, AKillThroughOneNameIsFinishedByARunThroughAnother)
{
    for (const mode how : {mode::copy_in, mode::append}) {
        SCOPED_TRACE(how == mode::append ? "appending" : "copied in place");
        const std::map<std::string, int> calls = calls_of_a_run(how);
        const lists& l = lists_for(how);
        int finished_through_other = 0;
        for (int at = 1; at <= calls.at("write"); ++at) {
            SCOPED_TRACE("killed at write #" + std::to_string(at));
            const std::string one = set_up(how);
            const std::string two = second_name(one);
            write_file(two + "/empty.ndl", NO_RECORDS);
            const program_run first = run_prelvik(one, args_for(how), failing_call("write", at, true));
            EXPECT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL);
            const bool touched = read_file(one + "/gate.usr") != l.old_list;
            const bool journaled = new_lists_left(one).find("gate.usr.journal") != std::string::npos;
            const program_run other = run_prelvik(two, {"empty.ndl"});
            EXPECT_EQ(other.status, 0) << other.output;
            const std::string after_other = read_file(two + "/gate.usr");
            expect_whole(how, after_other);
            if (touched && how == mode::copy_in) {
                EXPECT_EQ(after_other, l.new_list);
                finished_through_other += other.output.find("Закончено копирование") != std::string::npos;
            }
            // The append's journal, found by the mark, was followed and cleared through the other name.
            if (journaled && how == mode::append)
                finished_through_other += new_lists_left(one).find("gate.usr.journal") == std::string::npos;
            const program_run back = run_prelvik(one, {"empty.ndl"});
            EXPECT_EQ(back.status, 0) << back.output;
            EXPECT_EQ(read_file(one + "/gate.usr"), after_other);
            EXPECT_EQ(read_file(one + "/" + OPERATORS_FILE), "mine\r\n");
            EXPECT_EQ(new_lists_left(one).find("copy-in"), std::string::npos) << new_lists_left(one);
            EXPECT_EQ(new_lists_left(one).find("journal"), std::string::npos) << new_lists_left(one);
            remove_scratch_dir(one);
            remove_scratch_dir(two);
        }
        EXPECT_GT(finished_through_other, 0) << "no kill came in the middle of the copy or append";
    }
}

// The night after any fault: a kill, a signal, EIO or EPERM at each call
// on the list's attributes, its cut and its room, through one of its two
// names. The next run through the other name, and then the one after it
// through the first, end well with a whole list and nothing left beside it.
TEST(UserListFailures, TheNextRunThroughEitherNameSettlesEveryFault)
{
    struct fault {
        const char* what;
        std::function<void()> (*make)(const std::string& call, int at);
    };
    const fault faults[] = {
        {"killed", [](const std::string& call, int at) { return failing_call(call, at, true); }},
        {"SIGTERM", [](const std::string& call, int at) { return signal_at_call(call, at, SIGTERM); }},
        {"EIO", [](const std::string& call, int at) { return failing_call_with(call, at, EIO); }},
        {"EPERM", [](const std::string& call, int at) { return failing_call_with(call, at, EPERM); }},
        {"ENOTSUP", [](const std::string& call, int at) { return failing_call_with(call, at, ENOTSUP); }},
    };
    constexpr const char* CALLS[] = {"fsetxattr", "removexattr", "fremovexattr", "ftruncate", "fallocate"};
    for (const mode how : {mode::copy_in, mode::append}) {
        SCOPED_TRACE(how == mode::append ? "appending" : "copied in place");
        const std::map<std::string, int> calls = calls_of_a_run(how);
        for (const char* call : CALLS) {
            const int made = calls.count(call) != 0 ? calls.at(call) : 0;
            for (int at = 1; at <= made; ++at) {
                for (const fault& f : faults) {
                    SCOPED_TRACE(std::string(f.what) + " at " + call + " #" + std::to_string(at));
                    const std::string one = set_up(how);
                    const std::string two = second_name(one);
                    write_file(two + "/empty.ndl", NO_RECORDS);
                    const program_run first = run_prelvik(one, args_for(how), f.make(call, at));
                    if (first.status == 0) {
                        EXPECT_EQ(read_file(one + "/gate.usr"), lists_for(how).new_list) << first.output;
                    }
                    const program_run other = run_prelvik(two, {"empty.ndl"});
                    EXPECT_EQ(other.status, 0) << first.output << other.output;
                    const std::string after_other = read_file(two + "/gate.usr");
                    expect_whole(how, after_other);
                    const program_run back = run_prelvik(one, {"empty.ndl"});
                    EXPECT_EQ(back.status, 0) << first.output << other.output << back.output;
                    // A copy stopped before its mark is seen by its own name alone, which finishes it.
                    const std::string after_back = read_file(one + "/gate.usr");
                    EXPECT_TRUE(after_back == after_other || (how == mode::copy_in && after_back == lists_for(how).new_list))
                        << back.output;
                    expect_nothing_left(one);
                    EXPECT_EQ(read_file(one + "/" + OPERATORS_FILE), "mine\r\n");
                    remove_scratch_dir(one);
                    remove_scratch_dir(two);
                }
            }
        }
    }
}

// A /r copy killed between its journal and its mark, and a run through the
// list's other name appending to it before the first name's next run: the
// appended list is kept, and the stopped copy dropped.
TEST(UserListFailures, ACopyKilledBeforeItsMarkYieldsToALaterAppend)
{
    const std::string one = set_up(mode::copy_in);
    const std::string two = second_name(one);
    write_file(two + "/b.ndl", net_list(1, 3, "Later"));
    const program_run first = run_prelvik(one, args_for(mode::copy_in), failing_call("fsetxattr", 1, true));
    ASSERT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL) << first.output;
    ASSERT_EQ(read_file(one + "/gate.usr"), lists_for(mode::copy_in).old_list);
    const program_run other = run_prelvik(two, {"b.ndl"});
    EXPECT_EQ(other.status, 0) << other.output;
    const std::string appended = read_file(two + "/gate.usr");
    EXPECT_GT(appended.size(), lists_for(mode::copy_in).old_list.size());
    const program_run back = run_prelvik(one, {"empty.ndl"});
    EXPECT_EQ(back.status, 0) << back.output;
    EXPECT_EQ(read_file(one + "/gate.usr"), appended);
    expect_nothing_left(one);
    remove_scratch_dir(one);
    remove_scratch_dir(two);
}

// The text behind words on their line of output, or "" where there is none.
std::string line_after(const std::string& output, const std::string& words)
{
    const std::size_t at = output.find(words);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + words.size();
    return output.substr(from, output.find('\n', from) - from);
}

// The one state no run can settle: a copy stopped before its first byte,
// the list appended to since through its other name, and no mark to be read
// that tells the copy never began. Every run stops there with status 2 and
// both lists as they are; either command it gives settles it.
TEST(UserListFailures, TwoWholeListsNoMarkCanTellApartAreLeftToTheOperator)
{
    for (const bool keep_appended : {true, false}) {
        SCOPED_TRACE(keep_appended ? "keeping the appended list" : "taking the new list");
        const std::string one = set_up(mode::copy_in);
        const std::string two = second_name(one);
        write_file(two + "/b.ndl", net_list(1, 3, "Later"));
        ASSERT_EQ(run_prelvik(one, args_for(mode::copy_in), failing_call("fsetxattr", 1, true)).status, SIGNAL_STATUS_BASE + SIGKILL);
        ASSERT_EQ(run_prelvik(two, {"b.ndl"}).status, 0);
        const std::string appended = read_file(one + "/gate.usr");
        const auto marks_unreadable = [] {
            failing_call_with("getxattr", 1, EIO)();
            setenv("PRELVIK_FAIL_ON", "1", 1);
        };
        program_run stuck;
        for (int night = 0; night < 2; ++night) {
            stuck = run_prelvik(one, {"empty.ndl"}, marks_unreadable);
            EXPECT_EQ(stuck.status, 2) << stuck.output;
            EXPECT_EQ(read_file(one + "/gate.usr"), appended);
        }
        const std::string keep = line_after(stuck.output, "Чтобы оставить список пользователей как есть: ");
        const std::string take = line_after(stuck.output, "Чтобы взять вместо него новый список: ");
        ASSERT_NE(keep, "") << stuck.output;
        ASSERT_NE(take, "") << stuck.output;
        const std::string command = keep_appended ? keep : take + " && " + keep;
        ASSERT_EQ(std::system(("cd '" + one + "' && " + command).c_str()), 0) << command;
        const program_run settled = run_prelvik(one, {"empty.ndl"}, marks_unreadable);
        EXPECT_EQ(settled.status, 0) << settled.output;
        EXPECT_EQ(read_file(one + "/gate.usr"), keep_appended ? appended : lists_for(mode::copy_in).new_list);
        EXPECT_EQ(read_file(two + "/gate.usr"), read_file(one + "/gate.usr"));
        expect_nothing_left(one);
        remove_scratch_dir(one);
        remove_scratch_dir(two);
    }
}

// A copy killed in its middle whose journal is then damaged: the mark says
// a copy began and nothing says how far, so no run appends to the part
// copied list; the commands given take the whole new list beside it.
TEST(UserListFailures, AMarkedCopyWithADamagedJournalIsNeverAppendedTo)
{
    const std::string one = set_up(mode::copy_in);
    const std::string two = second_name(one);
    write_file(two + "/empty.ndl", NO_RECORDS);
    const int writes = calls_of_a_run(mode::copy_in).at("write");
    ASSERT_EQ(run_prelvik(one, args_for(mode::copy_in), failing_call("write", writes - 1, true)).status, SIGNAL_STATUS_BASE + SIGKILL);
    const std::string part = read_file(one + "/gate.usr");
    ASSERT_NE(part, lists_for(mode::copy_in).old_list);
    ASSERT_NE(part, lists_for(mode::copy_in).new_list);
    write_file(one + "/gate.usr.journal", "");
    for (const std::string& dir : {one, two}) {
        const program_run stuck = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(stuck.status, 2) << stuck.output;
        EXPECT_EQ(read_file(one + "/gate.usr"), part);
    }
    const program_run stuck = run_prelvik(one, {"empty.ndl"});
    const std::string take = line_after(stuck.output, "Чтобы взять вместо него новый список: ");
    const std::string tidy = line_after(stuck.output, "и затем: ");
    const std::string unmark = line_after(stuck.output, "Проверьте список пользователей и снимите метку: ");
    ASSERT_NE(take, "") << stuck.output;
    ASSERT_NE(tidy, "") << stuck.output;
    ASSERT_NE(unmark, "") << stuck.output;
    const std::string command = take + " && " + tidy + " && " + unmark;
    ASSERT_EQ(std::system(("cd '" + one + "' && " + command).c_str()), 0) << command;
    for (const std::string& dir : {two, one}) {
        const program_run settled = run_prelvik(dir, {"empty.ndl"});
        EXPECT_EQ(settled.status, 0) << settled.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), lists_for(mode::copy_in).new_list);
    }
    expect_nothing_left(one);
    remove_scratch_dir(one);
    remove_scratch_dir(two);
}

// An append killed in its middle, then a gate.usr restored by hand in its
// place (another file), whose last record was typed without a line end:
// the stale journal is not followed onto it, and the record keeps its text.
TEST(UserListFailures, AStaleAppendJournalIsNotFollowedOntoAnotherFile)
{
    const std::string dir = set_up(mode::append);
    const int writes = calls_of_a_run(mode::append).at("write");
    const program_run first = run_prelvik(dir, args_for(mode::append), failing_call("write", writes / 2, true));
    ASSERT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL) << first.output;
    ASSERT_NE(new_lists_left(dir).find("gate.usr.journal"), std::string::npos) << new_lists_left(dir);
    const std::string restored = lists_for(mode::append).old_list + " 1:1/1.0             Typed By Hand";
    ASSERT_EQ(std::remove((dir + "/gate.usr").c_str()), 0);
    write_file(dir + "/gate.usr", restored);
    write_file(dir + "/b.ndl", net_list(1, 1, "Later"));
    const program_run next = run_prelvik(dir, {"b.ndl"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), restored + "\r\n" + net_record(1, "Later 1"));
    EXPECT_EQ(new_lists_left(dir).find("gate.usr.journal"), std::string::npos) << new_lists_left(dir);
    remove_scratch_dir(dir);
}

// On a file system without locks a stopped copy is still finished before
// anything else, not appended to half copied.
TEST(UserListFailures, AFileSystemWithoutLocksStillFinishesAStoppedCopy)
{
    const lists& l = lists_for(mode::copy_in);
    const int writes = calls_of_a_run(mode::copy_in).at("write");
    int finished = 0;
    for (int at = 1; at <= writes; ++at) {
        SCOPED_TRACE("killed at write #" + std::to_string(at) + ", the next run without a lock");
        const std::string dir = set_up(mode::copy_in);
        const program_run first = run_prelvik(dir, args_for(mode::copy_in), failing_call("write", at, true));
        EXPECT_EQ(first.status, SIGNAL_STATUS_BASE + SIGKILL);
        const bool touched = read_file(dir + "/gate.usr") != l.old_list;
        // The folder's lock is the run's first.
        const program_run next = run_prelvik(dir, {"empty.ndl"}, failing_call_with("flock", 1, ENOLCK));
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_NE(next.output.find("не заблокирован"), std::string::npos) << next.output;
        expect_whole(mode::copy_in, read_file(dir + "/gate.usr"));
        if (touched) {
            EXPECT_EQ(read_file(dir + "/gate.usr"), l.new_list);
            finished += next.output.find("Закончено копирование") != std::string::npos;
        }
        remove_scratch_dir(dir);
    }
    EXPECT_GT(finished, 0) << "no kill came in the middle of the copy";
}

// On a file system without user attributes a list with a second name is
// not copied into unmarked: a run through a name in another folder could
// not find the journal of a copy stopped there.
TEST(UserListFailures, AFileSystemWithoutMarksCopiesIntoNoListWithASecondName)
{
    const lists& l = lists_for(mode::copy_in);
    const std::string one = set_up(mode::copy_in);
    const std::string two = second_name(one);
    // The copy's mark is the run's one attribute.
    const program_run refused = run_prelvik(one, args_for(mode::copy_in), failing_call_with("fsetxattr", 1, EOPNOTSUPP));
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("оставлен как был: gate.usr"), std::string::npos) << refused.output;
    EXPECT_EQ(read_file(two + "/gate.usr"), l.old_list);
    expect_nothing_left(one);
    remove_scratch_dir(one);
    remove_scratch_dir(two);
}

// A folder whose full path cannot be told leaves the copy without its mark:
// into a list with a second name it is refused, never made unmarked.
TEST(UserListFailures, AFolderWhosePathCannotBeToldCopiesIntoNoListWithASecondName)
{
    const lists& l = lists_for(mode::copy_in);
    const int realpaths = calls_of_a_run(mode::copy_in).at("realpath");
    ASSERT_GT(realpaths, 0);
    for (int at = 1; at <= realpaths; ++at) {
        SCOPED_TRACE("realpath failing at call " + std::to_string(at));
        const std::string one = set_up(mode::copy_in);
        const std::string two = second_name(one);
        const std::string counts = one + ".counts";
        const std::function<void()> fail = failing_call_with("realpath", at, ENAMETOOLONG);
        const program_run run = run_prelvik(one, args_for(mode::copy_in), [&] {
            fail();
            setenv("PRELVIK_COUNT_FILE", counts.c_str(), 1);
        });
        if (run.status == 0) {
            EXPECT_EQ(read_file(two + "/gate.usr"), l.new_list);
            EXPECT_EQ(read_file(counts).find("fsetxattr 0"), std::string::npos) << "copied without the mark";
        } else {
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_EQ(read_file(two + "/gate.usr"), l.old_list);
        }
        std::remove(counts.c_str());
        remove_scratch_dir(one);
        remove_scratch_dir(two);
    }
}

// A whole copy whose journal could not be removed: the next run that finds
// gate.usr changed since does not copy the old new list over it, and the
// spent journal does not stop it.
TEST(UserListFailures, AJournalLeftAfterAWholeCopyNeverGoesOverANewerList)
{
    const std::string dir = set_up(mode::copy_in);
    const std::map<std::string, int> calls = calls_of_a_run(mode::copy_in);
    // The last unlink of the run is the journal's.
    const program_run first = run_prelvik(dir, args_for(mode::copy_in), failing_call("unlink", calls.at("unlink"), false));
    EXPECT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(read_file(dir + "/gate.usr"), lists_for(mode::copy_in).new_list);
    ASSERT_NE(new_lists_left(dir).find("gate.usr.journal"), std::string::npos) << new_lists_left(dir);
    const std::string newer = lists_for(mode::copy_in).new_list + " 1:1/1.0             Hand Made\r\n";
    write_file(dir + "/gateway.lst", newer);
    const program_run next = run_prelvik(dir, {"empty.ndl"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(read_file(dir + "/gate.usr"), newer);
    EXPECT_EQ(new_lists_left(dir).find("gate.usr.journal"), std::string::npos) << new_lists_left(dir);
    remove_scratch_dir(dir);
}

// A disk that fills while names are appended: the count the run ends with
// is of the records gate.usr holds, not of the names read.
TEST(UserListFailures, TheCountAfterAFailedAppendIsWhatTheListHolds)
{
    // The last write of the run is its last block's: the blocks before it are in the list.
    const int last = calls_of_a_run(mode::append).at("write");
    const std::string dir = set_up(mode::append);
    const program_run run = run_prelvik(dir, args_for(mode::append), failing_call("write", last, false));
    EXPECT_EQ(run.status, 2) << run.output;
    const std::string now = read_file(dir + "/gate.usr");
    expect_whole(mode::append, now);
    const std::string added = now.substr(lists_for(mode::append).old_list.size());
    const auto records = std::count(added.begin(), added.end(), '\n');
    ASSERT_GT(records, 0);
    EXPECT_NE(run.output.find("сохранен с добавленными до ошибки именами: " + std::to_string(records) + "."), std::string::npos)
        << records << " records\n" << run.output;
    remove_scratch_dir(dir);
}

} // namespace
