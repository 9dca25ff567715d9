// Tests of the one escaping of every text shown: no byte a terminal could take as a command reaches it or the log, in any charset, and a library's reason ends with its last word.
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "archives/list_archive.h"
#include "console/text_cells.h"
#include "run/failure_words.h"
#include "support/files.h"
#include "support/program.h"
#include "support/texts.h"

namespace {

std::string escaped;

void gather(std::string_view bytes)
{
    escaped += bytes;
}

std::string escape(std::string_view bytes, bool utf8)
{
    escaped.clear();
    write_escaped(bytes, utf8, gather);
    return escaped;
}

TEST(Escaping, EveryByteATerminalCouldObeyIsEscapedInEveryCharset)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string utf8;  // as UTF-8 bytes are shown
        std::string eight; // as bytes of an 8-bit charset (ISO-8859, KOI8-R) are shown
    } cases[] = {
        {"C0 controls and DEL", "a\x1b[2J\x07\x7f" "b", "a\\x1b[2J\\x07\\x7fb", "a\\x1b[2J\\x07\\x7fb"},
        {"a C1 CSI as UTF-8", "x\xc2\x9b" "2J", "x\\xc2\\x9b2J", "x\xc2\\x9b2J"},
        {"a lone CSI byte", "x\x9b" "2J", "x\\x9b2J", "x\\x9b2J"},
        {"OSC and NEL bytes", "\x9d" "0;T\x85", "\\x9d0;T\\x85", "\\x9d0;T\\x85"},
        {"a cut UTF-8 character at the end", "ab\xd0", "ab\\xd0", "ab\xd0"},
        // Letters pass: Cyrillic in UTF-8, Latin-1's and KOI8-R's own above 0x9F.
        {"Cyrillic in UTF-8", "Список", "Список", "\xd0\xa1\xd0\xbf\xd0\xb8\xd1\\x81\xd0\xbe\xd0\xba"},
        {"8-bit letters", "\xe9t\xe9 \xf3\xcb", "\\xe9t\\xe9 \\xf3\\xcb", "\xe9t\xe9 \xf3\xcb"},
        {"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b", "\xc0\\x9b"},
        // A mark that turns the text's direction makes a name read as another.
        {"a right-to-left override", "x\xe2\x80\xaelmx.ndl", "x\\xe2\\x80\\xaelmx.ndl", "x\xe2\\x80\xaelmx.ndl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escape(c.bytes, true), c.utf8);
        EXPECT_EQ(escape(c.bytes, false), c.eight);
    }
}

TEST(Escaping, ALibrarysReasonEndsWithItsLastWordOnEveryRoad)
{
    walk_next failed{};
    failed.step = walk_step::damaged;
    failed.fault = walk_fault::damaged_archive;
    failed.where = "NODEDIFF.003";
    failed.words = "ZIP uncompressed data is wrong size (read 38322, expected 38314)\n";
    char text[FAILURE_WORDS_CAPACITY];
    EXPECT_EQ(walk_fault_words(failed, text),
              "NODEDIFF.003: Архив поврежден: \"ZIP uncompressed data is wrong size (read 38322, expected 38314)\"");
}

// The run's own output and its log, in a UTF-8, a Latin-1 and a KOI8-R
// locale: list names holding a CSI, an OSC and a NEL, as bytes of that
// charset and as a lone byte, reach none of them raw.
TEST(Escaping, NoControlByteOfAnyCharsetReachesTheOutputOrTheLog)
{
    const std::string dir = make_scratch_dir();
    const std::string locales = dir + "/locales";
    ASSERT_EQ(mkdir(locales.c_str(), 0755), 0);
    std::vector<std::string> names = {"C.UTF-8"};
    for (const auto& [source, charset, name] : {std::tuple{"en_US", "ISO-8859-1", "en_US.ISO-8859-1"},
                                                std::tuple{"ru_RU", "KOI8-R", "ru_RU.KOI8-R"}})
        if (std::system(("localedef -i " + std::string(source) + " -f " + charset + " " + locales + "/" + name +
                         " >/dev/null 2>&1").c_str()) == 0)
            names.push_back(name);
    if (names.size() < 3) {
        remove_scratch_dir(dir);
        GTEST_SKIP() << "needs localedef to make Latin-1 and KOI8-R locales";
    }
    write_file(dir + "/x\x9b" "2J.ndl", net_list(1, 1, "One"));
    write_file(dir + "/y\x9d" "0;T\x07.ndl", net_list(2, 2, "Two"));
    write_file(dir + "/z\x85\xc2\x9b.ndl", net_list(3, 3, "Three"));
    for (const std::string& locale : names) {
        SCOPED_TRACE(locale);
        const std::string command = "cd '" + dir + "' && LOCPATH='" + locales + "' LC_ALL=" + locale + " LANGUAGE= " +
            PRELVIK_BINARY + " --log run.log x*.ndl y*.ndl z*.ndl /r >out.txt 2>err.txt </dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
        for (const char* file : {"out.txt", "err.txt", "run.log"}) {
            const std::string text = read_file(dir + "/" + file);
            const bool utf8 = locale == "C.UTF-8";
            for (std::size_t i = 0; i < text.size();) {
                char32_t c = 0;
                const std::size_t n = utf8 ? next_character(text, i, c) : 1;
                if (!utf8)
                    c = static_cast<unsigned char>(text[i]);
                const bool invalid = utf8 && n == 1 && c >= 0x80;
                EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f && (c < 0x80 || c > 0x9f) && !invalid))
                    << file << ": character " << unsigned{c} << " at " << i << " in\n" << text;
                i += n;
            }
            if (std::string(file) != "err.txt") {
                EXPECT_NE(text.find("x\\x9b2J.ndl"), std::string::npos) << file << ":\n" << text;
            }
        }
        std::remove((dir + "/run.log").c_str());
    }
    remove_scratch_dir(dir);
}

} // namespace
