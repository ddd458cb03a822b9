// The tuning set as a garage choice: filled from the stored car, free and always owned, one cart
// item, values by entry, against a recording stand-in for the tuning lists and applier.
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/TuningSelectablePart.h"
#include "game/render/cars/RideInfo.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

// Builds tuning sets from the session's record for one career car and checks what they report,
// what the cart keeps and what reaches the applier. The fixture puts its recorder behind the
// ITuningServices seam, then begins the session on the car, so Car() and Record() refer to that
// session's data. A test fills the recorder's entry list, and limits where it needs them, before
// it creates a set. Stored values are read from the record into the set, and applying the set
// writes them back.
constexpr int32_t kTuningCar = 721;

class TuningServicesRecorder : public ITuningServices {
public:
    // List key 0 stands for the full list and other keys give an empty one, which is how a count
    // for 0x999 comes out as 0.
    void GetEntries(uint32_t listKey, std::vector<TuningEntry>* out) override
    {
        *out = listKey == 0 ? all : std::vector<TuningEntry>{};
    }
    // Calls are appended and not overwritten, so a test can count them as well as read their
    // values.
    void ApplyTuning(uint32_t vehicleKey, const TuningValueMap& values) override
    {
        applied.push_back({vehicleKey, values});
    }
    void GetLimits(const RideInfo&, TuningLimitMap* out) override { *out = limits; }

    std::vector<TuningEntry> all;
    std::vector<std::pair<uint32_t, TuningValueMap>> applied;
    TuningLimitMap limits;
};

class GarageTuningPart : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<Environment>();
        // The car must be in the environment before Begin is called with its handle further down.
        env->AddCareerCar(kTuningCar, 0x7210, CarInfo{"mako", 2, 5000, 0});
        previous = Seam<ITuningServices>::Install(&services);
        CustomizationSession::Get().Begin(kTuningCar);
    }
    void TearDown() override
    {
        // The cart is emptied while the environment still exists. The previous service goes back
        // last, but before the recorder, a member of this fixture, is destroyed.
        ShoppingCart::Get().ClearAll();
        env.reset();
        Seam<ITuningServices>::Install(previous);
    }
    FECustomizationRecord& Record() { return *CustomizationSession::Get().GetCustomization(); }
    FECarRecord* Car() { return CustomizationSession::Get().GetCarRecord(); }

    std::unique_ptr<Environment> env;
    TuningServicesRecorder services;
    ITuningServices* previous = nullptr;
};

} // namespace

TEST_F(GarageTuningPart, AStoredValueOfExactlyZeroIsLeftOutAndReadsBackZero)
{
    // Without tuning-slot data every entry shares the first stored slot.
    const TuningEntry entry{0xC1, 0xE1};
    // The list has to be filled before the set is constructed, since the set picks up its stored
    // values then.
    services.all = {entry};
    Record().data.tuningBias = 0.8f;
    Record().data.tuningValues[0] = 0.0f;
    TuningSelectablePart zero(Car());
    // A stored 0 gives no map entry, and GetValue answers 0 for a missing one, so the reader sees
    // no difference. The scalar comes separately from tuningBias.
    EXPECT_TRUE(zero.Values().empty());
    EXPECT_FLOAT_EQ(zero.GetValue(entry), 0.0f);
    EXPECT_FLOAT_EQ(zero.GetScalar(), 0.8f);

    Record().data.tuningValues[0] = 0.25f;
    TuningSelectablePart set(Car());
    ASSERT_EQ(set.Values().size(), 1u);
    EXPECT_FLOAT_EQ(set.GetValue(entry), 0.25f);
}

TEST_F(GarageTuningPart, ASetIsFreeOwnedInstalledAndOneCartItem)
{
    TuningSelectablePart part(Car());
    EXPECT_EQ(part.GetPrice(), 0);
    EXPECT_TRUE(part.IsFree());
    EXPECT_TRUE(part.IsUnlocked());
    EXPECT_TRUE(part.IsOwned(nullptr));
    EXPECT_TRUE(part.IsInstalled(nullptr));
    EXPECT_FALSE(part.IsInstalledOnRide(nullptr));
    EXPECT_EQ(part.GetCarPart(), nullptr);
    EXPECT_EQ(part.GetSlotId(), SelectableSlot::kNone);
    EXPECT_EQ(part.GetCartKey(), static_cast<int32_t>(part.GetPartKey()));
    // Both copies carry the same cart key, so the second Add does not make a second item.
    ShoppingCart::Get().Add(part.Copy(), true);
    ShoppingCart::Get().Add(part.Copy(), true);
    EXPECT_EQ(ShoppingCart::Get().Items().size(), 1u);
}

TEST_F(GarageTuningPart, EntriesBeyondTheListReadAZeroRecord)
{
    const TuningEntry a{0xC1, 0xE1}, b{0xC1, 0xE2};
    services.all = {a, b};
    TuningSelectablePart part(Car());
    part.SetValue(b, 0.6f);
    part.SetLimits({{b, {0.1f, 0.9f}}});
    // The -1 start values differ from the expected results, so an output that is not written shows
    // up.
    float value = -1, lo = -1, hi = -1;
    EXPECT_EQ(part.GetEntry(&value, &lo, &hi, 0, 1), b);
    EXPECT_FLOAT_EQ(value, 0.6f);
    EXPECT_FLOAT_EQ(lo, 0.1f);
    EXPECT_FLOAT_EQ(hi, 0.9f);
    // With two entries the valid indexes are 0 and 1: 2 is one past the end. Outputs are zeroed,
    // not left at the 0.6, 0.1 and 0.9 read before.
    for (int index : {2, -1, 100}) {
        EXPECT_EQ(part.GetEntry(&value, &lo, &hi, 0, index), TuningEntry{}) << index;
        EXPECT_FLOAT_EQ(value, 0.0f);
        EXPECT_FLOAT_EQ(lo, 0.0f);
        EXPECT_FLOAT_EQ(hi, 0.0f);
    }
    EXPECT_EQ(TuningSelectablePart::GetEntryCount(0), 2);
    EXPECT_EQ(TuningSelectablePart::GetEntryCount(0x999), 0);
}

TEST_F(GarageTuningPart, InstallingHandsTheValuesToTheApplierAndStoresThem)
{
    const TuningEntry a{0xC1, 0xE1};
    services.all = {a};
    TuningSelectablePart part(Car());
    part.SetValue(a, 0.4f);
    ASSERT_TRUE(part.ApplyToCustomization(&Record()));
    ASSERT_EQ(services.applied.size(), 1u);
    // 0x7210 is the vehicle key the fixture gave the car, not its handle 721.
    EXPECT_EQ(services.applied[0].first, 0x7210u);
    EXPECT_FLOAT_EQ(services.applied[0].second.at(a), 0.4f);
    EXPECT_FLOAT_EQ(Record().data.tuningValues[0], 0.4f);
    RideInfo ride;
    ASSERT_TRUE(part.ApplyToRide(&ride));
    EXPECT_FLOAT_EQ(ride.Tuning[0].value, 0.4f);
    // Applying to a ride goes through the applier too: one call for the record, one for the ride.
    EXPECT_EQ(services.applied.size(), 2u);
}

TEST_F(GarageTuningPart, TheCartTuningPartIsPutInTheCartOnceWithTheRidesLimits)
{
    const TuningEntry a{0xC1, 0xE1};
    services.all = {a};
    services.limits = {{a, {-1.0f, 1.0f}}};
    // The caller owns the returned set, and it is separate from the cart's item: SetValue on it
    // needs an Add to reach the cart.
    std::unique_ptr<TuningSelectablePart> first(TuningSelectablePart::GetCartTuningPart());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ShoppingCart::Get().Items().size(), 1u);
    EXPECT_EQ(first->Limits().at(a), std::make_pair(-1.0f, 1.0f));
    // Changes go into the cart's item through a new set; asking again gives the cart's values.
    first->SetValue(a, 0.7f);
    ShoppingCart::Get().Add(first->Copy(), true);
    std::unique_ptr<TuningSelectablePart> second(TuningSelectablePart::GetCartTuningPart());
    EXPECT_EQ(ShoppingCart::Get().Items().size(), 1u);
    EXPECT_FLOAT_EQ(second->GetValue(a), 0.7f);
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
}
