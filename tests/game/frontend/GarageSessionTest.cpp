// The part model, the customisation session, the shopping cart and the showroom's car loader,
// against recording stand-ins for the data values, the car records and the render side's loads.
#include "game/camera/driving/SelectCarMover.h"
#include "game/camera/spine/ShowroomCamera.h"
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/render/cars/ShowroomSlot.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/render/public/IRenderWorld.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

constexpr int32_t kSessionCar = 501;
// The data value that holds the player's cash: set to 1000 for each test and read back to see what
// a checkout took.
constexpr int32_t kSessionCash = 6006;

// A standard part whose economy record is the test's.
class SessionTestPart : public StandardSelectablePart {
public:
    // Keeps the pointer and does not copy the record, so the record must outlive the part and its
    // copies, and a change a test makes to it shows at once. Null stands for a part without an
    // economy record.
    SessionTestPart(const CarPart& part, int slot, const PartEconomyRecord* record)
        : StandardSelectablePart(part, slot), mRecord(record)
    {
    }
    SessionTestPart(const SessionTestPart& other) = default;
    // Copies as this type, so that a copy held elsewhere still answers with the test's record and
    // thus the test's price. The caller owns the new object.
    ISelectablePart* Copy() const override { return new SessionTestPart(*this); }
    const PartEconomyRecord* GetEconomyRecord() const override { return mRecord; }

private:
    const PartEconomyRecord* mRecord;
};

// Uses one number for both the part index and the upgrade level, so a kit made with 2 is expected
// to show up as kit level 2. A collection key of 0 makes a part that cannot be installed, which
// the checkout test relies on.
CarPart SessionPart(uint32_t collectionKey, uint16_t index)
{
    CarPart p;
    p.valid = 1;
    p.collectionKey = collectionKey;
    p.partIndex = index;
    p.upgradeLevel = index;
    return p;
}

// Starts from zeros, so unlock levels are 0 unless a test raises them. Each variant costs ten more
// than the one before: a price of 450 gives 460, 470, 480 and 490.
PartEconomyRecord SessionRecord(int32_t price, uint8_t purchasable = 1)
{
    PartEconomyRecord r{};
    r.nameKey = 0x1234;
    r.price = price;
    r.purchasable = purchasable;
    for (int i = 0; i < 4; ++i)
        r.variantPrice[i] = price + 10 * (i + 1);
    return r;
}

// Gives each test a fresh environment with one career car, 1000 in cash and an open session on
// that car. The session, the cart and the showroom are reached through static accessors and are
// not members, so a test can find them without holding anything.
class GarageSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<Environment>();
        env->AddCareerCar(kSessionCar, 0xCA501, CarInfo{"mako", 2, 5000, 0});
        env->values.ints[kSessionCash] = 1000;
        // Comes last, once the car it opens and the cash it spends from exist.
        CustomizationSession::Get().Begin(kSessionCar);
    }
    void TearDown() override { env.reset(); }

    // Refers to the record of the open session. A test that wants to look at the car after End
    // takes the reference beforehand.
    FECustomizationRecord& Record() { return *CustomizationSession::Get().GetCustomization(); }
    // Adds the part to the car's owned list and does no more: it is neither installed nor paid
    // for, which lets the tests tell owning from wearing.
    void Own(const CarPart& part)
    {
        ASSERT_TRUE(SelectableOwnership::AddOwnedPart(&Record(), part));
    }
    // A ready showroom showing the session's car.
    FECarHeaven& ReadyShowroom()
    {
        // The showroom picks its car from this value when it is created, so it is set first. The
        // load begun then is finished by hand, and two updates of zero seconds bring the scene to
        // ready.
        env->values.ints[6003] = kSessionCar;
        FECarHeaven* scene = FECarHeaven::Create();
        env->render.FinishLoads();
        scene->Update(0.0f);
        scene->Update(0.0f);
        EXPECT_TRUE(scene->IsReady());
        return *scene;
    }

    std::unique_ptr<Environment> env;
};

// The pair is priced from the front's record, once for each half the car does not hold. At 300 a
// piece, holding neither costs 600, holding one costs 300 and holding both costs 0.
TEST_F(GarageSession, WheelPairCostsTwiceOnceOrNothingByTheHalvesHeld)
{
    const PartEconomyRecord record = SessionRecord(300);
    const CarPart front = SessionPart(0xF0F0, 3);
    const CarPart rear = SessionPart(0xEAEA, 4);
    struct Case {
        bool ownFront, ownRear, installRear;
        int32_t price;
    };
    for (const Case& c : {Case{false, false, false, 600}, Case{true, false, false, 300}, Case{false, false, true, 300},
                          Case{true, true, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.ownFront << c.ownRear << c.installRear);
        // All four cases share one car, so the owned list and the rear slot are emptied first;
        // otherwise a half held in one case would lower the price in the next.
        env->db->FreePartList(Record());
        Record().data.installedParts[SelectableSlot::kWheelRear] = {0, 0};
        if (c.ownFront)
            Own(front);
        if (c.ownRear)
            Own(rear);
        // Puts the rear wheel on the car without owning it: a half that is merely worn counts as
        // held too.
        if (c.installRear)
            SelectableOwnership::SetInstalled(&Record(), SelectableSlot::kWheelRear, &rear);
        SessionTestPart pair(front, SelectableSlot::kWheelFront, &record);
        pair.SetPaired(SelectableSlot::kWheelRear, rear);
        ASSERT_TRUE(pair.IsWheelPair());
        EXPECT_EQ(pair.GetPrice(), c.price);
    }
}

TEST_F(GarageSession, FreeModeMakesEveryPriceAndVariantPriceZero)
{
    const PartEconomyRecord record = SessionRecord(450);
    SessionTestPart part(SessionPart(0xAB, 1), 20, &record);
    EXPECT_EQ(part.GetPrice(), 450);
    // Variants count from one, so variant 2 reads the second entry, 450 + 20 = 470. Variant 9 lies
    // past the four entries and falls back to the base price.
    EXPECT_EQ(part.GetVariantPrice(2), 470);
    EXPECT_EQ(part.GetVariantPrice(9), 450);
    env->rules.freeMode = true;
    EXPECT_EQ(part.GetPrice(), 0);
    // Runs from 0 to 5 to take in the four variants and one number on each side, where the
    // fallback to the base price must be zero as well.
    for (int variant = 0; variant <= 5; ++variant)
        EXPECT_EQ(part.GetVariantPrice(variant), 0) << variant;
    EXPECT_FALSE(CustomizationSession::Get().IsPricingActive());
}

TEST_F(GarageSession, UnlockLevelsAndNameKeysFollowTheRecord)
{
    // Not const, since the part reads through its pointer: changing a field here changes the next
    // answer without making a new part.
    PartEconomyRecord record = SessionRecord(100);
    SessionTestPart part(SessionPart(0xAB, 1), 20, &record);
    record.unlockLevel = 0;
    EXPECT_TRUE(part.IsUnlocked());
    EXPECT_TRUE(env->rules.asked.empty()); // level 0 never asks the unlock system
    record.unlockLevel = 3;
    EXPECT_FALSE(part.IsUnlocked());
    ASSERT_EQ(env->rules.asked.size(), 1u);
    // A level above 0 becomes a key by putting the number after "showroom", so level 3 asks for
    // "showroom3". Once that key is in the unlocked set the same part opens.
    EXPECT_EQ(env->rules.asked[0], Attrib::StringToKey("showroom3"));
    env->rules.unlocked.insert(Attrib::StringToKey("showroom3"));
    EXPECT_TRUE(part.IsUnlocked());
    // Variant n reads entry n - 1: entry 1 decides variant 2, and entry 2, set to a level nobody
    // has unlocked, keeps variant 3 shut.
    record.variantUnlockLevel[1] = 0;
    record.variantUnlockLevel[2] = 4;
    EXPECT_TRUE(part.IsVariantUnlocked(2));  // "showroom0"
    EXPECT_FALSE(part.IsVariantUnlocked(3));
    EXPECT_FALSE(part.IsVariantUnlocked(7)); // "INVALID"
    // Both an all-zero and an all-ones word mean that the record has no name, and both come out as
    // the one no-name key.
    for (uint32_t word : {0u, 0xFFFFFFFFu}) {
        record.nameKey = word;
        EXPECT_EQ(part.GetNameHash(), ISelectablePart::kNoNameKey);
    }
    record.nameKey = 0x55;
    record.alternateNameKey = 0x66;
    EXPECT_EQ(part.GetNameHash(), 0x55u);
    part.SetAlternateFinish(true);
    EXPECT_EQ(part.GetNameHash(), 0x66u);
    // The plain class without the test's override finds no record for this part: it has no name,
    // costs nothing and does not count as owned.
    StandardSelectablePart noRecord(SessionPart(0xAB, 1), 20);
    EXPECT_EQ(noRecord.GetNameHash(), ISelectablePart::kNoNameKey);
    EXPECT_EQ(noRecord.GetPrice(), 0);
    EXPECT_FALSE(noRecord.IsOwned(&Record()));
}

TEST_F(GarageSession, BodyKitEmptiesExhaustAndTipsAndSpoilerWithoutMountEmptiesTrunk)
{
    const PartEconomyRecord record = SessionRecord(100);
    // Fills the slots with a part that belongs to neither item under test, so a key of 0
    // afterwards can come only from their being emptied.
    for (int slot : {SelectableSlot::kExhaust, SelectableSlot::kExhaustTipsCenter, SelectableSlot::kExhaustTipsLeft,
                     SelectableSlot::kExhaustTipsRight, SelectableSlot::kTrunk})
        Record().data.installedParts[slot] = {0x77, 1};
    CarPart kit = SessionPart(0xB0D7, 2);
    kit.materialOptions = SelectableKit::kWidebody;
    SessionTestPart body(kit, SelectableSlot::kBody, &record);
    // Applying a kit writes its type and level beside the slots: the material options become the
    // kit type and the part's 2 becomes the level. The exhaust and its three tips are emptied in
    // the same step.
    EXPECT_TRUE(body.ApplyToCustomization(&Record()));
    for (int slot : {SelectableSlot::kExhaust, SelectableSlot::kExhaustTipsCenter, SelectableSlot::kExhaustTipsLeft,
                     SelectableSlot::kExhaustTipsRight})
        EXPECT_EQ(Record().data.installedParts[slot].collectionKey, 0u) << slot;
    EXPECT_EQ(Record().data.kitType, SelectableKit::kWidebody);
    EXPECT_EQ(Record().data.kitLevel, 2u);
    EXPECT_TRUE(body.IsOwned(&Record()));
    EXPECT_TRUE(body.IsInstalled(&Record()));
    RideInfo ride;
    EXPECT_FALSE(body.IsInstalledOnRide(&ride)); // never for body kits

    // This spoiler is left with default options, which amounts to no mount, so applying it clears
    // the trunk slot filled at the start as well as taking its own slot.
    SessionTestPart spoiler(SessionPart(0x5B01, 1), SelectableSlot::kSpoiler, &record);
    EXPECT_TRUE(spoiler.ApplyToCustomization(&Record()));
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kTrunk].collectionKey, 0u);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kSpoiler].collectionKey, 0x5B01u);
}

// What the car holds is read from its record alone: a kit or part without an economy record (no
// price, no name) that the car wears or owns is held, so the shop does not sell it again.
TEST_F(GarageSession, AKitOrPartWithoutAnEconomyRecordIsHeldByTheCarThatHasIt)
{
    CustomizationSession& session = CustomizationSession::Get();
    // Index 0 makes a kit of level 0, so a worn kit cannot be recognised by a level above zero;
    // the answer still has to change from false to true once it is applied.
    CarPart kit = SessionPart(0xB0D1, 0);
    kit.materialOptions = SelectableKit::kWidebody;
    SessionTestPart worn(kit, SelectableSlot::kBody, nullptr);
    CarPart otherKit = kit;
    // Just the part index differs, while key, level and options are the same. The other kit must
    // therefore not pass for the worn one, which would hide it from sale.
    otherKit.partIndex = 1;
    SessionTestPart another(otherKit, SelectableSlot::kBody, nullptr);
    EXPECT_FALSE(session.IsInCartOrInstalled(&worn));
    ASSERT_TRUE(worn.ApplyToCustomization(&Record()));
    EXPECT_TRUE(worn.IsInstalled(&Record()));
    EXPECT_TRUE(worn.IsOwned(&Record()));
    EXPECT_TRUE(session.IsInCartOrInstalled(&worn));
    EXPECT_TRUE(session.IsOwnedOrInstalled(&worn));
    EXPECT_EQ(worn.GetPrice(), 0);
    EXPECT_FALSE(another.IsInstalled(&Record()));
    EXPECT_FALSE(another.IsOwned(&Record()));
    EXPECT_FALSE(session.IsInCartOrInstalled(&another));

    const CarPart spoiler = SessionPart(0x5B02, 2);
    SessionTestPart owned(spoiler, SelectableSlot::kSpoiler, nullptr);
    EXPECT_FALSE(owned.IsOwned(&Record()));
    Own(spoiler);
    EXPECT_TRUE(owned.IsOwned(&Record()));
    EXPECT_FALSE(owned.IsInstalled(&Record()));
    // A slot stores the collection key and the part index; 0x5B02 with 2 is this spoiler, so it
    // now counts as worn. Owning it a moment ago had not been enough for that.
    Record().data.installedParts[SelectableSlot::kSpoiler] = {0x5B02, 2};
    EXPECT_TRUE(owned.IsInstalled(&Record()));
}

TEST_F(GarageSession, CartAddReplacesByKeyOnlyWhenAsked)
{
    const PartEconomyRecord record = SessionRecord(100);
    ShoppingCart& cart = ShoppingCart::Get();
    // The cart takes over the parts passed to it, which is why the tests never delete them. These
    // two differ in collection key but share slot 30, so with the flag set the second pushes the
    // first out, and with the flag off a third joins it.
    cart.Add(new SessionTestPart(SessionPart(0x1, 1), 30, &record), true);
    cart.Add(new SessionTestPart(SessionPart(0x2, 2), 30, &record), true);
    ASSERT_EQ(cart.Items().size(), 1u);
    EXPECT_EQ(cart.Items()[0]->GetPart()->GetCarPart()->collectionKey, 0x2u);
    cart.Add(new SessionTestPart(SessionPart(0x3, 3), 30, &record), false);
    EXPECT_EQ(cart.Items().size(), 2u);
    cart.Add(nullptr, true);
    EXPECT_EQ(cart.Items().size(), 2u);
    cart.ClearAll();
    EXPECT_TRUE(cart.Items().empty());
}

TEST_F(GarageSession, CheckoutChargesWrittenActiveItemsOnceAndDropsInactiveOnes)
{
    const PartEconomyRecord record = SessionRecord(100);
    const PartEconomyRecord wheels = SessionRecord(300);
    const CarPart front = SessionPart(0xF0, 1);
    const CarPart rear = SessionPart(0xEA, 2);
    // Owned before the purchase, so the pair in the cart is charged for its front half alone.
    Own(rear);
    ShoppingCart& cart = ShoppingCart::Get();
    cart.Add(new SessionTestPart(SessionPart(0xA1, 1), 30, &record), true);
    cart.Add(new SessionTestPart(SessionPart(0xB2, 2), 31, &record), true);
    // Must follow directly on the second Add, because it switches off whichever item is last in
    // the cart.
    cart.Items().back()->SetActive(false);
    auto* pair = new SessionTestPart(front, SelectableSlot::kWheelFront, &wheels);
    pair->SetPaired(SelectableSlot::kWheelRear, rear);
    cart.Add(pair, true);
    // A part that cannot be written into the car (no collection): never charged.
    cart.Add(new SessionTestPart(SessionPart(0, 4), 32, &record), true);
    // Traced through the cart: the part in slot 30 costs 100, the inactive one nothing, the pair
    // 300 for its missing front, and the part without a collection nothing. That makes 400,
    // leaving 600 of the 1000.
    EXPECT_EQ(cart.Checkout(), 100 + 300);
    EXPECT_EQ(env->values.Int(kSessionCash), 1000 - 400);
    EXPECT_TRUE(cart.Items().empty());
    EXPECT_EQ(Record().data.installedParts[30].collectionKey, 0xA1u);
    EXPECT_EQ(Record().data.installedParts[31].collectionKey, 0u); // inactive: not installed
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kWheelFront].collectionKey, 0xF0u);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kWheelRear].collectionKey, 0xEAu);
    // Bought parts are owned now: a second purchase of the same part costs nothing.
    SessionTestPart again(SessionPart(0xA1, 1), 30, &record);
    EXPECT_EQ(again.GetPrice(), 0);
}

TEST_F(GarageSession, CheckoutChargesNothingInFreeModeNorOutsideASession)
{
    const PartEconomyRecord record = SessionRecord(100);
    env->rules.freeMode = true;
    ShoppingCart::Get().Add(new SessionTestPart(SessionPart(0xA1, 1), 30, &record), true);
    // Free mode changes the price and not the purchase: nothing is charged, yet the part is
    // installed.
    EXPECT_EQ(ShoppingCart::Get().Checkout(), 0);
    EXPECT_EQ(env->values.Int(kSessionCash), 1000);
    EXPECT_EQ(Record().data.installedParts[30].collectionKey, 0xA1u);
    env->rules.freeMode = false;
    CustomizationSession::Get().End();
    ShoppingCart::Get().Add(new SessionTestPart(SessionPart(0xA2, 2), 31, &record), true);
    EXPECT_EQ(ShoppingCart::Get().Checkout(), 0);
    // Without a session there is no car to write to, so the item stays in the cart instead of
    // being dropped. The cart lives on after the test, hence the clearing that follows.
    EXPECT_EQ(ShoppingCart::Get().Items().size(), 1u);
    ShoppingCart::Get().ClearAll();
}

TEST_F(GarageSession, EndDiscardsPreviewsAndCartWithoutTouchingTheCar)
{
    const PartEconomyRecord record = SessionRecord(100);
    // Taken while the session is open, so that the car can still be compared after End.
    FECustomizationRecord& record0 = Record();
    const FECustomizationData before = record0.data;
    SessionTestPart part(SessionPart(0xA1, 1), 30, &record);
    part.Preview(false);
    ShoppingCart::Get().Add(part.Copy(), true);
    // Makes sure there is a preview to discard; otherwise the null after End would prove nothing.
    ASSERT_NE(CustomizationSession::Get().GetPreviewTop(0), nullptr);
    CustomizationSession::Get().End();
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
    EXPECT_TRUE(ShoppingCart::Get().Items().empty());
    // Compares the whole stored block byte for byte, so a change to any slot, kit field or other
    // member would be noticed.
    EXPECT_EQ(std::memcmp(&before, &record0.data, sizeof before), 0);
    EXPECT_EQ(env->values.Int(kSessionCash), 1000);
}

TEST_F(GarageSession, TenQuickDelayedPreviewsRebuildOnce600msAfterTheLast)
{
    FECarHeaven& scene = ReadyShowroom();
    const size_t loadsBefore = env->render.started.size();
    const uint32_t rebuildsBefore = CustomizationSession::Get().RebuildCount(); // a count for the whole run
    const PartEconomyRecord record = SessionRecord(100);
    // Each preview starts the wait again. If it did not, the wait begun by the first would run out
    // in the second frame of the next loop, at 0.5 + 0.1 s, and the unchanged load count there
    // would fail. The parts are locals that end with each pass, so the preview cannot depend on
    // them afterwards.
    for (int i = 0; i < 10; ++i) {
        SessionTestPart part(SessionPart(0xC00 + static_cast<uint32_t>(i), static_cast<uint16_t>(i)), 40, &record);
        part.Preview(true);
        scene.Update(0.05f);
    }
    EXPECT_EQ(env->render.started.size(), loadsBefore);
    // 0.05 s have run since the last preview; the rebuild comes 0.6 s after it.
    for (int frame = 0; frame < 10; ++frame) {
        scene.Update(0.05f);
        EXPECT_EQ(env->render.started.size(), loadsBefore) << frame;
    }
    // The frame that completes the wait: 0.05 s in the loop of previews, ten frames more for 0.55
    // s, and this one for 0.6 s. The ride it loads carries the last key, 0xC00 + 9 = 0xC09.
    scene.Update(0.05f);
    ASSERT_EQ(env->render.started.size(), loadsBefore + 1);
    EXPECT_EQ(env->render.started.back().Parts[40].collectionKey, 0xC09u);
    for (int frame = 0; frame < 30; ++frame)
        scene.Update(0.05f);
    EXPECT_EQ(env->render.started.size(), loadsBefore + 1);
    // The load count alone would miss a rebuild that started no load, so the session's own counter
    // is compared as well, as a difference because it runs on across tests.
    EXPECT_EQ(CustomizationSession::Get().RebuildCount() - rebuildsBefore, 1u);
}

TEST_F(GarageSession, ImmediatePreviewWhileLoadingWaitsUntilTheShowroomIsReady)
{
    FECarHeaven& scene = ReadyShowroom();
    scene.ShowCar(kSessionCar); // a load in flight: the showroom is not ready
    ASSERT_FALSE(scene.IsReady());
    // Counted after ShowCar, so the load already in flight is part of the baseline and the next
    // one must come from the preview.
    const size_t loadsBefore = env->render.started.size();
    const PartEconomyRecord record = SessionRecord(100);
    SessionTestPart part(SessionPart(0xD1, 1), 41, &record);
    part.Preview(false);
    // An immediate preview skips the delay but not the wait for the showroom, and the session
    // reports itself busy while the rebuild is outstanding.
    EXPECT_TRUE(CustomizationSession::Get().IsBusy());
    scene.Update(0.016f);
    EXPECT_EQ(env->render.started.size(), loadsBefore);
    env->render.FinishLoads();
    scene.Update(0.016f); // the load completes and the showroom becomes ready
    scene.Update(0.016f); // the waiting rebuild runs
    ASSERT_EQ(env->render.started.size(), loadsBefore + 1);
    EXPECT_EQ(env->render.started.back().Parts[41].collectionKey, 0xD1u);
}

// Uses the kit level as a label, so a test can tell which ride was loaded or drawn. The car type
// is the session car's, so these rides do not count as a change of car.
RideInfo LoaderRide(uint32_t marker)
{
    RideInfo ride;
    ride.CarType = 0xCA501;
    ride.KitLevel = marker;
    return ride;
}

TEST_F(GarageSession, TwoShowRidesDuringALoadShowOnlyTheSecondAfterTheFirstCompletes)
{
    FECarHeaven& scene = ReadyShowroom();
    const size_t loadsBefore = env->render.started.size();
    const RideInfo first = LoaderRide(1), second = LoaderRide(2), third = LoaderRide(3);
    // The first ride starts loading at once. The second waits, and the third takes its place in
    // the single waiting position, so one load has been started after three requests.
    scene.ShowRide(&first);
    scene.ShowRide(&second);
    scene.ShowRide(&third);
    ASSERT_EQ(env->render.started.size(), loadsBefore + 1);
    scene.Update(0.016f);
    // The session car's ride carries its handle, 501, as its kit level here; seeing it still means
    // that the old ride is drawn while the new one loads.
    EXPECT_EQ(scene.GetRenderingRide().KitLevel, static_cast<uint32_t>(kSessionCar)); // nothing half-loaded
    env->render.FinishLoads();
    // A finished load is shown in one update and the waiting ride begins to load in the next, so
    // ride 1 is seen for a frame before ride 3 is requested.
    scene.Update(0.016f);
    EXPECT_EQ(scene.GetRenderingRide().KitLevel, 1u);
    scene.Update(0.016f); // the waiting ride starts loading now
    ASSERT_EQ(env->render.started.size(), loadsBefore + 2);
    EXPECT_EQ(env->render.started.back().KitLevel, 3u);
    env->render.FinishLoads();
    scene.Update(0.016f);
    scene.Update(0.016f);
    EXPECT_EQ(scene.GetRenderingRide().KitLevel, 3u);
    EXPECT_EQ(env->render.started.size(), loadsBefore + 2); // the middle ride was never loaded
    EXPECT_TRUE(scene.IsReady());
}

TEST_F(GarageSession, ARideOfAnotherCarTypeHidesTheCarUntilItsLoadCompletes)
{
    FECarHeaven& scene = ReadyShowroom();
    RideInfo other = LoaderRide(9);
    // Any type other than the one on show will do. The old car must not stand in for a different
    // one, so it is hidden and the logo is blanked at once, before any update.
    other.CarType = 0xBEEF;
    scene.ShowRide(&other);
    EXPECT_FALSE(scene.IsCarVisible());
    EXPECT_EQ(scene.GetLogoKey(), FECarHeaven::BlankLogoKey());
    env->render.FinishLoads();
    scene.Update(0.016f);
    EXPECT_TRUE(scene.IsCarVisible());
    EXPECT_EQ(scene.GetRenderingRide().CarType, 0xBEEFu);
}

TEST_F(GarageSession, MusicCaptionsOncePerTrackAndUnknownTracksOnlyLog)
{
    FECarHeaven& scene = ReadyShowroom();
    scene.OnMusicTrack(31);
    // The repeated report must not caption again, while the next track number, 137, does.
    scene.OnMusicTrack(31);
    EXPECT_EQ(env->render.captions.size(), 1u);
    scene.OnMusicTrack(137);
    EXPECT_EQ(env->render.captions.size(), 2u);
    struct Case {
        int32_t track;
        const char* text;
    };
    // Tracks without a caption: each number leads to its own debug text, so a number that slips
    // into a neighbouring branch is caught by the wrong text.
    for (const Case& c : {Case{0, "Shouldnt hit 1"}, Case{7, "Shouldnt hit 4"}, Case{13, "Shouldnt hit 3"},
                          Case{19, "Shouldnt hit 2"}, Case{25, "Shouldnt hit 5"}, Case{147, "Shouldnt hit 6"},
                          Case{500, "Shouldnt hit 7"}}) {
        scene.OnMusicTrack(c.track);
        ASSERT_FALSE(env->render.debug.empty());
        EXPECT_EQ(env->render.debug.back(), c.text);
    }
    EXPECT_EQ(env->render.captions.size(), 2u); // never shown to the player
}

// The sound system tells the front end's port which music plays: the showroom, while it lives,
// shows the track's caption, and once it is gone the message reaches nothing.
TEST_F(GarageSession, TheMusicTheSoundSystemReportsBecomesTheShowroomsCaption)
{
    // Supplies the event system's memory from the ordinary heap. It is declared for the whole test
    // because the system keeps using it until Shutdown at the end.
    struct HeapBlocks : EventSys::IAllocator {
        void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
        void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
    } blocks;
    // The event system may already be running when this test starts. It is set up here only if
    // absent, and then just the test that started it shuts it down.
    const bool started = Pellian::System::Get() == nullptr;
    if (started) {
        EventSys::Config config;
        config.allocator = &blocks;
        for (uint32_t& size : config.queueSize)
            size = 64;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
    }
    // Sends the message straight to the "Frontend" port. The caption counts are read right after
    // each call with no update between, so delivery has to happen inside the send.
    auto play = [](uint32_t track) {
        MNotifyMusicFlow message;
        message.fValue = track;
        Pellian::PortMessage::SendNow(&message.header, UCrc32::Constant("Frontend"));
    };
    FECarHeaven& scene = ReadyShowroom();
    (void)scene;
    play(31);
    play(31); // the same track is captioned once
    EXPECT_EQ(env->render.captions.size(), 1u);
    play(137);
    EXPECT_EQ(env->render.captions.size(), 2u);
    // The scene must stop listening as it goes: a handler left behind would be called by the next
    // message on a destroyed showroom.
    FECarHeaven::Destroy();
    play(31);
    EXPECT_EQ(env->render.captions.size(), 2u);
    if (started)
        EventSys::Shutdown();
}

TEST_F(GarageSession, MouseDragsOrbitClampedAndPhotoModeTakesTheCamera)
{
    FECarHeaven& scene = ReadyShowroom();
    struct Case {
        float drag, expected;
    };
    scene.SetMouseOrbit(true);
    // A drag is held to the range from -25 to 25 on both axes: 40 gives 25 and -100 gives -25.
    // Each move replaces the input and does not add to it, since 12.5 after -25 reads 12.5.
    // Passing the negated drag as the second value checks both ends for pitch as well.
    for (const Case& c : {Case{40.0f, 25.0f}, Case{-100.0f, -25.0f}, Case{12.5f, 12.5f}}) {
        scene.OnMouse(c.drag, -c.drag, 0.0f, false);
        EXPECT_EQ(scene.GetYawInput(), c.expected) << c.drag;
        EXPECT_EQ(scene.GetPitchInput(), -c.expected) << c.drag;
    }
    scene.SetMouseOrbit(false);
    scene.OnMouse(3.0f, 3.0f, 0.0f, true); // released: the orbit stops
    EXPECT_EQ(scene.GetYawInput(), 0.0f);
    EXPECT_EQ(scene.GetPitchInput(), 0.0f);
    // Action 58 turns the yaw the negative way, so 0.5 is stored as -0.5, and using the stick
    // marks the camera as moved by the user.
    scene.OnStickAction(58, 0.5f);
    EXPECT_EQ(scene.GetYawInput(), -0.5f);
    EXPECT_TRUE(scene.UserMovedCamera());
    // From here neither mouse nor stick may write the inputs. The yaw keeps the -0.5 it had rather
    // than being zeroed, and the wheel's 4.0 never reaches the zoom.
    scene.SetPhotoModeRunning(true);
    scene.SetMouseOrbit(true);
    scene.OnMouse(20.0f, 20.0f, 4.0f, false);
    scene.OnStickAction(55, 1.0f);
    EXPECT_EQ(scene.GetYawInput(), -0.5f);
    EXPECT_EQ(scene.GetPitchInput(), 0.0f);
    EXPECT_EQ(scene.GetZoomInput(), 0.0f);
}

TEST_F(GarageSession, ShowroomPublishesItsCarAndMoverToTheCameras)
{
    FECarHeaven& scene = ReadyShowroom();
    const float marker[3] = {12.0f, -4.0f, 2.5f};
    scene.SetMarkerPosition(marker);
    const ShowroomCamera* published = GetShowroomCamera();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->mover, scene.GetCameraMover());
    EXPECT_EQ(published->carPosition.x, 12.0f);
    EXPECT_EQ(published->carPosition.y, -4.0f);
    SelectCarCameraMover* fresh = scene.RecreateCameraMover();
    // The published entry has to follow the new mover at once, or the cameras would go on with the
    // one it replaced.
    EXPECT_EQ(GetShowroomCamera()->mover, fresh);
    // The orbit angle is reported within one turn whatever the mover holds: 370 reads as 10, and
    // -30 reads as 330.
    fresh->SetOrbit(bVector3{10.0f, 370.0f, 5.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(scene.GetCameraOrbitAngle(), 10.0f);
    fresh->SetOrbit(bVector3{10.0f, -30.0f, 5.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(scene.GetCameraOrbitAngle(), 330.0f);
    FECarHeaven::Destroy();
    EXPECT_EQ(GetShowroomCamera(), nullptr);
}

// The showroom's slot is the rendering car as the renderer draws it: made with the scene and with
// no ride, it takes the shown ride once its load is done and shows, stands where the car is posed
// (on the marker), hides when the screens hide the car, and goes with the scene.
TEST_F(GarageSession, TheShowroomsSlotTakesTheShownRideStandsOnTheMarkerAndGoesWithTheScene)
{
    // Slots are counted for the whole program, so the test compares with the number found at the
    // start and does not assume zero.
    const int before = ShowroomSlot::Count();
    env->values.ints[6003] = kSessionCar;
    FECarHeaven* scene = FECarHeaven::Create();
    ShowroomSlot* slot = scene->GetShowroomSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(ShowroomSlot::Count(), before + 1);
    EXPECT_EQ(slot->GetRenderInfo(), nullptr);
    // An update while the load is still pending must not make the slot visible; it has no render
    // info to draw yet.
    scene->Update(0.0f);
    EXPECT_FALSE(slot->IsVisible()) << "nothing is loaded yet";
    env->render.FinishLoads();
    scene->Update(0.0f);
    scene->Update(0.0f);
    ASSERT_TRUE(scene->IsReady());
    ASSERT_NE(slot->GetRenderInfo(), nullptr);
    EXPECT_TRUE(slot->IsVisible());
    EXPECT_EQ(slot->GetRide().CarType, scene->GetRenderingRide().CarType);
    // The handle ties the slot to the load the loader has on show, which the matching car type
    // alone would not prove.
    EXPECT_EQ(slot->GetRide().LoaderHandle, FE::FECarLoader::Get().GetShownHandle());
    const float marker[3] = {12.0f, -4.0f, 2.5f};
    scene->SetMarkerPosition(marker);
    // The slot's position is checked after a frame has run, as is its visibility after
    // SetCarVisible below: the test counts on both only from the next update.
    scene->Update(0.0f);
    EXPECT_EQ(slot->Position().x, 12.0f);
    EXPECT_EQ(slot->Position().y, -4.0f);
    EXPECT_EQ(slot->Position().z, 2.5f);
    scene->SetCarVisible(false);
    scene->Update(0.0f);
    EXPECT_FALSE(slot->IsVisible());
    FECarHeaven::Destroy();
    EXPECT_EQ(ShowroomSlot::Count(), before);
}

TEST_F(GarageSession, ShowroomSingletonLivesFromCreateToDestroy)
{
    EXPECT_EQ(FECarHeaven::Get(), nullptr);
    FECarHeaven* scene = FECarHeaven::Create();
    EXPECT_EQ(FECarHeaven::Get(), scene);
    // A second Create returns the living scene instead of replacing it, so pointers taken earlier
    // stay good until Destroy.
    EXPECT_EQ(FECarHeaven::Create(), scene);
    FECarHeaven::Destroy();
    EXPECT_EQ(FECarHeaven::Get(), nullptr);
}

// Seeded previews, cart additions, checkouts, Ends and highlight changes against a model of the
// cart, the cash and the stored car; the showroom only ever shows a finished load, and once the
// loads are done it shows the latest ride asked for.
TEST_F(GarageSession, SeededCustomisingMatchesTheModel)
{
    FECarHeaven& scene = ReadyShowroom();
    const PartEconomyRecord records[3] = {SessionRecord(70), SessionRecord(110), SessionRecord(230)};
    // One slot for each record, at the same position, so a slot's price is found by subtracting 50
    // from its number.
    constexpr int kSlots[3] = {50, 51, 52};
    struct ModelItem {
        int slot;
        uint32_t key;
        int32_t price;
        bool active;
    };
    std::vector<ModelItem> cart;
    // A slot that is absent here is empty on the car, and the comparisons below turn that into key
    // 0.
    std::map<int, uint32_t> stored;
    std::set<std::pair<uint32_t, int>> owned; // (collection key, slot)
    // Enough for the whole run: a checkout costs at most 70 + 110 + 230 = 410, so 400 steps cannot
    // spend more than 164,000 and cash never limits a purchase.
    int32_t cash = 1000000;
    env->values.ints[kSessionCash] = cash;
    // The fixed seed makes every run take the same steps, so the step number in a failure message
    // leads back to the same state.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> op(0, 7), pick(0, 2), variant(0, 3), frames(0, 6);
    int previewSlot = -1;
    uint32_t previewKey = 0;
    std::map<int, uint32_t> latest; // the slots of the latest ride asked for
    // Layers the ride in order of precedence: the stored car first, active cart items over it, and
    // the preview on top. A previewed slot thus hides a cart item in the same slot.
    auto expectedRide = [&]() {
        std::map<int, uint32_t> ride = stored;
        for (const ModelItem& item : cart)
            if (item.active)
                ride[item.slot] = item.key;
        if (previewSlot >= 0)
            ride[previewSlot] = previewKey;
        return ride;
    };
    auto makePart = [&](int n, uint32_t key) {
        return new SessionTestPart(SessionPart(key, static_cast<uint16_t>(key & 0xFF)), kSlots[n], &records[n]);
    };
    // Completes loads and runs frames until neither a rebuild nor a waiting ride is left. The
    // limit of 40 rounds turns a showroom that never settles into a failed comparison and not an
    // endless loop.
    auto settle = [&]() {
        for (int i = 0; i < 40 && (CustomizationSession::Get().IsBusy() || FE::FECarLoader::Get().HasReapply()); ++i) {
            env->render.FinishLoads();
            scene.Update(0.1f);
        }
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int n = pick(rng);
        // Each slot has four keys of its own: slot 51, with n = 1, uses 0x200 to 0x203. So few
        // choices make it likely that the same part is bought, worn or previewed again.
        const uint32_t key = 0x100u * static_cast<uint32_t>(n + 1) + static_cast<uint32_t>(variant(rng));
        switch (op(rng)) {
        case 0: { // preview; the rebuild is issued before anything else changes
            std::unique_ptr<SessionTestPart> part(makePart(n, key));
            part->Preview(frames(rng) % 2 == 0);
            previewSlot = kSlots[n];
            previewKey = key;
            // Up to 20 frames of 0.05 s make a full second, which covers the 0.6 s delay. The
            // second loop also finishes loads, because a rebuild waits for a showroom that is
            // still loading.
            for (int i = 0; i < 20 && CustomizationSession::Get().GetDelay() != 0; ++i)
                scene.Update(0.05f);
            for (int i = 0; i < 40 && CustomizationSession::Get().GetRebuildFlag(); ++i) {
                env->render.FinishLoads();
                scene.Update(0.05f);
            }
            // Taken only now, when the rebuild has been issued from the same cart and stored car
            // that the model holds. Adding, toggling or buying later does not alter this map.
            latest = expectedRide();
            break;
        }
        case 1: // commit the preview into the cart
            if (previewSlot >= 0) {
                // The preview replaces the cart's item for its slot and goes to the end. The model
                // has to keep the same order as the real cart, because toggling picks items by
                // index.
                std::erase_if(cart, [&](const ModelItem& i) { return i.slot == previewSlot; });
                const int m = previewSlot - kSlots[0];
                cart.push_back({previewSlot, previewKey, records[m].price, true});
                previewSlot = -1;
            }
            // Called even when nothing is previewed, in which case the cart must stay as it is.
            ShoppingCart::Get().CommitPreview();
            break;
        case 2: // add a part
            std::erase_if(cart, [&](const ModelItem& i) { return i.slot == kSlots[n]; });
            cart.push_back({kSlots[n], key, records[n].price, true});
            ShoppingCart::Get().Add(makePart(n, key), true);
            break;
        case 3: // toggle an item
            if (!cart.empty()) {
                // The cart holds at most one item per slot, so three at the most, and the
                // remainder keeps the index within both the model and the real cart.
                const size_t i = static_cast<size_t>(variant(rng)) % cart.size();
                cart[i].active = !cart[i].active;
                ShoppingCart::Get().Items()[i]->SetActive(cart[i].active);
            }
            break;
        case 4: { // checkout
            int32_t spent = 0;
            for (const ModelItem& item : cart) {
                if (!item.active)
                    continue;
                // Costs nothing if this key was bought for this slot before or is on the car now.
                // The price is decided before the stored key is overwritten, or every item would
                // look as if it were already worn.
                const bool isOwned = owned.count({item.key, item.slot}) != 0 ||
                                     (stored.count(item.slot) != 0 && stored[item.slot] == item.key);
                spent += isOwned ? 0 : item.price;
                stored[item.slot] = item.key;
                owned.insert({item.key, item.slot});
            }
            cash -= spent;
            // Inactive items leave the cart as well, though they were neither charged nor
            // installed.
            cart.clear();
            EXPECT_EQ(ShoppingCart::Get().Checkout(), spent);
            break;
        }
        case 5: // leave and come back: previews and cart go, the car stays
            CustomizationSession::Get().End();
            CustomizationSession::Get().Begin(kSessionCar);
            cart.clear();
            previewSlot = -1;
            break;
        case 6: // the highlight moves to the stored car
            scene.ShowCar(kSessionCar);
            // The highlight shows the car as stored, without the cart or a preview, even if both
            // still exist.
            latest = stored;
            break;
        default: // frames pass, loads finish now and then
            for (int i = frames(rng); i > 0; --i) {
                // About two frames in seven finish the pending loads, so a load often stays in
                // flight across steps and the next request meets a busy showroom.
                if (frames(rng) < 2)
                    env->render.FinishLoads();
                scene.Update(0.016f);
            }
            break;
        }
        ASSERT_EQ(env->values.Int(kSessionCash), cash);
        ASSERT_EQ(ShoppingCart::Get().Items().size(), cart.size());
        for (int slot : kSlots) {
            const uint32_t want = stored.count(slot) != 0 ? stored[slot] : 0;
            ASSERT_EQ(Record().data.installedParts[slot].collectionKey, want) << slot;
        }
        const RideInfo& drawn = scene.GetRenderingRide();
        // A drawn ride either has no loader handle or has one whose load is finished; this is
        // checked after each step, while loads may be pending.
        ASSERT_TRUE(drawn.LoaderHandle == 0 || env->render.loaded.count(drawn.LoaderHandle) != 0);
        // Settling after each step would leave no load in flight for the next one to run into, so
        // the drawn parts are compared just at steps 24, 49 and so on up to 399.
        if (step % 25 == 24) {
            settle();
            for (int slot : kSlots) {
                const uint32_t want = latest.count(slot) != 0 ? latest[slot] : 0;
                const CarPart& drawnPart = scene.GetRenderingRide().Parts[static_cast<size_t>(slot)];
                ASSERT_EQ(drawnPart.valid != 0 ? drawnPart.collectionKey : 0u, want) << slot;
            }
        }
    }
}

} // namespace

namespace {
// A world that knows one marker by name, found from the given search on; counts the searches.
struct GarageMarkerWorld : IRenderWorld {
    bool FindTrackMarker(const char* name, float position[3]) override
    {
        // Counted before the name is looked at, so a search under another name would show in the
        // total. With foundFrom at 2 the first search fails and leaves the position untouched, and
        // the second succeeds.
        ++searches;
        if (name == nullptr || std::strcmp(name, "TrackMarkerFE") != 0 || searches < foundFrom)
            return false;
        position[0] = 12.0f, position[1] = -3.5f, position[2] = 0.25f;
        return true;
    }
    int searches = 0;
    int foundFrom = 1;
};
} // namespace

TEST(GarageShowroomMarker, TheCarStandsOnTheFrontEndMarkerFoundOnTheFirstOrSecondSearch)
{
    // The last case is the limit: the marker would be there on a third search, but the showroom
    // makes two and the car stands at the origin.
    struct Case {
        int foundFrom;
        int searches;
        float x;
    } cases[] = {{1, 1, 12.0f}, {2, 2, 12.0f}, {3, 2, 0.0f}};
    for (const Case& c : cases) {
        // Create would return a showroom left from before, which would never search this world, so
        // any such scene goes first.
        FECarHeaven::Destroy();
        GarageMarkerWorld world;
        world.foundFrom = c.foundFrom;
        IRenderWorld* previous = Seam<IRenderWorld>::Install(&world);
        FECarHeaven* scene = FECarHeaven::Create();
        // Filled with -1, which is no expected result, so the zeros of the last case prove that
        // both calls wrote the position.
        float marker[3] = {-1.0f, -1.0f, -1.0f}, car[3] = {-1.0f, -1.0f, -1.0f};
        scene->GetMarkerPosition(marker);
        scene->GetCarPosition(car);
        EXPECT_EQ(world.searches, c.searches) << c.foundFrom;
        EXPECT_EQ(marker[0], c.x) << c.foundFrom;
        EXPECT_EQ(car[0], c.x) << c.foundFrom;
        EXPECT_EQ(car[1], c.x != 0.0f ? -3.5f : 0.0f) << c.foundFrom;
        // The scene goes while its world is still installed, and the previous world is put back
        // before this local one ends, so no later search reaches a dead object.
        FECarHeaven::Destroy();
        Seam<IRenderWorld>::Install(previous);
    }
}
