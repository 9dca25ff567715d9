// Tests of why a packed list could not be read, as the operator is told it: the program's words in the run's language, the library's own quoted behind.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/files.h"
#include "support/program.h"

namespace {

// A list long enough that its packed bytes can be cut or damaged inside the data.
std::string long_list()
{
    std::string list = "Zone,2\r\nHost,50\r\n";
    for (int node = 1; node <= 3000; ++node)
        list += "," + std::to_string(node) + ",Sys,Town,Name_" + std::to_string(node * 7919) + ",-,300\r\n";
    return list;
}

TEST(ArchiveReasons, APackedListThatCannotBeReadIsSaidInTheRunsLanguage)
{
    const std::string gz = archive_bytes(packing::gzip, {{"nodelist.362", long_list()}});
    std::string xz = archive_bytes(packing::xz, {{"nodelist.362", long_list()}});
    for (std::size_t at = xz.size() / 3; at < xz.size() / 3 + 64; ++at)
        xz[at] = static_cast<char>(xz[at] ^ 0x5a);
    const struct {
        const char* what;
        std::string bytes;
        bool english;
        std::string reason; // the line of the reason begins so
    } cases[] = {
        {"gzip cut short", gz.substr(0, gz.size() / 2), false, "Сжатые данные обрываются раньше своего конца\n"},
        {"gzip cut short, in English", gz.substr(0, gz.size() / 2), true, "The compressed data breaks off before its end\n"},
        {"xz damaged: the library's words quoted", xz, false, "Сжатые данные повреждены: \""},
        {"xz damaged, in English", xz, true, "The compressed data is damaged: \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        write_file(dir + "/gate.usr", "keep\r\n");
        write_file(dir + "/list.pk", c.bytes);
        const program_run_apart run = run_prelvik_apart(dir, {"-q", "list.pk", "/r"}, [&] {
            if (c.english)
                setenv("LC_MESSAGES", "en_US.UTF-8", 1);
        });
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("list.pk\n" + c.reason), std::string::npos) << run.err;
        EXPECT_EQ(read_file(dir + "/gate.usr"), "keep\r\n");
        remove_scratch_dir(dir);
    }
}

} // namespace
