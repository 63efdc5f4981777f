// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz entry points run over their seed corpus and over a few hostile
// inputs in every test run, so that a reader that breaks its promises is
// noticed without a fuzzer.
#include "rooms/fuzz_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "roomview/layout_fuzz.h"
#include "tests/support/temp_dir.h"

namespace kora {
namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

void Feed(Entry entry, const std::string& bytes) {
    EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

TEST(FuzzEntries, SeedCorpusAndHostileInputs) {
    struct Case {
        const char* corpus;
        Entry entry;
    };
    const Case cases[] = {{"fuzz/corpus/fuzz_rooms", FuzzRoomsFile},
                          {"fuzz/corpus/fuzz_workstations", FuzzWorkstationsFile},
                          {"fuzz/corpus/fuzz_layout", FuzzLayoutFile}};
    std::mt19937 zufall(4711);
    for (const auto& c : cases) {
        int seeds = 0;
        for (const auto& f : std::filesystem::directory_iterator(std::string(KORA_SOURCE_DIR) + "/" + c.corpus)) {
            std::string seed = test::ReadFile(f.path().string());
            Feed(c.entry, seed);
            ++seeds;
            // Mutations of the seed: bytes flipped, cut short, doubled.
            for (int m = 0; m < 50; ++m) {
                std::string x = seed;
                for (int k = 0; k < 4 && !x.empty(); ++k) x[zufall() % x.size()] = static_cast<char>(zufall());
                Feed(c.entry, x);
                Feed(c.entry, x.substr(0, zufall() % (x.size() + 1)));
            }
            Feed(c.entry, seed + seed);
        }
        EXPECT_GT(seeds, 0) << c.corpus;
        Feed(c.entry, "");
        Feed(c.entry, std::string(200000, '\0'));
        Feed(c.entry, "[Programm]\nRaumanzahl=2147483647\n[Layout]\nRaumanzahl=1\nRaumnamen=R101\n[R101]\n"
                     "PC-Anzahl=2147483647\nWidth=-5\nThumbnailWidth=99999999\nClient0=pc01,-7,99999999999\n");
    }
}

}  // namespace
}  // namespace kora
