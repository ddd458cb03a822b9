// The car render information: part models per level of detail, the wheel fallbacks and paint
// kinds, and the texture-name table.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include <set>

namespace {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::ScriptedCarPeer;

using CarRenderInfoTest = CarConnFixture;

// The rear slot borrows the front wheel's model key at each level of detail, but keeps a model
// object of its own.
TEST_F(CarRenderInfoTest, ARideWithoutARearWheelDrawsTheFrontWheelModelAtTheRear)
{
    RideInfo ride = Ride(0, {{CarSlot::kWheelFront, carconntest::kWheelList}});
    CarRenderInfo info(&ride);
    for (int lod = info.MinLod(); lod <= info.MaxLod(); ++lod) {
        const uint32_t front = info.Part(CarSlot::kWheelFront, lod).key;
        ASSERT_NE(front, 0u) << lod;
        EXPECT_EQ(info.Part(CarSlot::kWheelRear, lod).key, front) << lod;
        EXPECT_NE(info.Part(CarSlot::kWheelRear, lod).model, nullptr);
        // The objects must differ because the two slots wear different replacement tables: a
        // shared model could hold only one of them.
        EXPECT_NE(info.Part(CarSlot::kWheelRear, lod).model, info.Part(CarSlot::kWheelFront, lod).model);
    }
    // With its own rear wheel the rear keeps it.
    RideInfo both = Ride(0, {{CarSlot::kWheelFront, carconntest::kWheelList}, {CarSlot::kWheelRear, carconntest::kBodyList}});
    CarRenderInfo own(&both);
    EXPECT_NE(own.Part(CarSlot::kWheelRear, 0).key, own.Part(CarSlot::kWheelFront, 0).key);
    // Drawn: the front model at all four wheels.
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 3);
    // The wheel is put on the ride before AttachAll, since the render info takes its parts from
    // the ride when it is built.
    car->Ride->Parts[CarSlot::kWheelFront] = Part(0, carconntest::kWheelList);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    Frame({1});
    const uint32_t key = car->RenderInfo->Part(CarSlot::kWheelFront, car->RenderInfo->MinLod()).key;
    ASSERT_NE(key, 0u);
    int wheels = 0;
    // Wheels of one axle share their x position, so four draws leave two values in the set.
    std::set<float> xs;
    for (const auto& d : Draws())
        if (d.key == key) {
            ++wheels;
            xs.insert(d.world.v3.x);
        }
    EXPECT_EQ(wheels, 4);
    EXPECT_EQ(xs.size(), 2u) << "two axles";
    car->Release();
}

TEST_F(CarRenderInfoTest, WheelKitBaseMaterialsChooseTheWheelPaintKind)
{
    struct Case {
        uint32_t value;
        int kind;
    };
    // Values 1 and 2 choose kinds 2 and 5; the others tried, including 77, end at kind 3.
    for (const Case& c : {Case{0, 3}, Case{1, 2}, Case{2, 5}, Case{3, 3}, Case{77, 3}})
        EXPECT_EQ(CarRenderInfo::WheelPaintKind(c.value), c.kind) << c.value;
    RideInfo ride = Ride(0, {{CarSlot::kWheelFront, carconntest::kKitWheelList},
                             {CarSlot::kWheelRear, carconntest::kWheelList},
                             {97, carconntest::kBodyList}});
    CarRenderInfo info(&ride);
    // The kind depends on slot and part together: the kit wheel's value 2 gives 5, a wheel without
    // the entry falls back to 3, window slot 97 gives 4, and slot 98, which the ride leaves empty,
    // gives 0.
    EXPECT_EQ(info.PaintKind(CarSlot::kWheelFront), 5) << "kit base material value 2";
    EXPECT_EQ(info.PaintKind(CarSlot::kWheelRear), 3) << "no entry";
    EXPECT_EQ(info.PaintKind(97), 4) << "a window";
    EXPECT_EQ(info.PaintKind(98), 0);
}

TEST_F(CarRenderInfoTest, AForcedDebugLodGivesEveryLevelThatLodsModel)
{
    // Must be set before the render info is built, because the constructor is what picks the model
    // for each level.
    GetCarRenderSettings().forcedLod = 2;
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}});
    CarRenderInfo info(&ride);
    const uint32_t lod2 = CarPartDatabase::GetPart(1)->GetModelNameHash(0, 2, 0);
    for (int lod = info.MinLod(); lod <= info.MaxLod(); ++lod)
        EXPECT_EQ(info.Part(7, lod).key, lod2) << lod;
}

TEST_F(CarRenderInfoTest, TheTextureListDropsTheHundredAndSecondKey)
{
    uint32_t table[CarRenderInfo::kTextureNameWords] = {};
    // Multiples of 7 are neither zero nor repeated, so none is skipped and the limit alone
    // decides. The keys fill words 0 to 100, the last being 101 * 7 = 707, and word 101 already
    // belongs to the second list.
    for (uint32_t k = 1; k <= 101; ++k)
        EXPECT_TRUE(CarRenderInfo::AppendTextureKey(table, k * 7));
    EXPECT_FALSE(CarRenderInfo::AppendTextureKey(table, 9999));
    EXPECT_EQ(table[CarRenderInfo::kFirstCount], 101u);
    EXPECT_EQ(table[100], 707u);
    EXPECT_EQ(table[101], 0u) << "the second list is untouched";
    // Zero and duplicates are skipped before the limit too.
    uint32_t small[CarRenderInfo::kTextureNameWords] = {};
    // The result is true only when the key was really added: zero, a repeat and a full list all
    // give false and leave the count as it is.
    EXPECT_FALSE(CarRenderInfo::AppendTextureKey(small, 0));
    EXPECT_TRUE(CarRenderInfo::AppendTextureKey(small, 5));
    EXPECT_FALSE(CarRenderInfo::AppendTextureKey(small, 5));
    EXPECT_EQ(small[CarRenderInfo::kFirstCount], 1u);
}

TEST_F(CarRenderInfoTest, TheTextureNamesOfACarWithoutItsOwnSkinUseItsFirstSkin)
{
    RideInfo ride = Ride(0, {{CarSlot::kWheelFront, carconntest::kWheelList}});
    // The table is left uninitialised on purpose of the check on word 206: a name that does not
    // apply has to be written as 0 by the builder.
    uint32_t t[CarRenderInfo::kTextureNameWords];
    // These flags build the race's names, with a shadow ending in "IG"; the call with both flags
    // reversed builds the front end's, with one ending in "FE".
    CarRenderInfo::BuildTextureNames(t, ride, false, true);
    EXPECT_EQ(t[204], bStringHash("CARA_SKIN1"));
    EXPECT_EQ(t[227], t[204]);
    EXPECT_EQ(t[0], t[204]) << "word 0 is the skin";
    // The wheel texture's key continues the part name's hash with the suffix, so the name itself
    // is not needed as text.
    EXPECT_EQ(t[205], bStringHashContinue("_WHEEL", Part(0, carconntest::kWheelList).GetPartNameHash()));
    EXPECT_EQ(t[206], 0u) << "no rear wheel";
    EXPECT_EQ(t[1], t[205]) << "word 228 follows the skin";
    EXPECT_EQ(t[248], bStringHash("CARA_SHADOWIG"));
    // The light bases come from the car's kit-0 textures when the light parts name none.
    EXPECT_EQ(t[233], bStringHash("CARA_KIT00_HEADLIGHT_OFF"));
    EXPECT_EQ(t[210], bStringHash("CARA_KIT00_HEADLIGHT_ON"));
    EXPECT_EQ(t[244], bStringHash("CARA_KIT00_BRAKELIGHT_GLASS_DAMAGE0"));
    EXPECT_EQ(t[212], bStringHash("CARA_KIT00_BRAKELIGHT_OFF"));
    // In the race "AUDIO_SKIN" is left out; elsewhere it is listed, and the front end names "FE".
    auto listed = [](const uint32_t* table, uint32_t key) {
        // Only the counted words of the first list are searched; a key that stands only in the
        // words from 204 on is not found.
        for (uint32_t i = 0; i < table[CarRenderInfo::kFirstCount]; ++i)
            if (table[i] == key)
                return true;
        return false;
    };
    EXPECT_FALSE(listed(t, bStringHash("AUDIO_SKIN")));
    EXPECT_TRUE(listed(t, bStringHash("CARA_TREAD_N")));
    uint32_t fe[CarRenderInfo::kTextureNameWords];
    CarRenderInfo::BuildTextureNames(fe, ride, true, false);
    EXPECT_TRUE(listed(fe, bStringHash("AUDIO_SKIN")));
    EXPECT_EQ(fe[248], bStringHash("CARA_SHADOWFE"));
}

TEST_F(CarRenderInfoTest, TheReplacementTablesBindTheRidesSkinGlassAndBadging)
{
    RideInfo ride = Ride(0, {{CarSlot::kWheelFront, carconntest::kWheelList}, {97, carconntest::kBodyList}});
    CarRenderInfo info(&ride);
    // An entry pairs the texture a model names with the one bound in its place. Without a skin of
    // its own the ride maps the first skin to itself, so the entry is present and can be changed
    // later.
    const uint32_t skin1 = bStringHash("CARA_SKIN1");
    for (int t : {CarRenderInfo::kPaintTable, CarRenderInfo::kSecondPaintTable, CarRenderInfo::kWindowTable,
                  CarRenderInfo::kLightTable}) {
        EXPECT_EQ(info.TableEntry(t, 0).sourceHash, skin1) << t;
        EXPECT_EQ(info.TableEntry(t, 0).replacementHash, skin1) << "no skin of its own: " << t;
    }
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kSecondPaintTable, 1).sourceHash, 0x65FF171Eu);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kSecondPaintTable, 1).replacementHash, 0x721AFF7Cu);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWindowTable, 3).sourceHash, bStringHash("WINDOW_REAR"));
    // The rear window's name is bound to the front window's texture.
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWindowTable, 3).replacementHash, bStringHash("WINDOW_FRONT"));
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWindowTable, 13).replacementHash, 0xF90C215Au);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kBrakeTable, 0).replacementHash, 0x85E9C79Eu);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kLightTable, 1).sourceHash, bStringHash("CARA_KIT00_HEADLIGHT_ON"));
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWheelTable, 3).sourceHash, bStringHash("DRIVER"));
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWheelTable, 3).replacementHash, 0xA244D489u);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWheelTable, 0).replacementHash, bStringHash("CARA_BADGING"));
    // The window part wears the window table; the wheel its paint table.
    EXPECT_EQ(info.Part(97, info.MinLod()).model->GetReplacementTable(), info.GetTable(CarRenderInfo::kWindowTable));
    EXPECT_EQ(info.Part(CarSlot::kWheelFront, info.MinLod()).model->GetReplacementTable(),
              info.GetTable(CarRenderInfo::kPaintTable));
    // This rear wheel is the borrowed front model, yet it wears the wheel table while the front
    // one wears the paint table.
    EXPECT_EQ(info.Part(CarSlot::kWheelRear, info.MinLod()).model->GetReplacementTable(),
              info.GetTable(CarRenderInfo::kWheelTable));
    // Outside the Americas, with a European badging texture, that one is worn.
    GetCarRenderSettings().regionAmericas = false;
    // The region and the texture test are read while a render info is built, so each setting is
    // tried on a new one instead of on the first.
    GetCarRenderSettings().textureExists = [](uint32_t key) { return key == bStringHash("CARA_BADGING_EU"); };
    CarRenderInfo europe(&ride);
    EXPECT_EQ(europe.TableEntry(CarRenderInfo::kWheelTable, 0).replacementHash, bStringHash("CARA_BADGING_EU"));
    // Without a texture test the European name is not chosen, and the plain badging is bound even
    // outside the Americas.
    GetCarRenderSettings().textureExists = nullptr;
    CarRenderInfo noEuTexture(&ride);
    EXPECT_EQ(noEuTexture.TableEntry(CarRenderInfo::kWheelTable, 0).replacementHash, bStringHash("CARA_BADGING"));
    // A composited skin of the ride is bound in place of the first skin once refreshed.
    ride.VinylLayerCount = 1;
    ride.SkinTextureKey = 0xC0FFEE01u;
    // Changing the ride alone does not reach the tables. The refresh rewrites them in the existing
    // render info, together with word 0 of the texture names, so the skin changes without building
    // the car anew.
    info.RefreshReplacements(&ride);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kPaintTable, 0).replacementHash, 0xC0FFEE01u);
    EXPECT_EQ(info.TableEntry(CarRenderInfo::kWheelTable, 7).replacementHash, 0xC0FFEE01u);
    EXPECT_EQ(info.TextureNames()[0], 0xC0FFEE01u);
}

// The peer's list of hidden parts travels with the service, so a change to it shows in the next
// frame's draws, in both directions.
TEST_F(CarRenderInfoTest, PartStateChangesHideAndShowTheListedParts)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 8);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    Frame({1});
    const int lod = car->RenderInfo->MinLod();
    // The draws are told apart by model key, so the body's key at the level drawn here is kept for
    // the comparison.
    const uint32_t body = car->RenderInfo->Part(7, lod).key;
    ASSERT_NE(body, 0u);
    auto drawn = [&] {
        for (const auto& d : Draws())
            if (d.key == body)
                return true;
        return false;
    };
    EXPECT_TRUE(drawn());
    // Parts are hidden by their part key, which is not the model key that the draws carry.
    peer.hiddenParts = {Part(0, carconntest::kBodyList).partKey};
    // The recorded draws are emptied first, or the body drawn in the earlier frame would still be
    // found.
    Draws().clear();
    Frame({1});
    EXPECT_FALSE(drawn());
    // Hiding only sets a bit on the part and keeps its model, so clearing the list is enough to
    // have it drawn again.
    EXPECT_NE(car->RenderInfo->Part(7, lod).bits & CarRenderInfo::kHidden, 0);
    peer.hiddenParts.clear();
    Draws().clear();
    Frame({1});
    EXPECT_TRUE(drawn());
    car->Release();
}

} // namespace
