// The committed fuzzing corpus of the package description scanner replayed through its entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/tpm_fuzz.h"

// Each corpus file is replayed through RunTpm at every prefix length, zero and full size included,
// and a false return fails with the path and cut. At least three files must be found, so an empty
// folder cannot pass unnoticed.
TEST(TpmCorpus, EveryInputAndEveryPrefixKeepsTheScannersInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "packages/tpm_corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            ASSERT_TRUE(quire::packages::fuzz::RunTpm(bytes.data(), cut))
                << entry.path() << " cut at " << cut;
        ++inputs;
    }
    EXPECT_GE(inputs, 3);
}
