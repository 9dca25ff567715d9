// Tests of the user list file: header, opening modes, the mended end of an old list.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "system/byte_stream.h"
#include "support/files.h"
#include "support/texts.h"
#include "userlist/user_list.h"

namespace {

// The expected header comes from the library itself, so a change to its wording breaks no test
// here; what gets checked is that nothing stands before or after it.
const std::string HEADER = user_list_header();

TEST(UserList, OverwriteStartsWithExactlyTheHeader)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", "old contents\r\n");
    failure_reason why{};
    const auto list = std::make_unique<user_list_state>();
    ASSERT_EQ(find_user_list(*list, dir + "/gate.usr", why), user_list_problem::none);
    ASSERT_TRUE(open_user_list(*list, list_mode::overwrite, why));
    write_user_list_header(*list);
    EXPECT_EQ(read_file(dir + "/gate.usr"), "old contents\r\n");
    ASSERT_EQ(finish_user_list(*list, why), replace_result::done);
    release_user_list(*list);
    EXPECT_EQ(read_file(dir + "/gate.usr"), HEADER);
}

TEST(UserList, AppendKeepsEveryByteAndMendsAMissingLineEnd)
{
    const struct {
        const char* what;
        std::string before;
        bool add_record;
        std::string after;
    } cases[] = {
        {"missing file is created empty", "<missing>", false, ""},
        {"missing file gets the record without header", "<missing>", true, " 1:2/3.0            A\r\n"},
        {"whole old list", "; x\r\n 1:1/1.0            B\r\n", true, "; x\r\n 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"old last line without line end", " 1:1/1.0            B", true, " 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"old last line ending in a lone CR", " 1:1/1.0            B\r", true, " 1:1/1.0            B\r 1:2/3.0            A\r\n"},
        {"a DOS end mark goes", " 1:1/1.0            B\r\n\x1a", true, " 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"several end marks go, even with nothing added", " 1:1/1.0            B\r\n\x1a\x1a\x1a", false, " 1:1/1.0            B\r\n"},
        {"an end mark behind a glued line", " 1:1/1.0            B\x1a", true, " 1:1/1.0            B\r\n 1:2/3.0            A\r\n"},
        {"a record added by hand without a line end at a page's end stays", std::string(4096 - 16, ';') + "\r\n 2:50/1.0  Cut",
         true, std::string(4096 - 16, ';') + "\r\n 2:50/1.0  Cut\r\n 1:2/3.0            A\r\n"},
        {"a comment cut at a page's end stays", std::string(4096 - 16, ';') + "\r\n; not a reco", true,
         std::string(4096 - 16, ';') + "\r\n; not a reco\r\n 1:2/3.0            A\r\n"},
        {"nothing added leaves the file as it was", " 1:1/1.0            B", false, " 1:1/1.0            B"},
        {"odd bytes stay", std::string("\x1a\0\xff", 3), true, std::string("\x1a\0\xff", 3) + "\r\n 1:2/3.0            A\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_scratch_dir();
        if (c.before != "<missing>")
            write_file(dir + "/gate.usr", c.before);
        failure_reason why{};
        const auto list = std::make_unique<user_list_state>();
        ASSERT_EQ(find_user_list(*list, dir + "/gate.usr", why), user_list_problem::none);
        ASSERT_TRUE(open_user_list(*list, list_mode::append, why));
        if (c.add_record)
            write_user_record(*list, " 1:2/3.0            A");
        ASSERT_EQ(finish_user_list(*list, why), replace_result::done);
        release_user_list(*list);
        EXPECT_EQ(read_file(dir + "/gate.usr"), c.after);
    }
}


} // namespace
