#include "TrackStreamFixture.h"
#include "VisibleSectionFixture.h"

#include "demo/DemoCity.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoTrack.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/WorldEvent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void StreamingFeedHooks(TrackStreamer& streamer)
{
    TrackStreamerHooks hooks = streamer.Hooks();
    hooks.queueRead = TrackStreamIo::Queue;
    hooks.serviceQueuedFiles = [] { TrackStreamIo::Land(); };
    hooks.sleepMs = [](uint32_t) {};
    hooks.addDeferredCallback = [](void (*f)(void*), void* a) { f(a); };
    streamer.SetHooks(hooks);
}

int32_t StreamingFeedState(IRenderWorld& seam, int32_t number)
{
    int32_t state = -1;
    return seam.FindStreamingSection(number, &state) ? state : -1;
}

} // namespace

// The cameras hand their positions to the streamer through the render world every frame: a
// camera that drives on to a section the start could not see gets that section loaded, and one
// that leaves the start behind lets the start's far neighbour go.
TEST(RenderWorldStreamingFeed, TheCameraPositionMovesTheStreamerAndASectionAheadLoads)
{
    // One row of four 100-unit cells: 1, 2, 3, 4 (each sees itself and its neighbours).
    TrackStreamFakeGeometry geometry;
    geometry.Build(1, 4);
    std::vector<nrtools::TrackStreamSectionSpec> specs;
    for (int16_t n : {1, 2, 3, 4, 24001, 24002, 23001, 23002, 24000, 25000}) {
        nrtools::TrackStreamSectionSpec s;
        s.number = n;
        s.paddingSize = 512;
        specs.push_back(std::move(s));
    }
    const nrtools::TrackStreamImage image = nrtools::WriteTrackStream(specs);
    TrackStreamIo::Reset();
    TrackStreamIo::file = &image.streamFile;
    CreateEventPools();

    RenderWorld::SetPoolBytesOverride(256 * 1024);
    {
        RenderWorld world;
        world.Install();
        world.Streamer().SetWorld(&geometry);
        StreamingFeedHooks(world.Streamer());
        IRenderWorld& seam = Seam<IRenderWorld>::Get();
        seam.SetTrackStreamerMemory(0xA052000);
        uint8_t* table = static_cast<uint8_t*>(std::aligned_alloc(128, (image.tableChunks.size() + 127) / 128 * 128));
        std::memcpy(table, image.tableChunks.data(), image.tableChunks.size());
        bLoadChunks(table, image.tableChunks.size(), "table");
        seam.InitTrackStreamer("TRACKS\\STREAMT1.BUN", false);

        // The car's start in cell 1: cells 1 and 2 load, 3 and 4 do not.
        seam.StreamAround(bVector3{50, 50, 0});
        seam.WaitForStreamerLoading();
        EXPECT_EQ(StreamingFeedState(seam, 1), kSectionActive);
        EXPECT_EQ(StreamingFeedState(seam, 2), kSectionActive);
        EXPECT_NE(StreamingFeedState(seam, 3), kSectionActive);
        EXPECT_NE(StreamingFeedState(seam, 4), kSectionActive);

        // The camera drives east into cell 3, one frame's feed after another.
        for (float x = 60; x <= 250; x += 10) {
            seam.InvalidateStreamingPositions();
            EXPECT_FALSE(world.Streamer().GetPosition(0).valid);
            seam.SetStreamingPositionFromView(0, bVector3{x, 50, 1}, bVector3{25, 0, 0}, bVector3{1, 0, 0});
            seam.ServiceTrackStreamer();
        }
        const TrackStreamer::Position& p = world.Streamer().GetPosition(0);
        EXPECT_TRUE(p.valid);
        EXPECT_FLOAT_EQ(p.position[0], 250.0f);
        EXPECT_FLOAT_EQ(p.position[1], 50.0f);
        EXPECT_FLOAT_EQ(p.velocity[0], 25.0f);
        seam.WaitForStreamerLoading();
        EXPECT_EQ(StreamingFeedState(seam, 4), kSectionActive) << "the section ahead of the camera";
        EXPECT_EQ(StreamingFeedState(seam, 3), kSectionActive);
        EXPECT_EQ(StreamingFeedState(seam, 2), kSectionActive);
        EXPECT_NE(StreamingFeedState(seam, 1), kSectionActive) << "out of sight of the camera's cell";

        EXPECT_NE(seam.DescribeRun().find("streaming followed the cameras in 20 frame(s)"), std::string::npos)
            << seam.DescribeRun();

        seam.FreeStreamerSections();
        bUnloadChunks(table, image.tableChunks.size(), "table", false);
        std::free(table);
    }
    RenderWorld::SetPoolBytesOverride(0);
    TrackStreamIo::file = nullptr;
    TrackStreamIo::Reset();
}

// The demo city streamed as the game streams it: the car's start loads the sections around it, and
// a camera that drives east into the east highway section gets the east sections loaded.
namespace {

// The world collision packs (chunk 0x3B801) among a streamed section's top-level chunks: the
// world simulation loads them; here they are only counted as sections load and unload.
int gDemoStreamingCollisionPacks = 0;
int DemoStreamingCollisionPacksIn(const uint8_t* block, uint32_t size)
{
    int n = 0;
    for (uint32_t at = 0; at + 8 <= size;) {
        uint32_t id = 0, length = 0;
        std::memcpy(&id, block + at, 4);
        std::memcpy(&length, block + at + 4, 4);
        if (length > size - at - 8)
            break;
        n += id == 0x3B801u ? 1 : 0;
        at += 8 + length;
    }
    return n;
}

bool DemoStreamingActive(IRenderWorld& seam, int32_t number)
{
    int32_t state = -1;
    return seam.FindStreamingSection(number, &state) && state == kSectionActive;
}

// A simulation point (x, z) as the render-space point the cameras report.
bVector3 DemoStreamingCamera(float simX, float simZ)
{
    return bVector3{simZ, -simX, 1.5f};
}

} // namespace

TEST(DemoTrackStreaming, TheEastSectionsLoadWhenTheCameraDrivesThere)
{
    gDemoStreamingCollisionPacks = 0;
    VisibleSectionManager::Get().Reset();
    const VisibleSectionManager::ChoiceRestart previousRestart = VisibleSectionManager::SetChoiceRestart(nullptr);
    const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, nrtools::kDemoStreetLevel);
    nrtools::DemoTrack track;
    ASSERT_TRUE(nrtools::WriteDemoTrack(city.pack, track));
    TrackStreamIo::Reset();
    TrackStreamIo::file = &track.streamFile;
    CreateEventPools();

    RenderWorld::SetPoolBytesOverride(16u << 20);
    {
        RenderWorld world;
        world.Install();
        StreamingFeedHooks(world.Streamer());
        TrackStreamerHooks hooks = world.Streamer().Hooks();
        hooks.loadChunks = [](uint8_t* block, uint32_t size, const char*) {
            gDemoStreamingCollisionPacks += DemoStreamingCollisionPacksIn(block, size);
        };
        hooks.unloadChunks = [](uint8_t* block, uint32_t size, const char*) {
            gDemoStreamingCollisionPacks -= DemoStreamingCollisionPacksIn(block, size);
        };
        world.Streamer().SetHooks(hooks);
        IRenderWorld& seam = Seam<IRenderWorld>::Get();
        seam.SetTrackStreamerMemory(16u << 20);
        auto globalB = std::make_unique<VisSecLoadedStream>(track.globalBChunks);
        auto bundle = std::make_unique<VisSecLoadedStream>(track.regionBundle);
        ASSERT_FALSE(world.Streamer().Sections().empty());
        seam.InitTrackStreamer("TRACKS\\STREAMDEMO.BUN", false);

        // The start (simulation origin): the sections the start can see, not the east ones.
        seam.StreamAround(DemoStreamingCamera(0, 0));
        seam.WaitForStreamerLoading();
        EXPECT_TRUE(DemoStreamingActive(seam, 2));
        EXPECT_TRUE(DemoStreamingActive(seam, 6));
        EXPECT_FALSE(DemoStreamingActive(seam, 4));
        EXPECT_FALSE(DemoStreamingActive(seam, 8));
        EXPECT_EQ(gDemoStreamingCollisionPacks, 6) << "A1 A2 A3 A5 A6 A7 hold the world collision";

        // The camera drives east along the highway strip (simulation z = -130) to x = 500.
        for (float x = 0; x <= 500; x += 5) {
            seam.InvalidateStreamingPositions();
            seam.SetStreamingPositionFromView(0, DemoStreamingCamera(x, -130), bVector3{0, -30, 0},
                                              bVector3{0, -1, 0});
            seam.ServiceTrackStreamer();
        }
        seam.WaitForStreamerLoading();
        const bVector3 at = DemoStreamingCamera(500, -130);
        EXPECT_EQ(seam.FindVisibleSection(at.x, at.y), 4) << "the camera stands in the east highway section";
        EXPECT_TRUE(DemoStreamingActive(seam, 4));
        EXPECT_TRUE(DemoStreamingActive(seam, 8));
        EXPECT_FALSE(DemoStreamingActive(seam, 1)) << "the western sections are out of sight";
        EXPECT_FALSE(DemoStreamingActive(seam, 2));
        EXPECT_EQ(gDemoStreamingCollisionPacks, 4) << "A3 A4 A7 A8 hold the world collision";

        seam.FreeStreamerSections();
        EXPECT_EQ(gDemoStreamingCollisionPacks, 0);
        bundle.reset();
        globalB.reset();
    }
    RenderWorld::SetPoolBytesOverride(0);
    TrackStreamIo::file = nullptr;
    TrackStreamIo::Reset();
    VisibleSectionManager::SetChoiceRestart(previousRestart);
    VisibleSectionManager::Get().Reset();
}
