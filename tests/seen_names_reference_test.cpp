// The indexed seen-names store against the linear reference, side by side.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "reference/linear_store.h"
#include "run/progress_sign.h"
#include "support/files.h"
#include "support/streams.h"
#include "support/texts.h"
#include "userlist/seen_names.h"

namespace {

// Names as the lists and old user lists bring them, with near and far repeats.
std::vector<std::string> name_pool(std::mt19937& rng)
{
    const std::vector<std::string> first = {"Anna", "Boris", "Chris", "Dmitri", "Elena", "mark", "Olga", "Yuri"};
    const std::vector<std::string> last = {"Lewis", "Petrov", "Smith", "Von Motz", "O'Neil", "Bauer"};
    const std::vector<std::string> cyrillic = {"Иван", "ИВАН", "иван", "Пётр", "ПЁТР", "Ольга", "ольга"};
    std::vector<std::string> pool;
    for (const std::string& f : first) {
        for (const std::string& l : last) {
            std::string n = f + " " + l;
            pool.push_back(n);
            for (char& c : n)
                if (rng() % 3 == 0 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
            // The second copy has about a third of its small Latin letters made capitals by
            // subtracting 32 (a, 97, becomes A, 65), so a name can come back in a mixed case that
            // both stores must judge alike.
            pool.push_back(n);
        }
    }
    for (const std::string& c : cyrillic) {
        pool.push_back(cp866(c));
        pool.push_back(cp866(c + " " + c));
    }
    // The edges: names empty or all spaces, outer spaces, a doubled inner space, and one letter in
    // both cases. The empty name stands twice, which doubles its chance of being drawn.
    pool.insert(pool.end(), {"", "", "   ", "Ann  Lee", "Ann Lee", " Ann Lee ", "Ann Lee   ", "x", "X", "Sysop@work"});
    return pool;
}

std::string random_record(std::mt19937& rng, const std::vector<std::string>& pool)
{
    const std::string& name = pool[rng() % pool.size()];
    switch (rng() % 8) {
    case 0:
        // At most 14 characters, short of offset 20 where the name starts in the other cases, so
        // this record has an address and no name.
        return " 2:5020/" + std::to_string(rng() % 9999) + ".0";
    case 1:
        return " 32000:32000/32000.0" + name; // the address meets the name
    default:
        std::string r = " 2:50/" + std::to_string(rng() % 999) + "." + std::to_string(rng() % 10);
        // The longest address here, 2:50/998.9 after its leading space, makes 11 characters, so
        // the resize only pads and never cuts; the name starts at offset 20, as it does after the
        // full-width address above.
        r.resize(20, ' ');
        return r + name;
    }
}

std::string random_user_list(std::mt19937& rng, const std::vector<std::string>& pool)
{
    std::string text;
    // 0 to 299 lines, so an empty list can come up too; about three lines in ten hold no record.
    const auto lines = static_cast<unsigned>(rng() % 300);
    for (unsigned i = 0; i < lines; ++i) {
        switch (rng() % 10) {
        case 0:
            text += "; comment\r\n";
            break;
        case 1:
            text += "\r\n";
            break;
        case 2:
            text += "    \r\n";
            break;
        default:
            text += random_record(rng, pool) + "\r\n";
        }
    }
    return text;
}

TEST(SeenNamesIndex, AgreesWithTheLinearSearchAfterEveryCall)
{
    const std::string dir = make_scratch_dir();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<std::string> pool = name_pool(rng);
        const std::string user_list = dir + "/gate" + std::to_string(seed) + ".usr";
        // Seeds 3 and 6 start both stores empty; 1, 2, 4 and 5 first load the same file into each.
        const bool seeded = seed % 3 != 0;
        if (seeded)
            write_file(user_list, random_user_list(rng, pool));

        const auto names = std::make_unique<seen_names>();
        create_seen_names(*names);
        std::uint64_t total = 0;
        linear_store ref{};
        if (seeded) {
            seed_from_file(*names, user_list);
            linear_seed(ref, user_list);
        }
        for (int call = 0; call < 1500; ++call) {
            const std::string record = random_record(rng, pool);
            name_key key;
            key_record(record, key);
            const name_answer got = add_keyed_name(*names, key);
            const int want = linear_add(ref, record);
            ASSERT_EQ(got.result, want) << "call " << call << ": " << record;
            // The passes pace the sign as the search through the file did.
            ASSERT_EQ(last_frame_of_search(total, got.passes), ref.last_frame) << "call " << call;
            // Added only after the frame check, which needs the passes made before this call: with
            // total at 91, a search of 14 passes covers passes 92 to 105.
            total += got.passes;
            ASSERT_EQ(total, ref.passes) << "call " << call;
        }
        close_seen_names(*names);
    }
}

} // namespace
