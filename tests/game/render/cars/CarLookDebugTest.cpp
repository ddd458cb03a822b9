// The zone-driven visual look and the debug tools: the next-car selection and hot positions.
#include "game/render/cars/DebugVehicleSelection.h"
#include "game/render/public/ICarRender.h"
#include "game/render/cars/VisualLookManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The world the look manager sees: a camera, one zone "dusk" east of x = 100, a player speed and
// a game clock.
struct LookWorld {
    // One function-local instance serves as the shared state, so the capture-free hooks below can
    // reach it through Get(). It outlives each test, which is why the fixture assigns a new
    // LookWorld before use.
    static LookWorld& Get()
    {
        static LookWorld w;
        return w;
    }
    bVector3 camera{0, 0, 0};
    float speed = 0.0f;
    bool player = true;
    float time = 0.0f;
    uint32_t appliedTo = 0;
    // Starts outside the 0 to 1 range of a blend, so a test that expects 1.0 fails if applyLook
    // was never called.
    float appliedBlend = -1.0f;

    static VisualLookHooks Hooks()
    {
        VisualLookHooks h;
        h.cameraPosition = [](bVector3* out) {
            *out = Get().camera;
            return true;
        };
        // A null name means no zone. The comparison is strict, so x = 100 is still outside, and
        // the 4-second duration is written in both cases.
        h.zoneAt = [](float x, float, float* duration) -> const char* {
            *duration = 4.0f;
            return x > 100.0f ? "dusk" : nullptr;
        };
        // The speed is written even without a player car; only the return value tells the two
        // situations apart.
        h.playerSpeed = [](float* v) {
            *v = Get().speed;
            return Get().player;
        };
        h.gameTime = [] { return Get().time; };
        h.applyLook = [](uint32_t, uint32_t to, float blend) {
            Get().appliedTo = to;
            Get().appliedBlend = blend;
        };
        return h;
    }
};

// The look manager is new for each test, but LookWorld is shared, so SetUp resets the world before
// the manager can read it through the hooks.
class CarLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LookWorld::Get() = LookWorld{};
        look.SetHooks(LookWorld::Hooks());
        look.Init();
        // The default-look test makes no update of its own, so its expectations rest on this call
        // having run with the camera at x = 0.
        look.Update(true);
    }
    // Moves the camera by steps of at most 9 units (no jump) to x.
    void WalkTo(float x)
    {
        // Walks only towards larger x and updates after each step. std::min makes the last step
        // land exactly on x; if the camera is already there or beyond, no update runs.
        while (LookWorld::Get().camera.x < x) {
            LookWorld::Get().camera.x = std::min(LookWorld::Get().camera.x + 9.0f, x);
            look.Update(false);
        }
    }
    VisualLookManager look;
};

TEST_F(CarLookTest, OutsideEveryZoneTheLookIsDefault)
{
    EXPECT_EQ(look.CurrentLook(), VisualLookManager::KeyOf("default"));
    EXPECT_EQ(look.TargetLook(), VisualLookManager::KeyOf("default"));
    EXPECT_FLOAT_EQ(LookWorld::Get().appliedBlend, 1.0f);
}

TEST_F(CarLookTest, AZoneBlendAdvancesOnlyWhileThePlayerCarMovesAtItsSpeedOverThirty)
{
    // The steps go 9, 18, ... 99, then 105, so only the last update is inside the zone. Speed and
    // time are still 0, so the blend has started but not advanced.
    WalkTo(105.0f);
    ASSERT_TRUE(look.BlendRunning());
    EXPECT_EQ(look.TargetLook(), VisualLookManager::KeyOf("dusk"));
    EXPECT_EQ(look.CurrentLook(), VisualLookManager::KeyOf("default"));
    struct Case {
        float speed;
        float advance; // over one second of a 4-second blend
    };
    // The advance is seconds / 4 * min(speed / 30, 1). At 15 that is 0.25 * 0.5 = 0.125; at 60 the
    // factor stays at 1, giving the same 0.25 as at 30.
    const Case cases[] = {{0.0f, 0.0f}, {15.0f, 0.125f}, {30.0f, 0.25f}, {60.0f, 0.25f}};
    for (const Case& c : cases) {
        // The position accumulates over the cases, so each one is checked by its difference. After
        // all four it stands at 0.625.
        const float before = look.BlendPosition();
        LookWorld::Get().speed = c.speed;
        LookWorld::Get().time += 1.0f;
        look.Update(false);
        EXPECT_NEAR(look.BlendPosition() - before, c.advance, 1e-6f) << "speed " << c.speed;
        EXPECT_NEAR(LookWorld::Get().appliedBlend, look.BlendPosition(), 1e-6f);
    }
    // Without a player vehicle nothing advances.
    LookWorld::Get().player = false;
    // The speed is still 60 from the last case, so only the false result of playerSpeed can hold
    // the blend here.
    const float held = look.BlendPosition();
    LookWorld::Get().time += 1.0f;
    look.Update(false);
    EXPECT_FLOAT_EQ(look.BlendPosition(), held);
    // It completes into the zone's look.
    LookWorld::Get().player = true;
    LookWorld::Get().speed = 30.0f;
    // From 0.625, two steps of 0.25 reach the end. The remaining two updates check that the
    // finished blend does not start again.
    for (int i = 0; i < 4; ++i) {
        LookWorld::Get().time += 1.0f;
        look.Update(false);
    }
    EXPECT_FALSE(look.BlendRunning());
    EXPECT_EQ(look.CurrentLook(), VisualLookManager::KeyOf("dusk"));
}

TEST_F(CarLookTest, AJumpOfTheCameraAppliesTheZonesLookAtOnce)
{
    // Time and speed stay 0, so an ordinary blend could not have progressed; reaching the zone's
    // look shows that the jump skipped it.
    LookWorld::Get().camera.x = 150.0f; // 150 units at once
    look.Update(false);
    EXPECT_FALSE(look.BlendRunning());
    EXPECT_EQ(look.CurrentLook(), VisualLookManager::KeyOf("dusk"));
    EXPECT_FLOAT_EQ(LookWorld::Get().appliedBlend, 1.0f);
}

// The hot-position file and the player of the debug world.
struct HotWorld {
    static HotWorld& Get()
    {
        static HotWorld w;
        return w;
    }
    std::vector<HotPosition> file;
    float position[3] = {1.0f, 2.0f, 3.0f};
    uint16_t angle = 0x4000;
    float speed = 12.5f;
    // Nothing but a reset of HotWorld clears this, so a check that no placing happened must come
    // before the first successful load.
    bool placed = false;
    float placedAt[3] = {};
    static DebugWorldHooks Hooks()
    {
        DebugWorldHooks h;
        h.playerState = [](float p[3], uint16_t* a, float* s) {
            std::copy(Get().position, Get().position + 3, p);
            *a = Get().angle;
            *s = Get().speed;
            return true;
        };
        h.placePlayer = [](const float p[3], uint16_t, float) {
            Get().placed = true;
            std::copy(p, p + 3, Get().placedAt);
        };
        // Clears all n records first, so slots the file lacks read as zero, and returns how many
        // were really present. The count is capped by both the buffer and the file.
        h.read = [](HotPosition* r, int n) {
            for (int i = 0; i < n; ++i)
                r[i] = HotPosition{};
            const int count = std::min(n, int(Get().file.size()));
            std::copy(Get().file.begin(), Get().file.begin() + count, r);
            return count;
        };
        // Replaces the whole file, so its size afterwards is the number of records passed, and
        // earlier slots survive only if the caller passes them again.
        h.write = [](const HotPosition* r, int n) {
            Get().file.assign(r, r + n);
            return true;
        };
        return h;
    }
};

TEST(CarDebugWorld, ASaveRequestOfSevenWritesSlotFiveAndSlotThreeIntoAnEmptyFileWritesThreeLines)
{
    HotWorld::Get() = HotWorld{};
    DebugWorld::SetHooks(HotWorld::Hooks());
    // Requests count from 1: slot 3 is file[2]. The two slots before it are filled with zero
    // records, and the request returns to 0 once handled.
    DebugWorld::SaveRequest() = 3;
    DebugWorld::SaveHotPosition();
    ASSERT_EQ(HotWorld::Get().file.size(), 3u);
    EXPECT_FLOAT_EQ(HotWorld::Get().file[0].position[0], 0.0f);
    EXPECT_FLOAT_EQ(HotWorld::Get().file[1].speed, 0.0f);
    EXPECT_FLOAT_EQ(HotWorld::Get().file[2].position[2], 3.0f);
    EXPECT_EQ(DebugWorld::SaveRequest(), 0);
    // A request above the last slot is held to slot 5, so the file grows to five records and the
    // player's state lands in file[4].
    DebugWorld::SaveRequest() = 7;
    DebugWorld::SaveHotPosition();
    ASSERT_EQ(HotWorld::Get().file.size(), 5u);
    EXPECT_EQ(HotWorld::Get().file[4].angle, 0x4000);
    EXPECT_FLOAT_EQ(HotWorld::Get().file[4].speed, 12.5f);
    EXPECT_FLOAT_EQ(HotWorld::Get().file[2].position[2], 3.0f) << "slot 3 kept";
    // Loading a slot beyond those present does nothing; slot 3 places the car.
    HotWorld::Get().file.resize(3);
    DebugWorld::LoadRequest() = 4;
    DebugWorld::LoadHotPosition();
    EXPECT_FALSE(HotWorld::Get().placed);
    EXPECT_EQ(DebugWorld::LoadRequest(), 0);
    DebugWorld::LoadRequest() = 3;
    DebugWorld::LoadHotPosition();
    EXPECT_TRUE(HotWorld::Get().placed);
    EXPECT_FLOAT_EQ(HotWorld::Get().placedAt[1], 2.0f);
    // The hooks are set through a static call and would otherwise stay pointed at HotWorld after
    // this test.
    DebugWorld::SetHooks(DebugWorldHooks{});
}

TEST(CarDebugSelection, TheNextCarRequestAfterTheLastNameWrapsToTheFirst)
{
    // Static so that the capture-free lambda can use it, and cleared because it would keep its
    // names if the test ran again in the same process.
    static std::vector<std::string> made;
    made.clear();
    DebugVehicleSelection selection({"car_a", "car_b", "car_c"}, [](const char* name) {
        made.emplace_back(name);
        return true;
    });
    selection.NextCar();
    EXPECT_TRUE(made.empty()) << "no request";
    // The selection starts at index 0, so three requests go to 1, 2 and back to 0. Each call
    // consumes the flag, so it is set anew every time.
    for (int i = 0; i < 3; ++i) {
        DebugVehicleSelection::NextCarRequest() = true;
        selection.NextCar();
        EXPECT_FALSE(DebugVehicleSelection::NextCarRequest());
    }
    EXPECT_EQ(made, (std::vector<std::string>{"car_b", "car_c", "car_a"}));
    EXPECT_EQ(selection.Current(), 0);
    // The main service runs the request of the game's selection.
    ASSERT_EQ(DebugVehicleSelection::Instance(), &selection);
    DebugVehicleSelection::NextCarRequest() = true;
    // NextCar is not called directly here; the service has to find the selection through
    // Instance(). The index goes from 0 to 1, hence car_b.
    Seam<ICarRender>::Get().ServiceRenderWorld();
    EXPECT_EQ(made.back(), "car_b");
    EXPECT_FALSE(DebugVehicleSelection::NextCarRequest());
}

} // namespace

// The hot-position file keeps world axes: world x = simulation z, world y = -simulation x, world z
// = simulation y, and the heading whose sine is forward z and cosine -forward x; placing converts
// back.
TEST(CarDebugWorld, AHotPositionIsKeptInWorldAxesAndPlacedBackInSimulationAxes)
{
    struct Case {
        float sim[3];
        float forward[3];
        float world[3];
        uint16_t angle;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f}, {-1.0f, 0.0f, 0.0f}, {3.0f, -1.0f, 2.0f}, 0x0000},
        {{-4.0f, 0.5f, 10.0f}, {0.0f, 0.0f, 1.0f}, {10.0f, 4.0f, 0.5f}, 0x4000},
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0x8000},
        {{7.0f, -1.0f, -2.0f}, {0.0f, 0.0f, -1.0f}, {-2.0f, -7.0f, -1.0f}, 0xC000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float world[3];
        // No case expects 1, so an angle left unwritten is caught even where the expected heading
        // is 0.
        uint16_t angle = 1;
        // In the second case (-4, 0.5, 10) becomes (10, 4, 0.5), and forward (0, 0, 1) gives sine
        // 1 and cosine 0, a quarter turn: 0x4000 of 0x10000.
        DebugWorld::WorldPlaceOf(c.sim, c.forward, world, &angle);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(world[i], c.world[i]) << i;
        EXPECT_EQ(angle, c.angle);
        float sim[3], forward[3];
        // Takes the values just computed rather than the table's, so this checks the full round
        // trip.
        DebugWorld::SimulationPlaceOf(world, angle, sim, forward);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(sim[i], c.sim[i]) << i;
            // Positions are only swapped and negated, but the direction is rebuilt from an angle,
            // where a component meant to be 0 can come out as a tiny remainder; hence the absolute
            // tolerance.
            EXPECT_NEAR(forward[i], c.forward[i], 1e-6f) << i;
        }
    }
}
