// The demo's tuning sliders change the player's car made from a ride: with the ride height slider
// moved the car stands higher or lower on flat ground, with the handling slider moved its springs
// pitch it on its axles, and at position 0 it stands exactly as the car made without a ride. The
// suspension package unlocks the two sliders' ranges, wider at each level.
#include "tests/game/vehicle/DemoCarOnFlatGround.h"

#include "demo/DemoFrontEndDriveGarage.h"
#include "game/physics/CarUpgrades.h"
#include "game/physics/TuningSliders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace demo_flat {
namespace {

namespace Up = Physics::Upgrades;

// A ride: its installed parts by slot and the stored position of each listed slider.
struct TunedRide final : Up::IUpgradeRideInfo {
    std::map<int, Up::InstalledPart> parts;
    float positions[nrtools::kDemoTuningSliderCount] = {};
    bool GetInstalledPart(int slot, Up::InstalledPart& out) const override
    {
        const auto it = parts.find(slot);
        if (it == parts.end())
            return false;
        out = it->second;
        return true;
    }
    uint32_t GetUpgradeTier() const override { return 0; }
    float GetSliderPosition(int index) const override
    {
        return index >= 0 && index < nrtools::kDemoTuningSliderCount ? positions[index] : 0.0f;
    }
    void Set(const char* slider, float position)
    {
        for (int i = 0; i < nrtools::kDemoTuningSliderCount; ++i)
            if (std::strcmp(nrtools::kDemoTuningSliderList[i].slider, slider) == 0)
                positions[i] = position;
    }
};

constexpr int kSuspensionSlot = 110; // "SUSPENSION_PACKAGE"
constexpr float kInch = 0.0254f;

class DemoCarTuning : public DemoCarOnFlatGround {
protected:
    struct Stance {
        float height;  // the body's height above the ground
        float pitch;   // the forward vector's rise: below 0 with the nose down
    };
    // The player's car made from `ride` (none: without a ride), left to settle on its wheels for
    // two seconds; the car is gone afterwards.
    Stance StanceOf(const TunedRide* ride)
    {
        types.upgrades = ride;
        MakeCar(0, ride != nullptr ? reinterpret_cast<const RideInfo*>(&rideName) : nullptr);
        types.upgrades = nullptr;
        if (car == nullptr)
            return {};
        for (int i = 0; i < 120; ++i)
            Tick();
        const bVector3 at = car->GetPosition();
        bVector3 forward{0, 0, 0};
        car->GetRigidBody()->GetForwardVector(&forward);
        delete car;
        car = nullptr;
        PhysicsObject::Garbage().DestroyAll();
        return {at.y, forward.y};
    }
    int rideName = 0; // what stands for the ride info the render side would have made
};

} // namespace

TEST_F(DemoCarTuning, TheRideHeightSliderRaisesAndLowersTheCarOnItsWheels)
{
    const Stance untuned = StanceOf(nullptr);
    ASSERT_GT(untuned.height, 0.2f) << "the car stands on its wheels";
    // Every end of the slider moves both axles' ride height (8 in) by its share of 25 %: the body
    // stands that much higher or lower, its springs carrying the same weight as before.
    const struct {
        float position;
        float rise; // in inches
    } cases[] = {{0.0f, 0.0f}, {1.0f, 2.0f}, {-1.0f, -2.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        TunedRide ride;
        ride.Set(nrtools::kDemoRideHeightSlider, c.position);
        const Stance tuned = StanceOf(&ride);
        if (c.position == 0.0f) {
            // At the centre the tuned car is the untuned one, to the bit.
            EXPECT_EQ(tuned.height, untuned.height);
            EXPECT_EQ(tuned.pitch, untuned.pitch);
        } else {
            EXPECT_NEAR(tuned.height - untuned.height, c.rise * kInch, 0.004f);
        }
    }
}

TEST_F(DemoCarTuning, TheHandlingSliderStiffensOneAxlesSpringsAndSoftensTheOthers)
{
    const Stance untuned = StanceOf(nullptr);
    // Towards "Drift" the rear springs are stiffer and the front ones softer: the front sinks
    // further under its load and the nose dips; towards "Grip" it rises.
    TunedRide drift, grip;
    drift.Set(nrtools::kDemoHandlingSlider, 1.0f);
    grip.Set(nrtools::kDemoHandlingSlider, -1.0f);
    const Stance drifting = StanceOf(&drift), gripping = StanceOf(&grip);
    std::printf("[ measured ] pitch at rest: %.5f untuned, %.5f drift, %.5f grip\n", double(untuned.pitch),
                double(drifting.pitch), double(gripping.pitch));
    EXPECT_LT(drifting.pitch, untuned.pitch - 0.001f);
    EXPECT_GT(gripping.pitch, untuned.pitch + 0.001f);
}

TEST_F(DemoCarTuning, TheSuspensionPackageUnlocksTheRideHeightAndHandlingSliders)
{
    Attrib::Collection* suspension =
        Attrib::FindCollection(Up::Keys::kCarPart, Attrib::StringToKey(nrtools::kDemoSuspensionPart));
    ASSERT_NE(suspension, nullptr);
    const uint32_t sliderClass = Attrib::StringToKey("physics_tuning_slider");
    for (int level = 0; level <= nrtools::kDemoSuspensionLevels; ++level) {
        SCOPED_TRACE(level);
        TunedRide ride;
        ride.Set(nrtools::kDemoRideHeightSlider, 0.25f);
        if (level > 0)
            ride.parts[kSuspensionSlot] = {suspension, uint16_t(level)};
        Up::TuningMap ranges;
        Up::GetRideTuningMap(ride, ranges);
        // Level 0 (the stock suspension) unlocks nothing; each level a wider range.
        const float a = level > 0 ? nrtools::kDemoSuspensionUnlocks[level - 1] : 0.0f;
        for (const nrtools::DemoTuningSlider& s : nrtools::kDemoTuningSliderList) {
            const bool unlocked = std::strcmp(s.slider, nrtools::kDemoRideHeightSlider) == 0 ||
                                  std::strcmp(s.slider, nrtools::kDemoHandlingSlider) == 0;
            const auto it = ranges.find({sliderClass, Attrib::StringToKey(s.slider)});
            ASSERT_NE(it, ranges.end()) << s.slider;
            EXPECT_EQ(it->second.lower, unlocked ? -a : 0.0f) << s.slider;
            EXPECT_EQ(it->second.upper, unlocked ? a : 0.0f) << s.slider;
            EXPECT_EQ(it->second.position, std::strcmp(s.slider, nrtools::kDemoRideHeightSlider) == 0 ? 0.25f : 0.0f)
                << s.slider;
        }
    }
}

} // namespace demo_flat
