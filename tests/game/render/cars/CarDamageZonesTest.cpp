// The damage zones of a car's parts and its per-LOD damage skin records (which parts take part,
// their zones: asked of the damage model, the fixed ones by slot), the part transform palette that
// places each taking part where its damage part has taken it, and the shadow's damaged shape.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/damage/public/IDamageModel.h"
#include "game/render/cars/CarGroundShadow.h"
#include "game/render/cars/IDamageSkins.h"

#include <cstring>
#include <map>

namespace {

using carconntest::Draws;
using CarDamageZonesTest = carconntest::CarConnFixture;

struct ZoneDamageSkins final : IDamageSkins {
    bool IsReady(IAttachmentSystem* system) override { return system != nullptr; }
    bool BuildDamageSkin(const DamageSkinRequest&) override { return true; }
    int DamageSkinState(IAttachmentSystem*) override { return state; }
    // Counts the question before answering, so a test can tell a slot asked once from one never
    // asked. A slot without an entry answers 0xFFFF, which the render info turns into zone 0.
    uint32_t DamageZoneOf(IAttachmentSystem*, int slot) override
    {
        ++asked[slot];
        const auto z = zones.find(slot);
        return z != zones.end() ? z->second : 0xFFFFu;
    }
    // Returns false and leaves m untouched for a slot that has not moved. Otherwise it copies the
    // whole matrix, which relies on bMatrix4 being laid out as sixteen floats.
    bool PartCarMatrix(IAttachmentSystem*, int slot, float m[16]) override
    {
        const auto found = moved.find(slot);
        if (found == moved.end())
            return false;
        std::memcpy(m, &found->second, sizeof(bMatrix4));
        return true;
    }
    bool IsPartAttached(IAttachmentSystem*, int slot) override { return slot != detached; }
    // The box is deliberately simple, so that the shadow footprint can be worked out by hand from
    // its low corner (-1.0, -0.5).
    bool DamagedBounds(IAttachmentSystem*, float low[3], float high[3]) override
    {
        if (!bounds)
            return false;
        low[0] = -1.0f, low[1] = -0.5f, low[2] = 0.0f;
        high[0] = 1.0f, high[1] = 0.5f, high[2] = 1.0f;
        return true;
    }
    int state = 1;
    // -1 matches no slot, so every part counts as attached.
    int detached = -1;
    bool bounds = true;
    std::map<int, uint32_t> zones;
    std::map<int, int> asked;
    std::map<int, bMatrix4> moved;
};

// Installs the builder for one test. It must be declared after the builder and before any
// CarRenderInfo: locals are destroyed in reverse order, so the render info goes while the builder
// is still installed, and the builder outlives its installation.
struct ZoneSkinsInstalled {
    explicit ZoneSkinsInstalled(IDamageSkins* skins) { Seam<IDamageSkins>::Install(skins); }
    ~ZoneSkinsInstalled() { Seam<IDamageSkins>::Install(nullptr); }
};

// These are part slots, not zone numbers: slot 18, for example, ends up in zone 17 below.
constexpr int kZoneBumperFront = 18, kZoneBumperRear = 20, kZoneWindowFront = 97, kZoneBase = 7;

TEST_F(CarDamageZonesTest, ChangedBodyPartsTakePartWithTheirAskedOrFixedZones)
{
    ZoneDamageSkins skins;
    ZoneSkinsInstalled installed(&skins);
    // Three ways to get a zone: an asked number (3), an asked number that a fixed zone overrides
    // (40), and an explicit answer of no damage part (0xFFFF).
    skins.zones = {{kZoneBumperFront, 3}, {kZoneWindowFront, 40}, {kZoneBase, 0xFFFFu}};
    IAttachmentSystem body;
    RideInfo ride = Ride(0, {{kZoneBase, carconntest::kBodyList},
                             {kZoneBumperFront, carconntest::kBodyList},
                             {kZoneBumperRear, carconntest::kBodyList},
                             {kZoneWindowFront, carconntest::kBodyList},
                             {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.AttachmentSystem = &body;
    // Only LODs 1 to 3 are loaded, so the records of the other LODs must stay empty.
    ride.Lod[0] = 1;
    ride.Lod[1] = 3;
    // Cleared first, so that exactly the slots listed below count as changed.
    ride.PartChanged.fill(0);
    for (int slot : {kZoneBase, kZoneBumperFront, kZoneWindowFront, CarSlot::kWheelFront})
        ride.PartChanged[size_t(slot)] = 1; // the rear bumper did not change
    CarRenderInfo info(&ride);
    // 3 + 14 = 17. ApplyDamage has not been called: zones and records can be read as soon as the
    // render info is constructed.
    EXPECT_EQ(info.DamageZone(kZoneBumperFront), 17) << "the damage part's number + 14";
    // The asked number would have given 40 + 14 = 54.
    EXPECT_EQ(info.DamageZone(kZoneWindowFront), 3) << "the window's fixed zone wins";
    EXPECT_EQ(info.DamageZone(kZoneBase), 0) << "no damage part: no zone";
    EXPECT_EQ(info.DamageZone(kZoneBumperRear), 0);
    EXPECT_EQ(info.HighestDamageZone(), 17);
    EXPECT_EQ(skins.asked[kZoneBumperFront], 1) << "asked once, at the first LOD";
    EXPECT_EQ(skins.asked.count(CarSlot::kWheelFront), 0u) << "the wheels are not body parts";
    for (int lod = 0; lod < CarRenderInfo::kLods; ++lod) {
        const CarRenderInfo::DamageSkinRecord& r = info.DamageSkin(lod);
        EXPECT_EQ(r.lod, lod);
        const bool loaded = lod >= 1 && lod <= 3;
        // The three are the base, the front bumper and the front window. The base takes part
        // although its zone is 0. The unchanged rear bumper and the wheel are left out.
        EXPECT_EQ(r.count, loaded ? 3 : 0) << lod;
        EXPECT_EQ(r.registered, loaded) << lod;
        EXPECT_EQ(r.takes[kZoneBumperFront], loaded ? 1 : 0) << lod;
        EXPECT_EQ(r.takes[kZoneBumperRear], 0) << lod;
        EXPECT_EQ(r.takes[CarSlot::kWheelFront], 0) << lod;
        if (loaded) {
            EXPECT_EQ(r.textures[0], info.GetTable(CarRenderInfo::kLightTable));
            EXPECT_EQ(r.textures[1], info.GetTable(CarRenderInfo::kWindowTable));
        }
    }
    EXPECT_TRUE(info.HasDamageSkins());
    EXPECT_EQ(CarRenderInfo::FixedDamageZone(66), 7);
    EXPECT_EQ(CarRenderInfo::FixedDamageZone(68), 9);
    EXPECT_EQ(CarRenderInfo::FixedDamageZone(79), 8);
    EXPECT_EQ(CarRenderInfo::FixedDamageZone(100), 6);
    // -1 means the slot has no fixed zone, which is why the front bumper's zone comes from the
    // damage model.
    EXPECT_EQ(CarRenderInfo::FixedDamageZone(kZoneBumperFront), -1);

    // A damage part past the palette's reach has no zone; render class 2 and the front end have
    // no records at all.
    skins.zones[kZoneBumperFront] = CarRenderInfo::kMaxDamageZone;
    {
        CarRenderInfo far(&ride);
        // kMaxDamageZone + 14 lies out of range, and the result is zone 0, not a clamped zone.
        EXPECT_EQ(far.DamageZone(kZoneBumperFront), 0);
    }
    RideInfo classTwo = Ride(0, {{kZoneBase, carconntest::kBodyList}});
    classTwo.CarType = bStringHash("CARC");
    {
        CarRenderInfo info2(&classTwo);
        EXPECT_EQ(info2.DamageSkin(0).count, 0);
        EXPECT_FALSE(info2.HasDamageSkins());
    }
    GetCarRenderSettings().gameState = 3;
    {
        CarRenderInfo frontEnd(&ride);
        EXPECT_FALSE(frontEnd.HasDamageSkins());
    }
    // The settings are shared between tests and ZoneSkinsInstalled does not restore them, so the
    // game state is put back here.
    GetCarRenderSettings().gameState = 6;
}

TEST_F(CarDamageZonesTest, OnceBuiltTheTakingPartsAreDrawnWhereTheirDamagePartsAre)
{
    ZoneDamageSkins skins;
    ZoneSkinsInstalled installed(&skins);
    skins.zones = {{kZoneBumperFront, 3}};
    // The bumper's damage part has moved 5 m forward and 2 m up on the car.
    bMatrix4 flown;
    bIdentityMatrix(&flown);
    flown.v3 = bVector4{5.0f, 0.0f, 2.0f, 1.0f};
    skins.moved[kZoneBumperFront] = flown;
    IAttachmentSystem body;
    RideInfo ride = Ride(0, {{kZoneBase, carconntest::kBodyList}, {kZoneBumperFront, carconntest::kBodyList}});
    ride.AttachmentSystem = &body;
    ride.PartChanged[size_t(kZoneBase)] = ride.PartChanged[size_t(kZoneBumperFront)] = 1;
    CarRenderInfo info(&ride);
    eView* view = eGetView(1);
    bMatrix4 m;
    bIdentityMatrix(&m);
    const bVector3 at{10.0f, 0.0f, 0.0f};
    // Runs one whole frame in the needed order: ApplyDamage picks up the build state,
    // PrepareForView then has the palette ready, and Render draws from it. The draw list is
    // cleared first, so counts cover this frame only, and a single LOD is rendered, so a part is
    // not counted once per LOD.
    auto frame = [&]() {
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        info.ApplyDamage(view);
        EXPECT_TRUE(info.PrepareForView(view, at, m, m, false, nullptr));
        EXPECT_TRUE(info.Render(view, at, m, nullptr, 0, false, info.MinLod(), info.MinLod()));
    };
    // Comparing floats exactly is fine here, since 10 and 10 + 5 = 15 are exact in a float.
    auto drawsAt = [](float x) {
        int n = 0;
        for (const carconntest::ConnDraw& d : Draws())
            n += d.world.v3.x == x ? 1 : 0;
        return n;
    };
    // While the skins are being built the parts sit on the car.
    frame();
    EXPECT_EQ(ride.DamageSkinState, 1);
    EXPECT_EQ(info.PartPalette(), nullptr);
    // Both parts, the base and the bumper, are at the car's x of 10, even though the bumper
    // already has a moved matrix.
    EXPECT_EQ(drawsAt(10.0f), 2);
    // Built: the bumper follows its damage part, the base stays on the car.
    skins.state = 2;
    frame();
    ASSERT_EQ(ride.DamageSkinState, 2);
    const bMatrix4* palette = info.PartPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(info.PartPaletteCount(), 19);
    EXPECT_FLOAT_EQ(palette[0].v3.x, 10.0f) << "zone 0 keeps the car's placement";
    EXPECT_FLOAT_EQ(palette[3].v3.x, 10.0f) << "so does a zone no damage part moved";
    // The car stands at x = 10 and the damage part has moved 5 along x, so zone 17 lands at 15.
    EXPECT_FLOAT_EQ(palette[17].v3.x, 15.0f) << "placed on the car as drawn";
    // The height is the part's own 2 plus a lift of 0.014.
    EXPECT_FLOAT_EQ(palette[17].v3.z, 2.014f) << "with the drawn car's lift";
    EXPECT_EQ(drawsAt(15.0f), 1);
    EXPECT_EQ(drawsAt(10.0f), 1);
    // A reflection draws every part on the car.
    Draws().clear();
    // The sixth argument, true, asks for the reflection. No new frame is started, so the palette
    // that moved the bumper still exists and is simply not applied.
    info.Render(view, at, m, nullptr, 0, true, info.MinLod(), info.MinLod());
    EXPECT_EQ(drawsAt(15.0f), 0);
    // A hidden part collapses: it is not drawn at all.
    info.SetPartVisible(kZoneBumperFront, false);
    frame();
    // The palette is fetched again because it is rebuilt in frame memory. The hidden part's entry
    // has no car position left in it, so x is 0 and not 10 or 15.
    EXPECT_FLOAT_EQ(info.PartPalette()[17].v3.x, 0.0f);
    EXPECT_EQ(drawsAt(15.0f), 0);
    EXPECT_EQ(drawsAt(10.0f), 1);
    // Shown again before the next step, so that only the detachment can explain a missing bumper.
    info.SetPartVisible(kZoneBumperFront, true);
    // So does a part that came off the car (its fragment draws it).
    skins.detached = kZoneBumperFront;
    frame();
    EXPECT_EQ(drawsAt(15.0f), 0);
    EXPECT_EQ(drawsAt(10.0f), 1);
    skins.detached = -1;
    frame();
    // Reattaching brings the bumper back at 15, so attachment is looked up anew for each frame and
    // not remembered.
    EXPECT_EQ(drawsAt(15.0f), 1);
    // Without frame memory for the palette the car is still drawn, on the car.
    eFrameMallocBuffer::Free();
    // Far too small for the palette: 19 matrices of sixteen floats take 19 * 64 = 1216 bytes.
    eFrameMallocBuffer::Init(64, 0);
    eFrameMallocBuffer::Swap();
    AdvanceCarRenderFrame();
    info.ApplyDamage(view);
    info.PrepareForView(view, at, m, m, false, nullptr);
    EXPECT_EQ(info.PartPalette(), nullptr);
    eFrameMallocBuffer::Free();
    // The frame buffer is global, so later tests need it back at a workable size.
    eFrameMallocBuffer::Init(1 << 18, 0);
}

TEST_F(CarDamageZonesTest, TheShadowTakesTheDamagedShapeInThePlayerViewsWhileDamageEffectsRun)
{
    ZoneDamageSkins skins;
    ZoneSkinsInstalled installed(&skins);
    IAttachmentSystem body;
    RideInfo ride = Ride(0, {{kZoneBase, carconntest::kBodyList}});
    ride.AttachmentSystem = &body;
    CarRenderInfo info(&ride);
    // Damage needs both view 1 or 2 and a nonzero effects setting. One render info serves all the
    // cases, so a false after a true also shows that ApplyDamage recomputes the flag on each call.
    struct Case {
        int view, effects;
        bool damaged;
    } cases[] = {{1, 1, true}, {2, 3, true}, {3, 1, false}, {1, 0, false}, {5, 2, false}};
    for (const Case& c : cases) {
        GetCarRenderSettings().damageEffects = c.effects;
        info.ApplyDamage(eGetView(c.view));
        EXPECT_EQ(info.ShadowDamaged, c.damaged) << c.view << " " << c.effects;
    }
    GetCarRenderSettings().damageEffects = 0;
}

// The shadow hook is a lambda without captures, so it needs a store it can reach without the
// test's locals. The list outlives the test, hence the clear before each recorded frame.
std::vector<CarShadow>& RecordedZoneShadows()
{
    static std::vector<CarShadow> shadows;
    return shadows;
}

TEST_F(CarDamageZonesTest, ADamagedShadowTakesTheFootprintOfTheDeformedBody)
{
    ZoneDamageSkins skins;
    ZoneSkinsInstalled installed(&skins);
    IAttachmentSystem body;
    carconntest::ScriptedCarPeer peer;
    peer.damageSystem = &body;
    CarRenderConn* car = OpenCar(&peer, "CARA", 41);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    // Starts from a copy of the current hooks, so that replacing drawShadow leaves the others as
    // they were.
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.drawShadow = [](eView*, const CarShadow& shadow) { RecordedZoneShadows().push_back(shadow); };
    SetCarRenderDrawHooks(hooks);
    carconntest::ConnTestMover chase;
    eGetView(1)->SetCameraMover(&chase);
    // The normal shape: the footprint of the car's own box (1.11 and 1.12 times its corners).
    const float normalX = 1.11f * car->RenderInfo->BoundsMin().x;
    RecordedZoneShadows().clear();
    Frame({1});
    ASSERT_FALSE(RecordedZoneShadows().empty());
    EXPECT_NEAR(RecordedZoneShadows().back().grid[0].x, normalX, 1e-4f);
    // While damage effects run, the deformed body's box.
    GetCarRenderSettings().damageEffects = 1;
    RecordedZoneShadows().clear();
    Frame({1});
    ASSERT_FALSE(RecordedZoneShadows().empty());
    // 1.11 * -1.0 = -1.11 in x, and 1.12 * -0.5 = -0.56 in y, from the low corner that
    // DamagedBounds reports.
    EXPECT_NEAR(RecordedZoneShadows().back().grid[0].x, -1.11f, 1e-4f);
    EXPECT_NEAR(RecordedZoneShadows().back().grid[0].y, -0.56f, 1e-4f);
    // Without the damaged box the shape stays the normal one.
    skins.bounds = false;
    RecordedZoneShadows().clear();
    Frame({1});
    ASSERT_FALSE(RecordedZoneShadows().empty());
    EXPECT_NEAR(RecordedZoneShadows().back().grid[0].x, normalX, 1e-4f);
    GetCarRenderSettings().damageEffects = 0;
    car->Release();
}

} // namespace
