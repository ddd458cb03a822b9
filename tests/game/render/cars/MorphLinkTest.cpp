// The radazevidi morph links: the link index a zone set builds from the zone models, and the copy
// of a weight to the morphs linked to it.
#include "game/render/cars/Radazevidi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

RadazevidiMorphLinkRecord MorphLinkRecord(uint32_t linked, int16_t first, int16_t last, int16_t linkedFirst,
                                          int16_t linkedLast)
{
    return RadazevidiMorphLinkRecord{linked, first, last, linkedFirst, linkedLast, {}};
}

// Installs zone models for a test and clears the table after.
class MorphLinkTest : public ::testing::Test {
protected:
    void TearDown() override { ClearRadazevidiZoneModels(); }
    RadazevidiZoneModel& Model(int zone, uint32_t key, std::vector<RadazevidiMorphLinkRecord> records)
    {
        mRecords.push_back(std::move(records));
        RadazevidiZoneModel& m = mModels[size_t(zone)];
        m.ModelKey = key;
        m.Links.clear();
        for (const RadazevidiMorphLinkRecord& r : mRecords.back())
            m.Links.push_back(&r);
        SetRadazevidiZoneModel(zone, &m);
        return m;
    }
    std::array<RadazevidiZoneModel, kNumRadazevidiZones> mModels;
    // Each model's records keep their storage while the outer list grows.
    std::vector<std::vector<RadazevidiMorphLinkRecord>> mRecords;
};

TEST_F(MorphLinkTest, RecordsSharingTheirOwnRangeFormOneGroup)
{
    // Zone 2 (model 0xA2): morphs 1..2 link to zone 5's 3..4, and again to zone 7's 9; a later
    // record (sorted first) links morph 6 to zone 5's morph 1.
    Model(2, 0xA2, {MorphLinkRecord(0xA5, 1, 2, 3, 4), MorphLinkRecord(0xA7, 1, 2, 9, 9), MorphLinkRecord(0xA5, 6, 6, 1, 1)});
    Model(5, 0xA5, {});
    Model(7, 0xA7, {});
    RadazevidiZoneSet set;
    set.BuildLinkIndex();
    const std::vector<std::array<int, 3>> expected = {
        {2, 0, 0}, {2, 1, 0}, {5, 2, 0}, {5, 3, 0}, {7, 8, 0}, // own range once, both linked ranges
        {2, 5, 1}, {5, 0, 1}};
    ASSERT_EQ(set.links.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.links[i].Zone, expected[i][0]) << i;
        EXPECT_EQ(set.links[i].Morph, expected[i][1]) << i;
        EXPECT_EQ(set.links[i].Group, expected[i][2]) << i;
    }
    EXPECT_EQ(set.linkIndexBuilt, 1);

    set.zones[2].value[1] = 0.8f;
    set.PropagateLinkedWeight(2, 1);
    for (const auto& [zone, morph] : std::vector<std::pair<int, int>>{{2, 0}, {5, 2}, {5, 3}, {7, 8}})
        EXPECT_EQ(set.zones[size_t(zone)].value[morph], 0.8f) << zone << " " << morph;
    EXPECT_EQ(set.zones[5].value[0], 0.0f) << "another group";
    EXPECT_EQ(set.zones[5].dirty, 1);
}

TEST_F(MorphLinkTest, LinksToModelsOutsideTheTableGetZone41AndArePassedOver)
{
    Model(0, 0xB0, {MorphLinkRecord(0xDEAD, 3, 3, 1, 2), MorphLinkRecord(0xB1, 3, 3, 11, 11)});
    Model(1, 0xB1, {});
    RadazevidiZoneSet set;
    set.zones[0].value[2] = 0.5f;
    set.PropagateLinkedWeight(nullptr, 0, 2);
    ASSERT_EQ(set.links.size(), 4u);
    EXPECT_EQ(set.links[1].Zone, MorphLink::kMorphLinkNoZone);
    EXPECT_EQ(set.links[2].Zone, MorphLink::kMorphLinkNoZone);
    EXPECT_EQ(set.zones[1].value[10], 0.5f);
}

TEST_F(MorphLinkTest, AWeightAlreadyEqualSetsNoChangedFlag)
{
    Model(3, 0xC3, {MorphLinkRecord(0xC4, 1, 1, 1, 1)});
    Model(4, 0xC4, {});
    RadazevidiZoneSet set;
    set.zones[3].value[0] = 0.25f;
    set.zones[4].value[0] = 0.25f;
    set.PropagateLinkedWeight(3, 0);
    EXPECT_EQ(set.zones[4].dirty, 0);
    set.zones[3].value[0] = 0.75f;
    set.PropagateLinkedWeight(3, 0);
    EXPECT_EQ(set.zones[4].value[0], 0.75f);
    EXPECT_EQ(set.zones[4].dirty, 1);
}

TEST_F(MorphLinkTest, UnlinkedMorphsAndRangesOutsideTheElevenMorphsChangeNothing)
{
    // Ranges from model data outside 1..11 are refused: 0, 12 and -3 name no morph.
    Model(6, 0xD6, {MorphLinkRecord(0xD7, 0, 2, 1, 1), MorphLinkRecord(0xD7, 4, 12, 1, 1),
                    MorphLinkRecord(0xD7, 5, 5, -3, 1), MorphLinkRecord(0xD7, 7, 7, 2, 2)});
    Model(7, 0xD7, {});
    RadazevidiZoneSet set;
    set.zones[6].value[8] = 0.9f;
    set.PropagateLinkedWeight(6, 8); // morph 9 has no link
    set.zones[6].value[4] = 0.9f;
    set.PropagateLinkedWeight(6, 4);
    for (const RadazevidiZone& z : set.zones)
        EXPECT_EQ(z.dirty, 0);
    ASSERT_EQ(set.links.size(), 2u) << "only the record of morph 7 stands";
    set.zones[6].value[6] = 0.3f;
    set.PropagateLinkedWeight(6, 6);
    EXPECT_EQ(set.zones[7].value[1], 0.3f);
}

TEST_F(MorphLinkTest, TheIndexIsBuiltOnceAndCopiedWithTheSet)
{
    Model(0, 0xE0, {MorphLinkRecord(0xE1, 1, 1, 1, 1)});
    Model(1, 0xE1, {});
    RadazevidiZoneSet set;
    set.BuildLinkIndex();
    const size_t built = set.links.size();
    Model(1, 0xE1, {MorphLinkRecord(0xE0, 2, 2, 2, 2)});
    set.BuildLinkIndex();
    EXPECT_EQ(set.links.size(), built) << "nothing rebuilds the index";
    const RadazevidiZoneSet copy = set;
    EXPECT_EQ(copy.links.size(), built);
    EXPECT_EQ(copy.linkIndexBuilt, 1);
}

} // namespace
