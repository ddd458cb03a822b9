// SocketDefaults texts: blocks, property lines, constraint lines with the position axis swap,
// the limits on repeated keys, refused lines, and the writer's round trip through the reader.
#include "game/damage/AttachmentRecord.h"

#include "formats/damage/SocketDefaultsWriter.h"
#include "game/core/UCrc32.h"
#include "game/damage/DamageSettings.h"
#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the attachment text reader at two depths: whole texts go through Parse, which also
// asserts the reader's verdict, and single property lines go straight to ParsePartProperty on a
// record the test owns. Expected names are compared as hashed keys, so letter case in the text
// does not matter. Parse returns whatever was read even when the read fails, which lets a test
// look at the records kept before the bad line. The axis conversion switch is global state shared
// by all the tests, so the one that changes it has to put it back.
std::vector<AttachmentRecord> Parse(const std::string& text, bool ok = true)
{
    std::vector<AttachmentRecord> out;
    std::string error;
    EXPECT_EQ(ParseSocketDefaultsText(text.c_str(), text.size(), out, &error), ok) << error;
    return out;
}

TEST(NameKey, UpperCasedNameKey)
{
    EXPECT_EQ(MakeNameKey("door_left"), UCrc32::HashString("DOOR_LEFT"));
    EXPECT_EQ(MakeNameKey("Door_Left"), MakeNameKey("DOOR_LEFT"));
    // Only the first 127 characters count.
    const std::string a = std::string(127, 'a');
    EXPECT_EQ(MakeNameKey((a + "xyz").c_str()), MakeNameKey(a.c_str()));
    // A name of 126 characters must differ from one of 127, which shows that the cut comes after
    // character 127 and no earlier.
    EXPECT_NE(MakeNameKey(std::string(126, 'a').c_str()), MakeNameKey(a.c_str()));
}

TEST(SocketDefaults, DefaultsOfANewRecord)
{
    AttachmentRecord r;
    EXPECT_EQ(r.flags, kAttachConstrained | kAttachLocked);
    EXPECT_FLOAT_EQ(r.radius, 0.3f);
    EXPECT_FLOAT_EQ(r.damageLevelMul, 1.0f);
    EXPECT_FLOAT_EQ(r.damageLevels[2], 1000.0f);
    EXPECT_FLOAT_EQ(r.reportThresholds[0], 1000.0f);
    // Limits are indexed by constraint level (0-2), then axis (0-2 position, 3-5 rotation), then
    // field. Strengths start at 1000 and ranges at 0, which is what makes a new record count as
    // locked.
    EXPECT_FLOAT_EQ(r.constraints[2][5][kBStrength], 1000.0f);
    EXPECT_FLOAT_EQ(r.constraints[1][3][kAMax], 0.0f);
    EXPECT_EQ(r.anchorParticle, 255);
}

TEST(SocketDefaults, BlocksSkippedBlocksAndRigidNames)
{
    // The unknown block holds a radius that would fail as a property line, so the text is accepted
    // only if such blocks are passed over without reading their lines.
    const auto records = Parse(
        "// shared attachments\n"
        "ATTACHMENT_HOOD_HINGE\n{\n  Attach = BODY HOOD\n}\n"
        "SOMETHING_ELSE\n{\n  Attach = BODY TRUNK\n  Radius = zz\n}\n"
        "\n"
        "ATTACHMENT_RIGID_SPOILER\n{\n\tattach = body spoiler\n}\n");
    ASSERT_EQ(records.size(), 2u);
    // The ATTACHMENT_ prefix is not part of the name that is hashed.
    EXPECT_EQ(records[0].nameKey, MakeNameKey("HOOD_HINGE"));
    EXPECT_EQ(records[0].anchorPartKey, MakeNameKey("BODY"));
    EXPECT_EQ(records[0].heldPartKey, MakeNameKey("HOOD"));
    EXPECT_EQ(records[0].flags & kAttachRigid, 0);
    // RIGID_ does stay in the name, and it alone sets the rigid flag; no property line is
    // involved.
    EXPECT_EQ(records[1].nameKey, MakeNameKey("RIGID_SPOILER"));
    EXPECT_NE(records[1].flags & kAttachRigid, 0);
    EXPECT_EQ(records[1].anchorPartKey, MakeNameKey("BODY")) << "lower-case Attach names the same parts";
}

TEST(SocketDefaults, PropertyLines)
{
    struct Case {
        const char* line;
        bool ok;
        float radius;
        float mul;
    };
    // Each row gives one line, whether it is accepted, and the radius and multiplier afterwards.
    // The multiplier is stored as its reciprocal, so 2 in the text becomes 0.5, and 0 keeps the
    // default 1.
    const Case cases[] = {
        {"Radius = 0.5", true, 0.5f, 1.0f},
        {"Radius = 0.5 // wide", true, 0.5f, 1.0f},
        {"  // Radius = 0.5", true, 0.3f, 1.0f},
        {"Colour = red", true, 0.3f, 1.0f},          // no known key: accepted, no effect
        {"radius = 0.7", true, 0.7f, 1.0f},
        {"Radius 0.5", false, 0.3f, 1.0f},           // no "="
        {"Radius = wide", false, 0.3f, 1.0f},
        {"DamageLevelMul = 2", true, 0.3f, 0.5f},
        {"DamageLevelMul = 0", true, 0.3f, 1.0f},    // no division by zero
        {"DamageLevel3 = 5", false, 0.3f, 1.0f},     // level digit outside 0-2
        {"ReportThreshold9 = 5", false, 0.3f, 1.0f},
        {"ConstraintLevel = 3", false, 0.3f, 1.0f},
        {"ConstraintLevel = -1", false, 0.3f, 1.0f},
        {"Constrain7 = Rotation.X AMin 1", false, 0.3f, 1.0f},
        {"Attach = BODY", false, 0.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh record for each row, so a refused line can be seen to leave the default 0.3 and
        // 1.0 untouched.
        AttachmentRecord r;
        EXPECT_EQ(ParsePartProperty(r, c.line), c.ok);
        EXPECT_FLOAT_EQ(r.radius, c.radius);
        EXPECT_FLOAT_EQ(r.damageLevelMul, c.mul);
    }
}

TEST(SocketDefaults, ValuesAndFlags)
{
    // All the lines go into one record in order, because the limits on repeated keys only show
    // when the lines pile up.
    AttachmentRecord r;
    for (const char* line : {"BreakInstead = LATCH", "BreakAfter = A 4", "BreakAfter = B 5", "BreakAfter = C 6",
                             "DamageTarget = T1", "DamageTarget = T2", "DamageTarget = T3", "DamageTarget = T4",
                             "DamageLevel1 = 12", "ReportThreshold2 = 7", "ConstraintLevel = 2", "Broken = 1",
                             "BreakInRoll = 1", "HasLatchProperties = 0", "LinkDamageLevel = HOOD",
                             "WindDownForce = 3.5", "DamageAmount = 0.25"})
        ASSERT_TRUE(ParsePartProperty(r, line)) << line;
    EXPECT_EQ(r.breakInsteadKey, MakeNameKey("LATCH"));
    // BreakInstead without a number gets the value 1; the line at the end of this test gives one
    // and replaces it.
    EXPECT_FLOAT_EQ(r.breakInsteadValue, 1.0f);
    EXPECT_EQ(r.breakAfterCount, 2) << "a third BreakAfter is ignored";
    EXPECT_EQ(r.breakAfterKeys[1], MakeNameKey("B"));
    // The attachment has one value shared by its BreakAfter lines, and the last line wins: C is
    // not added to the keys, yet its 6 is stored.
    EXPECT_FLOAT_EQ(r.breakAfterValue, 6.0f);
    EXPECT_EQ(r.damageTargetCount, 3) << "a fourth DamageTarget is ignored";
    EXPECT_EQ(r.damageTargetKeys[2], MakeNameKey("T3"));
    EXPECT_FLOAT_EQ(r.damageLevels[1], 12.0f);
    EXPECT_FLOAT_EQ(r.reportThresholds[2], 7.0f);
    EXPECT_EQ(r.constraintLevel, 2);
    // Broken and BreakInRoll add their flags, while HasLatchProperties = 0 leaves the latch flag
    // clear. The locked flag is still set because no constraint was changed.
    EXPECT_EQ(r.flags, kAttachConstrained | kAttachLocked | kAttachBroken | kAttachBreakInRoll);
    EXPECT_EQ(r.linkDamageLevelKey, MakeNameKey("hood"));
    EXPECT_FLOAT_EQ(r.windDownForce, 3.5f);
    EXPECT_FLOAT_EQ(r.damageAmount, 0.25f);
    ASSERT_TRUE(ParsePartProperty(r, "BreakInstead = LATCH 0.5"));
    EXPECT_FLOAT_EQ(r.breakInsteadValue, 0.5f);
}

TEST(SocketDefaults, ConstrainLines)
{
    // Both settings run the same lines. Only the slot that Position.X lands in may differ: axis 0
    // without conversion, axis 2 with it.
    for (bool conversion : {false, true}) {
        SCOPED_TRACE(conversion);
        SetDamageAxisConversion(conversion);
        AttachmentRecord r;
        EXPECT_TRUE(ParsePartProperty(r, "Constrain = Position.X AMin -1 AMax 2"));
        // The digit after Constrain picks the level, and no digit means level 0. One line may name
        // several axes, in either case, and sets each of them.
        EXPECT_TRUE(ParsePartProperty(r, "Constrain1 = Rotation.yz BStrength 9"));
        // An axis with no fields after it is accepted and changes nothing. The next four lines are
        // refused: a field without a value, an unknown group, a missing dot and an unknown field.
        EXPECT_TRUE(ParsePartProperty(r, "Constrain2 = Position.Z"));
        EXPECT_FALSE(ParsePartProperty(r, "Constrain2 = Position.Z AMin"));
        EXPECT_FALSE(ParsePartProperty(r, "Constrain2 = Scale.Z AMin 1"));
        EXPECT_FALSE(ParsePartProperty(r, "Constrain2 = PositionZ AMin 1"));
        EXPECT_FALSE(ParsePartProperty(r, "Constrain2 = Position.Z Strength 1"));
        const int x = conversion ? 2 : 0;
        EXPECT_FLOAT_EQ(r.constraints[0][x][kAMin], -1.0f);
        EXPECT_FLOAT_EQ(r.constraints[0][x][kAMax], 2.0f);
        // The swap has to move the limits, not copy them, so each other axis at level 0 must still
        // read 0.
        for (int a = 0; a < kConstraintAxes; ++a) {
            if (a != x) {
                EXPECT_FLOAT_EQ(r.constraints[0][a][kAMin], 0.0f) << a;
            }
        }
        // Rotation y and z land in axes 4 and 5 under both settings, so the conversion applies to
        // positions only. Axis 3 was not named and keeps 1000.
        EXPECT_FLOAT_EQ(r.constraints[1][4][kBStrength], 9.0f);
        EXPECT_FLOAT_EQ(r.constraints[1][5][kBStrength], 9.0f);
        EXPECT_FLOAT_EQ(r.constraints[1][3][kBStrength], 1000.0f);
    }
    // The switch outlives the test, and left on it would swap position axes in whatever runs next.
    // The checks in the loop do not return early, so this line is reached even when one fails.
    SetDamageAxisConversion(false);
}

TEST(SocketDefaults, BadPropertyFailsTheRead)
{
    const auto records = Parse("ATTACHMENT_A\n{\nRadius = 1\n}\nATTACHMENT_B\n{\nRadius = x\n}\n", false);
    // The failing block adds no record, but the complete block before it is kept, so a caller has
    // to look at the result and not just at the list.
    EXPECT_EQ(records.size(), 1u);
}

TEST(SocketDefaults, WriterRoundTrip)
{
    SocketDefaultsWriter w;
    w.Comment("doors");
    SocketBlock& door = w.Block("DOOR_LEFT_HINGE");
    door.anchor = "BODY";
    door.held = "DOOR_LEFT";
    door.properties = {{"Radius", "0.45"}, {"DamageLevel0", "20"}, {"DamageLevelMul", "4"}, {"BreakInRoll", "1"},
                       {"ConstraintLevel", "1"}};
    // Level 1, rotation Y: it has to come back from the text in constraints[1][4].
    door.constraints.push_back({1, "Rotation.Y", {{"AMin", -1.25f}, {"AMax", 0.0f}, {"AStrength", 50.0f}}});
    // This block carries a valid Attach line on purpose. If the writer gave it an attachment's
    // header, the reader would return three records instead of two.
    w.SkippedBlock("NOTES", {"Attach = X Y"});
    SocketBlock& spoiler = w.Block("RIGID_SPOILER");
    spoiler.anchor = "TRUNK";
    spoiler.held = "SPOILER";
    const std::string text = w.Text();
    const auto records = Parse(text);
    ASSERT_EQ(records.size(), 2u) << text;
    const AttachmentRecord& d = records[0];
    EXPECT_EQ(d.nameKey, MakeNameKey("DOOR_LEFT_HINGE"));
    EXPECT_EQ(d.heldPartKey, MakeNameKey("DOOR_LEFT"));
    EXPECT_FLOAT_EQ(d.radius, 0.45f);
    EXPECT_FLOAT_EQ(d.damageLevels[0], 20.0f);
    // The text says 4 and the reader stores the reciprocal, 0.25, so this field does not come back
    // as written.
    EXPECT_FLOAT_EQ(d.damageLevelMul, 0.25f);
    EXPECT_EQ(d.constraintLevel, 1);
    EXPECT_NE(d.flags & kAttachBreakInRoll, 0);
    EXPECT_FLOAT_EQ(d.constraints[1][4][kAMin], -1.25f);
    EXPECT_FLOAT_EQ(d.constraints[1][4][kAStrength], 50.0f);
    EXPECT_EQ(records[1].anchorPartKey, MakeNameKey("TRUNK"));
    EXPECT_NE(records[1].flags & kAttachRigid, 0);
}

} // namespace
