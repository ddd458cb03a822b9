// The performance shop's rules: slider positions and shown values, the purchase decision (a level
// below the installed one is refused), package prices by variant, and photo mode's zoom limits.
#include "game/frontend/garage/PerformanceRules.h"
#include "game/frontend/garage/PhotoModeZoom.h"

#include <gtest/gtest.h>

#include <string>

namespace performancerulestest {
using PerformanceRules::SliderPosition;
using PerformanceRules::SliderValue;
using PerformanceRules::SliderValueText;
using PerformanceRules::SliderCount;
using PerformanceRules::Purchase;
using PerformanceRules::Decide;
using PerformanceRules::DecisionState;
using PerformanceRules::kDowngradeKey;
using PerformanceRules::InstalledPackageLevel;
using PerformanceRules::InstalledPartLevel;
using PerformanceRules::PackagePrice;
using PerformanceRules::ReducedPrice;
using PerformanceRules::PackageCategory;
using PerformanceRules::PackagePartLevel;
using PerformanceRules::CategorySlot;

TEST(PerformanceSliders, ValuesMapToPositionsAndBack)
{
    EXPECT_FLOAT_EQ(SliderPosition(-1.0f), -0.75f);
    EXPECT_FLOAT_EQ(SliderPosition(1.0f), 260.0f);
    // The mapping is linear, so zero lands midway between the ends: (-0.75 + 260) / 2 = 129.625,
    // and one unit of value covers 130.375 of travel.
    EXPECT_FLOAT_EQ(SliderPosition(0.0f), 129.625f);
    // A round trip through both conversions: 0.3 becomes 129.625 + 0.3 x 130.375 = 168.7375 and
    // must come back as 0.3, give or take float rounding.
    for (float v : {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f})
        EXPECT_NEAR(SliderValue(SliderPosition(v)), v, 1e-6f);
}

TEST(PerformanceSliders, ShownValueUsesTheNegativeFormatBelowZero)
{
    char text[64];
    // The text is ten times the value's magnitude to one decimal. Below zero the minus sign has to
    // come from the format passed in, so -0.25 with the bracket format reads <2.5>.
    SliderValueText(text, sizeof text, -1.0f, "minus {0:f.1}");
    EXPECT_STREQ(text, "minus 10.0");
    SliderValueText(text, sizeof text, 0.0f, "minus {0:f.1}");
    EXPECT_STREQ(text, "0.0");
    SliderValueText(text, sizeof text, 0.55f, "minus {0:f.1}");
    EXPECT_STREQ(text, "5.5");
    SliderValueText(text, sizeof text, -0.25f, "<{0:f.1}>");
    EXPECT_STREQ(text, "<2.5>");
}

TEST(PerformanceSliders, AtMostFiveSlidersAreFilled)
{
    EXPECT_EQ(SliderCount(3), 3);
    EXPECT_EQ(SliderCount(5), 5);
    EXPECT_EQ(SliderCount(9), 5);
    EXPECT_EQ(SliderCount(-2), 0);
}

TEST(PerformancePurchase, DecisionForAChosenLevel)
{
    struct Case {
        int installed, level;
        bool locked;
        int32_t price, cash;
        Purchase decision;
        bool package;
        int32_t state;
    };
    // The rows pin the order of the checks. The downgrade test comes before the lock, so a locked
    // level 1 under an installed level 2 is still a downgrade, while the same lock with nothing
    // installed (-1) gives kNothing. A zero price installs at once even with no cash, and a price
    // one above the cash is refused.
    const Case cases[] = {
        // Level 1 with level 2 installed: the downgrade message, nothing bought.
        {2, 1, false, 0, 1000, Purchase::kDowngrade, false, 10},
        {2, 1, true, 500, 1000, Purchase::kDowngrade, false, 10},
        {6, 5, false, 100, 1000, Purchase::kDowngrade, true, 10},
        {-1, 1, true, 100, 1000, Purchase::kNothing, false, -1},
        {1, 1, false, 0, 0, Purchase::kInstallNow, false, -1},
        {-1, 2, false, 1000, 1000, Purchase::kConfirm, false, 4}, // cash equal to the price
        {-1, 4, false, 1000, 1000, Purchase::kConfirm, true, 9},
        {-1, 3, false, 1001, 1000, Purchase::kNoCash, false, 8},
    };
    // The package flag separates the two confirmations, 4 for a part and 9 for a package; a
    // downgrade gives 10 either way. kNothing and kInstallNow both yield -1.
    for (const Case& c : cases) {
        const Purchase d = Decide(c.installed, c.level, c.locked, c.price, c.cash);
        EXPECT_EQ(d, c.decision) << c.installed << " " << c.level;
        EXPECT_EQ(DecisionState(d, c.package), c.state);
    }
    EXPECT_EQ(kDowngradeKey, 0xEAEC0050u);
}

TEST(PerformancePurchase, LevelsPricesAndMappings)
{
    // The three flags stand for package levels 4, 5 and 6 in that order, and the highest one set
    // wins.
    const bool none[3] = {false, false, false}, four[3] = {true, false, false}, five6[3] = {true, true, true};
    EXPECT_EQ(InstalledPackageLevel(none), -1);
    EXPECT_EQ(InstalledPackageLevel(four), 4);
    EXPECT_EQ(InstalledPackageLevel(five6), 6);
    EXPECT_EQ(InstalledPartLevel(0), -1);
    EXPECT_EQ(InstalledPartLevel(2), 2);
    EXPECT_EQ(InstalledPartLevel(4), -1);
    const float prices[4] = {100.9f, 200.0f, 300.0f, 400.0f};
    // The variant counts from 1 and the price is cut to a whole number, so 100.9 costs 100. A
    // variant outside the table, such as 7, falls back to the first price.
    EXPECT_EQ(PackagePrice(prices, 1), 100);
    EXPECT_EQ(PackagePrice(prices, 3), 300);
    EXPECT_EQ(PackagePrice(prices, 7), 100);
    // The second argument is the share taken off, not the share left to pay.
    EXPECT_EQ(ReducedPrice(1000, 0.25f), 750);
    const int categories[] = {2, 5, 4, 3, 7, 6, 1, 0};
    for (int type = 0; type < 8; ++type)
        EXPECT_EQ(PackageCategory(type), categories[type]);
    EXPECT_EQ(PackagePartLevel(0), 1);
    EXPECT_EQ(PackagePartLevel(3), 0);
    EXPECT_EQ(CategorySlot(1), 105);
    // Slots are not the category plus a constant: from category 1 to 7 the slot rises by seven,
    // not six. An unknown category gives -1, which must not be used as an index.
    EXPECT_EQ(CategorySlot(7), 112);
    EXPECT_EQ(CategorySlot(8), -1);
}

TEST(PhotoModeZoomLimits, ZoomingStopsAtTheLimitsOfEachKind)
{
    struct Case {
        int kind;
        float minimum, maximum;
    };
    for (const Case& c : {Case{0, 2.0f, 20.0f}, Case{1, 5.0f, 10.0f}}) {
        PhotoModeZoom::Zoom zoom(c.kind);
        EXPECT_FLOAT_EQ(zoom.Get().minimum, c.minimum);
        EXPECT_FLOAT_EQ(zoom.Get().maximum, c.maximum);
        // Only the current position is tested and the step is not shortened to fit: 0.1 below the
        // maximum still returns the full 0.5. Zooming out counts upward, zooming in downward.
        EXPECT_FLOAT_EQ(zoom.ZoomOut(0.5f, c.maximum - 0.1f), 0.5f);
        EXPECT_FLOAT_EQ(zoom.ZoomOut(0.5f, c.maximum), 0.0f);
        EXPECT_FLOAT_EQ(zoom.ZoomIn(0.5f, c.minimum + 0.1f), -0.5f);
        EXPECT_FLOAT_EQ(zoom.ZoomIn(0.5f, c.minimum), 0.0f);
        // Each excursion past a limit stops the zoom once.
        EXPECT_FALSE(zoom.Upkeep(c.minimum));
        // Upkeep remembers that it has reported, so these calls depend on their order. Standing
        // exactly on a limit counts as inside.
        EXPECT_TRUE(zoom.Upkeep(c.maximum + 0.01f));
        EXPECT_FALSE(zoom.Upkeep(c.maximum + 0.02f));
        EXPECT_FALSE(zoom.Upkeep(c.maximum));
        EXPECT_TRUE(zoom.Upkeep(c.minimum - 0.01f));
    }
}

} // namespace performancerulestest
