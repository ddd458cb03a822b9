#include "MusicTestSupport.h"

#include "packages/zt/thread/Thread.h"
#include "tests/support/WaitBound.h"

#include <chrono>
#include <thread>

using namespace musictest;
using raru::State;

TEST_F(MusicLibrary, MapsOfOneGroupTakeSuccessiveInstanceBits)
{
    EXPECT_EQ(AddMap(BasicSpec(0)), 0);
    EXPECT_EQ(AddMap(BasicSpec(0)), 0);
    EXPECT_EQ(AddMap(BasicSpec(0)), 0);
    EXPECT_EQ(AddMap(BasicSpec(2)), 2);
    EXPECT_EQ(Map(0)->id, 0x11000000u);
    EXPECT_EQ(Map(1)->id, 0x21000000u);
    EXPECT_EQ(Map(2)->id, 0x41000000u);
    EXPECT_EQ(Map(3)->id, 0x14000000u);
    EXPECT_EQ(AddMap(BasicSpec(1)), -1); // no free slot
}

TEST_F(MusicLibrary, RefusedMapsRegisterNothing)
{
    ASSERT_EQ(AddMap(BasicSpec(0, 7)), 0);
    EXPECT_EQ(AddMap(BasicSpec(0, 8)), -1); // another group tag for group 0
    auto bad = BasicSpec(1);
    bad.minor = 4;
    EXPECT_EQ(AddMap(bad), -1);
    auto wide = BasicSpec(4); // no id bit addresses group 4
    EXPECT_EQ(AddMap(wide), -1);
    // A map whose track table lies past the image is refused, not read.
    auto image = nrtools::WriteMusicMap(BasicSpec(1));
    image[0x2C] = 0xF0;
    image[0x2D] = 0xFF;
    EXPECT_EQ(PATH_addmapfile(image.data(), image.size()), -1);
    EXPECT_EQ(PATH_addmapfile(image.data(), 10), -1);
    EXPECT_EQ(Map(1), nullptr);
}

// A map whose named value lies on its event table: the library refuses it, so no later
// PATH_setnamedvalue can rewrite the event table that PATH_event searches.
TEST_F(MusicLibrary, NamedValuesOnTheEventTableRefuseTheMap)
{
    auto spec = BasicSpec(1);
    spec.events.push_back({0x02000001, 0, 0, false, {}});
    auto image = nrtools::WriteMusicMap(spec);
    const uint32_t events = uint32_t(image[0x1C]) | uint32_t(image[0x1D]) << 8;
    const uint32_t named = events - 16; // the first value's 4 bytes are the event table's
    image[0x24] = uint8_t(named), image[0x25] = uint8_t(named >> 8), image[0x26] = 0, image[0x27] = 0;
    EXPECT_EQ(PATH_addmapfile(image.data(), image.size()), -1);
    EXPECT_EQ(Map(1), nullptr);
    EXPECT_EQ(PATH_setnamedvalue(0x02000000, "INTENSITY", 0x7FFF), PATH_BADARG);
}

TEST_F(MusicLibrary, TrackCreationAndDisplayName)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    EXPECT_EQ(PATH_createstreamtrack(0x11000001, "C:\\music\\city_day.mus", 2500), 0);
    EXPECT_EQ(PATH_createstreamtrack(0x11000001, "x", 2500), PATH_EXISTS);
    EXPECT_EQ(PATH_createstreamtrack(0x21000001, "data/Ab.mus", 2500), 0);
    EXPECT_EQ(PATH_createstreamtrack(0x18000001, "x", 1), PATH_BADARG); // no map of group 3
    EXPECT_EQ(PATH_createstreamtrack(0x01000001, "x", 1), PATH_BADARG); // no instance bit
    EXPECT_STREQ(Track(0, 0)->displayName, "1city      ");
    EXPECT_STREQ(Track(1, 0)->displayName, "2Ab        ");
    EXPECT_EQ(std::strlen(Track(1, 0)->displayName), 11u);
    EXPECT_EQ(Track(0, 0)->lookahead, 2500);
    EXPECT_TRUE(Track(0, 0)->flags & raru::kFlagActiveInstance);
    EXPECT_FALSE(Track(1, 0)->flags & raru::kFlagActiveInstance);
}

TEST_F(MusicLibrary, GainIsClampedAndMinusOneSetsTheDefault)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    EXPECT_EQ(PATH_gain(0x11000001, 1.27f), 0);
    EXPECT_EQ(Track(0, 0)->gain, 1.0f);
    EXPECT_EQ(p->gain, 1.0f);
    EXPECT_EQ(PATH_gain(0xFFFFFFFFu, -0.5f), 0);
    EXPECT_EQ(p->gain, 0.0f);
    EXPECT_EQ(State().defaultGain, 0.0f);
    EXPECT_EQ(PATH_gain(0x12000001, 0.5f), PATH_BADARG); // no map of group 1
    ASSERT_EQ(PATH_createstreamtrack(0x11000002, "b", 2500), 0);
    EXPECT_EQ(Track(0, 1)->gain, 0.0f); // new tracks start at the default
}

TEST_F(MusicLibrary, NamedValuesAreSetByFoldedName)
{
    auto spec = BasicSpec(0);
    spec.named.push_back({"intensity", 1});
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(AddMap(BasicSpec(1)), 1);
    EXPECT_EQ(PATH_setnamedvalue(0x01000000, "INTENSITY", 9), 0);
    EXPECT_EQ(Map(0)->map.NamedValue(0), 9);
    EXPECT_EQ(Map(0)->map.NamedValue(1), 9);
    EXPECT_EQ(Map(1)->map.NamedValue(0), 5); // group 1 not addressed
    EXPECT_EQ(PATH_setnamedvalue(0x0F000000, "nowhere", 1), PATH_BADARG);
    EXPECT_EQ(PATH_setnamedvalue(0x0F000000, nullptr, 1), PATH_BADARG);
}

TEST_F(MusicLibrary, ServicePassesOnlyTryTheLock)
{
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0), SegmentNode(2, 1)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    ASSERT_EQ(PATH_jump(0x11000001, 0), 0);
    // Held by this very thread (at any depth) the passes skip their turn.
    ASSERT_TRUE(raru::PathLock("test"));
    EXPECT_FALSE(raru::ServiceTaskTurn());
    PATHI_servicetimer();
    raru::PathUnlock();
    EXPECT_TRUE(p->plays.empty());
    EXPECT_EQ(p->refreshes, 0);
    TaskPass();
    ASSERT_EQ(p->plays.size(), 1u);
    EXPECT_EQ(p->plays[0].node, 0);
    EXPECT_EQ(p->plays[0].position, 0u);
}

TEST_F(MusicLibrary, GlobalPauseFreezesPassesAndEventsWait)
{
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0), SegmentNode(2, 1)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    EXPECT_EQ(PATH_pause(0xFFFFFFFFu, 1), 0);
    EXPECT_EQ(p->pauses, std::vector<int>{1});
    ASSERT_EQ(PATH_jump(0x11000001, 1), 0);
    EXPECT_FALSE(raru::ServiceTaskTurn());
    PATHI_servicetimer();
    EXPECT_TRUE(p->plays.empty());
    EXPECT_EQ(Map(0)->activeCount, 1);
    int32_t status[16];
    EXPECT_EQ(raru::TrackStatus(Track(0, 0)), 3); // paused, even without a node
    EXPECT_EQ(PATH_pause(0xFFFFFFFFu, 0), 0);
    TaskPass();
    ASSERT_EQ(p->plays.size(), 1u);
    EXPECT_EQ(p->plays[0].position, 100u);
    EXPECT_EQ(PATH_status(0x11000001, status), 1);
    EXPECT_EQ(PATH_status(0x12000001, status), PATH_BADARG);
}

// The client waits for the lock with 0x7FFFFFFF: without bound, even when the tick counter
// has passed 0x7FFFFFFF (an absolute deadline already reached would fail at once).
TEST_F(MusicLibrary, ClientWaitIsUnboundedWhateverTheClockReads)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    host::UseManualClock(0x90000000ull * 1000000ull);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        raru::PathLock("holder");
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raru::PathUnlock();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<int> result{1};
    std::thread client([&] { result = PATH_gain(0x11000001, 0.5f); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(result.load(), 1); // still waiting
    release = true;
    holder.join();
    client.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(MusicLibrary, DestroyFreesTracksAndEmptyMapsAndReordersIds)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(AddMap(BasicSpec(1)), 1);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x21000003, "b", 1), 0);
    EXPECT_EQ(PATH_destroy(0x11000001), 1);
    // The empty first map is gone; the others take the first slots, ids ascending.
    EXPECT_EQ(Map(0)->id, 0x12000000u);
    EXPECT_EQ(Map(1)->id, 0x21000000u);
    EXPECT_EQ(Map(2), nullptr);
    EXPECT_EQ(PATH_destroy(0x0F000000), 0); // no track bits: only trackless maps go
    EXPECT_EQ(Map(0)->id, 0x21000000u);
    EXPECT_EQ(Map(1), nullptr);
}

// The client ends with PATH_shutdown while its tracks exist (players detached): everything
// the library allocated is released.
TEST_F(MusicLibrary, ShutdownReleasesMapsTracksAndTheLock)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(AddMap(BasicSpec(1)), 1);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x12000001, "b", 1), 0);
    // An attached player is deleted with its track (allocated through the library).
    void* memory = raru::PathAlloc(sizeof(FakePlayer));
    ASSERT_EQ(PATH_attachstreamimp(0x12000001, new (memory) FakePlayer()), 0);
    EXPECT_EQ(PATH_shutdown(), 1);
    EXPECT_EQ(allocator.live.load(), 0);
    EXPECT_FALSE(State().initialised);
}

TEST_F(MusicLibrary, DetachHandsTheHeaderBufferToTheTrack)
{
    ASSERT_EQ(AddMap(BasicSpec(0)), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    FakePlayer* p = Attach(0x11000001);
    EXPECT_EQ(PATH_getstreamuserdata(0x11000001), p);
    EXPECT_NE(p->record, nullptr);
    p->header = raru::PathAlloc(32);
    p->headerSize = 32;
    EXPECT_EQ(PATH_detachstreamimp(0x11000001), p);
    attached.clear();
    EXPECT_EQ(p->headerSize, 0);
    EXPECT_EQ(p->header, nullptr);
    EXPECT_EQ(PATH_getstreamuserdata(0x11000001), nullptr);
    FakePlayer second;
    ASSERT_EQ(PATH_attachstreamimp(0x11000001, &second), 0);
    EXPECT_EQ(second.headerSize, 32); // handed on to the next player
    EXPECT_EQ(PATH_detachstreamimp(0x11000001), &second);
}

TEST_F(MusicLibrary, ServiceThreadRunsTaskPasses)
{
    host::SetClockSource(nullptr);
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0), SegmentNode(2, 1)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 1), 0);
    FakePlayer* p = Attach(0x11000001);
    ASSERT_EQ(PATH_vectortoztfilesystem(nullptr), 0);
    ASSERT_EQ(PATH_jump(0x11000001, 1), 0);
    auto active = [this] {
        raru::PathLock("test"); // the service thread writes the list under the lock
        const int n = Map(0)->activeCount;
        raru::PathUnlock();
        return n;
    };
    for (testsupport::WaitBound bound; bound.Open() && active();)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PATH_detachstreamimp(0x11000001);
    attached.clear();
    ASSERT_FALSE(p->plays.empty());
    EXPECT_EQ(p->plays[0].node, 1);
}
