// The aftermarket flow: categories, the part list of a category, the heat a priced part brings
// and buying it through the cart, with the wheel groups' economy records in a written vault and
// stand-ins for the slot lists and the heat factor.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FERadazevidiStateManager.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarSlotNames.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

constexpr int32_t kAftermarketCar = 741;
constexpr uint32_t kAftermarketCarType = 0xCA741;
constexpr const char* kFrontWheels = "aftermarket_wheel_front";
constexpr const char* kRearWheels = "aftermarket_wheel_rear";
constexpr int32_t kWheelPrice = 400;
// 1.25 and the products the tests form with it are exact in a float, so the expected heats carry
// no rounding of their own.
constexpr float kPartHeatFactor = 1.25f;

uint32_t AmKey(const char* name) { return Attrib::StringToKey(name); }

// car_part collections of the two wheel groups, each referring to its economy records.
std::vector<uint8_t> AftermarketVaultPack()
{
    // Builds two classes: the car parts, whose collections hold a reference, and the economy,
    // whose single collection holds the price records. The references lead from the first to the
    // second.
    nrtools::VaultWriter w("db");
    // The sizes must match the data added below: 12 bytes for a reference, which is three 32-bit
    // words, and 64 for one economy record.
    w.AddDatabase(16, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}, {"AftermarketEconomy", 64}});
    nrtools::VaultClass part;
    part.key = CarPartAttributes::PartClassKey();
    part.collectionSlots = 4;
    part.definitions = {{0x15545372u, AmKey("Attrib::RefSpec"), 0, 12, 0, 0}};
    w.AddClass(part);
    nrtools::VaultClass economy;
    economy.key = AmKey("aftermarket_economy");
    economy.collectionSlots = 2;
    economy.definitions = {{0x3EF64943u, AmKey("AftermarketEconomy"), 0, 64, 0, 0x01}};
    w.AddClass(economy);

    // Two records: index 0 and 1, each priced kWheelPrice and purchasable.
    std::vector<uint8_t> records(16 + 2 * sizeof(PartEconomyRecord), 0);
    // The 64 is the record size also given in the type list. The records are laid out at steps of
    // sizeof r, so a change to PartEconomyRecord has to be matched here.
    const uint16_t header[4] = {2, 2, 64, 0x8000};
    std::memcpy(records.data(), header, sizeof header);
    for (int i = 0; i < 2; ++i) {
        // The braces zero every field not set below, so the bytes copied into the vault are the
        // same on every run.
        PartEconomyRecord r{};
        r.nameKey = 0x5100 + uint32_t(i);
        r.price = kWheelPrice;
        r.purchasable = 1;
        std::memcpy(records.data() + 16 + i * sizeof r, &r, sizeof r);
    }
    nrtools::VaultCollection prices;
    prices.key = AmKey("aftermarket_prices");
    prices.classKey = economy.key;
    prices.nodes.push_back({0x3EF64943u, w.AddData(records.data(), records.size(), 16), AmKey("AftermarketEconomy"), 0x02});
    w.AddCollection(prices);
    for (const char* name : {kFrontWheels, kRearWheels}) {
        nrtools::VaultCollection group;
        group.key = AmKey(name);
        group.classKey = part.key;
        // A reference is the class key, the collection key and a zero word. Both wheel groups
        // point to the same prices, so a front and a rear wheel cost the same.
        const uint32_t ref[3] = {economy.key, prices.key, 0};
        group.nodes.push_back({0x15545372u, w.AddData(ref, sizeof ref, 4), AmKey("Attrib::RefSpec"), 0x00});
        w.AddCollection(group);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class AftermarketCollections : public ICarPartCollections {
public:
    // An unknown key returns false and leaves the output as it was, so the result has to be
    // checked before the record is read.
    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        auto it = records.find(key);
        if (it == records.end())
            return false;
        *out = it->second;
        return true;
    }
    bool GetSlotCollections(uint32_t carType, const char* name, std::vector<uint32_t>* out) override
    {
        // The null check comes first because the count call would build a std::string from the
        // pointer. Testing the count before using operator[] keeps a lookup of an unlisted slot
        // from adding an empty list.
        if (carType != kAftermarketCarType || name == nullptr || lists.count(name) == 0)
            return false;
        *out = lists[name];
        return true;
    }
    // Every model counts as streamed, so no part has to wait for a load or drops out of a list for
    // lack of one.
    bool IsModelStreamed(uint32_t) override { return true; }
    std::map<uint32_t, CarPartCollectionRecord> records;
    std::map<std::string, std::vector<uint32_t>> lists;
};

class AftermarketTables : public IGaragePartTables {
public:
    // Every group runs from index 0 to 1 inclusive, in step with the two economy records. This is
    // why the part lists of the wheel categories count two.
    bool GetGroupRange(uint32_t, int32_t* first, int32_t* last) override
    {
        *first = 0;
        *last = 1;
        return true;
    }
    bool GetKitTable(uint32_t, GarageKitTable* out) override
    {
        *out = GarageKitTable{};
        return true;
    }
    // Every key but the one for part heat gives 0, so a lookup under a wrong key changes the
    // expected heat and shows up in the tests.
    float GetHeatFactor(uint32_t key) override { return key == FEAftermarketStateManager::kPartHeatFactorKey ? kPartHeatFactor : 0.0f; }
};

class GarageAftermarket : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        disk.Begin();
        disk.Write("Global/attributes.bin", AftermarketVaultPack());
        ASSERT_TRUE(LoadAttributeDatabase()) << Attrib::GetLastVaultError();
        env = std::make_unique<Environment>();
        env->AddCareerCar(kAftermarketCar, kAftermarketCarType, CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCash] = 5000;
        env->values.ints[GarageScreens::kValueCurrentCar] = kAftermarketCar;
        InitCarSlotNameKeys();
        for (const char* name : {kFrontWheels, kRearWheels}) {
            CarPartCollectionRecord r;
            // This compares pointers, not texts. It works because the loop runs over the very
            // constants it compares with.
            r.group = name == kFrontWheels ? "WHEEL" : "WHEEL_REAR";
            r.hasModelReference = true;
            r.modelKey = AmKey(name);
            collections.records[AmKey(name)] = r;
        }
        collections.lists[GetCarSlotAttributeName(SelectableSlot::kWheelFront)] = {AmKey(kFrontWheels)};
        collections.lists[GetCarSlotAttributeName(SelectableSlot::kWheelRear)] = {AmKey(kRearWheels)};
        // The seam keeps the address of a fixture member and returns what was installed before,
        // which TearDown needs in order to put it back.
        previousCollections = Seam<ICarPartCollections>::Install(&collections);
        previousTables = Seam<IGaragePartTables>::Install(&tables);
        FECarHeaven::Create();
        env->render.FinishLoads();
        FE::RegisterRadazevidiScreen(); // what the garage's installer does at start-up
    }
    // Takes things down roughly in reverse: the managers go first, while the environment, tables
    // and collections they work with are still there, and the vault is unloaded before its disk
    // root goes.
    void TearDown() override
    {
        FEManager::Destroy();
        // Registers the same screen id with a null last argument, which takes back what SetUp
        // registered so that later fixtures do not find this screen.
        FEScreenTable::Register(FE::FERadazevidiScreen::kScreenId, FE::FERadazevidiScreen::kMovie, nullptr);
        ShoppingCart::Get().ClearAll();
        env.reset();
        Seam<IGaragePartTables>::Install(previousTables);
        Seam<ICarPartCollections>::Install(previousCollections);
        garagetest::UnloadTestVault();
        disk.End();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
    // Pushes the flow and runs two frames so that it has started before a test drives it. The
    // returned pointer is good as long as the flow stays among the managers, and the tests do not
    // delete it.
    FEAftermarketStateManager* Open()
    {
        auto* flow = new FEAftermarketStateManager(0);
        Root().PushChildManager(flow, 0);
        Frames(Root(), 2);
        return flow;
    }

    // The disk root of the written pack.
    struct Disk : fstest::DiskRoot {
        using DiskRoot::Write;
        // DiskRoot is itself a gtest fixture, so it needs a body before an object of it can exist.
        // This one is not run as a test; Begin and End call its protected SetUp and TearDown by
        // hand.
        void TestBody() override {}
        void Begin() { SetUp(); }
        void End() { TearDown(); }
    } disk;
    std::unique_ptr<Environment> env;
    AftermarketCollections collections;
    AftermarketTables tables;
    // gtest runs TearDown even after SetUp stopped at a failed ASSERT. The null start values then
    // make it clear the seams instead of installing an unset pointer.
    ICarPartCollections* previousCollections = nullptr;
    IGaragePartTables* previousTables = nullptr;
};

} // namespace

TEST_F(GarageAftermarket, APricedWheelPairRaisesTheHeatTwiceAndBuyingStoresIt)
{
    FEAftermarketStateManager* flow = Open();
    // This points to the stored record, so the level set here is what the flow starts from and the
    // same pointer shows the new level after the purchase.
    FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord();
    ASSERT_NE(heat, nullptr);
    heat->level = 2.0f;
    flow->OnOptionHighlighted(148, 0); // front and rear wheels together
    flow->OnOptionSelected(148, 0, 0);
    ASSERT_EQ(flow->GetState(), FEAftermarketStateManager::kStateParts);
    ASSERT_EQ(flow->Parts().Count(), 2u);
    const auto* pair = dynamic_cast<const StandardSelectablePart*>(flow->PartAt(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->IsWheelPair());
    // One entry stands for both wheels and carries both prices: 2 * 400 = 800.
    EXPECT_EQ(pair->GetPrice(), 2 * kWheelPrice);

    flow->OnOptionHighlighted(0, 0);
    // The factor applies once for each wheel, with a floor of 1 after each step: 2.0 * 1.25 = 2.5,
    // then 2.5 * 1.25 = 3.125.
    const float expected = std::max(1.0f, std::max(1.0f, 2.0f * kPartHeatFactor) * kPartHeatFactor);
    EXPECT_FLOAT_EQ(flow->ShownHeat(), 2.0f);
    EXPECT_FLOAT_EQ(flow->ShownHeatAfter(), expected);

    // Choosing a priced part does not buy it yet: the flow waits in its confirm state with a
    // dialog up until answer 0 accepts.
    flow->OnOptionSelected(0, 0, 0);
    ASSERT_EQ(flow->GetState(), FEAftermarketStateManager::kStateConfirm);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    ASSERT_TRUE(FEDialogAnswer(0));
    // The purchase is checked after a few frames, which lets the flow close the dialog and get
    // back to its part list.
    Frames(Root(), 4);
    EXPECT_EQ(flow->GetState(), FEAftermarketStateManager::kStateParts);
    EXPECT_FLOAT_EQ(heat->level, expected);
    // 5000 - 800 = 4200 remain, and the two checks below show that one purchase filled both wheel
    // slots.
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 5000 - 2 * kWheelPrice);
    const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
    EXPECT_EQ(record->data.installedParts[SelectableSlot::kWheelFront].collectionKey, AmKey(kFrontWheels));
    EXPECT_EQ(record->data.installedParts[SelectableSlot::kWheelRear].collectionKey, AmKey(kRearWheels));
    // Now owned and installed: it costs nothing and brings no heat.
    const ISelectablePart* bought = nullptr;
    // Looks for the part by its index along the linked list, so the check does not depend on where
    // the bought part stands there.
    for (const ISelectablePart* p = flow->Parts().First(); p != nullptr; p = p->next)
        if (p->GetCarPart()->partIndex == pair->GetCarPart()->partIndex)
            bought = p;
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(bought->GetPrice(), 0);
    // A pair still to be paid for would take 3.0 to 4.6875. The owned one hands the given heat
    // back unchanged.
    EXPECT_FLOAT_EQ(flow->HeatAfter(bought, 3.0f), 3.0f);
}

TEST_F(GarageAftermarket, NotEnoughCashShowsItsMessageAndBuysNothing)
{
    // 100 is less than the 400 of a single wheel, so the purchase has to fail for lack of cash.
    env->values.ints[GarageScreens::kValueCash] = 100;
    FEAftermarketStateManager* flow = Open();
    flow->OnOptionHighlighted(149, 0); // front wheels alone
    flow->OnOptionSelected(149, 0, 0);
    ASSERT_EQ(flow->Parts().Count(), 2u);
    EXPECT_EQ(flow->PartAt(0)->GetPrice(), kWheelPrice);
    flow->OnOptionHighlighted(0, 0);
    // A single wheel applies the factor once, in contrast to the two steps of the pair.
    EXPECT_FLOAT_EQ(flow->ShownHeatAfter(), std::max(1.0f, flow->ShownHeat() * kPartHeatFactor));
    flow->OnOptionSelected(0, 0, 0);
    ASSERT_TRUE(FEDialogAnswer(0));
    EXPECT_EQ(flow->GetState(), FEAftermarketStateManager::kStateNoCash);
    // The cash is still whole, so the price is not taken and then given back while the message
    // shows.
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 100);
    // Back is ignored while the message is up.
    flow->OnPadBack();
    EXPECT_EQ(flow->GetState(), FEAftermarketStateManager::kStateNoCash);
}

// The parts shop shows the car in the customisation look, and leaving its categories puts the
// normal look back.
TEST_F(GarageAftermarket, ThePartsShopShowsTheCarInTheCustomisationLookUntilItGoes)
{
    FEAftermarketStateManager* flow = Open();
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1}));
    // The showroom has the car on show, and the menu its first category highlighted.
    env->render.FinishLoads();
    FECarHeaven::Get()->Update(0.0f);
    FECarHeaven::Get()->Update(0.0f);
    flow->OnOptionHighlighted(146, 0);
    ASSERT_EQ(flow->GetState(), FEAftermarketStateManager::kStateCategories);
    // Back on the categories leaves the shop. The normal look, mode 0, is checked after some
    // frames have let the flow finish.
    flow->OnPadBack();
    Frames(Root(), 4);
    EXPECT_EQ(env->look.modes, (std::vector<int32_t>{1, 0}));
}

TEST_F(GarageAftermarket, AnEmptyCategoryStaysOnTheCategories)
{
    FEAftermarketStateManager* flow = Open();
    flow->OnOptionHighlighted(151, 0); // no spoilers listed
    flow->OnOptionSelected(151, 0, 0);
    EXPECT_EQ(flow->GetState(), FEAftermarketStateManager::kStateCategories);
    EXPECT_TRUE(flow->Parts().IsEmpty());
    EXPECT_EQ(FEAftermarketStateManager::CategorySlot(146), SelectableSlot::kBody);
    // An unknown category falls back to the body slot, the same answer as the real category 146. A
    // result of kBody is therefore no proof that the id exists.
    EXPECT_EQ(FEAftermarketStateManager::CategorySlot(999), SelectableSlot::kBody);
    EXPECT_EQ(FEAftermarketStateManager::CategorySlot(152), SelectableSlot::kExhaust);
}

namespace {

// Builds a part by hand from the vault, so it has to be called after SetUp has loaded the
// database. The index also serves as the upgrade level.
CarPart SculptWheel(const char* group, uint16_t index)
{
    CarPart p;
    p.valid = 1;
    p.collectionKey = AmKey(group);
    p.collection = Attrib::FindCollection(CarPartAttributes::PartClassKey(), p.collectionKey);
    p.partIndex = index;
    p.upgradeLevel = index;
    return p;
}

} // namespace

TEST_F(GarageAftermarket, SculptRegionsFollowThePartAndOutOfRangeChoicesAreIgnored)
{
    CustomizationSession& session = CustomizationSession::Get();
    session.Begin(kAftermarketCar);
    // The ids are compared in row order, and rows need not be sorted: the Radazevidi kit lists 0,
    // 2, 1. `selected` is the row that BuildRegions returns, which for the rear wheel is 1 and not
    // the first.
    struct Case {
        int slot;
        uint16_t kitType;
        std::vector<int> ids;
        int selected;
    } cases[] = {
        {SelectableSlot::kBody, SelectableKit::kWidebody, {0}, 0},
        {SelectableSlot::kBody, SelectableKit::kRadazevidi, {0, 2, 1}, 0},
        {SelectableSlot::kWheelRear, 0, {0, 1}, 1},
        {SelectableSlot::kHood, 0, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // The part is the same rear wheel in every case. Just the slot and the kit type change, so
        // the regions must follow from those two.
        CarPart part = SculptWheel(kRearWheels, 0);
        part.materialOptions = c.kitType;
        session.PushPreview(0, new RadazevidiSelectablePart(part, c.slot));
        FE::FERadazevidiScreen screen(72, "RadazevidiMenu");
        EXPECT_EQ(screen.BuildRegions(), c.selected);
        std::vector<int> ids;
        for (int i = 0; i < screen.RegionCount(); ++i)
            ids.push_back(screen.RegionId(i));
        EXPECT_EQ(ids, c.ids);
        // Rows and sliders outside the lists change nothing.
        screen.SelectRegion(0);
        // Read after region 0 is chosen, because the count belongs to the chosen region. As an
        // index it is the first one past the end, which makes it the closest wrong choice.
        const int sliders = screen.SliderCount();
        for (int row : {-1, screen.RegionCount(), 99})
            screen.SelectRegion(row);
        // Region 0 was chosen just before, so a wrong row that got through, or one clamped to the
        // last row, would show here wherever there are several rows.
        EXPECT_EQ(screen.SelectedRegion(), 0);
        for (int slider : {-1, sliders, 1000})
            screen.SelectZone(slider);
        EXPECT_EQ(screen.SelectedSlider(), 0);
        EXPECT_LE(screen.SliderCount(), 11);
    }
}

TEST_F(GarageAftermarket, SculptingAPricedWheelPairStoresTheHeatItShowed)
{
    CustomizationSession& session = CustomizationSession::Get();
    session.Begin(kAftermarketCar);
    FECareerRecord* heat = session.GetHeatRecord();
    ASSERT_NE(heat, nullptr);
    heat->level = 3.0f;
    // The render side enables every slider of the wheels' zones.
    struct AllSliders : ISculptRender {
        int EnabledSliderCount(int) override { return 11; }
    } sliders;
    ISculptRender* previousSculpt = Seam<ISculptRender>::Install(&sliders);
    auto* wheel = new RadazevidiSelectablePart(SculptWheel(kFrontWheels, 1), SelectableSlot::kWheelFront);
    // Pairing makes the front wheel carry the rear one too, so price and heat both count twice. It
    // is done before the part goes into the preview that the flow reads.
    wheel->SetPaired(SelectableSlot::kWheelRear, SculptWheel(kRearWheels, 1));
    session.PushPreview(0, wheel);
    auto* flow = new FERadazevidiStateManager();
    Root().PushChildManager(flow, 0);
    Frames(Root(), 2);
    FE::FERadazevidiScreen* screen = FE::FERadazevidiScreen::Get();
    ASSERT_NE(screen, nullptr);
    float now = 0, delta = 0;
    // Despite its name, `delta` receives the heat after the purchase and not the difference: 3.0 *
    // 1.25 * 1.25 = 4.6875, while `now` stays 3.0.
    screen->GetHeat(&now, &delta);
    EXPECT_FLOAT_EQ(now, 3.0f);
    EXPECT_FLOAT_EQ(delta, std::max(1.0f, std::max(1.0f, 3.0f * kPartHeatFactor) * kPartHeatFactor));
    screen->BuildRegions();
    // The value goes to the chosen region, so the row is picked first. Reading it back from
    // `wheel` shows that the screen edits the previewed part itself and not a copy.
    screen->SelectRegion(1);
    screen->SetZoneValue(0.5f);
    EXPECT_FLOAT_EQ(wheel->GetSculptValue(0, 1), 0.5f);
    flow->Accept();
    ASSERT_EQ(flow->GetState(), FERadazevidiStateManager::kStateConfirm);
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 4);
    // Get returning null shows that the flow has ended and taken itself out after the purchase.
    EXPECT_EQ(FERadazevidiStateManager::Get(), nullptr);
    // The stored heat is capped at 5.999. With 4.6875 the cap is not reached, so the level stored
    // equals the one the screen showed.
    EXPECT_FLOAT_EQ(heat->level, std::min(delta, 5.999f));
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 5000 - 2 * kWheelPrice);
    // `sliders` is a local, so the earlier renderer has to be back in the seam before the test
    // returns.
    Seam<ISculptRender>::Install(previousSculpt);
}

TEST_F(GarageAftermarket, BackWithoutChangesLeavesAndAnOwnedPartIsStoredFree)
{
    CustomizationSession& session = CustomizationSession::Get();
    session.Begin(kAftermarketCar);
    FECustomizationRecord* record = session.GetCustomization();
    const CarPart owned = SculptWheel(kFrontWheels, 0);
    // Ownership is what makes the part free. It is recorded before the selectable part is made
    // from the same CarPart.
    ASSERT_TRUE(SelectableOwnership::AddOwnedPart(record, owned));
    session.PushPreview(0, new RadazevidiSelectablePart(owned, SelectableSlot::kWheelFront));
    auto* flow = new FERadazevidiStateManager();
    Root().PushChildManager(flow, 0);
    Frames(Root(), 2);
    // With nothing changed, Back leaves without a question. The state still reads as sculpting
    // right after the call, and the flow goes during the next frames.
    flow->Back();
    EXPECT_EQ(flow->GetState(), FERadazevidiStateManager::kStateSculpt);
    Frames(Root(), 4);
    EXPECT_EQ(FERadazevidiStateManager::Get(), nullptr);

    flow = new FERadazevidiStateManager();
    Root().PushChildManager(flow, 0);
    Frames(Root(), 2);
    FE::FERadazevidiScreen::Get()->BuildRegions();
    FE::FERadazevidiScreen::Get()->SelectRegion(0);
    // Moves a slider so that there is a change to store, unlike in the first run, where Back was
    // pressed on an untouched part.
    FE::FERadazevidiScreen::Get()->SetZoneValue(0.3f);
    flow->Accept();
    // An owned part has no price to confirm, so Accept stores it without a dialog, and the cash
    // stays at 5000.
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 5000);
    Frames(Root(), 4);
    EXPECT_EQ(FERadazevidiStateManager::Get(), nullptr);
}
