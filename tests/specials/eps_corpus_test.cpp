// The committed corpus of the EPS reader's fuzzer, replayed through its entry point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/eps_fuzz.h"

TEST(EpsCorpus, EveryInputKeepsTheReadersInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "specials/eps_corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // Every prefix too: a header cut short, a section cut in its binary data.
        for (size_t cut = 0; cut <= bytes.size(); cut += cut < 64 ? 1 : 13)
            EXPECT_TRUE(quire::specials::fuzz::RunEpsReader(bytes.data(), cut))
                << entry.path() << " cut at " << cut;
        EXPECT_TRUE(quire::specials::fuzz::RunEpsReader(bytes.data(), bytes.size()))
            << entry.path();
        ++inputs;
    }
    EXPECT_GE(inputs, 3);
}
