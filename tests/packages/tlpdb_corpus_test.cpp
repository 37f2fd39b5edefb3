// The committed fuzzing corpora of the package database reader and the package description
// scanner, replayed through their entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/tlpdb_fuzz.h"
#include "fuzz/tpm_fuzz.h"

// Every corpus file is replayed through its fuzz entry at each length from zero up to its full
// size, so every truncation runs as well as the whole input. A false return fails the test with
// the path and the cut.
TEST(PackageCorpora, EveryInputAndEveryPrefixKeepsTheReadersInvariants) {
    // Pairs each corpus folder, relative to QUIRE_TEST_DATA, with the fuzz entry that takes raw
    // bytes and their count.
    const struct {
        const char* folder;
        bool (*run)(const uint8_t*, size_t);
    } corpora[] = {{"packages/tlpdb_corpus", quire::packages::fuzz::RunTlpdb},
                   {"packages/tpm_corpus", quire::packages::fuzz::RunTpm}};
    for (const auto& corpus : corpora) {
        int inputs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(QUIRE_TEST_DATA) / corpus.folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            for (size_t cut = 0; cut <= bytes.size(); ++cut)
                ASSERT_TRUE(corpus.run(bytes.data(), cut)) << entry.path() << " cut at " << cut;
            ++inputs;
        }
        // At least three inputs are required per folder, so an empty or misplaced corpus fails
        // instead of passing with nothing replayed.
        EXPECT_GE(inputs, 3) << corpus.folder;
    }
}
