// Tests of how the log writes a command: each word as the shell takes it back, and the log's lines.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/command_text.h"
#include "support/files.h"
#include "support/program.h"
#include "support/terminal.h"

namespace {

std::string word(const std::string& arg, std::size_t capacity = 256)
{
    std::string out(capacity, '\0');
    const std::size_t len = append_command_word(out.data(), 0, capacity, arg);
    return out.substr(0, len);
}

} // namespace

TEST(CommandText, AWordIsQuotedOnlyWhereTheShellWouldTakeAByteForItsOwn)
{
    const struct {
        const char* arg;
        const char* logged;
    } cases[] = {
        {"nodelist.362", "nodelist.362"},
        {"/var/spool/fido/nodelist", "/var/spool/fido/nodelist"},
        {"--log=run.log", "--log=run.log"},
        {"user@host:2:5020/1,x+y", "user@host:2:5020/1,x+y"},
        {"Ёлка.ndl", "Ёлка.ndl"},
        {"/r", "/r"},
        {"my list.ndl", "'my list.ndl'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"$HOME", "'$HOME'"},
        {"nodelist.*", "'nodelist.*'"},
        {"~/gate", "'~/gate'"},
        {"C:\\spool", "'C:\\spool'"},
        {"a\"b", "'a\"b'"},
        {"x;rm", "'x;rm'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(word(c.arg), c.logged) << c.arg;
    // A word that does not fit whole is not written at all.
    EXPECT_EQ(word("nodelist.362", 5), "");
    EXPECT_EQ(word("my list", 8), "");
    EXPECT_EQ(word("my list", 9), "'my list'");
}

// What a POSIX shell makes of the logged words is the words themselves; a
// word with a control byte is in $'...' (POSIX.1-2024, bash's own), so that
// the log, which shows no control byte raw, still holds it whole.
TEST(CommandText, TheShellTakesTheLoggedWordsBackAsTheyWere)
{
    const std::vector<std::string> words = {"plain", "two words", "it's", "'", "''", "", "a\\b", "\\", "\"", "$(id)", "`id`",
                                            "*", "a b\tc", "line\nbreak", "it's\x01\\", "!x", "#c", "&&", "Ёлка и ель"};
    std::string command = "printf '%s\\n' ";
    for (const std::string& w : words) {
        const std::string logged = word(w);
        for (const char c : logged)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << logged;
        command += logged + " ";
    }
    const std::string dir = make_scratch_dir();
    write_file(dir + "/words.sh", command + "\n");
    const std::string back = capture("bash " + word(dir + "/words.sh"));
    remove_scratch_dir(dir);
    std::string want;
    for (const std::string& w : words)
        want += w + "\n";
    EXPECT_EQ(back, want) << command;
}

// The log of a run whose arguments hold spaces: its first line pastes back
// as the command, and every line ends in LF alone.
TEST(CommandText, TheLoggedCommandPastesBackAsItStands)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/my list.ndl", "Zone,2,Europe,Moscow,Ivan_Petrov,-Unpublished-,300\r\n");
    const program_run_apart run = run_prelvik_apart(dir, {"-q", "--log", "my log.txt", "my list.ndl", "/r"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = read_file(dir + "/my log.txt");
    const std::size_t first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_TRUE(log.substr(0, first_end).ends_with(": -q --log 'my log.txt' 'my list.ndl' /r")) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    remove_scratch_dir(dir);
}
