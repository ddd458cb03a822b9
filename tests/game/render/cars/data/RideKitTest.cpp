// A ride dressed by the kit rules, and the ride the car render data makes for a vehicle.
#include "game/render/cars/data/RideTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarRenderData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ridetest;

namespace {

// A car type "kit_car" whose kit 1 installs the part collections `kitParts`, each for the slot its
// record names.
class RideKitData : public ICarPartCollections {
public:
    // The object is the installed collection source from here until its destructor puts the
    // previous one back, so when lifetimes nest, the last one made must be the first to go. A copy
    // would run that restoring step a second time, hence the deleted copy operations.
    RideKitData() { mPrevious = Seam<ICarPartCollections>::Install(this); }
    ~RideKitData() override { Seam<ICarPartCollections>::Install(mPrevious); }
    RideKitData(const RideKitData&) = delete;
    RideKitData& operator=(const RideKitData&) = delete;
    bool ReadPartCollection(uint32_t collectionKey, CarPartCollectionRecord* out) override
    {
        // A linear search by key. The record is reset and filled on a match alone, so a miss
        // returns false and leaves `out` as the caller had it.
        for (const auto& [key, slot] : slots)
            if (key == collectionKey) {
                *out = CarPartCollectionRecord{};
                out->slotName = slot;
                out->kind = 1;
                return true;
            }
        return false;
    }
    bool HasCarKits(uint32_t) override { return true; }
    bool GetKitList(uint32_t, int kitType, int, CarKitList* out) override
    {
        // Kit type 1 is the one kit here. Its list is read from `kitParts` at call time, so a test
        // changes what the next InstallKit finds by assigning that vector.
        if (kitType != 1)
            return false;
        out->partCollections = kitParts;
        return true;
    }
    bool GetSlotCollections(uint32_t, const char* slotAttributeName, std::vector<uint32_t>* out) override
    {
        // The names are compared as text, since equal names need not share a pointer. Slots other
        // than the hood report no list and leave `out` alone.
        if (std::strcmp(slotAttributeName, GetCarSlotAttributeName(CarSlot::kHood)) != 0)
            return false;
        *out = {0x10, 0x20, 0x30};
        return true;
    }
    std::vector<std::pair<uint32_t, const char*>> slots = {
        {0x501, "EXHAUST_TIPS_LEFT"}, {0x502, "EXHAUST_TIPS_CENTER"}, {0x503, "EXHAUST_TIPS_RIGHT"}, {0x504, "HOOD"}};
    std::vector<uint32_t> kitParts;

private:
    ICarPartCollections* mPrevious = nullptr;
};

// The returned owner keeps the car type loaded. Dropping it unloads the chunk and resets the part
// database, so it must be held for as long as a ride needs the type.
std::unique_ptr<RideLoadedChunks> RideKitCarTypes()
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarTypeChunk(w, {{"kit_car", "kit", "", 0, 3, 0, 0}});
    return std::make_unique<RideLoadedChunks>(w.Take());
}

TEST(RideKit, AKitWithOnlyTheLeftExhaustTipEmptiesTheOtherTips)
{
    // Declared before the collections and the ride, so it is destroyed after them.
    auto types = RideKitCarTypes();
    RideKitData data;
    RideInfo ride;
    ride.Init(bStringHash("kit_car"), 1, 0, 0, false, nullptr);
    // The centre and right tips are filled first. Otherwise the null checks below would also hold
    // for slots that had been empty all along.
    const CarPart tip = RidePart(0x77, 0, 0x600);
    for (int slot : {CarSlot::kExhaustTipsCenter, CarSlot::kExhaustTipsRight})
        ride.SetPart(slot, &tip, false);
    // 0x501 is the left tip and 0x504 the hood in `slots`.
    data.kitParts = {0x501, 0x504};
    ASSERT_TRUE(CarKits::InstallKit(ride, 1, 0, false));
    ASSERT_NE(ride.GetInstalledPart(CarSlot::kExhaustTipsLeft), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsLeft)->collectionKey, 0x501u);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsCenter), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsRight), nullptr);
    EXPECT_NE(ride.GetInstalledPart(CarSlot::kHood), nullptr);
    EXPECT_EQ(ride.KitType, 1u);

    // A kit installing all three tips leaves nothing to empty; one without tips keeps them.
    data.kitParts = {0x501, 0x502, 0x503};
    // The first kit left centre and right empty, so finding parts there now shows this kit put
    // them in.
    ASSERT_TRUE(CarKits::InstallKit(ride, 1, 0, false));
    for (int slot : {CarSlot::kExhaustTipsLeft, CarSlot::kExhaustTipsCenter, CarSlot::kExhaustTipsRight})
        EXPECT_NE(ride.GetInstalledPart(slot), nullptr) << slot;
    // The tips checked after this call are those of the previous install, so the order of the
    // three installs matters.
    data.kitParts = {0x504};
    ASSERT_TRUE(CarKits::InstallKit(ride, 1, 0, false));
    for (int slot : {CarSlot::kExhaustTipsLeft, CarSlot::kExhaustTipsCenter, CarSlot::kExhaustTipsRight})
        EXPECT_NE(ride.GetInstalledPart(slot), nullptr) << slot;
}

TEST(RideKit, TheCarRenderDataMakesAStockRideForAVehicle)
{
    auto types = RideKitCarTypes();
    RideKitData data;
    CarRenderData render;
    // The vehicle's collection key is the attribute key of the car type's name.
    RideInfo* ride = render.CreateRideInfo(Attrib::StringToKey("kit_car"), nullptr);
    ASSERT_NE(ride, nullptr);
    // Two hashes of one name are in play: the ride was asked for by attribute key, but it stores
    // the bStringHash value.
    EXPECT_EQ(ride->CarType, bStringHash("kit_car"));
    EXPECT_EQ(ride->Usage, 1u);
    // The cast converts to the interface's subobject, the address a caller of GetRideUpgrades
    // should receive.
    EXPECT_EQ(render.GetRideUpgrades(ride), static_cast<const Physics::Upgrades::IUpgradeRideInfo*>(ride));
    Physics::Upgrades::InstalledPart installed;
    const CarPart hood = RidePart(1, 0, 0x504);
    ride->SetPart(CarSlot::kHood, &hood, false);
    // The level is written to the ride's own stored part, not to the local `hood`, and comes back
    // as `kitNumber`: 2 in, 2 out.
    ride->Parts[CarSlot::kHood].upgradeLevel = 2;
    ASSERT_TRUE(ride->GetInstalledPart(CarSlot::kHood, installed));
    EXPECT_EQ(installed.kitNumber, 2);
    EXPECT_FALSE(ride->GetInstalledPart(CarSlot::kSpoiler, installed));
    EXPECT_EQ(ride->GetSlotName(CarSlot::kHood), "HOOD");
    // `ride` must not be used after this call.
    render.DestroyRideInfo(ride);
    EXPECT_EQ(render.CreateRideInfo(Attrib::StringToKey("no_such_car"), nullptr), nullptr);
}

TEST(RideKit, APartsPositionInItsSlotListIsFoundByKey)
{
    RideKitData data;
    // Positions count from zero in {0x10, 0x20, 0x30}, so 0x20 is at 1. A result of 0 is
    // ambiguous: it is the place of 0x10, and also the answer for an absent key or a slot without
    // a list.
    EXPECT_EQ(FindPartIndexInSlotList(1, CarSlot::kHood, 0x20), 1);
    EXPECT_EQ(FindPartIndexInSlotList(1, CarSlot::kHood, 0x30), 2);
    EXPECT_EQ(FindPartIndexInSlotList(1, CarSlot::kHood, 0x40), 0) << "absent";
    EXPECT_EQ(FindPartIndexInSlotList(1, CarSlot::kSpoiler, 0x20), 0) << "no list";
    EXPECT_EQ(FindPartIndexInSlotList(1, 115, 0x20), 0);
}

} // namespace
