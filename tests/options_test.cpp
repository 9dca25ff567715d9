// Tests of the options a command line begins with: taken as getopt_long takes them, from the table of options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options.h"

namespace {

struct parsed {
    options_result result;
    run_options options;
};

parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "prelvik");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    parsed p{};
    p.result = parse_options(static_cast<int>(args.size()), argv.data(), p.options);
    return p;
}

} // namespace

TEST(Options, TakenAsGetoptLongTakesThem)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        options_result result;
        bool quiet;
        std::string log;
        int first_list;
        std::string bad;
    } cases[] = {
        {"none", {"a.ndl"}, options_result::taken, false, "", 1, ""},
        {"-q", {"-q", "a.ndl"}, options_result::taken, true, "", 2, ""},
        {"--quiet", {"--quiet", "a.ndl"}, options_result::taken, true, "", 2, ""},
        {"--log FILE", {"--log", "run.log", "a.ndl"}, options_result::taken, false, "run.log", 3, ""},
        {"--log=FILE", {"--log=run.log", "a.ndl"}, options_result::taken, false, "run.log", 2, ""},
        {"the word after --log is its file, whatever it looks like", {"--log", "-q", "a.ndl"}, options_result::taken, false, "-q", 3, ""},
        {"the last --log wins", {"--log=a", "-q", "--log", "b"}, options_result::taken, true, "b", 5, ""},
        {"-- ends the options", {"-q", "--", "-q"}, options_result::taken, true, "", 3, ""},
        {"a lone - is a list", {"-", "-q"}, options_result::taken, false, "", 1, ""},
        {"the first list ends them", {"a.ndl", "-q"}, options_result::taken, false, "", 1, ""},
        {"--log last", {"--log"}, options_result::argument_missing, false, "", 0, "--log"},
        {"--log= with nothing", {"--log=", "a.ndl"}, options_result::argument_missing, false, "", 0, "--log="},
        {"--log with an empty file", {"--log", "", "a.ndl"}, options_result::argument_missing, false, "", 0, "--log"},
        {"--help", {"--help"}, options_result::help, false, "", 0, ""},
        {"-h", {"-h"}, options_result::help, false, "", 0, ""},
        {"-?", {"-?"}, options_result::help, false, "", 0, ""},
        {"/? as Windows asks", {"/?"}, options_result::help, false, "", 0, ""},
        {"a question after other options", {"-q", "--log", "x", "--version"}, options_result::version, true, "x", 0, ""},
        {"no abbreviations", {"--qu", "a.ndl"}, options_result::unknown, false, "", 0, "--qu"},
        {"no letters run together", {"-qq"}, options_result::unknown, false, "", 0, "-qq"},
        {"no argument to an option that takes none", {"--quiet=yes"}, options_result::unknown, false, "", 0, "--quiet=yes"},
        {"nor to a question", {"--help=x"}, options_result::unknown, false, "", 0, "--help=x"},
        {"names are as written", {"--LOG=x"}, options_result::unknown, false, "", 0, "--LOG=x"},
        {"an unknown letter", {"-r", "a.ndl"}, options_result::unknown, false, "", 0, "-r"},
        {"three dashes", {"---log=x"}, options_result::unknown, false, "", 0, "---log=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.options.quiet, c.quiet);
        EXPECT_EQ(p.options.log, c.log);
        EXPECT_EQ(p.options.bad, c.bad);
        if (c.result == options_result::taken) {
            EXPECT_EQ(p.options.first_list, c.first_list);
        }
    }
}

// A refusal finds the option's row by the spelling the command line gave.
TEST(Options, RowsAreFoundByTheirSpelling)
{
    for (const option_row& row : option_rows()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(option_named("--" + std::string(row.name)), &row);
        EXPECT_EQ(option_named("--" + std::string(row.name) + "=x"), &row);
        for (const char letter : row.letters)
            EXPECT_EQ(option_named(std::string{'-', letter}), &row);
    }
    EXPECT_EQ(option_named("--nothing"), nullptr);
    EXPECT_EQ(option_named("-"), nullptr);
}
