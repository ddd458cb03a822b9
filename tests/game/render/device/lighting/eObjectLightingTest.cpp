/*
 * Exercises the gathering of lights around a point, the building and turning of an object's
 * lighting record, the light presets, the world light pool and the loading of light packs. Nearly
 * all of this works on process-wide state: registered groups, the sun, the game mode source, the
 * pool and the loaded packs. A test therefore sets what it needs first and puts it back
 * afterwards, through a scope object for groups and packs and through explicit calls for the sun,
 * the look and the hooks. Expected numbers are worked out by hand from distances and weights.
 */
#include "game/render/device/lighting/eObjectLighting.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/device/lighting/eLightPacks.h"
#include "game/render/device/materials/eMaterialServices.h"

#include "formats/LightPackWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Gives an enabled kind 0 light on the x axis; tests of point and spot lights overwrite the kind
// afterwards. In the ambient test the default subKind 2 lights add up by weight, while a subKind 1
// light supplies the nearest colour that fills the remainder.
eWorldLight ColourLight(uint8_t r, uint8_t g, uint8_t b, float x, float inner, float outer, uint8_t subKind = 2)
{
    eWorldLight l;
    l.enabled = 1;
    l.kind = 0;
    l.subKind = subKind;
    l.colour[0] = r, l.colour[1] = g, l.colour[2] = b;
    l.position = bVector3{x, 0, 0};
    l.innerRadius = inner;
    l.outerRadius = outer;
    l.intensity = 1.0f;
    return l;
}

// A dynamic group over the given lights while it lives.
struct GroupScope {
    // The registered group points into this vector's storage, so it must not grow or be replaced
    // while the scope lives.
    std::vector<eWorldLight> lights;
    eDynamicLightGroup group;
    explicit GroupScope(std::vector<eWorldLight> l) : lights(std::move(l))
    {
        // The pointer is taken from the member after the move, because the parameter no longer
        // owns the lights by then. Registration comes last, when the group is complete.
        group.active = true;
        group.lights = lights.data();
        group.count = uint32_t(lights.size());
        eAddDynamicLightGroup(&group);
    }
    ~GroupScope() { eRemoveDynamicLightGroup(&group); }
};

TEST(ObjectLightingGather, AmbientBlendsByTheTotalWeight)
{
    // Weight 0.25 at d2 = 0.75 x outer^2 for inner 0: each light at x = sqrt(0.75) x 10.
    const float x = std::sqrt(0.75f) * 10.0f;
    {
        // The weight here follows 1 - d2 / outer^2: 1 - 75 / 100 = 0.25 for both coloured lights.
        // The total of 0.5 is below one, so the nearest light fills the other half: blue 0.5, and
        // red 0.5 x 0.25 = 0.125.
        GroupScope g({ColourLight(255, 0, 0, x, 0, 10), ColourLight(0, 255, 0, x, 0, 10),
                      ColourLight(0, 0, 255, 1.0f, 0, 50, 1)});
        eGatheredLights out;
        // Three lights are registered but the count is 2, as the subKind 1 light is not among the
        // weighted ones.
        EXPECT_EQ(GatherLights(&out, bVector3{0, 0, 0}), 2u);
        EXPECT_NEAR(out.totalWeight, 0.5f, 1e-5f);
        // 0.5 x nearest (0, 0, 1) + 0.5 x (0.25, 0.25, 0).
        EXPECT_NEAR(out.ambient.x, 0.125f, 1e-5f);
        EXPECT_NEAR(out.ambient.y, 0.125f, 1e-5f);
        EXPECT_NEAR(out.ambient.z, 0.5f, 1e-5f);
    }
    {
        const float x5 = std::sqrt(0.5f) * 10.0f;  // weight 0.5
        // Three weights of 0.5 make 1.5. Above one the sum is divided by the total and nothing is
        // left for the nearest light, so blue stays 0 although its light is close.
        GroupScope g({ColourLight(255, 0, 0, x5, 0, 10), ColourLight(255, 0, 0, x5, 0, 10),
                      ColourLight(0, 255, 0, x5, 0, 10), ColourLight(0, 0, 255, 1.0f, 0, 50, 1)});
        eGatheredLights out;
        GatherLights(&out, bVector3{0, 0, 0});
        EXPECT_NEAR(out.totalWeight, 1.5f, 1e-5f);
        // (1.0, 0.5, 0) / 1.5 and no ambient colour.
        EXPECT_NEAR(out.ambient.x, 1.0f / 1.5f, 1e-5f);
        EXPECT_NEAR(out.ambient.y, 0.5f / 1.5f, 1e-5f);
        EXPECT_NEAR(out.ambient.z, 0.0f, 1e-6f);
    }
}

TEST(ObjectLightingGather, InnerRadiusWeighsOneAndOuterRadiusSkips)
{
    eGatheredLights out;
    // The light stands exactly at its inner radius, 3 units away, where the weight is still a full
    // 1; hence the exact comparison.
    eWorldLight point = ColourLight(10, 10, 10, 3.0f, 3.0f, 5.0f);
    point.kind = 2;
    WeighLight(&out, point, bVector3{0, 0, 0});
    ASSERT_EQ(out.pointCount, 1u);
    EXPECT_EQ(out.points[0].weight, 1.0f);
    // Now the distance equals the outer radius of 5, which already counts as out of reach.
    // WeighLight adds to what the record holds, so a count that stays at 1 shows that this second
    // call stored nothing.
    point.position = bVector3{5.0f, 0, 0};
    WeighLight(&out, point, bVector3{0, 0, 0});
    EXPECT_EQ(out.pointCount, 1u);
    // The 25th point light overflows.
    eGatheredLights full;
    point.position = bVector3{0, 0, 0};
    for (int i = 0; i < 25; ++i)
        WeighLight(&full, point, bVector3{0, 0, 0});
    // The list holds 24 point lights. A further one is dropped and only counted, so the array is
    // not written past its end.
    EXPECT_EQ(full.pointCount, 24u);
    EXPECT_EQ(full.pointOverflow, 1u);
}

TEST(ObjectLightingRecord, NullWorldGivesZeroedRecord)
{
    eObjectLighting r;
    // Filling the record with a non-zero pattern first proves that the zeros below were written by
    // the call.
    std::memset(&r, 0x7F, sizeof r);
    EXPECT_EQ(BuildObjectLighting(&r, LightSetupFor(6, 0), nullptr, bVector4{0, 0, 1, 0}, nullptr, nullptr), 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(ObjectLightingRecord, ConfiguredSlotsStayAndExcessWorldLightsDrop)
{
    eSunInfo sun;
    sun.direction = bVector4{0, 0, 1, 0};
    sun.oppositeColour = bVector4{0.2f, 0.2f, 0.2f, 1};
    eSetSunInfo(sun);
    std::vector<eWorldLight> lights;
    for (int i = 0; i < 30; ++i) {
        // The lights stand at x = 0 to 4 and the object at x = 10, so distances run from 6 to 10.
        // All are well inside the inner radius of 100, which gives weight 1 whichever light is
        // picked.
        eWorldLight l = ColourLight(200, 100, 50, float(i % 5), 100, 200);
        l.kind = 2;
        lights.push_back(l);
    }
    GroupScope g(lights);
    bMatrix4 world;
    std::memset(&world, 0, sizeof world);
    world.v0.x = world.v1.y = world.v2.z = world.v3.w = 1.0f;
    world.v3.x = 10.0f;
    eObjectLighting r;
    ASSERT_EQ(BuildObjectLighting(&r, LightSetupFor(6, 0), &world, bVector4{1, 0, 0, 0}, nullptr, nullptr), 1);
    // Preset C's three slots first: slot 0 the sun with colour (1, 0.975, 1).
    EXPECT_NEAR(r.colours[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(r.colours[0][1], 0.975f, 1e-5f);
    // Slot 1 opposite the sun: the opposite colour x 1.5.
    EXPECT_NEAR(r.colours[1][0], 0.3f, 1e-5f);
    // The fourth light is a world point light: colour x weight 1 x 0.75.
    EXPECT_NEAR(r.colours[3][0], 200.0f * 0.75f / 255.0f, 1e-5f);
    // The local light vector: length 4, w = 1.
    EXPECT_FLOAT_EQ(r.localLight[0], 4.0f);
    EXPECT_FLOAT_EQ(r.localLight[3], 1.0f);
    EXPECT_NE(r.sh[0][0], 0.0f);
    // The sun is shared by the whole process, so a default one is put back for the tests that
    // follow.
    eSetSunInfo(eSunInfo{});
}

// The sun's slots give the sun's direction turned by the slot's yaw (about the vertical) and pitch
// (up from the sun's height): a slot that turns by nothing gives the sun itself (before, it gave a
// light along the horizon for a sun straight up), the opposite slot the negated sun; the race's
// first light (yaw 5, pitch 340) stands 20 degrees below a sun straight overhead, towards heading 5.
TEST(ObjectLightingRecord, TheSunsSlotsTurnTheSunByTheirYawAndPitch)
{
    struct Case {
        const char* what;
        bVector3 sun;
        int32_t kind;
        float yaw, pitch;
        bVector3 want;
    };
    const float c5 = std::cos(5.0f * 3.14159265f / 180.0f), s5 = std::sin(5.0f * 3.14159265f / 180.0f);
    // Pitch 340 is -20 degrees, so a sun at 90 degrees drops to 70. Its height is then cos 20 =
    // 0.940 and its horizontal length sin 20 = 0.342, which yaw 5 splits into x = 0.341 and y =
    // 0.030.
    const float c20 = std::cos(20.0f * 3.14159265f / 180.0f), s20 = std::sin(20.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {"overhead, no turn", {0, 0, 1}, 2, 0, 0, {0, 0, 1}},
        {"low in the east, no turn", {0.6f, 0, 0.8f}, 2, 0, 0, {0.6f, 0, 0.8f}},
        {"low in the south, no turn", {0, -0.8f, 0.6f}, 2, 0, 0, {0, -0.8f, 0.6f}},
        {"a quarter turn of yaw", {0.6f, 0, 0.8f}, 2, 90, 0, {0, 0.6f, 0.8f}},
        {"the opposite of the sun", {0.6f, 0, 0.8f}, 3, 0, 0, {-0.6f, 0, -0.8f}},
        {"the race's first light", {0, 0, 1}, 2, 5, 340, {c5 * s20, s5 * s20, c20}},
    };
    for (const Case& c : cases) {
        eSunInfo sun;
        sun.direction = bVector4{c.sun.x, c.sun.y, c.sun.z, 0};
        sun.oppositeColour = bVector4{1, 1, 1, 1};
        eSetSunInfo(sun);
        // Zeroing the setup leaves slot 0 as the only configured one, so light 0 of the record is
        // the slot under test.
        eLightSetup setup{};
        setup.slots[0] = eLightSlot{c.kind, c.yaw, c.pitch, 1, 1, 1, 1};
        bMatrix4 world;
        bIdentityMatrix(&world);
        eObjectLighting r;
        ASSERT_EQ(BuildObjectLighting(&r, setup, &world, bVector4{0, 0, 1, 0}, nullptr, nullptr), 1);
        // Directions are stored by component first and light second: light 0 is the column [0][0],
        // [1][0], [2][0], not the first row.
        EXPECT_NEAR(r.directions[0][0], c.want.x, 2e-3f) << c.what;
        EXPECT_NEAR(r.directions[1][0], c.want.y, 2e-3f) << c.what;
        EXPECT_NEAR(r.directions[2][0], c.want.z, 2e-3f) << c.what;
    }
    eSetSunInfo(eSunInfo{});
}

TEST(ObjectLightingRecord, SpotOutsideItsConeAddsNothing)
{
    // The object is 10 units away, far inside the inner radius of 100, so distance cannot be the
    // reason for a black result; only the cone can.
    eWorldLight spot = ColourLight(255, 255, 255, 0, 100, 200);
    spot.kind = 3;
    spot.position = bVector3{0, 0, 10};
    spot.spotDirection = bVector3{0, 0, 1};  // pointing away from the object below it
    spot.coneAngle = 0.5f;
    GroupScope g({spot});
    // With no configured slots the first light of the record is free for a world light, so a spot
    // that passed the cone test would show up in colour 0.
    const eLightSetup none{};
    bMatrix4 world;
    std::memset(&world, 0, sizeof world);
    world.v0.x = world.v1.y = world.v2.z = world.v3.w = 1.0f;
    eObjectLighting r;
    BuildObjectLighting(&r, none, &world, bVector4{0, 0, 1, 0}, nullptr, nullptr);
    EXPECT_EQ(r.colours[0][0], 0.0f);
    EXPECT_EQ(r.colours[0][1], 0.0f);
}

TEST(ObjectLightingSetup, PresetsByGameModeAndSelector)
{
    // In game mode 3 the selector changes the pitch from 85 to 90. In mode 6 selector 1 still
    // gives a kind 2 slot, which takes its direction from the sun.
    EXPECT_FLOAT_EQ(LightSetupFor(3, 0).slots[0].pitch, 85.0f);
    EXPECT_FLOAT_EQ(LightSetupFor(3, 1).slots[0].pitch, 90.0f);
    EXPECT_EQ(LightSetupFor(6, 1).slots[0].kind, 2);
    EXPECT_FLOAT_EQ(LightSetupFor(4, 0).slots[2].yaw, 65.0f);
    // Zero intensity marks the fourth slot as unused. That is what lets a world light become the
    // fourth light in the record test above.
    EXPECT_EQ(LightSetupFor(6, 0).slots[3].intensity, 0.0f);
}

// The front end's car look chooses the front end's light: the customisation look the light from
// straight above the camera (preset B), the normal look the one tilted by 5 degrees (preset A);
// outside the front end the look changes nothing.
TEST(ObjectLightingSetup, TheShowroomLookChoosesTheFrontEndLight)
{
    // Static, because the lambda below captures nothing and could not reach an ordinary local.
    static int32_t gameMode = 3;
    eSetLightingGameModeSource([] { return gameMode; });
    struct Case {
        int32_t mode;
        int32_t gameMode;
        float pitch;
        int32_t kind;
    };
    // Look 7 in game mode 3 gives the same 85 degrees as look 0: only the value 1 selects the
    // customisation light.
    for (const Case& c : {Case{1, 3, 90.0f, 1}, Case{0, 3, 85.0f, 1}, Case{1, 6, 340.0f, 2}, Case{7, 3, 85.0f, 1}}) {
        gameMode = c.gameMode;
        eSetShowroomRenderMode(c.mode);
        EXPECT_FLOAT_EQ(CurrentLightSetup().slots[0].pitch, c.pitch) << c.mode << " in game mode " << c.gameMode;
        EXPECT_EQ(CurrentLightSetup().slots[0].kind, c.kind) << c.mode << " in game mode " << c.gameMode;
    }
    eSetShowroomRenderMode(0);
    eSetLightingGameModeSource(nullptr);
}

TEST(ObjectLightingTransform, RotatesDirectionsAndKeepsBandZero)
{
    eObjectLighting source{};
    source.directions[0][0] = 1.0f;  // light 0 along +x
    // A value of 1 on x would turn into 0 under the rotation below, so finding it intact shows
    // that the fourth light is left out of the turn.
    source.directions[0][3] = 1.0f;  // light 3 copied unchanged
    float sh[9][4] = {};
    AddLightToSH(sh, bVector3{1, 0, 0}, bVector3{1, 1, 1});
    std::memcpy(source.sh, sh, sizeof sh);
    // A quarter turn about z: x -> y.
    bMatrix4 world;
    std::memset(&world, 0, sizeof world);
    // The rows are the images of the axes: v0 = (0, 1, 0) sends x to y, and v1 = (-1, 0, 0) sends
    // y to -x.
    world.v0.y = 1.0f;
    world.v1.x = -1.0f;
    world.v2.z = 1.0f;
    world.v3.w = 1.0f;
    eObjectLighting out;
    ASSERT_EQ(TransformObjectLighting(&out, &world, nullptr, source), 1);
    EXPECT_NEAR(out.directions[0][0], 0.0f, 1e-6f);
    // The absolute value accepts either sense of the quarter turn. The harmonics check below uses
    // the direction actually returned, so it holds for both senses and ties the two results
    // together.
    EXPECT_NEAR(std::fabs(out.directions[1][0]), 1.0f, 1e-6f);
    EXPECT_EQ(out.directions[0][3], 1.0f);
    // The first coefficient is the constant band, which no rotation changes, so it must match
    // exactly.
    EXPECT_EQ(out.sh[0][0], source.sh[0][0]);
    // The rotated SH equals the SH of the rotated light.
    float expected[9][4] = {};
    AddLightToSH(expected, bVector3{out.directions[0][0], out.directions[1][0], out.directions[2][0]}, bVector3{1, 1, 1});
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(out.sh[k][0], expected[k][0], 1e-5f) << k;
}

TEST(WorldLightPool, OverflowAtThe301stAndResetByTheUpdate)
{
    ResetWorldLightsForTests();
    InitWorldLights();
    // Taking every entry leaves the pool full, so the next request returns null and raises the
    // overflow count instead of reusing a light.
    for (uint32_t i = 0; i < kWorldLightPoolSize; ++i)
        ASSERT_NE(AllocateWorldLight(WorldLightMaskForView(1)), nullptr);
    // The two masks tested fit 0x51 shifted left by the view number: 0x51 << 1 = 0xA2 for view 1
    // and 0x51 << 2 = 0x144 for view 2.
    EXPECT_EQ(WorldLightViewMask(0), 0xA2u);
    EXPECT_EQ(AllocateWorldLight(1), nullptr);
    EXPECT_EQ(WorldLightOverflow(), 1u);
    // The update empties the pool as well as the overflow count, so a light has to be allocated
    // again after it, and pointers taken before it no longer stand for a light in use.
    UpdateWorldLights(0.016f);
    EXPECT_EQ(WorldLightOverflow(), 0u);
    EXPECT_EQ(WorldLightsInUse(), 0u);
    ePoolLight* l = AllocateWorldLight(WorldLightMaskForView(2));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(WorldLightViewMask(0), 0x144u);
    EXPECT_EQ(l->outerRadius, 999.0f);
    ReleaseLastWorldLight();
    EXPECT_EQ(WorldLightsInUse(), 0u);
}

TEST(WorldLightPool, KindNotesAnswerByOrderAndBlinkWordsFlip)
{
    ResetWorldLightsForTests();
    // The first note gives false, and the second of the pair 1 and 5 gives true in whichever order
    // they come. Kind 3 gives false even after both. The update between the halves forgets the
    // earlier notes.
    EXPECT_FALSE(NoteLightKind(5));
    EXPECT_TRUE(NoteLightKind(1));
    UpdateWorldLights(0.0f);
    EXPECT_FALSE(NoteLightKind(1));
    EXPECT_TRUE(NoteLightKind(5));
    EXPECT_FALSE(NoteLightKind(3));
    // Word 3 (0.33 s) flips after 0.34 s, word 0 (0.5 s) not yet.
    ResetWorldLightsForTests();
    UpdateWorldLights(0.34f);
    EXPECT_EQ(WorldLightBlinkWord(3), 0xFFFFFFFFu);
    EXPECT_EQ(WorldLightBlinkWord(0), 0u);
}

// ---- packs ----

struct PackScope {
    // Loaded packs and their statistics outlive a test, so they are cleared on both sides; the
    // exact counts below rely on starting from zero.
    PackScope() { eResetLightPacksForTests(); }
    ~PackScope() { eResetLightPacksForTests(); }
};

// Builds a pack of two point lights at x = 5 and x = 25 over two cells 20 wide. 5 / 20 falls in
// cell 0 and 25 / 20 in cell 1, so each cell lists one light.
std::vector<uint8_t> SamplePack(uint16_t version = 4)
{
    nrtools::LightPackDesc d;
    d.version = version;
    d.section = 17;
    nrtools::LightPackLight a;
    a.kind = 2;
    a.x = 5, a.y = 5;
    a.r = 10, a.g = 20, a.b = 30;
    a.outerRadius = 4;
    nrtools::LightPackLight b = a;
    b.x = 25;
    d.lights = {a, b};
    d.grid.minX = 0, d.grid.minY = 0, d.grid.cellWidth = 20, d.grid.cellHeight = 20;
    d.grid.cellsX = 2, d.grid.cellsY = 1;
    d.grid.cells = {{0}, {1}};
    return nrtools::LightPackChunk(d);
}

TEST(LightPacks, WrittenPackDecodesIntoNativeRecords)
{
    PackScope scope;
    std::vector<uint8_t> bytes = SamplePack();
    int32_t sectionSeen = -1;
    // The hook captures nothing, so it reaches the local result through this static pointer. A
    // load is recorded as +17 and an unload, which passes a null pack, as -17.
    static int32_t* seen;
    seen = &sectionSeen;
    eSetSectionPackHook([](int32_t section, int which, const void* pack) {
        if (which == 0)
            *seen = pack != nullptr ? section : -section;
    });
    bChunk* chunk = bChunk::At(bytes.data());
    ASSERT_EQ(LoadLightPackChunk(chunk), 1);
    ASSERT_EQ(eLightPacks().size(), 1u);
    EXPECT_EQ(sectionSeen, 17);
    const eLightPack& p = *eLightPacks()[0];
    ASSERT_EQ(p.lights.size(), 2u);
    EXPECT_EQ(p.lights[1].position.x, 25.0f);
    EXPECT_EQ(p.lights[0].colour[2], 30);
    EXPECT_TRUE(p.fixedUp);
    // The header's address and list-head words are written as zero.
    eGatheredLights out;
    GatherLights(&out, bVector3{6, 5, 0});
    ASSERT_EQ(out.pointCount, 1u);
    // Gathered entries point at the pack's own records rather than at copies, so they must not be
    // used once the pack is unloaded.
    EXPECT_EQ(out.points[0].light, &p.lights[0]);
    // The same output is reused and the count is 1 again, not 2: GatherLights starts afresh on
    // each call, unlike WeighLight.
    GatherLights(&out, bVector3{26, 5, 0});
    ASSERT_EQ(out.pointCount, 1u);
    EXPECT_EQ(out.points[0].light, &p.lights[1]);
    GatherLights(&out, bVector3{-5, 5, 0});  // outside the grid
    EXPECT_EQ(out.pointCount, 0u);
    UnloadLightPackChunk(chunk);
    EXPECT_TRUE(eLightPacks().empty());
    EXPECT_EQ(sectionSeen, -17);
    // The hook writes through a pointer to a local of this test, so it has to be removed before
    // the test returns.
    eSetSectionPackHook(nullptr);
}

TEST(LightPacks, BadPacksAreRefusedOtherVersionsIgnored)
{
    PackScope scope;
    std::vector<uint8_t> v3 = SamplePack(3);
    // The loader returns 1 for an ignored version too, so the return value does not tell whether a
    // pack was added; the list and the statistics do.
    EXPECT_EQ(LoadLightPackChunk(bChunk::At(v3.data())), 1);
    EXPECT_TRUE(eLightPacks().empty());
    EXPECT_EQ(eGetLightPackStats().ignored, 1u);

    // Find a nested chunk's payload offset in a pack.
    auto payloadOf = [](std::vector<uint8_t>& b, uint32_t id) -> size_t {
        // The walk starts behind the outer 8-byte header. Payloads are aligned up to 16 bytes from
        // the start of the buffer: a header at 44 ends at 52, and its payload begins at 64. Zero
        // can mean not found, since no payload starts there.
        size_t at = 8;
        while (at + 8 <= b.size()) {
            uint32_t cid, size;
            std::memcpy(&cid, &b[at], 4);
            std::memcpy(&size, &b[at + 4], 4);
            if (cid == id)
                return (at + 8 + 15) & ~size_t(15);
            at += 8 + size;
        }
        return 0;
    };
    struct Corruption {
        const char* what;
        void (*apply)(std::vector<uint8_t>& b, size_t grid);
    };
    const Corruption cases[] = {
        {"grid index past the lights", [](std::vector<uint8_t>& b, size_t g) { b[g + 32 + 16] = 9; }},
        {"cell past the index table", [](std::vector<uint8_t>& b, size_t g) { b[g + 32 + 4] = 40; }},
        {"cells beyond the chunk", [](std::vector<uint8_t>& b, size_t g) { b[g + 16] = 200; }},
        {"zero cell width", [](std::vector<uint8_t>& b, size_t g) { std::memset(&b[g + 8], 0, 4); }},
        {"grid cut short by the container", [](std::vector<uint8_t>& b, size_t) {
             uint32_t size;
             std::memcpy(&size, &b[4], 4);
             // Only the outer size shrinks, while the nested grid chunk keeps its own, so the grid
             // now claims bytes beyond its container.
             size -= 12;
             std::memcpy(&b[4], &size, 4);
         }},
    };
    for (const Corruption& c : cases) {
        // A fresh pack for each case keeps one corruption from hiding the next.
        std::vector<uint8_t> b = SamplePack();
        const size_t grid = payloadOf(b, kLightPackGridChunk);
        ASSERT_NE(grid, 0u);
        c.apply(b, grid);
        eLightPack pack;
        std::string error;
        uint32_t size;
        // The size is read after the corruption, because the last case changes it.
        std::memcpy(&size, &b[4], 4);
        ASSERT_LE(size, b.size() - 8);
        EXPECT_FALSE(DecodeLightPack(b.data() + 8, size, &pack, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(LoadLightPackChunk(bChunk::At(b.data())), 1);
    }
    EXPECT_TRUE(eLightPacks().empty());
    // Five cases are each decoded directly and then loaded, yet the count is 5: only the load path
    // adds to the statistics.
    EXPECT_EQ(eGetLightPackStats().refused, 5u);
}

TEST(LightPacks, SecondPackKeepsItsRecords)
{
    PackScope scope;
    nrtools::LightPack2Desc d;
    d.section = 4;
    d.recordSize = 12;
    d.records = {{1, 2, 3}, {4, 5, 6}};
    std::vector<uint8_t> bytes = nrtools::LightPack2Chunk(d);
    ASSERT_EQ(LoadLightPack2Chunk(bChunk::At(bytes.data())), 1);
    ASSERT_EQ(eLightPacks2().size(), 1u);
    EXPECT_EQ(eLightPacks2()[0]->records.size(), 2u);
    EXPECT_EQ(eLightPacks2()[0]->records[1][0], 4);
    EXPECT_EQ(eLightPacks2()[0]->recordSize, 12u);
    // A second pack of this kind is refused, so the list keeps its single entry from before.
    d.kind = 2;
    std::vector<uint8_t> bad = nrtools::LightPack2Chunk(d);
    LoadLightPack2Chunk(bChunk::At(bad.data()));
    EXPECT_EQ(eLightPacks2().size(), 1u);
    UnloadLightPack2Chunk(bChunk::At(bytes.data()));
    EXPECT_TRUE(eLightPacks2().empty());
}

} // namespace
