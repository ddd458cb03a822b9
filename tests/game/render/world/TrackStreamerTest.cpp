/*
 * Checks the track section tables and the streamer that keeps the sections round a moving position
 * loaded, using GoogleTest with a fake geometry and fake reads. A test fills a TrackStreamRegion
 * with sections and groups, calls Start, then sets a position with Place. Update chooses the
 * needed sections, repeated Service calls move the loading stages on, TrackStreamIo::Land
 * completes pending reads, and Finish drives a load to its end. The counters and costs in
 * TrackStreamIo, the clock source and the fixed frame length are shared outside the region, so
 * tests that change them set them back. CheckPool runs after steps that move blocks about, to
 * compare pool and section states.
 */
#include "TrackStreamFixture.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/loop/MainLoop.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>

namespace {

// The most reads the streamer may have in flight at once: ten. Written out rather than taken from
// the streamer, so that a raised limit shows here (a lowered one shows where eighteen waiting
// reads go ten at a time).
constexpr int kMostReadsInFlight = 10;

// Metres per second in one mile per hour, since Place takes its velocity in metres per second: 45
// mph becomes about 20.1, 400 mph about 178.8.
constexpr float kTrackStreamMph = 0.44704f;

// A 4 x 4 grid in a roomy pool.
void TrackStreamSmallRegion(TrackStreamRegion& r, uint32_t pool = 4u << 20)
{
    // Sections must be added before Start, which builds the streamer's tables from what the region
    // holds by then.
    r.AddGrid(4, 4, 8192, 16384);
    r.Start(pool);
}

} // namespace

// The letter is the number divided by 1000 and the digits are the remainder, without leading
// zeros: 23417 gives 23, the letter X, and 417.
TEST(TrackSectionNumbers, LetterAndNumber)
{
    // The longest name tested, Z999, needs five bytes with its terminator, so sixteen leave room.
    char name[16];
    const struct {
        int32_t n;
        const char* text;
    } cases[] = {{0, "A0"}, {1005, "B5"}, {24000, "Y0"}, {25999, "Z999"}, {23417, "X417"}};
    for (const auto& c : cases) {
        FormatSectionName(c.n, name, sizeof(name));
        EXPECT_STREQ(name, c.text);
    }
    // The valid range is 0 to 25999, that is 26 letters of 1000 numbers; both neighbours of the
    // range are tried.
    EXPECT_FALSE(IsValidSectionNumber(-1));
    EXPECT_FALSE(IsValidSectionNumber(26000));
}

// One bad number refuses the whole table. The good first record must not be left in the output,
// because a caller could otherwise index by a half-decoded table.
TEST(TrackSectionTable, RefusesNumbersOutsideTheTables)
{
    for (int16_t bad : {int16_t(-1), int16_t(26000), int16_t(-300)}) {
        // Two records of 92 bytes; the section number is a 16-bit value at byte 8 of its record,
        // so the second one sits at byte 100.
        std::vector<uint8_t> records(2 * 92, 0);
        int16_t good = 5;
        std::memcpy(records.data() + 8, &good, 2);
        std::memcpy(records.data() + 92 + 8, &bad, 2);
        std::vector<TrackSection> out;
        char error[160] = {};
        EXPECT_FALSE(DecodeTrackSections(records.data(), records.size(), out, error, sizeof(error))) << bad;
        EXPECT_NE(std::strstr(error, "outside 0..25999"), nullptr) << error;
        EXPECT_TRUE(out.empty());
    }
    // A trailing partial record and a read group whose members leave the chunk are refused too.
    std::vector<uint8_t> partial(92 + 10, 0);
    std::vector<TrackSection> out;
    char error[160];
    // 102 bytes are one whole record and ten left over, so the size is not a multiple of 92.
    EXPECT_FALSE(DecodeTrackSections(partial.data(), partial.size(), out, error, sizeof(error)));
    // The buffer ends right after its 20-byte group header, so a count of three members would have
    // the decoder read past the chunk.
    std::vector<uint8_t> group(20, 0);
    group[19] = 3; // three members, none present
    std::vector<TrackReadGroup> groups;
    EXPECT_FALSE(DecodeTrackReadGroups(group.data(), group.size(), groups, error, sizeof(error)));
}

TEST(TrackSectionTable, WriterRoundTripKeepsRecordsAndGroups)
{
    // The three specs differ on purpose: one with its descriptive fields set, one plain and
    // larger, and one that is padding stored compressed, outside the group.
    std::vector<nrtools::TrackStreamSectionSpec> specs(3);
    specs[0].number = 1;
    specs[0].chunks = TrackStreamSectionBytes(1, 300);
    specs[0].loadOrder = 7;
    specs[0].centreX = 12.5f;
    specs[0].speedClass = 2;
    specs[1].number = 2;
    specs[1].chunks = TrackStreamSectionBytes(2, 1000);
    specs[2].number = 25000;
    specs[2].paddingSize = 512;
    specs[2].storeCompressed = true;
    const auto image = nrtools::WriteTrackStream(specs, {{"GROUP_A", {1, 2}}});
    ASSERT_TRUE(bChunkStreamIsValid(image.tableChunks.data(), image.tableChunks.size()));
    // A chunk starts with eight bytes, of which the second four hold the payload size. The
    // decoders take the payload alone, hence the + 8 on the pointers here and below.
    uint32_t size;
    std::memcpy(&size, image.tableChunks.data() + 4, 4);
    std::vector<TrackSection> sections;
    char error[160];
    ASSERT_TRUE(DecodeTrackSections(image.tableChunks.data() + 8, size, sections, error, sizeof(error)));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].loadOrder, 7);
    EXPECT_EQ(sections[0].centreX, 12.5f);
    EXPECT_EQ(sections[0].speedClass, 2);
    // The 300 bytes of section 1 round up to three units of 128, which is 384, so section 2 starts
    // there.
    EXPECT_EQ(sections[1].fileOffset, sections[0].fileOffset + 384); // next 128-byte unit of the group
    // Compression shows as a stored size that differs from the expanded size; the loader needs
    // both, one for the read and one for the block.
    EXPECT_NE(sections[2].storedSize, sections[2].size);
    EXPECT_EQ(sections[0].fileOffset % 128, 0u);
    // The run-time slots (76, 80, 88) stay zero in the file.
    for (size_t at : {size_t(76), size_t(80), size_t(84), size_t(88)}) {
        uint32_t word;
        std::memcpy(&word, image.tableChunks.data() + 8 + at, 4);
        EXPECT_EQ(word, 0u);
    }
    // The group chunk follows directly: eight header bytes plus the payload of the section chunk
    // lead to its own header.
    const uint8_t* groups = image.tableChunks.data() + 8 + size;
    uint32_t gsize;
    std::memcpy(&gsize, groups + 4, 4);
    std::vector<TrackReadGroup> decoded;
    ASSERT_TRUE(DecodeTrackReadGroups(groups + 8, gsize, decoded, error, sizeof(error)));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_STREQ(decoded[0].label, "GROUP_A");
    ASSERT_EQ(decoded[0].members.size(), 2u);
    // Offsets within a group are counted in units of 128 bytes: 384 / 128 = 3.
    EXPECT_EQ(decoded[0].members[1].offset128, 3);
    // The first member counts with its rounding, 384, but the last with its plain 1000, as nothing
    // follows that has to be aligned.
    EXPECT_EQ(decoded[0].totalSize, 384u + 1000u);
}

// Sections 24000 and 25000 are needed wherever the position is, even where it lies in no cell at
// all.
TEST(TrackStreamerChoice, FixedSectionsAreNeededInEverySet)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // No position at all, then positions in several cells.
    r.streamer->SetPosition(0, std::array<float, 3>{-500, -500, 0}.data());
    r.streamer->Update();
    EXPECT_TRUE(r.Needs(24000));
    EXPECT_TRUE(r.Needs(25000));
    for (float x : {50.0f, 150.0f, 350.0f}) {
        r.Place(x, 250.0f);
        r.streamer->Update();
        EXPECT_TRUE(r.Needs(24000)) << x;
        EXPECT_TRUE(r.Needs(25000)) << x;
        // Cells are 100 units wide, so x = 350 falls in column 3 and y = 250 in row 2.
        EXPECT_TRUE(r.Needs(TrackStreamFakeGeometry::CellNumber(2, int(x / 100)))) << x;
    }
}

// The flag tells a jump from ordinary driving by the gap between the old and the new section's
// boundaries, and it has to outlive single Service calls until the load is done.
TEST(TrackStreamerChoice, TeleportSetsJumpFlagUntilLoadFinishes)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_FALSE(r.streamer->JumpFlag());
    // A neighbouring section (boundaries touch): no jump.
    r.Place(150, 50);
    r.streamer->Update();
    EXPECT_FALSE(r.streamer->JumpFlag());
    ASSERT_TRUE(r.Finish());
    // Far away: more than 30 units between the boundaries.
    r.Place(350, 350);
    r.streamer->Update();
    EXPECT_TRUE(r.streamer->JumpFlag());
    r.streamer->Service();
    EXPECT_TRUE(r.streamer->JumpFlag());
    EXPECT_FALSE(r.streamer->IsLoadingDone());
    ASSERT_TRUE(r.Finish());
    EXPECT_FALSE(r.streamer->JumpFlag());
}

// Full textures have the letter Y and their reduced form the letter X, exactly 1000 lower. A
// choice holds one or the other for a cell, and the faster drive settles for the smaller one.
TEST(TrackStreamerChoice, FastDrivingTakesReducedTexturesUntilIdleUpgrade)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    const int32_t y = TrackStreamFakeGeometry::TextureNumber(0, 0);
    // 45 mph is above the speed at which full textures are given up, and the 20 mph used later is
    // below it.
    r.Place(50, 50, 45 * kTrackStreamMph, 0);
    r.streamer->Update();
    EXPECT_TRUE(r.Needs(y - 1000));
    EXPECT_FALSE(r.Needs(y));
    EXPECT_TRUE(r.streamer->ReducedTexturesUsed());
    EXPECT_EQ(r.streamer->Stage(), kAllocReduced);
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(r.streamer->FindSection(y - 1000)->state, kSectionActive);
    // Slow now: ten idle calls do nothing more, the next one chooses again and asks for Y.
    r.Place(50, 50, 20 * kTrackStreamMph, 0);
    for (int i = 0; i < 10; ++i) {
        r.streamer->Service();
        EXPECT_EQ(r.streamer->Stage(), kLoadingIdle) << i;
    }
    // This is the eleventh idle call. The wait keeps a short slowdown from swapping textures at
    // once, and the upgrade needs no new Update from the caller.
    r.streamer->Service();
    EXPECT_NE(r.streamer->Stage(), kLoadingIdle);
    EXPECT_TRUE(r.Needs(y));
    EXPECT_FALSE(r.Needs(y - 1000));
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(r.streamer->FindSection(y)->state, kSectionActive);
    EXPECT_EQ(r.streamer->FindSection(y - 1000)->state, kSectionUnloaded); // retired by the stages
}

// The forced setting must also hold against the idle upgrade, which would otherwise bring the full
// textures in by itself.
TEST(TrackStreamerChoice, ForcedReducedTexturesNeverAskForY)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // Set before the first Update, so that no earlier choice has already asked for full textures.
    r.streamer->SetForceReducedTextures(true);
    for (float x : {50.0f, 250.0f}) {
        r.Place(x, 150);
        r.streamer->Update();
        ASSERT_TRUE(r.Finish());
        // Thirty calls are well past the ten idle ones after which the streamer chooses again, so
        // a wrong upgrade would show here.
        for (int i = 0; i < 30; ++i)
            r.streamer->Service();
        // Section 24000 carries the letter Y too but is always needed, so it is exempt.
        for (const TrackSection* s : r.streamer->Needed())
            EXPECT_TRUE(SectionLetter(s->number) != 'Y' || s->number == 24000) << s->number;
    }
}

// A zone limits where a prediction may land: the point ahead counts only if its section is in the
// zone's list, otherwise the section at the position itself is used.
TEST(TrackStreamerChoice, PredictionZoneOnlyCountsListedSections)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    ITrackSectionGeometry::PredictionZone zone;
    zone.sections[0] = int16_t(TrackStreamFakeGeometry::CellNumber(0, 3));
    r.geometry.zones = {zone};
    // 40 m/s for 1.5 s from x = 50 lands in column 0 + 60 -> column 1: not listed, no effect.
    r.Place(50, 50, 40, 0);
    EXPECT_EQ(r.streamer->ComputeSectionAt(0), TrackStreamFakeGeometry::CellNumber(0, 0));
    // 60 m/s: 1.5 * 60 = 90 -> t = 1.5 s, point at x = 140 (column 1): still not listed.
    zone.sections[1] = int16_t(TrackStreamFakeGeometry::CellNumber(0, 1));
    // The zone is held as a copy, so it has to be assigned again after the edit. The position is
    // not placed anew, so the point stays at x = 110; listing the cell of column 1 is what changes
    // the answer.
    r.geometry.zones = {zone};
    EXPECT_EQ(r.streamer->ComputeSectionAt(0), TrackStreamFakeGeometry::CellNumber(0, 1));
    // Above 400 mph the prediction is the position itself.
    r.Place(50, 50, 180, 0);
    EXPECT_EQ(r.streamer->ComputeSectionAt(0), TrackStreamFakeGeometry::CellNumber(0, 0));
}

// Distance is measured from a point one second ahead of the position, so at speed a section behind
// counts as farther off than one in front. A lower class is more urgent.
TEST(TrackStreamerChoice, SectionAheadGetsUrgentClassSoonerThanBehind)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    r.Place(250, 50, 50, 0); // heading +x at 50 m/s
    const TrackSection* ahead = r.streamer->FindSection(TrackStreamFakeGeometry::CellNumber(0, 3));
    const TrackSection* behind = r.streamer->FindSection(TrackStreamFakeGeometry::CellNumber(0, 0));
    // p is one second ahead (x = 300): ahead at distance 0, behind at 200. Move to equal distances.
    r.Place(200, 50, 50, 0); // p = 250: ahead box starts at 300 (50), behind ends at 100 (150)
    // No Update or Service comes between Place and these calls, so the classes follow from the
    // position and velocity just set.
    EXPECT_EQ(r.streamer->SectionPriority(*ahead, 0, false), 0);
    EXPECT_EQ(r.streamer->SectionPriority(*behind, 0, false), 2);
    // Stopped: every class is 0.
    r.Place(200, 50, 0, 0);
    EXPECT_EQ(r.streamer->SectionPriority(*behind, 0, false), 0);
}

// Follows one load from the first allocating stage to idle and records each stage it can observe
// between Service calls.
TEST(TrackStreamerLoading, StagesRunInOrderWithTheirNames)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // The names are tied to the stage numbers, so inserting or moving a stage must keep both in
    // step.
    EXPECT_STREQ(TrackLoadingStageName(0), "LOADING_IDLE");
    EXPECT_STREQ(TrackLoadingStageName(1), "ALLOCATING_FULL_TEXTURE_SECTIONS_20PCT");
    EXPECT_STREQ(TrackLoadingStageName(12), "LOADING_REDUCED_TEXTURE_SECTIONS");
    EXPECT_STREQ(TrackLoadingStageName(14), "LOADING_REGULAR_SECTIONS");
    r.Place(150, 150);
    r.streamer->Update();
    std::vector<int32_t> seen = {r.streamer->Stage()};
    std::string trail;
    // The bound of 500 calls turns a load that never ends into a failed assertion instead of a
    // hang.
    for (int i = 0; i < 500 && r.streamer->Stage() != kLoadingIdle; ++i) {
        r.streamer->Service();
        if (r.streamer->Stage() != seen.back()) {
            seen.push_back(r.streamer->Stage());
            trail += std::to_string(seen.back()) + " ";
        }
        // Reads complete only after the stage has been noted, so the next call is the first that
        // can react to them.
        TrackStreamIo::Land();
    }
    // The trail has to end at idle, because the order check below leaves the last entry out: the
    // drop back to stage 0 would break its rule.
    ASSERT_EQ(seen.back(), kLoadingIdle);
    // A call may run through several stages; it only goes back by one (to allocate more).
    for (size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i] > seen[i - 1] || seen[i] == seen[i - 1] - 1)
            << seen[i - 1] << "->" << seen[i] << " in " << trail;
    EXPECT_EQ(seen.front(), kAllocFull20);
    EXPECT_NE(std::find(seen.begin(), seen.end(), kLoadRegular), seen.end());
    EXPECT_TRUE(r.streamer->IsLoadingDone());
    // With nothing left to load there is nothing to wait for, and the call reports that by
    // returning false.
    EXPECT_FALSE(r.streamer->WaitForLoading());
}

// Many sections are wanted at once while reads complete slowly, so the number in flight would grow
// if nothing limited it.
TEST(TrackStreamerLoading, AtMostTenReadsInFlight)
{
    TrackStreamRegion r;
    r.AddGrid(6, 6, 2048, 2048);
    // Every cell sees every cell: 36 drivable sections wanted at once.
    std::vector<int16_t> all;
    // The keys are collected first and the lists replaced afterwards, so that the full list goes
    // to every cell.
    for (auto& [n, _] : r.geometry.visible)
        all.push_back(int16_t(n));
    for (auto& [n, list] : r.geometry.visible)
        list = all;
    r.Start(4u << 20);
    r.Place(50, 50);
    r.streamer->Update();
    for (int i = 0; i < 400 && r.streamer->Stage() != kLoadingIdle; ++i) {
        r.streamer->Service();
        EXPECT_LE(int(TrackStreamIo::pending.size()), kMostReadsInFlight);
        // Reads land on every seventh call only (i = 6, 13, 20 and so on), which lets them pile up
        // in between.
        if (i % 7 == 6)
            TrackStreamIo::Land();
    }
    EXPECT_LE(r.streamer->MaxReadsInFlightSeen(), kMostReadsInFlight);
    // The lower bound shows that reads overlap at all; a streamer that read one at a time would
    // pass the upper bound without testing it.
    EXPECT_GE(r.streamer->MaxReadsInFlightSeen(), 2);
}

TEST(TrackStreamerLoading, EighteenGroupReadsWaitingGoTenAtATime)
{
    // Every cell sees every cell, and the cells are read in pairs: the regular stage allocates all
    // 18 pair groups in one pass, so only the limit on reads in flight holds them back.
    TrackStreamRegion r;
    r.AddGrid(6, 6, 2048, 2048);
    std::vector<int16_t> all;
    for (auto& [n, _] : r.geometry.visible)
        all.push_back(int16_t(n));
    for (auto& [n, list] : r.geometry.visible)
        list = all;
    // Six rows of three pairs make 18 groups. The label uses row * 10 + col, so the labels do not
    // repeat.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; col += 2)
            r.groups.push_back({"PAIR" + std::to_string(row * 10 + col),
                                {int16_t(TrackStreamFakeGeometry::CellNumber(row, col)),
                                 int16_t(TrackStreamFakeGeometry::CellNumber(row, col + 1))}});
    // The groups must be in place before Start, as they are written into the tables the streamer
    // decodes there.
    r.Start(4u << 20);
    r.Place(50, 50);
    r.streamer->Update();
    size_t most = 0;
    for (int i = 0; i < 400 && r.streamer->Stage() != kLoadingIdle; ++i) {
        r.streamer->Service();
        most = std::max(most, TrackStreamIo::pending.size());
        ASSERT_LE(TrackStreamIo::pending.size(), 10u) << "service " << i;
        // Eighteen groups less the ten in flight leave eight, and with two cells each that is 16
        // sections that have their block but no read yet.
        if (TrackStreamIo::pending.size() == 10u) {
            int waiting = 0;
            for (auto& [n, _] : r.geometry.visible)
                waiting += r.streamer->FindSection(n)->state == kSectionAllocated ? 1 : 0;
            EXPECT_EQ(waiting, 16) << "eight pairs wait for a read";
        }
        if (i % 7 == 6)
            TrackStreamIo::Land();
    }
    EXPECT_EQ(most, 10u) << "the limit is reached, not only kept";
    EXPECT_EQ(r.streamer->MaxReadsInFlightSeen(), 10);
    ASSERT_EQ(r.streamer->Stage(), kLoadingIdle);
    for (auto& [n, _] : r.geometry.visible)
        EXPECT_EQ(r.streamer->FindSection(n)->state, kSectionActive) << n;
}

// Section 24000 takes its block from the general heap and section 25000 from the pool. The
// blockFromHeap mark tells them apart, so that a block goes back to where it came from.
TEST(TrackStreamerLoading, SectionY0ComesFromTheGeneralHeap)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    const TrackSection* y0 = r.streamer->FindSection(kSectionAlwaysTextures);
    ASSERT_EQ(y0->state, kSectionActive);
    EXPECT_TRUE(y0->blockFromHeap);
    EXPECT_FALSE(r.streamer->Pool()->Contains(y0->block));
    EXPECT_TRUE(r.streamer->Pool()->Contains(r.streamer->FindSection(kSectionAlwaysFixed)->block));
    EXPECT_EQ(r.CheckPool(), "");
}

// A cached section is loaded but has an empty needed mask: its bytes are in the pool and it was
// never activated. Such sections may be given up at any time, active ones only when unloading is
// allowed.
TEST(TrackStreamerLoading, MakeSpaceWithoutUnloadFreesOnlyCachedSections)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // Load around (0, 0), then start a load at (3, 3) and leave for (0, 3) before its reads land:
    // they arrive unneeded and stay cached.
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    r.Place(350, 350);
    r.streamer->Update();
    // Service runs until a first read is in flight and stops there without landing it, because the
    // read has to be overtaken by the move to the third place.
    for (int i = 0; i < 20 && TrackStreamIo::pending.empty(); ++i)
        r.streamer->Service();
    ASSERT_FALSE(TrackStreamIo::pending.empty());
    r.Place(50, 350);
    r.streamer->Update();
    TrackStreamIo::Land();
    int cached = 0, active = 0;
    for (const TrackSection& s : r.streamer->Sections()) {
        cached += s.state == kSectionLoaded && s.neededMask == 0;
        active += s.state == kSectionActive;
    }
    ASSERT_GT(cached, 0);
    // This load may itself use up cached sections for room, so the active count to compare with is
    // taken after it.
    ASSERT_TRUE(r.Finish());
    int activeAfterLoad = 0;
    for (const TrackSection& s : r.streamer->Sections())
        activeAfterLoad += s.state == kSectionActive;
    const int unloadsBefore = TrackStreamIo::unloads;
    // The whole pool is asked for, which cannot succeed while active sections keep their blocks.
    // The call returns false but has still freed what it was allowed to.
    EXPECT_FALSE(r.streamer->MakeSpace(r.poolBytes, false));
    for (const TrackSection& s : r.streamer->Sections())
        EXPECT_FALSE(s.state == kSectionLoaded && s.neededMask == 0) << s.number;
    int activeNow = 0;
    for (const TrackSection& s : r.streamer->Sections())
        activeNow += s.state == kSectionActive;
    EXPECT_EQ(activeNow, activeAfterLoad);
    // The unload counter stands for deactivations, so dropping sections that were only read must
    // leave it as it was.
    EXPECT_EQ(TrackStreamIo::unloads, unloadsBefore);
    EXPECT_EQ(r.CheckPool(), "");
    // With unloading allowed, active sections are dropped for the space.
    r.streamer->MakeSpace(r.poolBytes, true);
    EXPECT_GT(TrackStreamIo::unloads, unloadsBefore);
    EXPECT_EQ(r.CheckPool(), "");
    (void)active;
}

namespace {

// The sections a slow activation pass runs in one call: the wall-time budget ends the pass after
// the first, unless the frames are fixed (then the frames, not the machine's speed, decide).
void TrackStreamActivationsInOneCall(bool fixedFrames, int* activated)
{
    // One frame at 60 per second, about 16.7 ms; zero turns fixed frames off.
    SetMainLoopFixedFrameMs(fixedFrames ? 1000.0f / 60.0f : 0.0f);
    // The clock moves only when a test cost advances it, so the time budget does not depend on the
    // machine. The value is in nanoseconds, one second here.
    host::UseManualClock(1'000'000'000);
    {
        // The region lives in an inner block so that it is destroyed while the manual clock is
        // still in place.
        TrackStreamRegion r;
        TrackStreamSmallRegion(r);
        // Sections read while unneeded, then needed again: the reading stage activates them, at
        // most as long as 15 ms allows (each activation costs 10 ms here).
        r.Place(50, 50);
        r.streamer->Update();
        for (int i = 0; i < 300; ++i) {
            r.streamer->Service();
            // The loop leaves before Land, which keeps at least two reads in flight for the next
            // step.
            if (r.streamer->Stage() == kLoadRegular && TrackStreamIo::pending.size() >= 2)
                break;
            TrackStreamIo::Land();
        }
        ASSERT_GE(TrackStreamIo::pending.size(), 2u);
        r.Place(350, 350);
        // The move makes the sections being read unneeded before they land, so they arrive as
        // loaded and are not activated.
        r.streamer->Update();
        TrackStreamIo::Land();
        int cached = 0;
        for (const TrackSection& s : r.streamer->Sections())
            cached += s.state == kSectionLoaded;
        ASSERT_GE(cached, 2);
        r.Place(50, 50);
        // Back at the start the cached sections are needed again, and they can be activated
        // without another read.
        r.streamer->Update();
        // Each activation costs 20 ms: the first runs, the second waits for the next call.
        TrackStreamIo::loadCostNs = 20'000'000;
        int first = 0;
        for (int i = 0; i < 30 && first == 0; ++i) {
            // The count is taken per call, and the loop ends at the first call that activates
            // anything, so the result is the work of that single call.
            const int before = TrackStreamIo::loads;
            r.streamer->Service();
            first = TrackStreamIo::loads - before;
        }
        *activated = first;
        int stillCached = 0;
        for (const TrackSection& s : r.streamer->Sections())
            stillCached += s.state == kSectionLoaded && s.neededMask != 0;
        if (!fixedFrames) {
            EXPECT_GE(stillCached, 1) << "the next activation waits, its section still cached";
        }
        // With the cost at zero the clock stands still again and the remaining activations are no
        // longer held back by the budget.
        TrackStreamIo::loadCostNs = 0;
        ASSERT_TRUE(r.Finish());
    }
    host::SetClockSource(nullptr);
    SetMainLoopFixedFrameMs(0.0f);
}

} // namespace

// The budget is checked between activations, not within one: the first always runs, and its 20 ms
// exceed the 15 ms allowed, so exactly one is counted.
TEST(TrackStreamerLoading, ActivationBudgetReadsTheInjectableClock)
{
    int activated = 0;
    TrackStreamActivationsInOneCall(false, &activated);
    EXPECT_EQ(activated, 1) << "each activation costs 20 ms: the second waits for the next call";
}

// The clock passes the same 20 ms per activation as in the test before, but with fixed frames the
// elapsed time must not split the work, or the result would vary with speed.
TEST(TrackStreamerLoading, WithFixedFramesTheActivationBudgetDoesNotEndAFramesWork)
{
    int activated = 0;
    TrackStreamActivationsInOneCall(true, &activated);
    EXPECT_GE(activated, 2) << "the loaded sections all activate in the one call";
}

// Making room by unloading is limited in time as well: one slow unload ends the cycle, and the
// stage stays put so that a later call can go on from there.
TEST(TrackStreamerLoading, AllocationCycleGivesUpAfterItsBudget)
{
    host::UseManualClock(1'000'000'000);
    {
        TrackStreamRegion r;
        r.AddGrid(4, 4, 16384, 1024);
        r.Start(8 * 16384 + 32768); // room for a few cells only
        r.Place(50, 50);
        r.streamer->Update();
        ASSERT_TRUE(r.Finish());
        // Far away: making room deactivates sections; each unload costs 30 ms.
        TrackStreamIo::unloadCostNs = 30'000'000;
        r.Place(350, 350);
        r.streamer->Update();
        const int before = TrackStreamIo::unloads;
        int32_t stage = r.streamer->Stage();
        for (int i = 0; i < 40 && TrackStreamIo::unloads == before; ++i) {
            // The stage is noted before each Service, so after the loop it is the stage that was
            // current when the unload happened.
            stage = r.streamer->Stage();
            r.streamer->Service();
            TrackStreamIo::Land();
        }
        ASSERT_GT(TrackStreamIo::unloads, before);
        // One cycle was cut short after a single deactivation: the stage did not move on.
        EXPECT_EQ(TrackStreamIo::unloads - before, 1);
        EXPECT_EQ(r.streamer->Stage(), stage);
        EXPECT_EQ(r.CheckPool(), "");
        // Cleared so that the rest of the load can finish without using up the budget again.
        TrackStreamIo::unloadCostNs = 0;
        ASSERT_TRUE(r.Finish());
        EXPECT_EQ(r.CheckPool(), "");
    }
    host::SetClockSource(nullptr);
}

// Work handed over during a load waits until the streamer is idle, then runs in the order it was
// queued, whichever of the two calls queued it.
TEST(TrackStreamerLoading, WhenIdleCallsRunAfterTheLoadInOrder)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // Lambdas that capture nothing can be passed as plain functions, so the list has to be static
    // to be reachable. It is cleared because it outlives a single run of the test.
    static std::vector<int> order;
    order.clear();
    r.Place(50, 50);
    r.streamer->Update();
    r.streamer->MakeSpaceWhenIdle(1024, [](void* a) { order.push_back(int(reinterpret_cast<intptr_t>(a))); },
                                  reinterpret_cast<void*>(intptr_t(1)));
    EXPECT_TRUE(r.streamer->QueueWhenIdle([](void* a) { order.push_back(int(reinterpret_cast<intptr_t>(a))); },
                                          reinterpret_cast<void*>(intptr_t(2))));
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // A full queue refuses with a message instead of writing past it.
    r.Place(250, 250);
    r.streamer->Update();
    int accepted = 0;
    // No Service runs between these calls, so the queue cannot drain and the accepted calls equal
    // its capacity.
    for (int i = 0; i < 8; ++i)
        accepted += r.streamer->QueueWhenIdle([](void*) {}, nullptr);
    EXPECT_EQ(accepted, TrackStreamer::kMaxWhenIdle);
    EXPECT_GT(r.streamer->RefusedCount(), 0);
    ASSERT_TRUE(r.Finish());
}

// While another system has the memory, a restart must not choose sections, since their blocks
// would come out of the lent pool. Clearing the borrower does not choose either; the Update after
// it does.
TEST(TrackStreamerLoading, BorrowedMemoryChoosesNothingUntilCleared)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    r.streamer->SetMemoryBorrower("FEMap");
    r.Place(50, 50);
    r.streamer->RestartStreaming();
    EXPECT_TRUE(r.streamer->Needed().empty());
    r.streamer->ClearMemoryBorrower();
    r.streamer->Update();
    EXPECT_FALSE(r.streamer->Needed().empty());
    ASSERT_TRUE(r.Finish());
}

// A group is read in one go, so its members must lie in memory with the same spacing as in the
// file, each starting on a 128-byte unit.
TEST(TrackStreamerLoading, ReadGroupPlacesItsMembersTogether)
{
    TrackStreamRegion r;
    r.geometry.Build(1, 3);
    r.AddSection(1, 1000);
    r.AddSection(2, 300);
    r.AddSection(3, 700);
    r.AddSection(24000, 256);
    r.AddSection(25000, 256);
    r.groups = {{"ROW", {1, 2, 3}}};
    r.Start(1u << 20);
    ASSERT_EQ(r.streamer->ReadGroups().size(), 1u);
    ASSERT_EQ(r.streamer->ReadGroups()[0].members.size(), 3u);
    r.Place(150, 50); // sees all three
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    const TrackSection* a = r.streamer->FindSection(1);
    const TrackSection* b = r.streamer->FindSection(2);
    const TrackSection* c = r.streamer->FindSection(3);
    ASSERT_EQ(a->state, kSectionActive);
    // 1000 bytes round up to 1024 and 300 to 384, so the third member starts 1408 bytes after the
    // first.
    EXPECT_EQ(b->block, a->block + 1024);
    EXPECT_EQ(c->block, a->block + 1024 + 384);
    EXPECT_EQ(TrackStreamIo::badBlocks, 0);
    EXPECT_EQ(r.CheckPool(), "");
}

TEST(TrackStreamerLoading, CompressedSectionIsExpandedIntoItsBlock)
{
    TrackStreamRegion r;
    r.geometry.Build(1, 1);
    r.AddSection(1, 5000);
    // The spec changed is the one added last, so this line has to stay directly after its
    // AddSection and before Start.
    r.specs.back().storeCompressed = true;
    r.AddSection(24000, 256);
    r.AddSection(25000, 256);
    r.Start(1u << 20);
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(r.streamer->FindSection(1)->state, kSectionActive);
    EXPECT_EQ(TrackStreamIo::badBlocks, 0);
}

// A refused read must not leave the load waiting for it: Finish succeeds with section 1 still out
// of use.
TEST(TrackStreamerLoading, FailedReadCountsAsFailedAndLoadingFinishes)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    TrackStreamIo::refuseReads = true;
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_NE(r.streamer->FindSection(1)->state, kSectionActive);
    EXPECT_EQ(r.CheckPool(), "");
    TrackStreamIo::refuseReads = false;
    // With reads accepted again, the restart gives the failed section a new attempt.
    r.streamer->RestartStreaming();
    ASSERT_TRUE(r.Finish());
    EXPECT_EQ(r.streamer->FindSection(1)->state, kSectionActive);
}

// There is room for four callbacks, and a fifth is left out without disturbing the others. The
// second argument is 1 when a section becomes active and 0 when it is taken out of use.
TEST(TrackStreamerLoading, SectionCallbacksSeeActivationAndAFifthIsIgnored)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    static std::vector<std::pair<int, int>> calls;
    static int extra = 0;
    calls.clear();
    extra = 0;
    auto cb = [](int32_t n, int32_t loaded) { calls.push_back({n, loaded}); };
    r.streamer->AddSectionCallback(cb);
    r.streamer->AddSectionCallback([](int32_t, int32_t) {});
    r.streamer->AddSectionCallback([](int32_t, int32_t) {});
    r.streamer->AddSectionCallback([](int32_t, int32_t) {});
    r.streamer->AddSectionCallback([](int32_t, int32_t) { ++extra; });
    r.Place(50, 50);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::make_pair(1, 1)), calls.end());
    EXPECT_EQ(extra, 0);
    // Moving to the far corner makes section 1 unneeded, which has to bring the call with 0.
    r.Place(350, 350);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::make_pair(1, 0)), calls.end());
}

// The needed list has a fixed capacity. Sections beyond it are refused and counted, and the load
// still finishes with those that fitted.
TEST(TrackStreamerLoading, NeededListRefusesPastItsCapacity)
{
    TrackStreamRegion r;
    r.geometry.Build(1, 1);
    std::vector<int16_t> list;
    for (int i = 0; i < 600; ++i) {
        // 600 sections of 128 bytes take 76800 bytes, far less than the pool of 1 MiB, so the list
        // is what runs out here and not the memory.
        r.AddSection(int16_t(2000 + i), 128);
        list.push_back(int16_t(2000 + i));
    }
    r.AddSection(1, 128);
    r.AddSection(24000, 128);
    r.AddSection(25000, 128);
    r.geometry.visible[1] = list;
    r.Start(1u << 20);
    r.Place(50, 50);
    r.streamer->Update();
    EXPECT_EQ(int(r.streamer->Needed().size()), TrackStreamer::kMaxNeeded);
    EXPECT_GT(r.streamer->RefusedCount(), 0);
    ASSERT_TRUE(r.Finish());
}

// The decisive run: a few hundred sections in a small pool, random camera paths at 0-400 mph.
TEST(TrackStreamerLoading, RandomDrivingKeepsPoolAndStatesInStep)
{
    // The seed is fixed, so a failure repeats with the same sections, path and order of reads.
    std::mt19937 rng(20261220);
    TrackStreamRegion r;
    r.AddGrid(12, 20, 24 * 1024, 32 * 1024, &rng);
    r.groups = {{"G1", {1, 2, 3}}, {"G2", {5005, 5006}}, {"G3", {11018, 11019, 11020}}};
    // The pool is 153600 bytes, kept small so that sections have to be unloaded and some choices
    // do not fit.
    r.Start(150 * 1024);
    ASSERT_GT(r.streamer->Sections().size(), 300u);
    int finishedLoads = 0, pressure = 0, unloadsSeen = 0;
    for (int path = 0; path < 6; ++path) {
        float x = float(rng() % 2000), y = float(rng() % 1200);
        for (int step = 0; step < 300; ++step) {
            const float mph = float(rng() % 401);
            const float heading = float(rng() % 628) / 100.0f;
            float vx = std::cos(heading) * mph * kTrackStreamMph, vy = std::sin(heading) * mph * kTrackStreamMph;
            // A step stands for a tenth of a second, at 400 mph about 17.9 units. The clamp keeps
            // the position inside the 20 by 12 cells of 100 units.
            x = std::clamp(x + vx * 0.1f, 0.0f, 1999.0f);
            y = std::clamp(y + vy * 0.1f, 0.0f, 1199.0f);
            if (rng() % 97 == 0) { // now and then a teleport
                x = float(rng() % 2000);
                y = float(rng() % 1200);
            }
            r.Place(x, y, vx, vy);
            // Taken before Update, which may start a new load, so that the step on which a load
            // ends can be recognised.
            const bool wasLoading = !r.streamer->IsLoadingDone();
            r.streamer->Update();
            r.streamer->Service();
            // Between none and three reads land per step, so choices often change while reads are
            // still on their way.
            TrackStreamIo::Land(size_t(rng() % 4), &rng);
            ASSERT_EQ(r.CheckPool(), "") << "path " << path << " step " << step;
            ASSERT_LE(int(TrackStreamIo::pending.size()), kMostReadsInFlight);
            // The two fixed sections may be missing from the needed set only when sections had to
            // be dropped for want of memory.
            ASSERT_TRUE((r.Needs(24000) && r.Needs(25000)) || !r.streamer->Dropped().empty());
            pressure += r.streamer->FailedCount() > 0 || !r.streamer->Dropped().empty();
            if (wasLoading && r.streamer->IsLoadingDone()) {
                ++finishedLoads;
                // When loading reports done, a needed section is either active or marked as
                // failed; one left in between would never be picked up.
                for (const TrackSection* s : r.streamer->Needed())
                    ASSERT_TRUE(s->state == kSectionActive || s->failed || s->readFailed)
                        << s->number << " state " << s->state;
            }
        }
    }
    // Read before UnloadAll, so that only the unloads caused by driving are counted.
    unloadsSeen = TrackStreamIo::unloads;
    EXPECT_GT(finishedLoads, 5);
    EXPECT_GT(pressure, 0); // the pool was too small for some choices
    EXPECT_GT(unloadsSeen, 0);
    EXPECT_EQ(TrackStreamIo::badBlocks, 0);
    std::printf("random driving: %d loads finished, %d steps under memory pressure, %d unloads\n", finishedLoads,
                pressure, unloadsSeen);
    // After everything is unloaded, the pool must be whole again and no section may still count as
    // loaded; a lost block would show in either figure.
    r.streamer->UnloadAll();
    EXPECT_EQ(r.streamer->Pool()->GetBlocksInUse(), 0);
    EXPECT_EQ(r.streamer->Pool()->GetFreeBytes(), r.poolBytes);
    EXPECT_TRUE(TrackStreamIo::loaded.empty());
}

// Other systems may take blocks from the same pool. No position is set and no Update runs, so the
// full 65536 bytes are on offer at first.
TEST(TrackStreamerLoading, OtherSystemsBorrowBlocksOfThePool)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r, 64 * 1024);
    const uint32_t all = r.streamer->GetBorrowableBytes();
    EXPECT_EQ(all, 64u * 1024u);
    void* a = r.streamer->Allocate(8192, "audio stream", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(r.streamer->Pool()->Contains(a));
    // 65536 less 8192 leaves 57344 bytes.
    EXPECT_EQ(r.streamer->GetBorrowableBytes(), all - 8192);
    // Larger than the pool's largest free block: from the general heap instead.
    void* b = r.streamer->Allocate(128 * 1024, "skin compositor", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(r.streamer->Pool()->Contains(b));
    // The same Free takes both kinds of block, so it has to tell a heap block from a pool block by
    // itself.
    r.streamer->Free(b);
    r.streamer->Free(a);
    EXPECT_EQ(r.streamer->GetBorrowableBytes(), all);
    EXPECT_EQ(r.streamer->Pool()->GetBlocksInUse(), 0);
}

TEST(TrackStreamerChoice, StallIsPredictedNearAnUnloadedNeededSection)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    // Five units at 30 m/s are covered in about 0.17 seconds, sooner than the section ahead can be
    // there.
    r.Place(95, 50, 30, 0); // 5 units before section A2 at 30 m/s
    r.streamer->Update();
    EXPECT_TRUE(r.streamer->IsStallImminent());
    ASSERT_TRUE(r.Finish());
    EXPECT_FALSE(r.streamer->IsStallImminent());
}

// A view that moves beyond every section (a roadside shot placed past the world's edge ahead of a
// fast car) keeps the sections round the place it left loaded: the car it watches is still on
// that ground. Back inside, the view's own section decides again.
TEST(TrackStreamerChoice, AViewBeyondEveryBoundaryKeepsTheSectionsItLeftLoaded)
{
    TrackStreamRegion r;
    TrackStreamSmallRegion(r);
    const int32_t left = TrackStreamFakeGeometry::CellNumber(0, 3);
    const int32_t far = TrackStreamFakeGeometry::CellNumber(3, 0);
    // Yields -1 where there is no such section, so a missing record fails the comparison instead
    // of being dereferenced.
    const auto state = [&r](int32_t number) {
        const TrackSection* s = r.streamer->FindSection(number);
        return s != nullptr ? s->state : -1;
    };
    r.Place(350, 50, 60, 0);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    ASSERT_EQ(state(left), kSectionActive);
    // Past the grid's edge, still and moving on, at one frame and many.
    for (float x : {480.0f, 600.0f, 5000.0f}) {
        r.Place(x, 50, 0, 0);
        r.streamer->Update();
        ASSERT_TRUE(r.Finish()) << x;
        EXPECT_TRUE(r.Needs(left)) << x;
        EXPECT_EQ(state(left), kSectionActive) << x;
        EXPECT_EQ(r.streamer->GetPosition(0).committedSection, left) << x;
    }
    r.Place(50, 350);
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_TRUE(r.Needs(far));
    EXPECT_EQ(state(far), kSectionActive);
    EXPECT_FALSE(r.Needs(left));
    EXPECT_NE(state(left), kSectionActive);
    // A position set beyond every section, with no section before it, needs no drivable section.
    r.streamer->SetPosition(0, std::array<float, 3>{-500, -500, 0}.data());
    r.streamer->Update();
    ASSERT_TRUE(r.Finish());
    EXPECT_FALSE(r.Needs(far));
    EXPECT_EQ(r.streamer->GetPosition(0).committedSection, 0);
}

// A number without a record is replaced by that number plus the low-detail offset, but only if the
// result has a record; otherwise it comes back unchanged.
TEST(TrackStreamerChoice, StreamedNumberFallsBackToTheLowDetailVariant)
{
    TrackStreamRegion r;
    r.geometry.Build(1, 1);
    r.geometry.lod = 10;
    r.AddSection(1013, 256); // B13: the low-detail variant of B3, which has no record
    r.AddSection(1, 256);
    r.AddSection(24000, 256);
    r.AddSection(25000, 256);
    r.Start(1u << 20);
    // 1003 + 10 = 1013 has a record. 1004 would lead to 1014 and 24003 to 24013, which have none,
    // so those two stay as they are.
    EXPECT_EQ(r.streamer->GetStreamedSectionNumber(1003), 1013);
    EXPECT_EQ(r.streamer->GetStreamedSectionNumber(1), 1);
    EXPECT_EQ(r.streamer->GetStreamedSectionNumber(1004), 1004);
    EXPECT_EQ(r.streamer->GetStreamedSectionNumber(24003), 24003);
}

// Far more sections are wanted than fit, so the list of dropped ones fills up. Going past its
// capacity must be refused and counted while the load still comes to an end.
TEST(TrackStreamerLoading, DroppedListRefusesPastItsCapacity)
{
    TrackStreamRegion r;
    r.geometry.Build(1, 1);
    std::vector<int16_t> list;
    for (int i = 0; i < 400; ++i) {
        r.AddSection(int16_t(2001 + i), 1024, 50, 50);
        list.push_back(int16_t(2001 + i));
    }
    r.AddSection(1, 1024);
    r.AddSection(24000, 1024);
    r.AddSection(25000, 1024);
    r.geometry.visible[1] = list;
    // At most 32 blocks of 1024 bytes fit in this pool, so at least 368 of the 400 listed sections
    // cannot be held.
    r.Start(32 * 1024);
    r.Place(50, 50);
    r.streamer->Update();
    size_t mostDropped = 0;
    for (int i = 0; i < 3000 && !r.streamer->IsLoadingDone(); ++i) {
        r.streamer->Service();
        // The peak is kept because the list may be shorter again by the time loading is done.
        mostDropped = std::max(mostDropped, r.streamer->Dropped().size());
        TrackStreamIo::Land();
        ASSERT_EQ(r.CheckPool(), "");
    }
    EXPECT_TRUE(r.streamer->IsLoadingDone());
    EXPECT_EQ(mostDropped, size_t(TrackStreamer::kMaxDropped));
    EXPECT_GT(r.streamer->RefusedCount(), 0);
}
