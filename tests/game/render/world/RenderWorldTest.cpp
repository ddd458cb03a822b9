/*
 * Runs a RenderWorld behind the IRenderWorld seam: streamer calls load, activate and free
 * sections, a section's trigger pack becomes active with it, and scenery calls reach a registered
 * part. The track is an in-memory image whose table goes through bLoadChunks and whose section
 * data is read through TrackStreamIo. Seam, current streamer, trigger manager and pool override
 * are process-wide, so the test resets what it changed. Order matters: the pool override comes
 * before the memory is set, the table is loaded before the streamer is initialised, and sections
 * are freed before the table is unloaded.
 */
#include "TrackStreamFixture.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/SectionTrigger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

struct RenderWorldSceneryPart : IRenderWorld {
    // Static because the render world makes and owns the part, so the test has no instance to ask.
    static inline int made = 0;
    static inline uint32_t lastEnabled = 0;
    bool HasSceneryGroup(uint32_t key) override { return key == 0x1234; }
    void EnableSceneryGroup(uint32_t key, int) override { lastEnabled = key; }
};

std::unique_ptr<IRenderWorld> RenderWorldMakeSceneryPart(RenderWorld&)
{
    // Counting creations lets the test tell one part that is kept from a new part for each call.
    ++RenderWorldSceneryPart::made;
    return std::make_unique<RenderWorldSceneryPart>();
}

// The streamer of an installed render world with the test's reads; chunks load for real.
void RenderWorldTestHooks(TrackStreamer& streamer)
{
    // Starts from the hooks already installed and replaces four, so the chunk loading hooks stay
    // as the render world set them.
    TrackStreamerHooks hooks = streamer.Hooks();
    hooks.queueRead = TrackStreamIo::Queue;
    hooks.serviceQueuedFiles = [] { TrackStreamIo::Land(); };
    hooks.sleepMs = [](uint32_t) {};
    // Runs the callback at once, as no frame loop exists here to run it later.
    hooks.addDeferredCallback = [](void (*f)(void*), void* a) { f(a); };
    streamer.SetHooks(hooks);
}

} // namespace

TEST(RenderWorld, SeamCallsReachTheStreamerAndSectionChunksLoad)
{
    TrackStreamFakeGeometry geometry;
    geometry.Build(2, 2);
    // Section A1 carries a trigger pack of its own; the others plain padding of chunk-less zeros.
    nrtools::ChunkWriter a1;
    nrtools::WriteSectionTriggerPack(a1, 1, {{0x10, 50, 50, 0, 20}});
    std::vector<nrtools::TrackStreamSectionSpec> specs;
    auto add = [&](int16_t n, std::vector<uint8_t> chunks) {
        nrtools::TrackStreamSectionSpec s;
        s.number = n;
        s.chunks = std::move(chunks);
        // Looks at s.chunks and not at the parameter, which has just been moved from.
        if (s.chunks.empty())
            s.paddingSize = 512;
        specs.push_back(std::move(s));
    };
    add(1, a1.Take());
    add(2, {});
    add(1001, {});
    add(1002, {});
    add(24000, {});
    add(25000, {});
    const nrtools::TrackStreamImage image = nrtools::WriteTrackStream(specs);
    TrackStreamIo::Reset();
    // Only a pointer is kept, so image has to outlive the streaming; the pointer is set back to
    // null at the end.
    TrackStreamIo::file = &image.streamFile;
    SectionTriggerManager::Get().Reset();
    CreateEventPools();

    // Has to come before SetTrackStreamerMemory: the pool then gets 262144 bytes in place of the
    // 0xA052000 asked for.
    RenderWorld::SetPoolBytesOverride(256 * 1024);
    {
        RenderWorld world;
        world.Install();
        EXPECT_EQ(&Seam<IRenderWorld>::Get(), &world);
        EXPECT_EQ(TrackStreamer::Current(), &world.Streamer());
        world.Streamer().SetWorld(&geometry);
        RenderWorldTestHooks(world.Streamer());
        IRenderWorld& seam = Seam<IRenderWorld>::Get();
        seam.SetTrackStreamerMemory(0xA052000);
        ASSERT_NE(world.Streamer().Pool(), nullptr);
        EXPECT_EQ(world.Streamer().Pool()->GetSize(), 256u * 1024u);

        // The region bundle's table chunks go through the registered chunk loaders.
        uint8_t* table = static_cast<uint8_t*>(std::aligned_alloc(128, (image.tableChunks.size() + 127) / 128 * 128));
        // The buffer size is rounded up to a multiple of 128 as aligned_alloc wants it, so 300
        // bytes would take 384. This copy must stay allocated until bUnloadChunks has run on it.
        std::memcpy(table, image.tableChunks.data(), image.tableChunks.size());
        bLoadChunks(table, image.tableChunks.size(), "table");
        EXPECT_EQ(world.Streamer().Sections().size(), 6u);
        seam.InitTrackStreamer("TRACKS\\STREAMT1.BUN", false);
        EXPECT_STREQ(world.Streamer().FileName(1), "TRACKS\\STREAMT1.BUN");

        // The counter is static and may already be above zero, so the test compares with its value
        // before streaming.
        const int skyBefore = RenderWorld::SkyRefreshCount();
        seam.StreamAround(bVector3{50, 50, 0});
        EXPECT_TRUE(seam.IsStreamerLoading());
        EXPECT_TRUE(seam.WaitForStreamerLoading());
        EXPECT_FALSE(seam.IsStreamerLoading());
        // The return value tells whether there was anything to wait for, so a second call with
        // nothing pending gives false.
        EXPECT_FALSE(seam.WaitForStreamerLoading());
        EXPECT_EQ(RenderWorld::SkyRefreshCount(), skyBefore + 1);
        int32_t state = -1;
        ASSERT_TRUE(seam.FindStreamingSection(1, &state));
        EXPECT_EQ(state, kSectionActive);
        EXPECT_FALSE(seam.FindStreamingSection(7, &state));
        // A1's chunks were loaded in place: its triggers answer.
        WorldEvent* out[kMaxTriggerEventsPerQuery + 1];
        // 5 units along x from the 50, 50, 0 written in A1's trigger record.
        const float p[3] = {55, 50, 0};
        EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(p, 1, out), 1);
        seam.ServiceTrackStreamer(); // dispatches the event (no handler) and frees it
        EXPECT_EQ(WorldEventsInUse(), 0);
        EXPECT_FALSE(seam.TrackStreamerMustBlock());

        // Borrowing, space, and the region's unload.
        seam.SetStreamerMemoryBorrower("FEMap");
        EXPECT_TRUE(world.Streamer().IsMemoryBorrowed());
        seam.ClearStreamerMemoryBorrower();
        // 255 KB out of a 256 KB pool cannot be free while all six sections stay loaded, so at
        // least one has to go.
        seam.MakeStreamerSpace(255 * 1024);
        EXPECT_LT(world.Streamer().SectionsActive(), 6);
        seam.FreeStreamerSections();
        EXPECT_EQ(world.Streamer().Pool()->GetBlocksInUse(), 0);
        EXPECT_EQ(SectionTriggerManager::Get().Find(1), nullptr); // unloaded with its section
        bUnloadChunks(table, image.tableChunks.size(), "table", false);
        EXPECT_TRUE(world.Streamer().Sections().empty());
        std::free(table);

        // Calls of a part go to the part registered for the slot; none registered: the default.
        const RenderWorld::PartFactory previous =
            RenderWorld::RegisterPart(RenderWorld::kSceneryPart, RenderWorldMakeSceneryPart);
        RenderWorld second;
        second.Install();
        EXPECT_TRUE(Seam<IRenderWorld>::Get().HasSceneryGroup(0x1234));
        Seam<IRenderWorld>::Get().EnableSceneryGroup(0x77, 1);
        EXPECT_EQ(RenderWorldSceneryPart::lastEnabled, 0x77u);
        // Still 1 after both scenery calls: the part is made once for this world and then reused.
        EXPECT_EQ(RenderWorldSceneryPart::made, 1);
        EXPECT_EQ(Seam<IRenderWorld>::Get().FindZone(0, 0, 3, nullptr), nullptr);
        // Taking the second world out gives the seam back to the first, which is checked below.
        second.Uninstall();
        RenderWorld::RegisterPart(RenderWorld::kSceneryPart, previous);
        EXPECT_EQ(&Seam<IRenderWorld>::Get(), &world);
    }
    RenderWorld::SetPoolBytesOverride(0);
    // The first world was never uninstalled by hand, so its destructor has to clear both the seam
    // and the current streamer.
    EXPECT_FALSE(Seam<IRenderWorld>::Installed());
    EXPECT_EQ(TrackStreamer::Current(), nullptr);
    TrackStreamIo::file = nullptr;
    TrackStreamIo::Reset();
    SectionTriggerManager::Get().Reset();
}
