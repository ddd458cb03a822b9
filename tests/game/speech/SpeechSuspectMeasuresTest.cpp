// What the suspect monitor measures of the player's car from the game: the direction code of its
// travel along its road and the off-road map's zone under it.
#include "game/audio/AudioMapZones.h"
#include "game/speech/SpeechSuspectMeasures.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Zero degrees is -x and the angle grows through +z (90), +x (180) and -z (270). The vector's
// length does not matter, as (0, 2) and (3, 0) show. Just short of a full turn the result is about
// 360 - 0.57 = 359.43, not a small negative angle.
TEST(SpeechSuspectMeasures, HeadingsRunFromMinusXRoundThroughPlusZ)
{
    EXPECT_FLOAT_EQ(Speech::HeadingDegrees(-1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Speech::HeadingDegrees(0.0f, 2.0f), 90.0f);
    EXPECT_FLOAT_EQ(Speech::HeadingDegrees(3.0f, 0.0f), 180.0f);
    EXPECT_FLOAT_EQ(Speech::HeadingDegrees(0.0f, -1.0f), 270.0f);
    EXPECT_NEAR(Speech::HeadingDegrees(-1.0f, -0.01f), 359.43f, 0.01f);
}

// Codes are 1 for -x, 2 for +x, 4 for +z and 8 for -z, with 0 when no direction can be given. The
// segment's sign is irrelevant, since a road may be drawn either way, but the velocity must agree
// with the heading: facing (-1, 0) while moving (5, 0) gives 0.
TEST(SpeechSuspectMeasures, TheDirectionCodeNeedsAnAlignedHeadingAndMotionAlongIt)
{
    // The sines complete unit vectors, so the heading's dot product with the segment (1, 0) has a
    // size of 0.93 or 0.91; the accepted alignment begins between the two.
    const float c93 = 0.93f, s93 = std::sqrt(1.0f - c93 * c93);
    const float c91 = 0.91f, s91 = std::sqrt(1.0f - c91 * c91);
    struct Case {
        const char* what;
        float segment[2], heading[2], velocity[2];
        int code;
    } cases[] = {
        {"west along an east-west road", {1, 0}, {-1, 0}, {-12, 1}, 1},
        {"east, the road drawn the other way", {-1, 0}, {1, 0}, {12, -1}, 2},
        {"along +z", {0, 1}, {0, 1}, {0.5f, 9}, 4},
        {"along -z", {0, 1}, {0, -1}, {0, -9}, 8},
        {"reversing: facing west, moving east", {1, 0}, {-1, 0}, {5, 0}, 0},
        {"heading 45 degrees off the road", {1, 0}, {-0.7071f, 0.7071f}, {-5, 4}, 0},
        {"alignment 0.93", {1, 0}, {-c93, s93}, {-10, 3}, 1},
        {"alignment 0.91", {1, 0}, {-c91, s91}, {-10, 3}, 0},
        {"standing still", {1, 0}, {-1, 0}, {0, 0}, 0},
        {"no segment direction", {0, 0}, {-1, 0}, {-10, 0}, 0},
        {"sliding sideways along the road it faces across", {0, 1}, {-1, 0}, {0, 9}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Speech::TravelDirectionCode(c.segment[0], c.segment[1], c.heading[0], c.heading[1], c.velocity[0],
                                              c.velocity[1]),
                  c.code)
            << c.what;
}

// The gameplay maps answer for the game's ground plane: the off-road map is asked at (z, -x) of
// the car and its zone's first value is the zone number.
std::string gAskedMap;
float gAskedX = 0.0f, gAskedY = 0.0f;
const Attrib::Collection* gZone = nullptr;
// Stands in for the gameplay maps: it records what was asked and returns gZone wherever the point
// lies. The results go through globals because the hook is a plain function pointer and cannot
// carry state.
const Attrib::Collection* ZoneLookup(const char* map, float x, float y)
{
    gAskedMap = map;
    gAskedX = x;
    gAskedY = y;
    return gZone;
}

TEST(SpeechSuspectMeasures, TheOffRoadZoneIsTheOffRoadMapsZoneValueUnderTheCar)
{
    constexpr uint32_t kZoneClass = 0x2a2a0001, kPlainClass = 0x2a2a0002;
    TestAttributeDatabase db;
    db.AddClass(kZoneClass, {{Speech::kOffRoadZoneAttribute, 0}});
    // This class lacks the zone attribute, so its collection is a zone that was found but has no
    // number to read.
    db.AddClass(kPlainClass, {{0x1234, 0}});
    Attrib::Collection* park = db.AddCollection(kZoneClass, 0x51);
    TestAttributeDatabase::SetValue<int32_t>(park, 0, 3);
    Attrib::Collection* plain = db.AddCollection(kPlainClass, 0x52);
    // The hook is process-wide, so the previous lookup is kept and put back at the end.
    const Sound::MapZoneLookup before = Sound::SetMapZoneLookup(&ZoneLookup);
    const float at[3] = {12.0f, -1.0f, 40.0f};

    gZone = park;
    EXPECT_EQ(Speech::OffRoadZoneAt(at), 3);
    EXPECT_EQ(gAskedMap, Speech::kOffRoadMapName);
    // The car at x = 12, z = 40 is looked up at (40, -12); its height of -1 plays no part.
    EXPECT_EQ(gAskedX, 40.0f);
    EXPECT_EQ(gAskedY, -12.0f);
    gZone = nullptr;
    EXPECT_EQ(Speech::OffRoadZoneAt(at), 0) << "outside every zone";
    gZone = plain;
    EXPECT_EQ(Speech::OffRoadZoneAt(at), 0) << "a zone without a zone value";
    Sound::SetMapZoneLookup(nullptr);
    EXPECT_EQ(Speech::OffRoadZoneAt(at), 0) << "without the gameplay maps";
    Sound::SetMapZoneLookup(before);
}

} // namespace
