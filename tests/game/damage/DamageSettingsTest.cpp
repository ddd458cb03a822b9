// The damage settings file: defaults, the parameter section, key forms, the gravity conversion,
// file lookup by base name in the settings folder, and the writer's round trip.
#include "game/damage/DamageSettings.h"

#include "formats/damage/DamageSettingsWriter.h"
#include "game/core/file/bFile.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The record is filled with 0xCD before SetDefaults, so a field that SetDefaults skipped would
// keep an odd value instead of a lucky zero. It also gives every record the same starting bytes,
// which the memcmp checks below depend on.
DamageSettings Defaults()
{
    DamageSettings s;
    std::memset(&s, 0xCD, sizeof s);
    s.SetDefaults();
    return s;
}

// The axis conversion is a global switch, not part of the record, so it is set just before parsing
// and put back to false afterwards. Parsing starts from the defaults, and keys missing from the
// text keep them.
DamageSettings ParseSettings(const std::string& text, bool conversion = true)
{
    SetDamageAxisConversion(conversion);
    DamageSettings s = Defaults();
    ParseDamageSettingsText(text.c_str(), text.size(), s);
    SetDamageAxisConversion(false);
    return s;
}

void ExpectVec(const float (&v)[3], float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
}

TEST(DamageSettings, DefaultsFillEveryField)
{
    DamageSettings s = Defaults();
    EXPECT_EQ(s.parametersPresent, 0);
    // The OR is zero only if all three bytes are, so the padding must be written as well;
    // whole-record comparisons include it.
    EXPECT_EQ(s.pad[0] | s.pad[1] | s.pad[2], 0);
    EXPECT_FLOAT_EQ(s.kd, 2.0f);
    EXPECT_EQ(s.steps, 5);
    ExpectVec(s.gravity, 0, -9.8f, 0);
    ExpectVec(s.wallAxis, 0, 1, 0);
    EXPECT_EQ(s.integrator, 3);
    EXPECT_FLOAT_EQ(s.positionWeldThreshold, 0.1f);
    EXPECT_FLOAT_EQ(s.reserved[0], 1.0f);
    EXPECT_FLOAT_EQ(s.reserved[3], 0.0f);
    EXPECT_FLOAT_EQ(s.skinFalloffBias, -1.0f);
    EXPECT_EQ(s.skinMaxWeights, 4);
}

TEST(DamageSettings, OnlyTheGivenKeyChangesAndGravityIsConverted)
{
    DamageSettings s = ParseSettings("newmtl paint\nKa 1 1 1\nParameters\nKd 0.05\n");
    DamageSettings expect = Defaults();
    expect.parametersPresent = 1;
    expect.kd = 0.05f;
    // Gravity changes although the text has no Gravity key, because the conversion also runs on
    // the default. It maps (x, y, z) to (-y, z, x) / 100, so (0, -9.8, 0) becomes (0.098, 0, 0).
    expect.gravity[0] = 0.098f, expect.gravity[1] = 0.0f, expect.gravity[2] = 0.0f;
    EXPECT_FLOAT_EQ(s.kd, 0.05f);
    ExpectVec(s.gravity, 0.098f, 0, 0);
    // Gravity was just checked within a tolerance; copying the expected bits over it keeps
    // rounding from failing the byte comparison of the other fields.
    std::memcpy(s.gravity, expect.gravity, sizeof s.gravity);
    EXPECT_EQ(std::memcmp(&s, &expect, sizeof s), 0) << "no other field may change";
}

TEST(DamageSettings, LineForms)
{
    struct Case {
        const char* text;
        float kd;
        float gx, gy, gz;
        int integrator;
    };
    // Rows without a Gravity key expect the converted default (0.098, 0, 0), and rows without an
    // effective Kd expect 2. "0 0 -980" gives (0, -9.8, 0). The row with mixed line ends shows
    // that a lone carriage return also ends a line and that values after the first are ignored for
    // Kd.
    const Case cases[] = {
        {"Parameters\nGravity 0 0 -980\n", 2.0f, 0, -9.8f, 0, 3},
        {"Parameters\nGravity 1\n", 2.0f, -0.01f, 0.01f, 0.01f, 3},        // missing values repeat the last token
        {"Parameters\nKd\n", 0.0f, 0.098f, 0, 0, 3},                         // the keyword itself reads as 0
        {"Parameters\nIntegrator RK4\n", 2.0f, 0.098f, 0, 0, 2},
        {"Parameters\nIntegrator verlet\n", 2.0f, 0.098f, 0, 0, 3},
        {"Parameters\r\n\r\nIntegrator RK4\rKd 0.5 9 9\n", 0.5f, 0.098f, 0, 0, 2},
        {"Kd 0.5\nParameters\n", 2.0f, 0.098f, 0, 0, 3},                    // before the section
        {"Parameters\nnewmtl x\nKd 0.5\n", 2.0f, 0.098f, 0, 0, 3},          // after a material
        {"Parameters\nnewmtl x\nKd 0.5\nParameters\nKd 0.25\n", 0.25f, 0.098f, 0, 0, 3},
        {"Parameters\n# Kd 0.5\nkd 0.5\n", 2.0f, 0.098f, 0, 0, 3},          // comment, case-sensitive keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DamageSettings s = ParseSettings(c.text);
        EXPECT_FLOAT_EQ(s.kd, c.kd);
        ExpectVec(s.gravity, c.gx, c.gy, c.gz);
        EXPECT_EQ(s.integrator, c.integrator);
        EXPECT_EQ(s.parametersPresent, 1);
    }
}

TEST(DamageSettings, ZeroByteEndsTheText)
{
    // The explicit length is needed because a plain C string would stop at the embedded zero. The
    // 27 bytes are 11 + 7 for the first two lines, 1 for the zero, 7 for the second Kd line and 1
    // for the literal's own terminator.
    const std::string text("Parameters\nKd 0.5\n\0Kd 0.7\n", 27);
    ASSERT_EQ(text.size(), 27u);
    EXPECT_FLOAT_EQ(ParseSettings(text).kd, 0.5f);
}

TEST(DamageSettings, WeldThresholdNamesShareOneField)
{
    // Both orders are tried: whichever name comes last in the text wins.
    EXPECT_FLOAT_EQ(ParseSettings("Parameters\nWeldThreshold 3\nPositionWeldThreshold 4\n").positionWeldThreshold, 4.0f);
    EXPECT_FLOAT_EQ(ParseSettings("Parameters\nPositionWeldThreshold 4\nWeldThreshold 3\n").positionWeldThreshold, 3.0f);
}

TEST(DamageSettings, OverlongLinesAndKeywords)
{
    // A 300-character keyword matches nothing; a line longer than 511 characters continues as
    // the next line, so a key hidden after the cut is read.
    std::string text = "Parameters\n" + std::string(300, 'K') + " 5\n";
    // The 511 spaces fill one line exactly, so the cut falls right before "Kd" and the key starts
    // the next line.
    text += std::string(511, ' ') + "Kd 0.75\n";
    DamageSettings s = ParseSettings(text);
    EXPECT_FLOAT_EQ(s.kd, 0.75f);
}

TEST(DamageSettings, WithoutConversionOnlyTheScaleApplies)
{
    DamageSettings s = ParseSettings("Parameters\nGravity 0 -980 0\n", false);
    ExpectVec(s.gravity, 0, -9.8f, 0);
}

class DamageSettingsFile : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        SetDamageSettingsDirectory("CARS\\Damage\\");
    }
    // Tests in this fixture switch the conversion on directly, so it is reset here, or it would
    // leak into later tests.
    void TearDown() override
    {
        bFlushHandleCache();
        SetDamageAxisConversion(false);
        DiskRoot::TearDown();
    }
    void WriteText(const std::string& relative, const std::string& text)
    {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(DamageSettingsFile, ReadsTheBaseNameFromTheSettingsFolder)
{
    WriteText("CARS/Damage/car.mtl", "Parameters\nKd 0.3\nSteps 9\n");
    SetDamageAxisConversion(true);
    DamageSettings s = Defaults();
    // The requested path mixes both separators; only "car.mtl" after the last one counts, and it
    // is looked up in the folder set by SetUp.
    ASSERT_TRUE(ReadDamageSettings("sub/dir\\car.mtl", s));
    EXPECT_FLOAT_EQ(s.kd, 0.3f);
    EXPECT_EQ(s.steps, 9);
    ExpectVec(s.gravity, 0.098f, 0, 0);
}

TEST_F(DamageSettingsFile, MissingFileLeavesTheRecordUntouched)
{
    DamageSettings s = Defaults();
    // A value other than the default makes a reset to defaults visible, not just a partial read.
    s.kd = 7.0f;
    DamageSettings before = s;
    EXPECT_FALSE(ReadDamageSettings("absent.mtl", s));
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    ExpectVec(s.gravity, 0, -9.8f, 0);
}

TEST_F(DamageSettingsFile, OverlongPathIsRefusedUnread)
{
    const std::string name = std::string(400, 'a') + ".mtl";
    DamageSettings s = Defaults();
    DamageSettings before = s;
    EXPECT_FALSE(ReadDamageSettings(name.c_str(), s));
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
}

TEST_F(DamageSettingsFile, WriterRoundTrip)
{
    DamageSettings s = Defaults();
    s.parametersPresent = 1;
    s.kd = 0.125f;
    s.kr = 0.3f;
    s.steps = 11;
    s.gravity[0] = 0.0f, s.gravity[1] = -9.81f, s.gravity[2] = 0.5f;
    s.wallAxis[0] = 0.25f;
    s.carVelocity[2] = -3.5f;
    s.integrator = 2;
    s.positionWeldThreshold = 0.2f;
    s.isDeformable = 1;
    s.skinMaxDist = 0.15f;
    s.skinMaxWeights = 2;
    for (bool conversion : {true, false}) {
        SCOPED_TRACE(conversion);
        WriteText("CARS/Damage/round.mtl", WriteDamageSettingsText(s, conversion));
        // The same file name is rewritten on each pass, so the handle cache is flushed before
        // reading to keep the second pass from depending on the first.
        bFlushHandleCache();
        // The reader must use the same conversion setting the text was written with, otherwise
        // gravity would not come back in its original axes.
        SetDamageAxisConversion(conversion);
        DamageSettings back = Defaults();
        ASSERT_TRUE(ReadDamageSettings("round.mtl", back));
        ExpectVec(back.gravity, s.gravity[0], s.gravity[1], s.gravity[2]);
        // Gravity goes through decimal text and scaling, so it only has to match within the
        // tolerance; the other fields must return bit for bit.
        std::memcpy(back.gravity, s.gravity, sizeof s.gravity);
        EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    }
}

} // namespace
