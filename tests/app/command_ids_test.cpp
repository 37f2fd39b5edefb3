#include <gtest/gtest.h>

#include <iterator>

#include "app/core/command_ids.h"

using namespace quire::app::ids;

TEST(CommandIds, EveryCommandHasItsOwnIdAndAClashIsFound) {
    const auto [a, b] = FirstOverlap(kCommandTable, int(std::size(kCommandTable)));
    EXPECT_EQ(a, -1) << kCommandTable[a < 0 ? 0 : a].name << " and "
                     << kCommandTable[b < 0 ? 0 : b].name << " share an id";
    // The clash the table was made for: a folded id on an id of the original numbering.
    const CommandRange clash[] = {{Fold(32884), 1, "Inches"}, {116, 1, "TipOfTheDay"}};
    EXPECT_EQ(FirstOverlap(clash, 2), (std::pair{0, 1}));
    const CommandRange ranges[] = {{Fold(33000), 100, "FormatMenu"},
                                   {Fold(33010), 1, "MatchBrace"}};
    EXPECT_EQ(FirstOverlap(ranges, 2), (std::pair{0, 1}));
    // Every id fits a menu id and none is one of the toolkit's own.
    for (const CommandRange& r : kCommandTable) {
        EXPECT_GT(r.first, 0) << r.name;
        EXPECT_LT(r.first + r.count - 1, 0x8000) << r.name;
        EXPECT_FALSE(r.first < 6000 && r.first + r.count > 4999) << r.name;
    }
}
