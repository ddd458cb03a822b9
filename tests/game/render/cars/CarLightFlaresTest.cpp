// The glows at a car's light markers (kinds, levels, flash rules, kind filter), its scene lights
// and the headlight beam, alone and through the connections' light pass.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/cars/CarLightFlares.h"
#include "game/render/cars/CarLights.h"

#include <cmath>
#include <cstring>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

// Hands made-up light entries, levels and bit masks to the car light functions and compares what
// they draw or choose, then runs the light pass on a live connection whose draw hooks record beams
// and glows. DrawEntries reads the levels that ComputeLevels fills, so that call comes first.
// DrawEntries can also change both the entries and the levels it is given, so a second call on the
// same arrays starts from what the first one left. The hook records live in function-local statics
// that outlast a test and are cleared before use.
struct FlareSeen {
    uint32_t key;
    float level;
    int mode;
};

// The context is the vector whose address the test passes as the last argument of DrawEntries. A
// skipped entry leaves no record, so the vector's size is the number of glows drawn.
void RecordFlare(void* context, const CarLightFlare& entry, float level, int mode)
{
    static_cast<std::vector<FlareSeen>*>(context)->push_back({entry.key, level, mode});
}

// The kind is narrowed to 8 bits, so an unknown key's -1 would turn into 255; use this with keys
// that KindOfMarker knows.
CarLightFlare FlareEntry(uint32_t key)
{
    CarLightFlare e;
    e.key = key;
    e.kind = uint8_t(CarLightFlares::KindOfMarker(key));
    return e;
}

TEST(CarLightFlareKinds, MarkerKeysNameTheirLightKinds)
{
    const struct {
        uint32_t key;
        // Signed, because a key that names no light gives -1.
        int kind;
    } rows[] = {
        {bStringHash("HEADLIGHT_LEFT"), 0}, {0x3ACC20BE, 34}, {0x72553E5B, 33}, {0x2850CB49, 0},
        {bStringHash("BRAKELIGHT_RIGHT"), 1}, {0xE94B2FC9, 1}, {0x3617DCFC, 1}, {0xD2FCC238, 3},
        {0x1FA70E02, 32}, {0x76591E5D, 5}, {0x41489594, 10}, {0x5D3B9EA9, 6}, {0x6A52A241, 11},
        {0xB4348DBA, 7}, {0x28CD78F5, 12}, {0x12345678, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CarLightFlares::KindOfMarker(r.key), r.kind) << std::hex << r.key;
}

TEST(CarLightFlareLevels, ReverseLightsAndBrokenHeadlightsFollowTheirBits)
{
    const uint32_t left = 0x5BB6BA05, right = 0xD2FCC238, head = bStringHash("HEADLIGHT_LEFT");
    struct Case {
        uint32_t on, off;
        // Listed in the order of the entries vector, since the comparison below goes index by
        // index.
        std::vector<uint32_t> drawn;
    } cases[] = {
        {0xC0, 0, {left, right}},     // both reverse bits: level 17 (drawn clamped to 1) for both
        {0x40, 0, {left}},            // the left alone lights only the left one
        {0x1, 0x1, {}},               // a broken headlight draws nothing
        {0x1, 0, {head}},
    };
    for (const Case& c : cases) {
        std::vector<CarLightFlare> entries = {FlareEntry(left), FlareEntry(right), FlareEntry(head)};
        float levels[16];
        CarLights::ComputeLevels(c.on, c.off, 1, levels);
        std::vector<FlareSeen> seen;
        // After the levels come the car's class, a factor on the drawn level, the time, the kind
        // filter and the near test.
        CarLightFlares::DrawEntries(&entries, levels, 1, 1.0f, 0.0f, 0, false, &RecordFlare, &seen);
        ASSERT_EQ(seen.size(), c.drawn.size()) << std::hex << c.on;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].key, c.drawn[i]);
            EXPECT_FLOAT_EQ(seen[i].level, 1.0f);
            EXPECT_EQ(seen[i].mode, 0);
        }
    }
}

TEST(CarLightFlareLevels, AClassTwoCarGlowsDimlyWithoutBitsAndTheKindFilterSelects)
{
    const uint32_t head = bStringHash("HEADLIGHT_RIGHT"), brake = bStringHash("BRAKELIGHT_LEFT"), red = 0x41489594;
    std::vector<CarLightFlare> entries = {FlareEntry(head), FlareEntry(brake), FlareEntry(red)};
    float levels[16];
    // With no bit set, class 2 still gives the headlight 0.2 and the brake light 0.5. The draw's
    // factor of 0.5 makes them 0.1 and 0.25, while the third entry, of kind 10, stays dark.
    CarLights::ComputeLevels(0, 0, 2, levels);
    std::vector<FlareSeen> seen;
    CarLightFlares::DrawEntries(&entries, levels, 2, 0.5f, 0.0f, 0, false, &RecordFlare, &seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(seen[0].level, 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(seen[1].level, 0.5f * 0.5f);
    EXPECT_EQ(entries[1].kind, 2) << "a class 2 car's brake light entry becomes kind 2 for good";
    // Both filter bits: nothing passes; with the police filter only kinds 5..12 (mode 1).
    CarLights::ComputeLevels(0x1000, 0, 1, levels);
    seen.clear();
    // The return value is the number of glows drawn. Nothing is recorded here, so the next call
    // can append to seen without another clear.
    EXPECT_EQ(CarLightFlares::DrawEntries(&entries, levels, 1, 1.0f, 0.0f, 3, false, &RecordFlare, &seen), 0);
    const float t = 0.0f; // strobe at 0: sin(pi/2) = 1 > 0.2, sin^2(pi/2) = 1
    // The entries now have kinds 0, 2 and 10, and filter 1 lets the last one through. It has a
    // level this time because bit 0x1000 was set above.
    CarLightFlares::DrawEntries(&entries, levels, 1, 1.0f, t, 1, false, &RecordFlare, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, red);
    EXPECT_EQ(seen[0].mode, 1);
    // The near test draws in mode 2.
    seen.clear();
    CarLightFlares::DrawEntries(&entries, levels, 1, 1.0f, t, 1, true, &RecordFlare, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, 2);
}

TEST(CarLightFlareLevels, TheStoringPoliceRowsMultiplyAgainForEachFurtherEntry)
{
    // The strobe has to lie strictly between 0 and 1 at this time: at either end s, s * s and s *
    // s * s would be equal and the repeated multiplication would not show.
    const float t = 0.01f;
    const float s = CarLightFlares::Strobe(t, 0.0f);
    ASSERT_GT(s, 0.0f);
    ASSERT_LT(s, 1.0f);
    std::vector<CarLightFlare> entries = {FlareEntry(0x1E4150B4), FlareEntry(0x40AB203C), FlareEntry(0x41489594)};
    float levels[16];
    CarLights::ComputeLevels(0x1000, 0, 1, levels);
    std::vector<FlareSeen> seen;
    // The three entries share level 12, which starts at 1. The first multiplies it by s and stores
    // s, the second stores s * s, and the third draws s * s * s but stores nothing, so the order
    // of the entries decides their brightness.
    CarLightFlares::DrawEntries(&entries, levels, 1, 1.0f, t, 0, false, &RecordFlare, &seen);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0].level, s, 1e-6f);
    EXPECT_NEAR(seen[1].level, s * s, 1e-6f);
    EXPECT_NEAR(seen[2].level, s * s * s, 1e-6f) << "the plain strobe row reads the stored level";
    // Bit 0x1000 is bit 12, hence this index; it holds the product of the two storing entries
    // alone.
    EXPECT_NEAR(levels[12], s * s, 1e-6f);
    // A strobe whose slow wave is at or below 0.2 is dark.
    EXPECT_EQ(CarLightFlares::Strobe(3.1415927f / 8.0f, 0.0f), 0.0f);
    EXPECT_NEAR(CarLightFlares::LightPulse(0.0f), 1.0f, 1e-6f);
}

TEST(CarHeadlightBeam, TheBeamFadesFrom90To110MetresAndTakesThreeTimesTheLightsColour)
{
    bMatrix4 car;
    bIdentityMatrix(&car);
    CarBeamQuad beam;
    ASSERT_TRUE(CarLightFlares::BuildHeadlightBeam(car, bVector3{80.0f, 0.0f, 0.0f}, 0x00405060, &beam));
    // Each channel is tripled and clamped: 0x40 gives 0xC0, 0x50 gives 0xF0, and 0x60 would give
    // 0x120, so it stops at 0xFF. At 80 m the fade has not begun and alpha is full.
    EXPECT_EQ(beam.colour, 0xFFC0F0FFu);
    EXPECT_EQ(beam.textureKey, bStringHash("2PLAYERHEADLIGHT1"));
    // With the car at the origin, the beam runs from 3 m to 23 m ahead of it.
    EXPECT_FLOAT_EQ(beam.corner[0].x, 3.0f);
    EXPECT_FLOAT_EQ(beam.corner[2].x, 23.0f);
    EXPECT_FLOAT_EQ(beam.corner[2].y, 4.9f);
    ASSERT_TRUE(CarLightFlares::BuildHeadlightBeam(car, bVector3{100.0f, 0.0f, 0.0f}, 0x00405060, &beam));
    // Half way through the fade: (110 - 100) / 20 = 0.5, and 0.5 x 255 = 127.5 is cut to 127.
    EXPECT_EQ(beam.colour >> 24, 127u);
    // The far end is exclusive: at exactly 110 m nothing is left to draw and the call returns
    // false.
    EXPECT_FALSE(CarLightFlares::BuildHeadlightBeam(car, bVector3{110.0f, 0.0f, 0.0f}, 0x00405060, &beam));
    // Beyond 50 m from below the car's up column (a camera the beam faces away from) nothing.
    EXPECT_FALSE(CarLightFlares::BuildHeadlightBeam(car, bVector3{0.0f, 0.0f, -60.0f}, 0x00405060, &beam));
    EXPECT_TRUE(CarLightFlares::BuildHeadlightBeam(car, bVector3{0.0f, 0.0f, -40.0f}, 0x00405060, &beam));
}

TEST(CarSceneLights, TheTwoLightsAreNamedAfterTheCarAndSitAheadAndBehindIt)
{
    CarSceneLight lights[2];
    CarLightFlares::InitSceneLights(lights, "CARA", 0x00FFEEDD);
    EXPECT_STREQ(lights[0].name, "CARA:HEADLIGHT");
    EXPECT_STREQ(lights[1].name, "CARA:TAILLIGHT");
    EXPECT_EQ(lights[0].type, 5);
    EXPECT_EQ(lights[1].type, 3);
    EXPECT_EQ(lights[0].colour, 0x00FFEEDDu);
    // The colour passed in goes to the headlight; the tail light has a fixed one.
    EXPECT_EQ(lights[1].colour, 0x90u);
    EXPECT_FLOAT_EQ(lights[0].cone, 90.0f);
    EXPECT_FLOAT_EQ(lights[1].cone, 10.0f);
    EXPECT_EQ(lights[0].angle, 0x3000);
    EXPECT_EQ(lights[1].angle, 0x4000);
    CarLightFlares::InitSceneLights(lights, "A_VERY_LONG_CAR_NAME_OF_MANY_LETTERS", 0);
    // The 36 characters of the name and the 10 of ":HEADLIGHT" make 46, which is cut to 33.
    EXPECT_EQ(std::strlen(lights[0].name), 33u);
    bMatrix4 world;
    bIdentityMatrix(&world);
    world.v3 = bVector4{10.0f, 5.0f, 1.0f, 1.0f};
    CarLightFlares::UpdateSceneLights(lights, world);
    // The lights sit 2.2 m from the car's centre along its forward axis: 10 + 2.2 ahead and 10 -
    // 2.2 behind.
    EXPECT_FLOAT_EQ(lights[0].position.x, 12.2f);
    EXPECT_FLOAT_EQ(lights[1].position.x, 7.8f);
    EXPECT_FLOAT_EQ(lights[1].direction.x, -1.0f);
}

struct BeamSeen {
    int view;
    uint32_t colour;
};
// The beam hook gets no context argument and its lambda captures nothing, so it records through
// this static.
std::vector<BeamSeen>& BeamsSeen()
{
    static std::vector<BeamSeen> beams;
    return beams;
}

using CarLightPassTest = CarConnFixture;

TEST_F(CarLightPassTest, BothHeadlightsOnThrowABeamAndOneBrokenThrowsNone)
{
    // Starts from a copy of the current hooks so that the ones not replaced here keep working.
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.drawBeam = [](eView* view, const CarBeamQuad& beam, const bMatrix4*) {
        BeamsSeen().push_back({view->GetId(), beam.colour});
    };
    SetCarRenderDrawHooks(hooks);
    BeamsSeen().clear();
    ScriptedCarPeer peer;
    peer.lightsOn = 0x3;
    CarRenderConn* car = OpenCar(&peer, "CARA", 91);
    bMatrix4 body;
    bIdentityMatrix(&body);
    SetBody(91, body);
    AttachAll();
    Frame({1});
    // Checked before any beam is counted, so that an empty list later on speaks for the lights and
    // not for a car that never got this far.
    ASSERT_EQ(car->State, 3);
    VehicleRenderConnection::DrawAllLights(eGetView(1), true, 0);
    ASSERT_EQ(BeamsSeen().size(), 1u);
    EXPECT_EQ(BeamsSeen()[0].view, 1);
    EXPECT_EQ(BeamsSeen()[0].colour >> 24, 255u);
    // Without the near test (the single-view light pass) no beam is thrown.
    BeamsSeen().clear();
    VehicleRenderConnection::DrawAllLights(eGetView(1), false, 0);
    EXPECT_TRUE(BeamsSeen().empty());
    // The scene lights followed the car.
    EXPECT_NEAR(car->SceneLights[0].position.x, car->BodyState.v3.x + 2.2f, 1e-5f);
    // The left headlight broken: no beam.
    peer.lightsBroken = 0x1;
    // The peer's lights have changed, so a new frame runs before they are drawn again.
    Frame({1});
    BeamsSeen().clear();
    VehicleRenderConnection::DrawAllLights(eGetView(1), true, 0);
    EXPECT_TRUE(BeamsSeen().empty());
    // A camera inside the car draws none of its lights.
    peer.lightsBroken = 0;
    // The mover targets the car's own body, 91, in first person. The headlight is mended first, so
    // the missing beam can only come from the camera's place.
    carconntest::ConnTestMover mover;
    mover.target = 91;
    mover.firstPerson = true;
    eGetView(1)->SetCameraMover(&mover);
    Frame({1});
    VehicleRenderConnection::DrawAllLights(eGetView(1), true, 0);
    EXPECT_TRUE(BeamsSeen().empty());
    // The mover is a local, so the view must let go of it before the test returns or it would keep
    // a dangling pointer.
    eGetView(1)->SetCameraMover(nullptr);
    car->Release();
    ReleaseBodies();
}

int& GlowsSeen()
{
    static int glows = 0;
    return glows;
}

TEST_F(CarLightPassTest, ABrakeLightGlowsWhileTheViewSeesTheCarAndNotWhenItDoesNot)
{
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.drawFlare = [](eView*, const CarLightFlare&, float level, int) {
        // Runs inside the draw: a glow that reaches the hook must have a level above 0 and already
        // clamped to 1.
        EXPECT_GT(level, 0.0f);
        EXPECT_LE(level, 1.0f);
        ++GlowsSeen();
    };
    SetCarRenderDrawHooks(hooks);
    GlowsSeen() = 0;
    ScriptedCarPeer peer;
    peer.lightsOn = 0x8; // the left brake light
    CarRenderConn* car = OpenCar(&peer, "CARA", 92);
    bMatrix4 body;
    bIdentityMatrix(&body);
    SetBody(92, body);
    AttachAll();
    Frame({1});
    ASSERT_EQ(car->State, 3);
    // Its render info gave it its effect positions around its wheels.
    ASSERT_TRUE(car->EffectPositions.built);
    // Kinds 5 to 8 are wheels 0 to 3, so kind 8 is compared with the rest position of wheel 3.
    ASSERT_EQ(car->EffectPositions.Of(8).size(), 1u);
    EXPECT_FLOAT_EQ(car->EffectPositions.Of(8)[0].x, car->WheelRest[3].x);
    // Added by hand so that the car has a brake light entry to draw; kind 1 is what KindOfMarker
    // gives for a brake light key.
    CarLightFlare brake;
    brake.key = bStringHash("BRAKELIGHT_LEFT");
    brake.kind = 1;
    car->LightEntries.push_back(brake);
    EXPECT_EQ(car->DrawLights(eGetView(1), false, 0), 1);
    EXPECT_EQ(GlowsSeen(), 1);
    // Too small to see (a projected size of 0): no glow.
    carconntest::SizeOfCars() = 0.0f;
    // No frame runs after the size changes, so DrawLights must ask for the size itself. The glow
    // count is not cleared and stays at 1.
    EXPECT_EQ(car->DrawLights(eGetView(1), false, 0), 0);
    EXPECT_EQ(GlowsSeen(), 1);
    car->Release();
    ReleaseBodies();
}

} // namespace

namespace {

// Texture keys of the light sets: head A/B 10..12 / 20..22, brake A/B 30..32 / 40..42.
const uint32_t kLtHeadA[3] = {10, 11, 12}, kLtHeadB[3] = {20, 21, 22};
// The tens digit tells the set and the units digit the index in it, so a wrong result shows where
// it came from: 42 is brake set B at index 2, the broken or damaged look.
const uint32_t kLtBrakeA[3] = {30, 31, 32}, kLtBrakeB[3] = {40, 41, 42};

TEST(CarLightTextures, ABrokenHeadlightShowsItsDamagedLampAndTheGlassFollows)
{
    // -1 matches no lamp state, so the first call counts as a change. The call also updates the
    // array, so each independent check has one of its own.
    int previous[2] = {-1, -1};
    const auto c = CarRenderInfo::ChooseLightTextures(kLtHeadA, kLtHeadB, kLtBrakeA, kLtBrakeB, 0x1, 0x1, 0, 1, false,
                                                      previous);
    EXPECT_EQ(c.entry[1], 12u) << "the broken left headlight: A[2]";
    // The right headlight is neither on nor broken here and still shows A[1].
    EXPECT_EQ(c.entry[2], 11u);
    EXPECT_EQ(c.entry[3], 22u);
    EXPECT_EQ(c.entry[4], 22u);
    int again[2] = {-1, -1};
    const auto d = CarRenderInfo::ChooseLightTextures(kLtHeadA, kLtHeadB, kLtBrakeA, kLtBrakeB, 0x3, 0, 0x2, 1, false,
                                                      again);
    // Only the right headlight is damaged (0x2), so the left lamp keeps A[1].
    EXPECT_EQ(d.entry[1], 11u);
    EXPECT_EQ(d.entry[3], 22u) << "a damaged headlight damages the shared glass";
}

TEST(CarLightTextures, BrakeLightsShowEveryStateOnlyOnAClassTwoCar)
{
    struct Case {
        uint32_t on, off, damaged;
        int renderClass;
        bool frontEnd;
        // In order: left, right and centre from set A, left and right from set B, then a last
        // entry that comes from set A in the class 2 rows and from set B in the class 1 rows.
        uint32_t entries[6]; // 5..10
        uint32_t flags;
    } cases[] = {
        // Braking, left damaged: class 2 shows A[0], B[2] / B[1], centre on.
        {0x38, 0, 0x08, 2, false, {30, 30, 31, 42, 41, 31}, 0},
        // The same on another car: only state 2 shows, else the set's first texture.
        {0x38, 0, 0x08, 1, false, {30, 30, 30, 42, 40, 40}, 0x200000},
        // The left brake light broken.
        {0x30, 0x08, 0, 1, false, {32, 30, 30, 42, 40, 40}, 0},
        // In the front end every brake-light state is 0.
        {0x38, 0x08, 0x08, 2, true, {30, 30, 30, 40, 40, 30}, 0},
    };
    for (const Case& c : cases) {
        int previous[2] = {-1, -1};
        const auto r = CarRenderInfo::ChooseLightTextures(kLtHeadA, kLtHeadB, kLtBrakeA, kLtBrakeB, c.on, c.off,
                                                          c.damaged, c.renderClass, c.frontEnd, previous);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.entry[5 + i], c.entries[i]) << "entry " << 5 + i << " on " << std::hex << c.on;
        // The flags of the class 2 rows are not compared, so the 0 written there states nothing
        // about them.
        if (c.renderClass != 2) {
            EXPECT_EQ(r.flags, c.flags) << std::hex << c.on;
        }
    }
    // The flag is only recomputed when a lamp state changes.
    int previous[2] = {-1, -1};
    EXPECT_TRUE(CarRenderInfo::ChooseLightTextures(kLtHeadA, kLtHeadB, kLtBrakeA, kLtBrakeB, 0x18, 0, 0, 1, false,
                                                   previous)
                    .flagsChanged);
    // Uses the array the first call filled. Going from 0x18 to 0 switches both brake lights off,
    // but on a class 1 car on and off give the same state while nothing is broken or damaged, so
    // no change is reported.
    EXPECT_FALSE(CarRenderInfo::ChooseLightTextures(kLtHeadA, kLtHeadB, kLtBrakeA, kLtBrakeB, 0, 0, 0, 1, false,
                                                    previous)
                     .flagsChanged);
}

} // namespace
