// The demo's track region as the game reads it: the region table names "DEMO", the section table
// of its bundle lists the city's sections and the two every set needs, every street point of the
// city lies in a visible section whose list holds it, and that section's chunks in the stream file
// carry the world collision pack of the same section (or none, where the content was written
// without it).
#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoTrack.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/TrackMarker.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/TrackStreamer.h"
#include "game/render/world/TrackSection.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionFixture.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

uint32_t DemoTrackU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The body of the first top-level chunk `id` of a stream: {offset, size}; size 0 when absent.
std::pair<size_t, size_t> DemoTrackFindChunk(const std::vector<uint8_t>& stream, size_t begin, size_t end, uint32_t id)
{
    for (size_t at = begin; at + 8 <= end;) {
        const uint32_t chunkId = DemoTrackU32(stream, at), size = DemoTrackU32(stream, at + 4);
        if (at + 8 + size > end)
            break;
        if (chunkId == id)
            return {at + 8, size};
        at += 8 + size;
    }
    return {0, 0};
}

// The section word of the world collision pack among a section's chunks; -1 for none.
int64_t DemoTrackCollisionSection(const std::vector<uint8_t>& file, const TrackSection& s)
{
    const auto [body, size] = DemoTrackFindChunk(file, s.fileOffset, size_t(s.fileOffset) + s.size, 0x3B801);
    if (size == 0)
        return -1;
    // The pack's payload begins at the chunk body's first 16-byte boundary (counted from the
    // section's start, where its block lies 128-byte aligned); its section word is the second.
    const size_t payload = s.fileOffset + (body - s.fileOffset + 15) / 16 * 16;
    return payload + 8 <= body + size ? int64_t(DemoTrackU32(file, payload + 4)) : -1;
}

class DemoTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisibleSectionManager::Get().Reset();
        mPreviousRestart = VisibleSectionManager::SetChoiceRestart(nullptr);
        mCity = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
    }
    void TearDown() override
    {
        mBundle.reset();
        mGlobalB.reset();
        VisibleSectionManager::SetChoiceRestart(mPreviousRestart);
        VisibleSectionManager::Get().Reset();
    }

    // Writes the region and loads its boot bundle and region bundle as the game does.
    void Load(int16_t withoutCollision = 0)
    {
        ASSERT_TRUE(nrtools::WriteDemoTrack(mCity.pack, mTrack, withoutCollision));
        mGlobalB = std::make_unique<VisSecLoadedStream>(mTrack.globalBChunks);
        mBundle = std::make_unique<VisSecLoadedStream>(mTrack.regionBundle);
        const auto [body, size] = DemoTrackFindChunk(mTrack.regionBundle, 0, mTrack.regionBundle.size(),
                                                     BCHUNK_TRACKSTREAMER_SECTIONS);
        ASSERT_GT(size, 0u);
        char error[160] = {};
        ASSERT_TRUE(DecodeTrackSections(mTrack.regionBundle.data() + body, size, mSections, error, sizeof error))
            << error;
        for (const TrackSection& s : mSections)
            mByNumber[s.number] = &s;
    }

    nrtools::DemoSmallCity mCity;
    nrtools::DemoTrack mTrack;
    std::unique_ptr<VisSecLoadedStream> mGlobalB, mBundle;
    std::vector<TrackSection> mSections;
    std::map<int32_t, const TrackSection*> mByNumber;
    VisibleSectionManager::ChoiceRestart mPreviousRestart = nullptr;
};

TEST_F(DemoTrackTest, TheRegionTableAndTheSectionTableNameTheCityAndItsStream)
{
    Load();
    const TrackRegion* region = FindRegionNamed(nrtools::kDemoRegionName);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->id, nrtools::kDemoRegionId);
    std::set<int32_t> numbers;
    for (const TrackSection& s : mSections) {
        numbers.insert(s.number);
        EXPECT_EQ(s.fileIndex, 1) << s.number; // the stream file's slot
        EXPECT_EQ(s.fileOffset % 128, 0u) << s.number;
        EXPECT_LE(uint64_t(s.fileOffset) + s.size, mTrack.streamFile.size()) << s.number;
    }
    EXPECT_EQ(numbers, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 24000, 25000}));
}

TEST_F(DemoTrackTest, EveryStreetPointFindsASectionThatSeesItselfAndCarriesItsCollision)
{
    Load();
    VisibleSectionManager& visible = VisibleSectionManager::Get();
    std::set<int32_t> found;
    auto check = [&](float simX, float simZ) {
        float x, y;
        nrtools::DemoSimToGround(simX, simZ, x, y);
        const VisibleSection* v = visible.FindSectionAt(x, y, 0.0f);
        ASSERT_NE(v, nullptr) << "no section at sim (" << simX << ", " << simZ << ")";
        const int32_t number = v->number;
        found.insert(number);
        const VisibleSection* record = visible.FindVisibleSection(number);
        ASSERT_NE(record, nullptr) << number;
        EXPECT_NE(std::find(record->list.begin(), record->list.end(), int16_t(number)), record->list.end()) << number;
        ASSERT_TRUE(mByNumber.count(number)) << number;
        EXPECT_EQ(DemoTrackCollisionSection(mTrack.streamFile, *mByNumber[number]), number)
            << "at sim (" << simX << ", " << simZ << ")";
    };
    for (const nrtools::RoadPackNode& n : mCity.pack.nodes)
        check(n.x, n.z);
    for (const nrtools::RoadPackSegment& s : mCity.pack.segments) {
        const nrtools::RoadPackNode& a = mCity.pack.nodes[s.node0];
        const nrtools::RoadPackNode& b = mCity.pack.nodes[s.node1];
        check(0.5f * (a.x + b.x), 0.5f * (a.z + b.z));
    }
    // The loop's sections and the highway's are all reached by the streets.
    for (int32_t number : {2, 3, 6, 7})
        EXPECT_TRUE(found.count(number)) << number;
    // A point on the edge between two sections finds one of them (the boundaries meet).
    float x, y;
    nrtools::DemoSimToGround(150.0f, 100.0f, x, y); // the edge between loop_west and loop_east
    EXPECT_NE(visible.FindSectionAt(x, y, 0.0f), nullptr);
}

// The region's bundle holds the showroom's marker: the garage finds "TrackMarkerFE" in the demo's
// region and stands its car there, on the west street's middle (a street point whose section holds
// its collision, where the showroom's streaming restarts), the body's centre as high over the street
// as a demo car rests it; another region does not find it.
TEST_F(DemoTrackTest, TheRegionBundleHoldsTheShowroomsMarkerOnTheWestStreet)
{
    Load();
    SetCurrentTrackRegion(FindRegionNamed(nrtools::kDemoRegionName));
    const TrackMarker* marker = FindTrackMarker("TrackMarkerFE", 0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(FindTrackMarker("TrackMarkerFE", 1), nullptr) << "one marker";
    EXPECT_FLOAT_EQ(marker->position.x, 30.0f);
    EXPECT_FLOAT_EQ(marker->position.y, 0.0f);
    EXPECT_FLOAT_EQ(marker->position.z, nrtools::kDemoStreetLevel + nrtools::kDemoCarRestHeight);
    // On the west street (sim x = 0, from the corner A at sim z = 0 northwards).
    float x = 0.0f, y = 0.0f;
    nrtools::DemoSimToGround(0.0f, 30.0f, x, y);
    EXPECT_FLOAT_EQ(marker->position.x, x);
    EXPECT_FLOAT_EQ(marker->position.y, y);
    const VisibleSection* section = VisibleSectionManager::Get().FindSectionAt(x, y, 0.0f);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(mByNumber.count(section->number));
    EXPECT_EQ(DemoTrackCollisionSection(mTrack.streamFile, *mByNumber[section->number]), section->number);
    TrackRegion other{};
    other.id = int16_t(nrtools::kDemoRegionId + 1);
    SetCurrentTrackRegion(&other);
    EXPECT_EQ(FindTrackMarker("TrackMarkerFE", 0), nullptr) << "the marker is the demo region's";
    SetCurrentTrackRegion(nullptr);
}

TEST_F(DemoTrackTest, ASectionWrittenWithoutItsCollisionKeepsItsPlaceButHoldsNoPack)
{
    Load(6);
    ASSERT_TRUE(mByNumber.count(6));
    EXPECT_EQ(DemoTrackCollisionSection(mTrack.streamFile, *mByNumber[6]), -1);
    EXPECT_EQ(DemoTrackCollisionSection(mTrack.streamFile, *mByNumber[5]), 5);
    EXPECT_TRUE(bChunkStreamIsValid(mTrack.streamFile.data() + mByNumber[6]->fileOffset, mByNumber[6]->size));
}

// A drivable section that comes in without its world collision pack is named once, with the
// stream file; the always-loaded sections and the distant versions above the LOD offset carry none
// and are not named.
TEST(DemoTrackCollisionCheck, ADrivableSectionWithoutItsPackIsNamedOnceWithItsStreamFile)
{
    TrackStreamer streamer;
    TrackStreamer* previous = TrackStreamer::Current();
    TrackStreamer::SetCurrent(&streamer);
    streamer.InitStream("TRACKS\\STREAMCHECK.BUN", false);
    std::string said;
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    const int before = RenderWorld::SectionsWithoutCollision();
    for (int32_t number : {3007, 24000, 25000, 3015, 3007})
        RenderWorld::CheckSectionCollision(number);
    host::SetDebugOutputSink(nullptr, nullptr);
    TrackStreamer::SetCurrent(previous);
    EXPECT_EQ(said, "TRACKS\\STREAMCHECK.BUN: track section D7 holds no world collision pack; nothing can drive on it\n");
    EXPECT_EQ(RenderWorld::SectionsWithoutCollision(), before + 1);
}

} // namespace
