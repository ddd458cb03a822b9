// The speech data as stored: records written into a vault by the tools come back field for field
// from the attribute database, and bad records are refused.
#include "formats/speech/SpeechDataWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/speech/SpeechDataLayout.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a record in which most numeric fields hold different values, so a number written to or
// read from another field's place fails the comparison in ExpectSame. Tests that need a second
// valid record copy this one and change its key and id.
Speech::SpeechDataRecord FullRecord()
{
    Speech::SpeechDataRecord r;
    r.key = Attrib::StringToLowerCaseKey("CallForRB");
    // The larger distance comes first, so the round trip also shows that the two values keep their
    // order and are not sorted.
    r.distanceRange[0] = 250.0f;
    r.distanceRange[1] = 12.5f;
    r.distanceRangeCount = 2;
    r.speechId = 76;
    r.minSpeed = 20.0f;
    r.maxSpeed = 180.0f;
    r.minRepeatSeconds = 30.0f;
    r.interruptible = 1;
    r.startDelaySeconds = 0.75f;
    r.lifetimeSeconds = 6.0f;
    r.sentenceLifetimeSeconds = 4.5f;
    r.always = 1;
    r.prerequisiteWindowSeconds = 0.0f;
    r.priority = 42;
    r.maxCount = 1;
    r.minSilenceSeconds = 2.0f;
    r.prerequisites = {Attrib::StringToLowerCaseKey("InitPursuit"), Attrib::StringToLowerCaseKey("CallForBU")};
    r.cancels = {Attrib::StringToLowerCaseKey("RBReminder")};
    r.requiresPursuingCar = 1;
    r.requiresSpeakingActor = 1;
    r.maxHeat = 5;
    // A negative minimum shows whether the sign survives being stored.
    r.minHeat = -2;
    r.interrupt = 1;
    r.radioEffectLevel = 7;
    r.radioEffectOn = 1;
    r.chirps = 1;
    return r;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. Floats are compared
// exactly because they are only stored and loaded, never computed with.
void ExpectSame(const Speech::SpeechDataRecord& a, const Speech::SpeechDataRecord& b)
{
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.distanceRangeCount, b.distanceRangeCount);
    // Only the counted entries belong to the record: with a count of 1 just the first distance is
    // compared, and with 0 none is.
    for (int i = 0; i < a.distanceRangeCount; ++i)
        EXPECT_EQ(a.distanceRange[i], b.distanceRange[i]);
    EXPECT_EQ(a.speechId, b.speechId);
    EXPECT_EQ(a.minSpeed, b.minSpeed);
    EXPECT_EQ(a.maxSpeed, b.maxSpeed);
    EXPECT_EQ(a.minRepeatSeconds, b.minRepeatSeconds);
    EXPECT_EQ(a.interruptible, b.interruptible);
    EXPECT_EQ(a.startDelaySeconds, b.startDelaySeconds);
    EXPECT_EQ(a.lifetimeSeconds, b.lifetimeSeconds);
    EXPECT_EQ(a.sentenceLifetimeSeconds, b.sentenceLifetimeSeconds);
    EXPECT_EQ(a.always, b.always);
    EXPECT_EQ(a.prerequisiteWindowSeconds, b.prerequisiteWindowSeconds);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.maxCount, b.maxCount);
    EXPECT_EQ(a.minSilenceSeconds, b.minSilenceSeconds);
    EXPECT_EQ(a.prerequisites, b.prerequisites);
    EXPECT_EQ(a.cancels, b.cancels);
    EXPECT_EQ(a.requiresPursuingCar, b.requiresPursuingCar);
    EXPECT_EQ(a.requiresSpeakingActor, b.requiresSpeakingActor);
    EXPECT_EQ(a.maxHeat, b.maxHeat);
    EXPECT_EQ(a.minHeat, b.minHeat);
    EXPECT_EQ(a.interrupt, b.interrupt);
    EXPECT_EQ(a.radioEffectLevel, b.radioEffectLevel);
    EXPECT_EQ(a.radioEffectOn, b.radioEffectOn);
    EXPECT_EQ(a.chirps, b.chirps);
}

// Three records cover a distance range of two values, none and one. They are written together, so
// the test also shows that each record comes back under its own key.
TEST(SpeechDataLayoutTest, RecordsWrittenByTheToolsReadBackFieldForField)
{
    std::vector<Speech::SpeechDataRecord> written = {FullRecord()};
    Speech::SpeechDataRecord plain; // every default: no range, no limits, no lists
    plain.key = Attrib::StringToLowerCaseKey("DispGoAhead");
    // A default record carries kNoSpeechId, which the table refuses, so an id has to be set here.
    // 0 is the lowest id accepted, and 406, used below, is the highest.
    plain.speechId = 0;
    written.push_back(plain);
    Speech::SpeechDataRecord one = plain;
    one.key = Attrib::StringToLowerCaseKey("LostVisual");
    one.speechId = 406;
    one.distanceRange[0] = 80.0f;
    one.distanceRangeCount = 1;
    written.push_back(one);

    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteSpeechDataVaultPack(written)));
    Speech::SpeechDataTable table;
    EXPECT_EQ(Speech::LoadSpeechDataTable(table), 3);
    ASSERT_EQ(table.Records().size(), 3u);
    // Records are looked up by key, so the order in which the database hands them back does not
    // matter.
    for (const Speech::SpeechDataRecord& w : written) {
        const Speech::SpeechDataRecord* r = table.Find(w.key);
        ASSERT_NE(r, nullptr) << w.speechId;
        ExpectSame(*r, w);
    }
}

TEST(SpeechDataLayoutTest, IdsAbove406AndBadRangesAreRefused)
{
    Speech::SpeechDataRecord high = FullRecord();
    high.speechId = 407;
    Speech::SpeechDataRecord good = FullRecord();
    // The key must differ from the one FullRecord sets, because the table also refuses repeated
    // keys. With two keys, the id 407 is the only reason for one record to be dropped.
    good.key = Attrib::StringToLowerCaseKey("CallForBU");
    good.speechId = 67;
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteSpeechDataVaultPack({high, good})));
    Speech::SpeechDataTable table;
    // The result counts the records accepted, not those found: two were written and one is
    // reported. A bad record is skipped without giving up the rest.
    EXPECT_EQ(Speech::LoadSpeechDataTable(table), 1);
    ASSERT_EQ(table.Records().size(), 1u);
    EXPECT_EQ(table.Records()[0].speechId, 67);

    // A range that claims three values, and a layout that is too short.
    std::vector<uint8_t> layout = nrtools::EncodeSpeechDataLayout(good);
    Speech::SpeechDataRecord out;
    // The unchanged bytes must decode first, so that the refusal below can be put down to the one
    // byte changed in between.
    ASSERT_TRUE(Speech::DecodeSpeechDataLayout(layout.data(), layout.size(), &out));
    EXPECT_EQ(out.speechId, 67);
    // This byte of the distance header carries the count, which is 2 for this record. Raising it
    // to 3 claims more values than a range may have.
    layout[Speech::SpeechDataOffset::kDistanceHeader + 2] = 3;
    Speech::SpeechDataRecord untouched;
    EXPECT_FALSE(Speech::DecodeSpeechDataLayout(layout.data(), layout.size(), &untouched));
    // A refused decode leaves the caller's id as it was, here the default kNoSpeechId.
    EXPECT_EQ(untouched.speechId, Speech::kNoSpeechId);
    EXPECT_FALSE(Speech::DecodeSpeechDataLayout(layout.data(), layout.size() - 1, &untouched));
    // The layout has a fixed size: this record lists two prerequisites and one cancel, and its
    // block is no longer for them.
    EXPECT_EQ(nrtools::EncodeSpeechDataLayout(good).size(), size_t(Speech::kSpeechDataLayoutSize));
}

TEST(SpeechDataLayoutTest, TheDemoDataNumbersEveryLineOnceWithTheFixedIds)
{
    const std::vector<Speech::SpeechDataRecord> demo = nrtools::DemoSpeechData();
    Speech::SpeechDataTable table;
    std::vector<int> seen(Speech::kSpeechIdCount, 0);
    for (const Speech::SpeechDataRecord& r : demo) {
        // Add refuses a key it already holds, so success for each record also proves that no two
        // demo lines share a key.
        EXPECT_TRUE(table.Add(r));
        // Both bounds are asserted, not just expected, because the id is used as an index into
        // seen right after.
        ASSERT_GE(r.speechId, 0);
        ASSERT_LT(r.speechId, Speech::kSpeechIdCount);
        // The count is raised before it is compared: the first use of an id gives 1, and a second
        // use gives 2 and fails, naming the id.
        EXPECT_EQ(++seen[size_t(r.speechId)], 1) << r.speechId;
    }
    EXPECT_EQ(table.Find(Attrib::StringToLowerCaseKey("CallForRB"))->speechId, 76);
    EXPECT_EQ(table.Find(Attrib::StringToLowerCaseKey("DispPursuitUpdate"))->speechId, 379);
    // The 911 report lines are the ids the observer takes for a 911 call.
    EXPECT_EQ(table.Find(Attrib::StringToLowerCaseKey("Disp911Report"))->speechId, 102);
    EXPECT_EQ(table.Find(Attrib::StringToLowerCaseKey("Disp911WW"))->speechId, 403);
}

} // namespace
