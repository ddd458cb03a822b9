/*
 * Checks how a car's display name and logo keys are chosen: the most specific text or texture key
 * wins if the callback knows it, and otherwise a plainer or generic one is returned. Each test
 * clears the shared set of known keys, then inserts keys one by one and watches the answer change.
 */
#include "game/core/string/bStringHash.h"
#include "game/data/dal/FECarInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The callback reads this set, so keys left by one test would change the next one's answers unless
// cleared.
std::set<uint32_t> gCarDbInfoKnown;
bool CarDbInfoKnown(uint32_t key) { return gCarDbInfoKnown.count(key) != 0; }

} // namespace

TEST(CarDbInfo, DisplayNameKeys)
{
    gCarDbInfoKnown.clear();
    EXPECT_EQ(FECarInfo::DisplayNameKey("player_cop", "A", "B", false, CarDbInfoKnown), 0xFC42B1FBu);
    EXPECT_EQ(FECarInfo::DisplayNameKey("player_firetruck", nullptr, nullptr, true, CarDbInfoKnown), 0xCD916983u);
    // An empty maker gives the empty text, not a key built from half a name.
    EXPECT_EQ(FECarInfo::DisplayNameKey("car", "", "gt", false, CarDbInfoKnown), FECarInfo::kEmptyText);
    EXPECT_EQ(FECarInfo::DisplayNameKey("car", "ACME", "GT", true, CarDbInfoKnown), bStringHash("CARNAME_ACME_GT"));
    gCarDbInfoKnown.insert(bStringHash("CARNAME_ACME_GT_EUROPE"));
    EXPECT_EQ(FECarInfo::DisplayNameKey("car", "ACME", "GT", true, CarDbInfoKnown),
              bStringHash("CARNAME_ACME_GT_EUROPE"));
    // The _EUROPE key is still known here, but it is used only when the flag is true.
    EXPECT_EQ(FECarInfo::DisplayNameKey("car", "ACME", "GT", false, CarDbInfoKnown), bStringHash("CARNAME_ACME_GT"));
}

TEST(CarDbInfo, LogosFallBackToGenericTextures)
{
    gCarDbInfoKnown.clear();
    const uint32_t generic128 = bStringHashUpper("GENERIC_LOGO_128");
    EXPECT_EQ(FECarInfo::ManufacturerLogoKey("acme", false, CarDbInfoKnown), generic128);
    // The named key comes back although the known set is empty; the same call with false falls to
    // the generic texture.
    EXPECT_EQ(FECarInfo::ManufacturerLogoKey("acme", true, CarDbInfoKnown), bStringHashUpper("CARSELECT_MANUFACTURER_ACME"));
    EXPECT_EQ(FECarInfo::ManufacturerLogoKey("", true, CarDbInfoKnown), generic128);
    EXPECT_EQ(FECarInfo::SecondaryLogoKey("acme", true, CarDbInfoKnown), bStringHashUpper("GENERIC_LOGO_256"));
    gCarDbInfoKnown.insert(bStringHashUpper("SECONDARY_LOGO_ACME"));
    EXPECT_EQ(FECarInfo::SecondaryLogoKey("acme", true, CarDbInfoKnown), bStringHashUpper("SECONDARY_LOGO_ACME"));
    gCarDbInfoKnown.insert(bStringHashUpper("SECONDARY_LOGO_ACME_EUROPE"));
    EXPECT_EQ(FECarInfo::SecondaryLogoKey("acme", true, CarDbInfoKnown), bStringHashUpper("SECONDARY_LOGO_ACME_EUROPE"));
    EXPECT_EQ(FECarInfo::SecondaryLogoKey("acme", false, CarDbInfoKnown), bStringHashUpper("SECONDARY_LOGO_ACME"));
    // Room for nine characters and the terminator, so the longer name must be cut to "MAP_MANUF"
    // and still end in a zero.
    char logo[10];
    FECarInfo::WorldMapLogo("acme", logo, sizeof(logo));
    EXPECT_STREQ(logo, "MAP_MANUF");
    char generic[32];
    FECarInfo::WorldMapLogo(nullptr, generic, sizeof(generic));
    EXPECT_STREQ(generic, "GENERIC_LOGO_128");
}
