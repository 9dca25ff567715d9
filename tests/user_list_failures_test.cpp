// The user list through failing system calls and kills at every step of replacing and appending: the next run always starts from a whole list, and nothing of the operator's goes.
#include <csignal>
#include <cstdlib>
#include <fstream>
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
    // A list without records: a Zone line is a list's line, and no name.
    write_file(dir + "/empty.ndl", "Zone,2\r\n");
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

} // namespace
