// The committed fuzzing corpora replayed through the fuzzers' entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/dvi_fuzz.h"
#include "fuzz/font_reader_fuzz.h"

TEST(FontReaderCorpus, EveryInputKeepsTheReadersInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "preview/fuzz_corpus";
    int inputs = 0;
    // directory_iterator throws when the corpus folder is missing, which fails the test rather
    // than passing it with no inputs.
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_TRUE(quire::preview::fuzz::RunFontReaders(bytes.data(), bytes.size()))
            << entry.path();
        ++inputs;
    }
    // Guards against a corpus folder that is present but nearly empty and so passes without
    // testing anything.
    EXPECT_GE(inputs, 3);
}

TEST(DviCorpus, EveryInputKeepsTheDocumentsInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "preview/dvi_corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_TRUE(quire::preview::fuzz::RunDviDocument(bytes.data(), bytes.size()))
            << entry.path();
        // Every prefix of a real file is refused or read without breaking an invariant.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
            EXPECT_TRUE(quire::preview::fuzz::RunDviDocument(bytes.data(), cut))
                << entry.path() << " cut at " << cut;
        ++inputs;
    }
    // Like the font corpus, at least three files must have been replayed.
    EXPECT_GE(inputs, 3);
}
