// A damaged car's look in a race: the parts that came off are left out of its draws while their
// bit of the detached-part mask is set, its panes wear cracked or shattered glass, its engine
// smokes at its engine nodes, and the rain flag follows the player views' rain.
#include "formats/SolidListWriter.h"
#include "game/core/UCrc32.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/cars/SurfaceEffects.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/WorldServices.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

namespace {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::ScriptedCarPeer;

using CarDamageLookTest = CarConnFixture;

// The name key of a car slot, as the damage model names a part that came off (0 for no slot).
uint32_t CdlSlotKey(int slot)
{
    const char* name = GetCarSlotName(slot);
    return name != nullptr ? UCrc32::HashString(name) : 0u;
}

int CdlDrawsOf(uint32_t key)
{
    int n = 0;
    for (const auto& d : Draws())
        n += d.key == key ? 1 : 0;
    return n;
}

TEST_F(CarDamageLookTest, APartThatCameOffIsLeftOutOfTheDrawsWhileItsMaskBitIsSet)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 8);
    const int hood = FindCarSlotByName("HOOD");
    ASSERT_GT(hood, 64); // a slot in the mask's third word
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    car->Ride->Parts[hood] = Part(0, carconntest::kWheelList);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    Frame({1});
    const int lod = car->RenderInfo->MinLod();
    const uint32_t body = car->RenderInfo->Part(7, lod).key, bonnet = car->RenderInfo->Part(hood, lod).key;
    ASSERT_NE(body, 0u);
    ASSERT_NE(bonnet, 0u);
    ASSERT_EQ(CdlDrawsOf(body), 1);
    ASSERT_EQ(CdlDrawsOf(bonnet), 1);
    // The hood comes off: the simulation marks its slot by the slot's name key.
    peer.detachedSlotKeys = {CdlSlotKey(hood)};
    Draws().clear();
    Frame({1});
    EXPECT_EQ(CdlDrawsOf(bonnet), 0);
    EXPECT_EQ(CdlDrawsOf(body), 1);
    EXPECT_EQ(car->DetachedMask[hood / 32], 1u << (hood % 32));
    // The same mask again touches nothing: a slot shown by other means stays shown.
    car->RenderInfo->SetPartVisible(hood, true);
    Draws().clear();
    Frame({1});
    EXPECT_EQ(CdlDrawsOf(bonnet), 1);
    // Put back on: the bit clears and the part is drawn again.
    car->RenderInfo->SetPartVisible(hood, false);
    peer.detachedSlotKeys.clear();
    Draws().clear();
    Frame({1});
    EXPECT_EQ(CdlDrawsOf(bonnet), 1);
    car->Release();
}

TEST_F(CarDamageLookTest, OnlySlotKeysOfSlotsOneToOneHundredAndTwoMarkTheMask)
{
    struct Case {
        uint32_t key;
        bool marked;
    } cases[] = {
        {CdlSlotKey(1), true},
        {CdlSlotKey(102), true},
        {CdlSlotKey(0), false},   // slot 0 carries no part that comes off
        {CdlSlotKey(103), false}, // packages have no models
        {CdlSlotKey(114), false},
        {0x12345678u, false}, // no slot's name
        {0u, false},
    };
    for (const Case& c : cases) {
        RenderConn::Pkt_Car_Service p;
        EXPECT_EQ(RenderConn::MarkDetachedPart(p, c.key), c.marked) << std::hex << c.key;
        const uint32_t any = p.detachedParts[0] | p.detachedParts[1] | p.detachedParts[2] | p.detachedParts[3];
        EXPECT_EQ(any != 0, c.marked);
    }
    RenderConn::Pkt_Car_Service p;
    RenderConn::MarkDetachedPart(p, CdlSlotKey(102));
    EXPECT_EQ(p.detachedParts[3], 1u << 6);
}

TEST_F(CarDamageLookTest, PanesWearShatteredCrackedOrIntactGlassInTheirDraws)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 8);
    const int pane = FindCarSlotByName("WINDOW_FRONT_LEFT");
    ASSERT_GE(pane, 97);
    car->Ride->Parts[pane] = Part(0, carconntest::kBodyList);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    const uint32_t front = bStringHash("WINDOW_FRONT");
    const uint32_t cracked = CarRenderInfo::kCrackedGlass, shattered = CarRenderInfo::kShatteredGlass;
    const uint32_t clear = CarRenderInfo::kClearGlass;
    struct Case {
        uint32_t broken, damaged;
        uint32_t entry[14]; // the window table's entries 1..13 (entry 0 unused)
    } cases[] = {
        {0, 0, {0, front, clear, front, clear, 0xD195BE56u, front, clear, front, clear, front, clear, front, clear}},
        {0x02, 0x04 | 0x01,
         {0, cracked, clear, front, clear, 0xD195BE56u, shattered, shattered, cracked, cracked, front, clear, front,
          clear}},
        // Shattered wins over cracked; the windscreen's entry 1 only cracks.
        {0x20 | 0x01 | 0x10, 0x20 | 0x08,
         {0, front, clear, shattered, shattered, clear, front, clear, front, clear, cracked, cracked, shattered,
          shattered}},
    };
    for (const Case& c : cases) {
        peer.windowsBroken = c.broken;
        peer.windowsDamaged = c.damaged;
        Draws().clear();
        Frame({1});
        for (int i = 1; i <= 13; ++i)
            EXPECT_EQ(car->RenderInfo->TableEntry(CarRenderInfo::kWindowTable, i).replacementHash, c.entry[i])
                << "entry " << i << " broken " << c.broken << " damaged " << c.damaged;
        // The pane's draw wears the window table, whose first side pane is entry 6.
        const uint32_t key = car->RenderInfo->Part(pane, car->RenderInfo->MinLod()).key;
        bool seen = false;
        for (const auto& d : Draws())
            if (d.key == key) {
                seen = true;
                EXPECT_EQ(d.sidePaneGlass, c.entry[6]);
            }
        EXPECT_TRUE(seen);
    }
    car->Release();
}

TEST_F(CarDamageLookTest, TheRainFlagFollowsTheRainOfThePlayerViewsNearTheCar)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 8);
    AttachAll();
    Frame({1});
    carconntest::ConnTestMover mover;
    eGetView(1)->SetCameraMover(&mover); // its eye at the origin
    ViewPlat::Rain* rain = ViewPlat::CreatePlayerRain(0);
    struct Case {
        float intensity;
        float distance;
        bool nearCover, farCover, followed;
        bool raining;
    } cases[] = {
        {0.0f, 5.0f, false, false, false, false},  // no rain falls
        {1.0f, 5.0f, false, false, false, true},   // near, nothing covers
        {1.0f, 5.0f, true, false, false, false},   // near, under cover
        {1.0f, 30.0f, true, false, false, true},   // far: the far cover decides
        {1.0f, 30.0f, false, true, false, false},
        {1.0f, 30.0f, true, false, true, false},   // the followed car: the near cover decides
        {1.0f, 60.0f, false, false, false, false}, // out of reach
    };
    for (const Case& c : cases) {
        rain->intensity = c.intensity;
        rain->nearCover = c.nearCover;
        rain->farCover = c.farCover;
        mover.target = c.followed ? 8u : 0u;
        car->BodyState.v3 = bVector4{c.distance, 0.0f, 0.0f, 1.0f};
        EXPECT_EQ(car->IsInRainNearView(eGetView(1)), c.raining) << c.distance << " " << c.intensity;
    }
    // In the update the flag is set while it rains near the car.
    rain->intensity = 1.0f;
    rain->nearCover = rain->farCover = false;
    Frame({1});
    ASSERT_TRUE(car->IsInRainNearView(eGetView(1)));
    EXPECT_NE(car->Flags & CarRenderConn::kFlagRaining, 0u);
    // The wheels' ground effects take the surface's wet rows while it rains near the car: the
    // tyres throw spray (0x300) where the dry road gives dust (0x200).
    SurfaceEffectTables surface;
    surface.table[SurfaceEffects::kSlide] = {{0, 0x200, 0, 0.0f, 1.0f}, {1, 0x300, 0, 0.0f, 1.0f}};
    for (const auto& tyre : car->Tyres)
        tyre->SetTables(surface);
    RenderConn::Pkt_Car_Service onGround;
    onGround.wheelsOnGround = 0xF;
    car->UpdateTyreEffects(onGround, 0.016f, true, true, 10.0f);
    for (const auto& tyre : car->Tyres)
        EXPECT_EQ(tyre->GetEffect(SurfaceEffects::kSlide).emitterKey, 0x300u) << "spray in the rain";
    ViewPlat::DestroyPlayerRain(0);
    Frame({1});
    EXPECT_EQ(car->Flags & CarRenderConn::kFlagRaining, 0u);
    car->UpdateTyreEffects(onGround, 0.016f, true, true, 10.0f);
    for (const auto& tyre : car->Tyres)
        EXPECT_EQ(tyre->GetEffect(SurfaceEffects::kSlide).emitterKey, 0x200u) << "dust once the rain stops";
    eGetView(1)->SetCameraMover(nullptr);
    car->Release();
}

struct alignas(128) CdlBundleLine {
    uint8_t b[128];
};

// A damaged engine smokes at the engine marker of the car's body model, following the body.
TEST_F(CarDamageLookTest, ADamagedEngineSmokesAtTheBodysEngineMarkerInTheUpdate)
{
    CreateParticlePools();
    AcidEffectManager::Get().ResetForTests();
    EmitterData emitter;
    emitter.key = 50100;
    emitter.rate = 30.0f;
    eRegisterEmitterData(emitter);
    AcidEffectData effect;
    effect.key = 501;
    effect.emitters = {emitter.key};
    eRegisterAcidEffectData(effect);
    // The body's solid, with an engine marker 1.6 m ahead of the car's origin, 0.9 m up.
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 8);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    const uint32_t bodyKey = Part(0, carconntest::kBodyList).GetModelNameHash(0, 0, 0);
    eResetSolidsForTests();
    eSolidRendererServices services;
    services.loadMesh = [](eSolid*, bChunk*) { return 1; };
    services.unloadMesh = [](eSolid*, bChunk*) {};
    eSetSolidRendererServices(services);
    nrtools::SolidListDesc list;
    list.name = "ENGINE";
    for (int lod = 0; lod < 5; ++lod) {
        nrtools::SolidDesc solid;
        solid.name = "ENGINE_BODY_" + std::to_string(lod);
        solid.hash = Part(0, carconntest::kBodyList).GetModelNameHash(0, lod, 0);
        std::vector<uint8_t> marker(80, 0);
        const uint32_t key = 0x66E91B12u;
        const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.6f, 0.0f, 0.9f, 1};
        std::memcpy(marker.data(), &key, 4);
        std::memcpy(marker.data() + 16, frame, sizeof frame);
        solid.markers = {marker};
        list.solids.push_back(solid);
    }
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<CdlBundleLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    ASSERT_NE(bodyKey, 0u);
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.acquireModel = [](uint32_t k) { return new eModel(k); };
    hooks.releaseModel = [](eModel* m) { delete m; };
    SetCarRenderDrawHooks(hooks);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    ASSERT_NE(car->RenderInfo, nullptr);
    ASSERT_EQ(car->EngineSmoke.Nodes().size(), 1u);
    car->EngineEmitters.heavySmoke = 501;
    auto live = [] {
        std::vector<AcidEffect*> out;
        for (AcidEffect* e = AcidEffectManager::Get().ActiveHead(); e != nullptr; e = e->next)
            out.push_back(e);
        return out;
    };
    Frame({1});
    EXPECT_TRUE(live().empty()) << "a healthy engine does not smoke";
    peer.engineDamage = 0.8f;
    Frame({1});
    ASSERT_EQ(live().size(), 1u);
    AcidEffect* smoke = live()[0];
    EXPECT_EQ(smoke->data, eGetAcidEffectData(501));
    EXPECT_NE(smoke->flags & AcidEffect::kActive, 0u);
    const bMatrix4& b = car->BodyState;
    const bVector3 at = smoke->Position();
    EXPECT_NEAR(at.x, b.v0.x * 1.6f + b.v2.x * 0.9f + b.v3.x, 1e-4f);
    EXPECT_NEAR(at.y, b.v0.y * 1.6f + b.v2.y * 0.9f + b.v3.y, 1e-4f);
    EXPECT_NEAR(at.z, b.v0.z * 1.6f + b.v2.z * 0.9f + b.v3.z, 1e-4f);
    // A scene kills the cars' smoke (through the render world, as its event does): the smoke
    // stops; the still-damaged engine smokes again at the next update. Stopping every effect
    // stops it too.
    {
        RenderWorld world;
        world.Install();
        Seam<IRenderWorld>::Get().KillCarSmoke();
        ASSERT_EQ(live().size(), 1u);
        EXPECT_EQ(live()[0]->flags & AcidEffect::kActive, 0u) << "the scene killed the car's smoke";
        Frame({1});
        ASSERT_EQ(live().size(), 1u);
        EXPECT_NE(live()[0]->flags & AcidEffect::kActive, 0u);
        Seam<IRenderWorld>::Get().StopAllEffects();
        EXPECT_EQ(live()[0]->flags & AcidEffect::kActive, 0u) << "every effect stopped";
        world.Uninstall();
    }
    Frame({1});
    // Repaired: the smoke stops where it is; the connection's end lets it go.
    peer.engineDamage = 0.1f;
    Frame({1});
    ASSERT_EQ(live().size(), 1u);
    EXPECT_EQ(live()[0]->flags & AcidEffect::kActive, 0u);
    car->Release();
    Frame({1});
    EXPECT_TRUE(live().empty());
    AcidEffectManager::Get().ResetForTests();
    eClearParticleData();
    eResetSolidsForTests();
}

class CarEngineSmokeTest : public AcidParticleFixture {
protected:
    static std::vector<AcidEffect*> Live()
    {
        std::vector<AcidEffect*> out;
        for (AcidEffect* e = AcidEffectManager::Get().ActiveHead(); e != nullptr; e = e->next)
            out.push_back(e);
        return out;
    }
};

TEST_F(CarEngineSmokeTest, TheEngineDamageChoosesTheSmokeAtEveryEngineNode)
{
    const AcidEffectData* heavy = RegisterEffect(401, 1, 30.0f);
    const AcidEffectData* light = RegisterEffect(402, 1, 30.0f);
    const AcidEffectData* race = RegisterEffect(403, 1, 30.0f);
    CarEngineEmitters emitters;
    emitters.heavySmoke = 401;
    emitters.lightSmoke = 402;
    emitters.raceEffect = 403;
    CarEngineSmoke smoke;
    smoke.SetNodes({{1.5f, 0.0f, 0.6f}, {1.5f, 0.3f, 0.6f}});
    smoke.SetNodes({{9.0f, 9.0f, 9.0f}}); // filled once
    ASSERT_EQ(smoke.Nodes().size(), 2u);
    // A body turned a quarter about z standing at (10, 20, 0): car x runs along world y.
    const bMatrix4 body{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}};
    const bVector3 velocity{0.0f, 5.0f, 0.0f};
    struct Case {
        float damage;
        bool raceFlag;
        const AcidEffectData* data; // null: no effect runs
    } cases[] = {
        {0.9f, false, heavy}, {0.7f, false, heavy}, {0.69f, false, light}, {0.5f, true, light},
        {0.49f, true, race},  {0.0f, true, race},   {0.2f, false, nullptr},
    };
    for (const Case& c : cases) {
        const int running = smoke.Update(c.damage, c.raceFlag, emitters, body, velocity, 1.0f / 60.0f);
        EXPECT_EQ(running, c.data != nullptr ? 2 : 0) << c.damage;
        int active = 0;
        for (AcidEffect* e : Live())
            if ((e->flags & AcidEffect::kActive) != 0) {
                ++active;
                EXPECT_EQ(e->data, c.data) << c.damage;
                EXPECT_FLOAT_EQ(e->scale, 1.0f);
            }
        EXPECT_EQ(active, c.data != nullptr ? 2 : 0) << c.damage;
    }
    // Each effect's car-effect switch: switched off, the nodes' effects stop where they stand; on
    // again, they run.
    struct Switched {
        int which;
        float damage;
        bool raceFlag;
    } switched[] = {{0, 0.8f, false}, {1, 0.6f, false}, {2, 0.1f, true}};
    for (const Switched& w : switched) {
        CarEngineSmoke::Switches().on[w.which] = 0;
        EXPECT_EQ(smoke.Update(w.damage, w.raceFlag, emitters, body, velocity, 1.0f / 60.0f), 0) << w.which;
        for (AcidEffect* e : Live())
            EXPECT_EQ(e->flags & AcidEffect::kActive, 0u) << w.which;
        CarEngineSmoke::Switches().on[w.which] = 1;
        EXPECT_EQ(smoke.Update(w.damage, w.raceFlag, emitters, body, velocity, 1.0f / 60.0f), 2) << w.which;
    }
    smoke.Update(0.2f, false, emitters, body, velocity, 1.0f / 60.0f);
    // A healthy engine leaves the last effects stopped where the nodes are: car (1.5, 0.3, 0.6) is
    // world (10 - 0.3, 20 + 1.5, 0.6).
    ASSERT_EQ(Live().size(), 2u);
    const bVector3 at = smoke.Nodes()[1].effect->Position();
    EXPECT_FLOAT_EQ(at.x, 9.7f);
    EXPECT_FLOAT_EQ(at.y, 21.5f);
    EXPECT_FLOAT_EQ(at.z, 0.6f);
    // Without an emitter for its damage a node runs nothing; letting go leaves no effect alive.
    EXPECT_EQ(smoke.Update(0.8f, false, CarEngineEmitters{}, body, velocity, 1.0f / 60.0f), 0);
    EXPECT_TRUE(Live().empty());
    smoke.Update(0.8f, false, emitters, body, velocity, 1.0f / 60.0f);
    EXPECT_EQ(Live().size(), 2u);
    // The manager may let an effect go first: the node forgets it and makes a new one.
    AcidEffectManager::Get().DestroyAll();
    EXPECT_EQ(smoke.Nodes()[0].effect, nullptr);
    EXPECT_EQ(smoke.Update(0.8f, false, emitters, body, velocity, 1.0f / 60.0f), 2);
    smoke.Release();
    EXPECT_TRUE(Live().empty());
}

} // namespace
