// Tests of the seen-names store: which records are dropped, and the passes that pace the sign.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/progress_sign.h"
#include "support/files.h"
#include "support/streams.h"
#include "support/texts.h"
#include "userlist/seen_names.h"

namespace {

// The store the tests here look names up in.
seen_names& store()
{
    static seen_names names{};
    return names;
}

void fresh_store()
{
    close_seen_names(store());
    create_seen_names(store());
}

name_answer look_up(const std::string& record)
{
    name_key key;
    key_record(record, key);
    return add_keyed_name(store(), key);
}

std::string rec(const std::string& name)
{
    return " 2:50/1.0           " + name;
}

TEST(SeenNames, FirstOccurrenceWinsByTheNameRules)
{
    const struct {
        const char* what;
        std::vector<std::string> records;
        std::vector<int> answers; // 1: seen before, 0: new
    } cases[] = {
        {"Latin letters fold", {rec("John Doe"), rec("JOHN DOE"), rec("john doe")}, {0, 1, 1}},
        {"Cyrillic letters do not fold", {rec(cp866("Иван Петров")), rec(cp866("ИВАН ПЕТРОВ")), rec(cp866("Иван Петров"))}, {0, 0, 1}},
        {"inner spacing counts", {rec("Ann Lee"), rec("Ann  Lee"), rec("AnnLee")}, {0, 0, 0}},
        {"outer spacing does not", {rec("Ann Lee"), rec("Ann Lee   "), " 2:50/2.0   Ann Lee"}, {0, 1, 1}},
        {"empty names are always new", {rec(""), rec(""), " 2:50/1.0", rec("")}, {0, 0, 0, 0}},
        {"digits and punctuation are exact", {rec("Op-1"), rec("op-1"), rec("Op_1"), rec("Op-2")}, {0, 1, 0, 0}},
        {"a repeat after many others", {rec("A"), rec("B"), rec("C"), rec("D"), rec("a")}, {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_store();
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(c.records[i]);
            EXPECT_EQ(look_up(c.records[i]).result, c.answers[i]);
        }
    }
    close_seen_names(store());
}

TEST(SeenNames, NamesOfTheOldListAreSeen)
{
    const std::string dir = make_scratch_dir();
    write_file(dir + "/gate.usr", ";\r\n; header\r\n\r\n" + rec("Old Name") + "\r\n   \r\n" + rec("Second  ") + "\r\n");
    fresh_store();
    seed_from_file(store(), dir + "/gate.usr");
    EXPECT_EQ(look_up(rec("OLD NAME")).result, 1);
    EXPECT_EQ(look_up(rec("Second")).result, 1);
    EXPECT_EQ(look_up(rec("header")).result, 0);
    // A missing user list seeds nothing.
    fresh_store();
    seed_from_file(store(), dir + "/missing.usr");
    EXPECT_EQ(look_up(rec("Old Name")).result, 0);
    close_seen_names(store());
}

// Names fed as a run feeds them, each at its 64 bytes of the list, with
// the forecast a list's read keeps; returns how often the index grew once
// the first names were made room for.
int feed_names(seen_names& names, std::int64_t first, std::int64_t entries, std::int64_t distinct, bool old_list)
{
    const std::int64_t bytes = entries * 64;
    std::int64_t counted = 0;
    name_forecast forecast = begin_name_forecast(names, bytes, 0);
    std::size_t size = names.table_size;
    int grown = 0;
    name_key key;
    for (std::int64_t i = 0; i < entries; ++i) {
        update_name_forecast(names, forecast, (i + 1) * 64, counted);
        grown += names.table_size != size ? 1 : 0;
        size = names.table_size;
        // Repeats come spread through the list, as in a real one.
        key_record(rec("Name " + std::to_string(first + i * distinct / entries)), key);
        if (old_list) {
            EXPECT_TRUE(remember_old_key(names, key));
            ++counted;
        } else if (add_keyed_name(names, key).result == NAME_NEW) {
            ++counted;
        }
        grown += names.table_size != size ? 1 : 0;
        size = names.table_size;
    }
    return grown;
}

// The index is sized by the names a first share of each list brings: over
// an old list far larger or far smaller than the list, or none, it grows
// at most once in a list and ends neither short of room nor far past it.
TEST(SeenNamesIndex, GrowsAtMostOnceAListAndHoldsNoRoomItDoesNotNeed)
{
    const struct {
        const char* what;
        std::int64_t old_names; // the old list's, names 0 on
        std::int64_t first;     // the list's first name
        std::int64_t entries;
        std::int64_t distinct; // names among the entries
    } cases[] = {
        {"a new list", 0, 0, 300000, 300000},
        {"a list whose names come twice", 0, 0, 300000, 150000},
        {"a list of 1,500,000 entries", 0, 0, 1500000, 1500000},
        {"an old list far larger, the list's names in it", 400000, 1000, 50000, 50000},
        {"an old list far smaller, the list's names new", 5000, 5000, 300000, 300000},
        {"the old list's own names again", 300000, 0, 300000, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_store();
        seen_names& names = store();
        if (c.old_names > 0)
            feed_names(names, 0, c.old_names, c.old_names, true);
        const std::size_t before = names.table_size;
        EXPECT_LE(feed_names(names, c.first, c.entries, c.distinct, false), 1);
        if (c.first + c.distinct <= c.old_names) {
            EXPECT_EQ(names.table_size, before) << "the names were all there";
        }
        // Room for the names held at seven tenths, and less than twice that.
        EXPECT_GE(names.table_size * 7, names.table_used * 10);
        EXPECT_LT(names.table_size, names.table_used * 10 / 7 * 2);
    }
    close_seen_names(store());
}

TEST(SeenNamesPasses, FramesFallWhereTheSearchWouldDrawThem)
{
    fresh_store();
    // The first record of a run, with an empty store, still makes step 0.
    const name_answer first = look_up(rec("First"));
    EXPECT_EQ(first.result, NAME_NEW);
    EXPECT_EQ(last_frame_of_search(0, first.passes), 0);
    EXPECT_EQ(first.passes, 1u);
    // 30 new names make 1 + 2 + ... + 30 = 465 passes: steps 0 to 400, then 1 to 64.
    fresh_store();
    std::vector<std::pair<int, int>> frames; // record, step
    std::uint64_t total = 0;
    for (int i = 0; i < 30; ++i) {
        const name_answer answer = look_up(rec(join({"Name ", std::to_string(i)})));
        EXPECT_EQ(answer.result, NAME_NEW);
        const int frame = last_frame_of_search(total, answer.passes);
        total += answer.passes;
        if (frame >= 0)
            frames.emplace_back(i, frame);
    }
    EXPECT_EQ(total, 465u);
    // Step 100 falls in the 14th search (passes 92..105), and so on.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {13, 100}, {19, 200}, {24, 300}, {27, 400}};
    EXPECT_EQ(frames, expected);
    close_seen_names(store());
}

} // namespace
