// The shipped help file against the button pictures the build typeset and drew for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

#include "wizards/core/command_helper.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;

const fs::path kStaged = QUIRE_STAGE_DIR;

uint32_t Little32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return v;
}

void CollectPalettes(const std::vector<HelperMenuEntry>& entries, std::set<int>& palettes) {
    for (const HelperMenuEntry& e : entries)
        e.popup ? CollectPalettes(e.entries, palettes) : void(palettes.insert(e.palette));
}

// Every palette the menu or a switch button reaches reads without complaint, and its
// picture strip holds one image per button in each palette's cell width.
TEST(CommandHelperData, EveryReachablePaletteHasItsPictures) {
    std::ifstream menuIn(kStaged / "QUIREHLP.INI", std::ios::binary);
    ASSERT_TRUE(menuIn) << "the help file is not staged";
    const HelperMenu menu = ReadHelperMenu(menuIn);
    EXPECT_TRUE(menu.problems.empty());
    std::set<int> pending;
    CollectPalettes(menu.entries, pending);
    pending.insert(0);
    std::set<int> seen;
    bool alphaFound = false;
    while (!pending.empty()) {
        const int number = *pending.begin();
        pending.erase(pending.begin());
        if (!seen.insert(number).second)
            continue;
        std::ifstream in(kStaged / "QUIREHLP.INI", std::ios::binary);
        const HelperPaletteResult result = ReadHelperPalette(in, number);
        ASSERT_TRUE(result.palette) << result.error;
        for (const HelperButton& b : result.palette->buttons) {
            if (b.switchesPalette)
                pending.insert(b.target);
            alphaFound = alphaFound || b.text == "\\alpha";
        }
        std::ifstream bmp(kStaged / "QUIREHLP" / result.palette->picture, std::ios::binary);
        ASSERT_TRUE(bmp) << result.palette->picture;
        std::string header(26, '\0');
        bmp.read(header.data(), 26);
        ASSERT_EQ(header.substr(0, 2), "BM") << result.palette->picture;
        const uint32_t width = Little32(header, 18);
        EXPECT_EQ(width % uint32_t(result.palette->count), 0u) << result.palette->picture;
        EXPECT_GE(width / uint32_t(result.palette->count), 16u) << result.palette->picture;
    }
    EXPECT_GE(seen.size(), 8u);
    EXPECT_TRUE(alphaFound);
}

}  // namespace
}  // namespace quire::wizards
