// Markers: their world position and direction are fixed from the record when they are built.
#include "game/gameplay/instances/GMarker.h"

#include "game/gameplay/public/GRuntimeInstance.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gmtest::GameplayRecord;
using gptest::RecordKey;

// Adds nothing to the record fixture; it gives the tests that load records their own suite name,
// apart from the plain GMarkerDirection suite, which needs no records.
class GMarkerPlacement : public gmtest::GmRecordsFixture {};

// Position goes in as a vector attribute and Rotation as a float attribute. A test that wants
// either one missing or of another type has to build its record by hand.
GameplayRecord MarkerRecord(const std::string& name, std::vector<float> position, float rotation)
{
    GameplayRecord g;
    g.name = name;
    g.parent = "marker";
    g.kind = 5;
    g.vectors.push_back({"Position", std::move(position)});
    g.floats.push_back({"Rotation", rotation});
    return g;
}

TEST_F(GMarkerPlacement, AuthoredPositionIsPlacedAsMinusYZXAndRotationTurnsTheDirection)
{
    ASSERT_TRUE(LoadRecords({MarkerRecord("gm/markers/a", {1, 2, 3}, 90.0f)}));
    GMarker marker(RecordKey("gm/markers/a"));
    // The outputs start at 9, a value no expectation uses, so a query that returned true without
    // writing would still fail below.
    bVector3 p{9, 9, 9}, d{9, 9, 9};
    ASSERT_TRUE(marker.QueryPosition(&p));
    ASSERT_TRUE(marker.QueryDirection(&d));
    // Exact comparison works here because placing only reorders and negates: (1, 2, 3) becomes
    // (-2, 3, 1). The direction goes through a rotation and needs a tolerance.
    EXPECT_EQ(p.x, -2.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, 1.0f);
    // (0, 0, 1) turned by -90 degrees about the vertical axis.
    EXPECT_NEAR(d.x, -1.0f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
}

TEST(GMarkerDirection, RotationsTurnForwardAboutTheVerticalAxis)
{
    struct Case {
        float degrees;
        float x, z;
    };
    // 270 and -90 degrees must give the same direction, so angles need not be normalised first. 45
    // degrees puts sqrt(0.5) on both axes and catches swapped or wrongly signed components.
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {90.0f, -1.0f, 0.0f}, {180.0f, 0.0f, -1.0f},
                          {-90.0f, 1.0f, 0.0f}, {270.0f, 1.0f, 0.0f}, {45.0f, -std::sqrt(0.5f), std::sqrt(0.5f)}};
    for (const Case& c : cases) {
        const bVector3 d = GMarker::DirectionFromRotation(c.degrees);
        EXPECT_NEAR(d.x, c.x, 1e-6f) << c.degrees;
        EXPECT_EQ(d.y, 0.0f) << c.degrees;
        EXPECT_NEAR(d.z, c.z, 1e-6f) << c.degrees;
    }
}

TEST_F(GMarkerPlacement, AMarkerWithoutPlacementAttributesStandsAtTheOriginFacingForward)
{
    GameplayRecord bare;
    bare.name = "gm/markers/bare";
    bare.parent = "marker";
    bare.kind = 5;
    ASSERT_TRUE(LoadRecords({bare}));
    GMarker marker(RecordKey("gm/markers/bare"));
    bVector3 p{9, 9, 9}, d{9, 9, 9};
    marker.GetPosition(&p);
    marker.GetDirection(&d);
    EXPECT_EQ(p, (bVector3{0.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(d.z, 1.0f, 1e-6f);
    // Building the marker is enough to make it findable by its record key, and the lookup gives
    // back this very object, not a copy.
    EXPECT_EQ(GRuntimeInstance::FindMarker(RecordKey("gm/markers/bare")), &marker);
}

TEST_F(GMarkerPlacement, APositionTooShortForThreeFloatsLeavesTheMarkerAtTheOrigin)
{
    // A record whose Position is a single float (its class defines it so) holds no place: the
    // marker stands at the origin rather than taking the bytes beyond that float.
    GameplayRecord odd;
    odd.name = "gm/markers/odd";
    odd.parent = "marker";
    odd.kind = 5;
    // Position's first component ends up in z, so taking even this one float would show as z = 5
    // instead of 0.
    odd.floats.push_back({"Position", 5.0f});
    odd.floats.push_back({"Rotation", 90.0f});
    odd.floats.push_back({"Zeta", 7.0f});
    ASSERT_TRUE(LoadRecords({odd}));
    GMarker marker(RecordKey("gm/markers/odd"));
    bVector3 p{9, 9, 9};
    marker.GetPosition(&p);
    EXPECT_EQ(p, (bVector3{0.0f, 0.0f, 0.0f}));
}

} // namespace
