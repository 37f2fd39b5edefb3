// The committed fuzzing corpus replayed through the fuzzer's entry point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/font_reader_fuzz.h"

TEST(FontReaderCorpus, EveryInputKeepsTheReadersInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "preview/fuzz_corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_TRUE(quire::preview::fuzz::RunFontReaders(bytes.data(), bytes.size()))
            << entry.path();
        ++inputs;
    }
    EXPECT_GE(inputs, 3);
}
