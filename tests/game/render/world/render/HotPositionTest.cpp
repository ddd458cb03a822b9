#include "game/render/world/HotPosition.h"
#include "game/render/world/QuickGameStart.h"

#include "formats/HotPositionWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(HotPositionTest, PathRefusesSeparatorsAndParentReferences)
{
    char path[64];
    EXPECT_TRUE(HotPositionPath("L2RA", path, sizeof path));
    EXPECT_STREQ(path, "TRACKS\\HotPositionL2RA.HOT");
    // Names that could lead out of the folder are refused: separators, a drive colon, and two dots
    // even in the middle of a name. An empty name is refused too.
    for (const char* bad : {"", "..", "a/b", "a\\b", "C:x", "..\\..\\x", "L2..RA"}) {
        EXPECT_FALSE(HotPositionPath(bad, path, sizeof path)) << bad;
        EXPECT_STREQ(path, "") << bad;
    }
    EXPECT_FALSE(HotPositionPath(nullptr, path, sizeof path));
    // The full path has 26 characters and needs 27 bytes, so 12 are too few; the call fails
    // instead of cutting the path short.
    char small[12];
    EXPECT_FALSE(HotPositionPath("L2RA", small, sizeof small));
}

TEST(HotPositionTest, WriteThenReadKeepsAngleAndSpeedAndRoundsThePosition)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path = "hotposition_test_" + std::to_string(getpid()) + ".HOT";
    HotPosition out[2];
    out[0].position[0] = 1.234f;
    out[0].position[1] = -20.005f;
    out[0].position[2] = 300.5f;
    out[0].angle = 0x1234;
    out[0].speed = 12.5f;
    out[1].position[0] = 7.0f;
    out[1].angle = 0xFFFF;
    ASSERT_TRUE(WriteHotPositions(path.c_str(), out, 2));

    HotPosition in[kMaxHotPositions];
    in[3].speed = 99.0f; // cleared by the reader
    ASSERT_EQ(ReadHotPositions(path.c_str(), in, kMaxHotPositions), 2);
    EXPECT_EQ(in[0].angle, 0x1234);
    EXPECT_FLOAT_EQ(in[0].speed, 12.5f);
    EXPECT_FLOAT_EQ(in[0].position[0], 1.23f);
    // The text keeps two decimals, and -20.005 lies between -20.00 and -20.01, so either rounding
    // is accepted.
    EXPECT_NEAR(in[0].position[1], -20.0f, 0.011f);
    EXPECT_FLOAT_EQ(in[0].position[2], 300.5f);
    EXPECT_EQ(in[1].angle, 0xFFFF);
    EXPECT_FLOAT_EQ(in[3].speed, 0.0f);
    std::remove(path.c_str());
    const std::string missing = path + ".missing";
    // A file that cannot be opened gives 0 records and still clears the array, which held 0x1234
    // here.
    EXPECT_EQ(ReadHotPositions(missing.c_str(), in, kMaxHotPositions), 0);
    EXPECT_EQ(in[0].angle, 0);
}

TEST(HotPositionTest, FormatIsTheFileText)
{
    HotPosition r;
    r.position[0] = 1.0f;
    r.position[1] = 2.0f;
    r.position[2] = -3.0f;
    r.angle = 0xab;
    r.speed = 4.0f;
    char text[512];
    FormatHotPositions("TRACKS\\HotPositionX.HOT", &r, 1, text, sizeof text);
    // Each coordinate takes eight characters with two decimals, the angle is four lower-case hex
    // digits, and lines end in CR LF.
    EXPECT_STREQ(text, "//\r\n// HotPosition - TRACKS\\HotPositionX.HOT\r\n//\r\n\r\n"
                       "HOTPOSITION:     1.00,    2.00,   -3.00  Angle = 0x00ab  Speed = 4.00\r\n");
}

TEST(HotPositionTest, LineWithoutSpeedAndMoreLinesThanAsked)
{
    const char* text = "// comment\r\n"
                       "HOTPOSITION: 1.00, 2.00, 3.00 Angle = 0x0010\r\n"
                       "HOTPOSITION: 4.00, 5.00, 6.00 Angle = 0x0020 Speed = 7.50\r\n"
                       "HOTPOSITION: 8.00, 9.00, 10.00 Angle = 0x0030 Speed = 1.00\r\n";
    // Room for two, so the third line of the text is left unread.
    HotPosition in[2];
    ASSERT_EQ(ParseHotPositions("t", text, in, 2), 2);
    EXPECT_EQ(in[0].angle, 0x10);
    EXPECT_FLOAT_EQ(in[0].speed, 0.0f);
    EXPECT_FLOAT_EQ(in[1].position[2], 6.0f);
    EXPECT_FLOAT_EQ(in[1].speed, 7.5f);
    // The caller keeps at most five: a larger count reads five.
    std::string many;
    for (int i = 0; i < 8; ++i)
        many += "HOTPOSITION: 1, 2, 3 Angle = 0x1 Speed = 2\r\n";
    HotPosition seven[7];
    EXPECT_EQ(ParseHotPositions("t", many.c_str(), seven, 7), kMaxHotPositions);
}

TEST(HotPositionTest, ToolsWriterFilesReadBack)
{
    std::vector<nrtools::HotPositionDesc> written(3);
    // The last member says whether a speed is written; the second record has none and reads back
    // as 0. Positions have at most two decimals, so they survive the text unchanged.
    written[0] = {-2510.0f, 151.0f, 1767.25f, 0x4000, 33.5f, true};
    written[1] = {1.0f, 2.0f, 3.0f, 0x8001, 0.0f, false};
    written[2] = {-0.5f, 0.0f, 99.99f, 0, 120.0f, true};
    const std::string text = nrtools::WriteHotPositionFile("TRACKS\\HotPositionL2RA.HOT", written);
    // Our own writer gives the same bytes for the records that carry a speed.
    HotPosition same[1];
    same[0].position[0] = -2510.0f, same[0].position[1] = 151.0f, same[0].position[2] = 1767.25f;
    same[0].angle = 0x4000, same[0].speed = 33.5f;
    char ours[512];
    FormatHotPositions("TRACKS\\HotPositionL2RA.HOT", same, 1, ours, sizeof ours);
    // With one record our text is the header and the first line, which must be the start of the
    // three-record file.
    EXPECT_EQ(text.substr(0, std::strlen(ours)), std::string(ours));

    HotPosition read[kMaxHotPositions];
    ASSERT_EQ(ParseHotPositions("t", text.c_str(), read, kMaxHotPositions), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(read[i].position[0], written[size_t(i)].x) << i;
        EXPECT_FLOAT_EQ(read[i].position[2], written[size_t(i)].z) << i;
        EXPECT_EQ(read[i].angle, written[size_t(i)].angle) << i;
        EXPECT_FLOAT_EQ(read[i].speed, written[size_t(i)].speed) << i;
    }
}

// ---- the quick game's start ----

struct QgStartData final : IQuickGameStartData {
    // Each flag turns one source on. The two sources give different positions and directions, so a
    // test can tell which one answered; a source that is off leaves the outputs alone.
    bool event = false, career = false, skip = false;
    bool GetEventStart(bVector3* p, bVector3* d) override
    {
        if (!event)
            return false;
        *p = bVector3{1.0f, 2.0f, 3.0f};
        *d = bVector3{1.0f, 0.0f, 0.0f};
        return true;
    }
    bool GetCareerStart(bVector3* p, bVector3* d) override
    {
        if (!career)
            return false;
        *p = bVector3{9.0f, 9.0f, 9.0f};
        *d = bVector3{0.0f, 0.0f, -1.0f};
        return true;
    }
    bool SkipFrontEnd() override { return skip; }
};

class QuickGameStartTest : public ::testing::Test {
protected:
    void SetUp() override { SetQuickGameStartData(&data); }
    // The data is a member of the fixture, so the global pointer is cleared before the fixture is
    // destroyed.
    void TearDown() override { SetQuickGameStartData(nullptr); }
    QgStartData data;
};

TEST_F(QuickGameStartTest, RegionTableIsCaseInsensitiveAndRotatesTheDirection)
{
    bVector3 p{0.0f, 0.0f, 0.0f}, d{};
    FindQuickGameStartPosition("l2ra", &p, &d);
    EXPECT_FLOAT_EQ(p.x, -2510.0f);
    EXPECT_FLOAT_EQ(p.y, 151.0f);
    EXPECT_FLOAT_EQ(p.z, 1767.0f);
    // The direction is turned by 0.15 of a full circle, 54 degrees, which gives about 0.81 in x
    // and 0.59 in z. The sign of x is left open.
    EXPECT_NEAR(std::fabs(d.x), std::sin(0.15f * 6.2831853f), 1e-3f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, std::cos(0.15f * 6.2831853f), 1e-3f);

    FindQuickGameStartPosition("L2RB", &p, &d);
    EXPECT_FLOAT_EQ(p.y, 21.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
}

TEST_F(QuickGameStartTest, UnknownRegionKeepsThePositionAndFacesZ)
{
    bVector3 p{5.0f, 6.0f, 7.0f}, d{};
    FindQuickGameStartPosition("DEMO", &p, &d);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
    // A null name is treated like an unknown region: the position passed in stays.
    FindQuickGameStartPosition(nullptr, &p, &d);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
}

TEST_F(QuickGameStartTest, EventThenCareerThenTrackOverride)
{
    bVector3 p{}, d{};
    data.career = true;
    FindQuickGameStartPosition("DEMO", &p, &d);
    EXPECT_FLOAT_EQ(p.x, 9.0f);
    EXPECT_FLOAT_EQ(d.z, -1.0f);
    data.event = true; // the event wins over the career
    FindQuickGameStartPosition("DEMO", &p, &d);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(d.x, 1.0f);

    // Quick game on the island keys with event parameters: the event's direction, the fixed place.
    FindQuickGameStartPosition("L8R_OWT_IslandKeys", &p, &d);
    // The event is still on, and its position (1, 2, 3) is replaced while its direction along x is
    // kept.
    EXPECT_FLOAT_EQ(p.x, 2145.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    EXPECT_FLOAT_EQ(p.z, -2533.0f);
    EXPECT_FLOAT_EQ(d.x, 1.0f);
    EXPECT_FLOAT_EQ(d.z, 0.0f);
}

TEST_F(QuickGameStartTest, SkipFrontEndWithoutItsMarkerKeepsTheEarlierRules)
{
    bVector3 p{}, d{};
    data.skip = true;
    // Event and career are both off and the position starts at zero, so these values come from the
    // region name alone.
    FindQuickGameStartPosition("L8R_OWT_SouthPeninsula", &p, &d);
    EXPECT_FLOAT_EQ(p.x, 1540.0f);
    EXPECT_FLOAT_EQ(p.z, -5283.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
}

} // namespace
