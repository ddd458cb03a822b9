// Whether a car's customisation replaces the damage model's part in a car slot: read from the
// installed-part pairs of the customisation record the vehicle keeps.
#include "game/core/attrib/AttribKey.h"
#include "game/physics/PVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pvehicle_test;

namespace {

class VehicleCustomisation : public VehicleFixture {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        const uint32_t carPart = Attrib::StringToKey("car_part");
        db->AddClass(carPart, {{0x7F000020, 0}});
        db->AddCollection(carPart, kKnownPart);
    }
    // A record with the pair (collection key, upgrade level) installed in the slot.
    void Install(int slot, uint32_t collection, uint32_t level)
    {
        const uint32_t pair[2] = {collection, level};
        std::memcpy(record + 52 + 8 * slot, pair, sizeof pair);
    }
    static constexpr uint32_t kKnownPart = 0x0C0FFEE1;
    uint8_t record[PVehicle::kCustomisationSize] = {};
};

TEST_F(VehicleCustomisation, ASlotsPartReplacesTheDamagePartWhenItIsKnownAndUpgraded)
{
    PVehicle* car = Make(1, AddVehicle(71, "CAR", "car"));
    EXPECT_FALSE(car->CustomisationReplacesDamagePart(20)) << "no customisation kept";

    struct Case {
        int slot;
        uint32_t collection, level;
        int asked;
        bool replaced;
    } const cases[] = {
        {20, kKnownPart, 2, 20, true},
        {20, kKnownPart, 0x00010000, 20, false}, // only the low half is the part's upgrade level
        {20, kKnownPart, 0, 20, false},          // a stock-level part
        {20, 0x0BADC0DE, 3, 20, false},          // no such car part
        {114, kKnownPart, 1, 114, true},         // the last slot
        {20, kKnownPart, 2, 21, false},          // another slot is empty
        {20, kKnownPart, 2, 115, false},         // beyond the slots
        {20, kKnownPart, 2, -1, false},
    };
    for (const Case& c : cases) {
        std::memset(record, 0, sizeof record);
        Install(c.slot, c.collection, c.level);
        car->SetCustomization(reinterpret_cast<const CarCustomisation*>(record));
        EXPECT_EQ(car->CustomisationReplacesDamagePart(c.asked), c.replaced)
            << "slot " << c.slot << " asked " << c.asked << " level " << c.level;
    }
    delete car;
}

} // namespace
