// Runs where the archive library cannot be loaded: plain lists are read as ever, archives are refused and say why.
#include <functional>
#include <string>
#include <vector>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

const std::string LIST = "Zone,2,Europe,Somewhere,Zone_Coordinator,-Unpublished-,300\r\n"
                         "Host,50,Moscow,Moscow,Net_Host,-Unpublished-,300\r\n"
                         ",1,Node,Moscow,Ivan_Petrov,-Unpublished-,300\r\n";

std::string zipped(const std::string& member, const std::string& bytes)
{
    return archive_bytes(packing::zip, {{member, bytes}});
}

// Runs the program with the library's file name found in a folder that
// holds a library without its calls.
void with_a_foreign_library()
{
    setenv("LD_LIBRARY_PATH", PRELVIK_NOT_THE_ARCHIVE_LIBRARY_DIR, 1);
}

} // namespace

TEST(ArchiveLibrary, WithoutItPlainListsAreReadAndArchivesRefused)
{
    const std::string zip = zipped("nodelist.362", LIST);
    // The user list a run with the library makes of the plain list.
    std::string expected;
    {
        const std::string dir = make_scratch_dir();
        write_file(dir + "/nodelist.362", LIST);
        write_file(dir + "/nodelist.z62", zip);
        ASSERT_EQ(run_prelvik(dir, {"nodelist.362", "/r"}).status, 0);
        expected = read_file(dir + "/gate.usr");
        ASSERT_EQ(run_prelvik(dir, {"nodelist.z62", "/r"}).status, 0);
        EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
        remove_scratch_dir(dir);
    }
    const struct {
        const char* what;
        std::function<void()> setup;
        std::string reason; // part of the line that says why
    } cases[] = {
        {"not installed", failing_call("dlopen", 1, false), "Библиотека не загружается: \"libarchive.so.13\"\n"},
        {"a library without its calls", with_a_foreign_library, "В библиотеке нет вызова, нужного программе: \"libarchive.so.13: archive_entry_filetype\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/nodelist.362", LIST);
        write_file(dir + "/nodelist.z62", zip);
        const program_run plain = run_prelvik(dir, {"nodelist.362", "/r"}, c.setup);
        EXPECT_EQ(plain.status, 0) << plain.output;
        EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
        for (const bool overwriting : {true, false}) {
            SCOPED_TRACE(overwriting ? "/r" : "appending");
            const program_run packed = run_prelvik(
                dir, overwriting ? std::vector<std::string>{"nodelist.z62", "/r"} : std::vector<std::string>{"nodelist.z62"},
                c.setup);
            EXPECT_EQ(packed.status, 2) << packed.output;
            EXPECT_NE(packed.output.find("Библиотека архивов не загружается, архив не прочитан: установите пакет libarchive13 "
                                         "или распакуйте список: nodelist.z62\n"),
                      std::string::npos)
                << packed.output;
            EXPECT_NE(packed.output.find(c.reason), std::string::npos) << packed.output;
            EXPECT_EQ(read_file(dir + "/gate.usr"), expected);
            EXPECT_EQ(new_lists_left(dir), "");
        }
        remove_scratch_dir(dir);
    }
}
