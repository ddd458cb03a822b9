// The render side of the damage skins: the part models handed to the damage model's builder once
// the car's damage system is ready, each model once with its slot, and the build followed to its
// end; nothing in the front end, with the switch off, without a damage system or while it is not
// ready; the damage model told to forget the skins when the render info goes.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/damage/public/IDamageModel.h"
#include "game/render/cars/IDamageSkins.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using CarDamageSkinsTest = carconntest::CarConnFixture;

struct RecordingDamageSkins final : IDamageSkins {
    bool IsReady(IAttachmentSystem* system) override { return ready && system != nullptr; }
    bool BuildDamageSkin(const DamageSkinRequest& r) override
    {
        ++builds;
        system = r.system;
        keys.assign(r.modelKeys, r.modelKeys + r.count);
        slots.assign(r.slots, r.slots + r.count);
        name = r.carTypeName;
        return accept;
    }
    int DamageSkinState(IAttachmentSystem* s) override { return s == system ? state : 0; }
    void ReleaseDamageSkin(IAttachmentSystem* s) override { released.push_back(s); }
    bool ready = true, accept = true;
    int builds = 0, state = 1;
    IAttachmentSystem* system = nullptr;
    std::vector<uint32_t> keys;
    std::vector<int32_t> slots;
    std::string name;
    std::vector<IAttachmentSystem*> released;
};

struct DamageSkinsInstalled {
    explicit DamageSkinsInstalled(IDamageSkins* skins) { Seam<IDamageSkins>::Install(skins); }
    ~DamageSkinsInstalled()
    {
        Seam<IDamageSkins>::Install(nullptr);
        GetCarRenderSettings().gameState = 6;
        GetCarRenderSettings().damageSkins = true;
    }
};

TEST_F(CarDamageSkinsTest, TheLoadedPartModelsGoToTheBuilderOnceEachAndTheBuildIsFollowedToItsEnd)
{
    RecordingDamageSkins skins;
    DamageSkinsInstalled installed(&skins);
    IAttachmentSystem body;
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.AttachmentSystem = &body;
    {
        CarRenderInfo info(&ride);
        const int started = CarRenderInfo::DamageSkinBuildsStarted();
        info.ApplyDamage(nullptr);
        ASSERT_EQ(skins.builds, 1);
        EXPECT_EQ(CarRenderInfo::DamageSkinBuildsStarted(), started + 1);
        EXPECT_EQ(skins.system, &body);
        EXPECT_EQ(skins.name, "CARA");
        EXPECT_EQ(ride.DamageSkinState, 1);
        // Every loaded model key at every LOD, each once, with its own slot (the rear wheel wears
        // the front wheel's model: its key is handed over once, for the front slot).
        std::set<uint32_t> expected;
        for (int slot = 0; slot < CarRenderInfo::kParts; ++slot)
            for (int lod = info.MinLod(); lod <= info.MaxLod(); ++lod)
                if (info.Part(slot, lod).model != nullptr)
                    expected.insert(info.Part(slot, lod).key);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::set<uint32_t>(skins.keys.begin(), skins.keys.end()), expected);
        EXPECT_EQ(skins.keys.size(), expected.size()) << "no key twice";
        ASSERT_EQ(skins.slots.size(), skins.keys.size());
        for (size_t i = 0; i < skins.keys.size(); ++i) {
            bool found = false;
            for (int lod = info.MinLod(); lod <= info.MaxLod(); ++lod)
                found = found || info.Part(skins.slots[i], lod).key == skins.keys[i];
            EXPECT_TRUE(found) << i;
        }
        EXPECT_NE(std::find(skins.slots.begin(), skins.slots.end(), CarSlot::kWheelFront), skins.slots.end());
        EXPECT_EQ(std::find(skins.slots.begin(), skins.slots.end(), CarSlot::kWheelRear), skins.slots.end());
        // While building, nothing is handed over again; once built, the ride's state follows.
        info.ApplyDamage(nullptr);
        EXPECT_EQ(skins.builds, 1);
        EXPECT_EQ(ride.DamageSkinState, 1);
        skins.state = 2;
        info.ApplyDamage(nullptr);
        EXPECT_EQ(ride.DamageSkinState, 2);
        EXPECT_EQ(skins.builds, 1);
        EXPECT_TRUE(skins.released.empty());
    }
    ASSERT_EQ(skins.released.size(), 1u);
    EXPECT_EQ(skins.released[0], &body);
}

TEST_F(CarDamageSkinsTest, NoSkinsInTheFrontEndWithTheSwitchOffWithoutADamageSystemOrBeforeItIsReady)
{
    RecordingDamageSkins skins;
    DamageSkinsInstalled installed(&skins);
    IAttachmentSystem body;
    struct Case {
        const char* name;
        int gameState;
        bool switchOn, withSystem, ready;
    };
    const Case cases[] = {{"the front end", 3, true, true, true},
                          {"the switch off", 6, false, true, true},
                          {"no damage system", 6, true, false, true},
                          {"not ready", 6, true, true, false}};
    for (const Case& c : cases) {
        RideInfo ride = Ride(0, {{7, carconntest::kBodyList}});
        ride.AttachmentSystem = c.withSystem ? &body : nullptr;
        GetCarRenderSettings().gameState = c.gameState;
        GetCarRenderSettings().damageSkins = c.switchOn;
        skins.ready = c.ready;
        {
            CarRenderInfo info(&ride);
            info.ApplyDamage(nullptr);
            EXPECT_EQ(skins.builds, 0) << c.name;
            EXPECT_EQ(ride.DamageSkinState, 0) << c.name;
        }
        EXPECT_TRUE(skins.released.empty()) << c.name;
    }
    // A builder that takes no request leaves the state at 1 and has nothing to forget.
    GetCarRenderSettings().gameState = 6;
    GetCarRenderSettings().damageSkins = true;
    skins.ready = true;
    skins.accept = false;
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}});
    ride.AttachmentSystem = &body;
    {
        CarRenderInfo info(&ride);
        info.ApplyDamage(nullptr);
        info.ApplyDamage(nullptr);
        EXPECT_EQ(skins.builds, 1);
        EXPECT_EQ(ride.DamageSkinState, 1);
    }
    EXPECT_TRUE(skins.released.empty());
}

} // namespace
