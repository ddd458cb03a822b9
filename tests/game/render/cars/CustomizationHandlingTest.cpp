// A customisation's handling: the installed parts' upgrade powers blend the physics levels of its
// handling mode into the vehicle's current physics.
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "tests/game/physics/CarUpgradesTestSupport.h"

using namespace carupgradetest;

namespace {

class CustomizationHandlingTest : public CarUpgradesTest {
protected:
    void SetUp() override
    {
        CarUpgradesTest::SetUp();
        // An upgrade set taking mass half-way to the target level; the part applies it at kit
        // number 1 only (its kit-0 physics names nothing).
        UpgradeSet(0xA, {{Keys::CarTuning(), Key("mass"), 0.5f}});
        UpgradePart(0x110, {{0xA, 1.0f}});
        Part(0x1110, {0x10F, 0x110});
        customisation.Clear();
    }
    Attrib::Instance Current(const Attrib::Instance& vehicle) const
    {
        const auto* r = static_cast<const Attrib::RefSpec*>(vehicle.Get(Keys::CarTuning()).GetElementPointer(0));
        return Attrib::Instance(Attrib::RefSpec(r->GetClassKey(), r->GetCollectionKey()), nullptr);
    }
    // A vehicle whose levels are current, base, target (or fewer).
    Attrib::Collection* Vehicle(uint32_t key, int levels)
    {
        Attrib::Collection* v = Dynamic(Keys::PVehicle(), key);
        std::vector<Attrib::RefSpec> refs = {Attrib::RefSpec(Keys::CarTuning(), mBase->GetKey()),
                                             Attrib::RefSpec(Keys::CarTuning(), mBase->GetKey()),
                                             Attrib::RefSpec(Keys::CarTuning(), mTarget->GetKey())};
        refs.resize(size_t(levels));
        SetRefs(v, Keys::CarTuning(), refs);
        return v;
    }

    VehicleCustomizations customisation;
};

TEST_F(CustomizationHandlingTest, TheInstalledPartsBlendTheHandlingModesLevels)
{
    // Base mass 1500, target 2000: the part at kit number 1 takes the car half-way; at kit number
    // 0, or with no part, the blend is the base level's. Handling mode 1 needs levels 3 and 4.
    const struct {
        bool part;
        uint32_t kit;
        int32_t handlingMode;
        bool prepared;
        float mass;
    } cases[] = {
        {true, 1, 0, true, 1750.0f},
        {true, 0, 0, true, 1500.0f},
        {false, 0, 0, true, 1500.0f},
        {true, 1, -1, true, 1750.0f},
        {true, 1, 1, false, 1500.0f},
    };
    uint32_t key = 0x900;
    for (const auto& c : cases) {
        customisation.Clear();
        if (c.part) {
            customisation.InstalledParts[10] = {0x1110, c.kit};
        }
        customisation.HandlingMode = c.handlingMode;
        Attrib::Instance vehicle(Vehicle(key++, 3), nullptr);
        EXPECT_EQ(customisation.PrepareHandling(vehicle), c.prepared) << c.kit << " " << c.handlingMode;
        const Attrib::Instance now = Current(vehicle);
        EXPECT_FLOAT_EQ(F(now, Key("mass")), c.mass) << c.kit << " " << c.handlingMode;
        if (c.prepared) {
            EXPECT_TRUE(now.IsDynamic()) << "a collection of its own, made from the base level";
            EXPECT_EQ(now.GetParentKey(), mBase->GetKey());
        } else {
            EXPECT_EQ(now.GetCollection(), mBase) << "left as it was";
        }
    }
}

TEST_F(CustomizationHandlingTest, AVehicleWithoutTheLevelPairIsLeftAsItWas)
{
    customisation.InstalledParts[10] = {0x1110, 1};
    for (const int levels : {1, 2}) {
        Attrib::Instance vehicle(Vehicle(0x950 + uint32_t(levels), levels), nullptr);
        EXPECT_FALSE(customisation.PrepareHandling(vehicle)) << levels;
        EXPECT_EQ(Current(vehicle).GetCollection(), mBase) << levels;
    }
}

// The vehicle factory reaches the blend through the car render data's seam with the record it
// keeps: the part takes the car's mass half-way, and a missing level pair is refused.
TEST_F(CustomizationHandlingTest, TheCarRenderDataPreparesTheHandlingOfAVehiclesCustomisation)
{
    CarRenderData render;
    CarCustomisation record;
    record.Clear();
    record.InstalledParts[10] = {0x1110, 1};
    Attrib::Instance vehicle(Vehicle(0x960, 3), nullptr);
    EXPECT_TRUE(render.PrepareHandling(&record, vehicle));
    EXPECT_FLOAT_EQ(F(Current(vehicle), Key("mass")), 1750.0f);
    Attrib::Instance short_(Vehicle(0x961, 2), nullptr);
    EXPECT_FALSE(render.PrepareHandling(&record, short_));
    EXPECT_EQ(Current(short_).GetCollection(), mBase);
    EXPECT_TRUE(render.PrepareHandling(nullptr, short_)) << "no customisation: nothing to do";
}

} // namespace
