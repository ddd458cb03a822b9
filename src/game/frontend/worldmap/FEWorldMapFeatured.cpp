/*
 * Draws a row number for the featured character from the whole part of the career level and
 * bRandom, and looks up that row's clip and texture names in a static table. The row number is the
 * one link between the two functions.
 */
#include "game/frontend/worldmap/FEWorldMapFeatured.h"

#include "game/core/math/bRandom.h"

#include <cmath>

namespace FE {

int32_t ChooseFeaturedRow(float careerLevel)
{
    const int32_t v = int32_t(std::floor(careerLevel));
    // This first draw is made at every level, as it leads the test. Level 8.7 gives v = 8: a draw
    // of 1 ends in row 0 or 1, a draw of 0 in one of 8, 5, 2 and 6.
    if (bRandom(2) == 1 || v <= 1 || v == 3 || v > 18)
        return (bRandom(4) & 1) != 0 ? 1 : 0;
    switch (v) {
    case 2:
    case 6: return bRandom(2) == 0 ? 8 : 4;
    case 4: return 0;
    case 5:
    case 7:
    case 9: return 8;
    case 8: {
        static constexpr int32_t kRows[4] = {8, 5, 2, 6};
        return kRows[bRandom(4)];
    }
    case 10: return 6;
    case 11: return bRandom(2) == 0 ? 5 : 2;
    case 12: {
        static constexpr int32_t kRows[3] = {2, 8, 6};
        return kRows[bRandom(3)];
    }
    case 13: return bRandom(2) == 0 ? 8 : 5;
    case 14: {
        static constexpr int32_t kRows[5] = {8, 3, 2, 6, 5};
        return kRows[bRandom(5)];
    }
    case 15: return bRandom(2) == 0 ? 8 : 3;
    // Levels 16, 17 and 18 land here: the test at the top has already taken 1 and below, 3, and
    // above 18.
    default: {
        static constexpr int32_t kRows[6] = {8, 5, 2, 6, 4, 3};
        return kRows[bRandom(6)];
    }
    }
}

const FEWMFeaturedRow& FeaturedRow(int32_t row)
{
#define NR_FEATURED_ROW(name)                                                                              \
    {"leftMover.mci_" name "_person", "WM_FEATURED_" name "_PERSON", "leftMover.mci_" name "_car",           \
     "WM_FEATURED_" name "_CAR"}
    static const FEWMFeaturedRow kRows[kFeaturedRows] = {
        NR_FEATURED_ROW("drifter"), NR_FEATURED_ROW("mechanic"), NR_FEATURED_ROW("informant"),
        NR_FEATURED_ROW("rookie"),  NR_FEATURED_ROW("veteran"),  NR_FEATURED_ROW("courier"),
        NR_FEATURED_ROW("hustler"), NR_FEATURED_ROW("captain"),  NR_FEATURED_ROW("sergeant")};
#undef NR_FEATURED_ROW
    return kRows[row >= 0 && row < kFeaturedRows ? row : 0];
}

} // namespace FE
