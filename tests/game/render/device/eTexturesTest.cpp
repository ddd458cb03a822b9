/*
 * Creates, locks, compresses and releases textures on a test Direct3D 9 device, and covers the DDS
 * chunk loaders, the immediate vertex ring and the render flags alongside. Most tests run without
 * a render thread: the context's handOver hook drains the deferred commands on the calling thread.
 * The two lock tests start a real one through RenderThreadRig and check how the main thread waits
 * for it. Released textures first go on a list and then through the command queue, so the device
 * sees a release only after both steps.
 */
#include "game/render/device/eTextures.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eImmediateRing.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eVideoOptions.h"
#include "host/DebugOutput.h"
#include "host/d3d9/DdsReader.h"

#include "RenderThreadFixture.h"
#include "eD3DBufferManagerTestDevice.h"
#include "formats/TextureChunkWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace host::d3d9;

namespace {

// TextureTestSkip is given nothing but a size, so the options it needs are kept here and set by
// each TextureTestContext.
VideoOptions gTextureTestOptions;

int TextureTestSkip(uint32_t w, uint32_t h)
{
    return GetTextureSkipLevels(gTextureTestOptions, w, h);
}

// Installs the test device, options, limits and message sink for one test. savedDevice is
// initialised before the constructor body replaces gD3DDevice, so the destructor can put the
// earlier device back.
struct TextureTestContext {
    eResourceTestDevice dev;
    IDirect3DDevice9* savedDevice = gD3DDevice;
    std::string messages;
    explicit TextureTestContext(int textureSizeOption = 0, uint32_t maxWidth = 4096)
    {
        eResetHandOff();
        gD3DDevice = dev.device;
        gTextureTestOptions = DefaultVideoOptions();
        gTextureTestOptions.At(kVoTextureSize) = textureSizeOption;
        eTextureDeviceLimits limits;
        limits.skipLevels = TextureTestSkip;
        limits.maxTextureWidth = maxWidth;
        // Runs the queue on the spot, so code that waits for a hand-off gets its result with no
        // render thread running.
        limits.handOver = [] { eDrainDeferredCommands(); };
        eSetTextureDeviceLimits(limits);
        host::SetDebugOutputSink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &messages);
    }
    ~TextureTestContext()
    {
        // The sink points at messages and has to go before that string does. The releases are then
        // queued and drained while the test device is still alive and still installed.
        host::SetDebugOutputSink(nullptr, nullptr);
        ReleaseAllTextures();
        eDrainDeferredCommands();
        eResetCubeTextureTable();
        eSetTextureDeviceLimits(eTextureDeviceLimits{});
        gD3DDevice = savedDevice;
        eResetHandOff();
    }
};

// A 32-bit texture of w x h with `levels` levels, each level's texels = its level number.
struct TextureTestImage {
    std::vector<uint8_t> pixels;
    eTextureNode node;
    eTextureInfo info;
    TextureTestImage(int w, int h, int levels, const char* name = "TEST_TEXTURE")
    {
        init(w, h, levels, name);
    }
    void init(int w, int h, int levels, const char* name)
    {
        size_t total = 0;
        for (int i = 0; i < levels; ++i)
            total += size_t(std::max(1, w >> i)) * size_t(std::max(1, h >> i)) * 4;
        // The 64 spare bytes cover the rounding below: a 1 x 1 level holds 4 bytes but moves the
        // position on by 16.
        pixels.resize(total + 64);
        size_t at = 0;
        for (int i = 0; i < levels; ++i) {
            const size_t bytes = size_t(std::max(1, w >> i)) * size_t(std::max(1, h >> i)) * 4;
            std::memset(pixels.data() + at, i, bytes);
            at += (bytes + 15) & ~size_t(15);
        }
        node.deviceFormat = D3DFMT_A8R8G8B8;
        info.SetNode(&node);
        info.pixels = pixels.data();
        info.pixelBytes = pixels.size();
        info.width = int16_t(w);
        info.height = int16_t(h);
        info.mipCount = int8_t(levels);
        info.formatCode = kTextureFormat32Bit;
        info.name = name;
    }
};

TEST(eTextures, TextureSizeOptionDropsTopLevels)
{
    // With option 0, 1024 x 1024 in 11 levels loses its top level and becomes 512 in 10, but the
    // same image named ADS_BILLBOARD stays whole. Option 2 drops nothing by itself; there the 4096
    // texels of width lose one level to meet the device limit of 2048.
    struct TextureSkipCase {
        const char* name;
        int option;
        uint32_t maxWidth;
        int width, height, levels;
        uint32_t createdWidth, createdLevels;
    } cases[] = {
        {"TEST_TEXTURE", 0, 4096, 1024, 1024, 11, 512, 10},
        {"ADS_BILLBOARD", 0, 4096, 1024, 1024, 11, 1024, 11},
        {"TEST_TEXTURE", 2, 4096, 1024, 1024, 11, 1024, 11},
        {"TEST_TEXTURE", 2, 2048, 4096, 64, 13, 2048, 12},
        {"TEST_TEXTURE", 0, 4096, 1024, 1024, 1, 1024, 1}, // one level: nothing can be dropped
    };
    for (const TextureSkipCase& c : cases) {
        TextureTestContext ctx(c.option, c.maxWidth);
        ASSERT_TRUE(ctx.dev.Ok());
        TextureTestImage image(c.width, c.height, c.levels, c.name);
        ASSERT_EQ(image.info.CreateDeviceTexture(), 1) << c.name << ctx.messages;
        IDirect3DTexture9* t = image.node.texture;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLevelCount(), c.createdLevels) << c.name << " " << c.width;
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.createdWidth) << c.name << " " << c.width;
        // The info takes on the size that was created, so later users of it see the reduced width.
        EXPECT_EQ(uint32_t(image.info.width), c.createdWidth);
        EXPECT_EQ(eResidentTextureCount(), 1u);
        image.info.ReleaseDeviceTexture();
        EXPECT_EQ(eResidentTextureCount(), 0u);
        // ReleaseDeviceTexture takes the texture out of the resident count but leaves it on the
        // release list; this empties the list before the errors are read.
        ReleaseAllTextures();
        EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
    }
}

TEST(eTextures, PalettisedTextureExpandsEveryLevel)
{
    TextureTestContext ctx(2);
    ASSERT_TRUE(ctx.dev.Ok());
    // The seven levels of a 64 x 64 texture, one byte per texel: 5461 in all.
    const uint32_t total = 4096 + 1024 + 256 + 64 + 16 + 4 + 1;
    std::vector<uint8_t> indices(total);
    for (uint32_t i = 0; i < total; ++i)
        indices[i] = uint8_t(i);
    uint32_t palette[256];
    // Greys with full alpha: entry 5 is 0xFF050505, so a wrong index shows up as a wrong shade.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i * 0x010101u;
    eTextureNode node;
    node.deviceFormat = D3DFMT_P8;
    eTextureInfo info;
    info.SetNode(&node);
    info.pixels = indices.data();
    info.pixelBytes = indices.size();
    info.palette = palette;
    info.width = info.height = 64;
    info.mipCount = 7;
    info.totalPixels = total;
    info.name = "PALETTE";
    ASSERT_EQ(info.CreateDeviceTexture(), 1) << ctx.messages;
    // The info and the node both change to the 32-bit format. Code that reads them after the
    // creation must not expect palette indices any more.
    EXPECT_EQ(info.formatCode, kTextureFormat32Bit);
    EXPECT_EQ(node.deviceFormat, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(info.expanded);
    EXPECT_EQ(info.pixels, nullptr); // the expanded copy was freed by the creation
    ASSERT_NE(node.texture, nullptr);
    EXPECT_EQ(node.texture->GetLevelCount(), 7u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(node.texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Texel 5 of the top level has index 5, because the indices count up from 0.
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[5], palette[5]);
    node.texture->UnlockRect(0);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eTextures, LevelsBeyondTheDataAreRefused)
{
    TextureTestContext ctx(2);
    TextureTestImage image(256, 256, 9);
    // 256 x 256 x 4 = 262144 bytes hold level 0 alone, while nine levels are claimed.
    image.info.pixelBytes = 256 * 256 * 4; // only the top level's bytes
    EXPECT_EQ(image.info.CreateDeviceTexture(), 0);
    EXPECT_NE(ctx.messages.find("levels exceed the pixel data"), std::string::npos);
    EXPECT_EQ(image.node.texture, nullptr);
    image.info.pixelBytes = image.pixels.size();
    // The full byte count is back, so the refusal now comes from the level count: 256 halves down
    // to 1 in nine levels, not 20.
    image.info.mipCount = 20;
    EXPECT_EQ(image.info.CreateDeviceTexture(), 0);
    // Palettised levels beyond the pixel count.
    eTextureNode node;
    node.deviceFormat = D3DFMT_P8;
    uint32_t palette[256] = {};
    std::vector<uint8_t> idx(100);
    eTextureInfo p8;
    p8.SetNode(&node);
    p8.pixels = idx.data();
    p8.pixelBytes = idx.size();
    p8.palette = palette;
    // 16 x 16 needs 256 indices and there are 100. Expanding them would read past the end of idx.
    p8.width = p8.height = 16;
    p8.mipCount = 1;
    p8.totalPixels = 100;
    EXPECT_EQ(p8.CreateDeviceTexture(), 0);
    EXPECT_NE(ctx.messages.find("palettised"), std::string::npos);
    // Refused textures must not leave a creation command behind.
    EXPECT_EQ(eDeferredCommandCount(), 0u);
}

TEST(eTextures, ReleasesThreePerFrame)
{
    TextureTestContext ctx(2);
    ASSERT_TRUE(ctx.dev.Ok());
    // The run statistics add up over the whole process, so made and released are compared as
    // differences. The peak may come from an earlier test and can only be given a lower bound.
    const eTextureRunStats before = eGetTextureRunStats();
    std::vector<std::unique_ptr<TextureTestImage>> images;
    for (int i = 0; i < 10; ++i) {
        images.push_back(std::make_unique<TextureTestImage>(8, 8, 1));
        ASSERT_EQ(images.back()->info.CreateDeviceTexture(), 1);
    }
    EXPECT_EQ(ctx.dev.control->LiveResources(D3DRTYPE_TEXTURE), 10u);
    for (auto& image : images)
        image->info.ReleaseDeviceTexture();
    EXPECT_EQ(eTexturesToReleaseCount(), 10u);
    // The run's report counts them after the lists are empty again.
    const eTextureRunStats after = eGetTextureRunStats();
    EXPECT_EQ(after.made - before.made, 10u);
    EXPECT_EQ(after.released - before.released, 10u);
    EXPECT_GE(after.peakResident, 10u);
    const size_t expected[4] = {7, 4, 1, 0};
    for (size_t frame = 0; frame < 4; ++frame) {
        // Each call takes at most three textures off the list: 10, 7, 4, 1, 0. The drain is needed
        // because the release itself is a deferred command, and without it the live count would
        // lag behind the list.
        ReleasePendingTextures();
        eDrainDeferredCommands(); // the deferred releases reach the device
        EXPECT_EQ(eTexturesToReleaseCount(), expected[frame]);
        EXPECT_EQ(ctx.dev.control->LiveResources(D3DRTYPE_TEXTURE), expected[frame]);
    }
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eTextures, RenderFlagsFromTheInfo)
{
    eTextureInfo info;
    info.name = "ROAD";
    info.blendMode = 0;
    uint32_t w = eDeriveTextureRenderFlags(info, 0);
    // 0x121 is bits 0, 5 and 8, set here with alphaTest and blendMode both 0.
    EXPECT_EQ(w & 0x121u, 0x121u);
    EXPECT_TRUE(w & (1u << 23));
    EXPECT_TRUE(w & 0x2u);
    EXPECT_EQ((w >> 12) & 3u, 3u);
    EXPECT_EQ(w & ((1u << 24) | (1u << 25) | (1u << 27)), (1u << 24) | (1u << 25) | (1u << 27));

    info.alphaTest = 1; // bit 2 set, so bit 1 is not
    info.blendMode = 2;
    info.addressMode = 0x4 | 0x2; // u: bit 2 -> 2; v: bit 1 -> 1
    info.filter = 6;
    w = eDeriveTextureRenderFlags(info, 0);
    EXPECT_TRUE(w & 0x4u);
    EXPECT_FALSE(w & 0x2u);
    // 0x420250 is bits 4, 6, 9, 17 and 22. The three checks below read two-bit fields at bits 12,
    // 14 and 19.
    EXPECT_EQ(w & 0x420250u, 0x420250u);
    EXPECT_EQ((w >> 12) & 3u, 2u);
    EXPECT_EQ((w >> 14) & 3u, 1u);
    EXPECT_EQ((w >> 19) & 3u, 2u);

    // One hash goes into two of the special slots, so a single nameHash matches both.
    gSpecialTextureHashes[1] = 0x1234u;
    gSpecialTextureHash4 = 0x1234u;
    info.nameHash = 0x1234u;
    info.flags2 = 1;
    w = eDeriveTextureRenderFlags(info, 0);
    EXPECT_TRUE(w & (1u << 21));
    EXPECT_TRUE(w & (1u << 22));
    EXPECT_TRUE(w & (1u << 16));
    EXPECT_EQ(w & 0xFu, 0x5u);
    // The name alone changes here, and bit 22 goes out although the hash still matches.
    info.name = "SFX_TRACKBARRIER_01";
    w = eDeriveTextureRenderFlags(info, 0);
    EXPECT_FALSE(w & (1u << 22));
    // These are globals, so they go back to 0 for later tests. The checks above are EXPECTs, which
    // carry on after a failure, so these lines are still reached.
    gSpecialTextureHashes[1] = 0;
    gSpecialTextureHash4 = 0;
}

TEST(eTextures, GlobalDdsChunksAreCheckedAndCreated)
{
    TextureTestContext ctx(2);
    ASSERT_TRUE(ctx.dev.Ok());
    struct alignas(16) TextureChunkBytes {
        uint8_t b[1 << 16];
    };
    auto buffer = std::make_unique<TextureChunkBytes>();
    // Each chunk overwrites the one before it in the same buffer. Work queued from a chunk is
    // therefore drained before the next one is placed.
    auto place = [&](const std::vector<uint8_t>& bytes) {
        EXPECT_LE(bytes.size(), sizeof buffer->b);
        std::memcpy(buffer->b, bytes.data(), bytes.size());
        return bChunk::At(buffer->b);
    };

    bChunk* volume = place(nrtools::WriteNoiseVolumeTextureChunk(8, 8, 8, D3DFMT_A8R8G8B8, 1));
    // The loaders' result tells whose chunk it is, not whether it loaded: 0 leaves an id for
    // another loader, while 1 claims it, as the damaged chunks below show.
    EXPECT_EQ(eLoadCubeTextureChunk(volume), 0); // another loader's id
    EXPECT_EQ(eLoadNoiseVolumeTextureChunk(volume), 1);
    eDrainDeferredCommands();
    ASSERT_NE(gNoiseVolumeTexture, nullptr) << ctx.messages;

    bChunk* cube = place(nrtools::WriteCubeTextureChunk(16, D3DFMT_DXT1, 2));
    EXPECT_EQ(eLoadCubeTextureChunk(cube), 1);
    eDrainDeferredCommands();
    EXPECT_EQ(eCubeTextureCount(), 1);
    ASSERT_NE(gCubeTextures[0], nullptr) << ctx.messages;

    // A cube chunk given to the volume loader, and a header that claims more data than there is.
    EXPECT_EQ(eLoadNoiseVolumeTextureChunk(place([] {
                  auto c = nrtools::WriteCubeTextureChunk(16, D3DFMT_DXT1, 1);
                  c[0] = 0x00; // id 0x30300200
                  return c;
              }())),
              1);
    EXPECT_NE(ctx.messages.find("wrong kind"), std::string::npos);
    std::vector<uint8_t> shortCube = nrtools::WriteCubeTextureChunk(16, D3DFMT_DXT1, 2);
    // 40 bytes are cut off the end and the outer size is corrected to match, so the chunk is sound
    // as a chunk and just its DDS header promises too much.
    shortCube.resize(shortCube.size() - 40);
    const uint32_t size = uint32_t(shortCube.size() - 8);
    std::memcpy(shortCube.data() + 4, &size, 4);
    EXPECT_EQ(eLoadCubeTextureChunk(place(shortCube)), 1);
    EXPECT_NE(ctx.messages.find("bad DDS chunk"), std::string::npos);
    EXPECT_EQ(eDeferredCommandCount(), 0u);
    // The refused cube took no slot in the table.
    EXPECT_EQ(eCubeTextureCount(), 1);
    SafeRelease(gNoiseVolumeTexture);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eTextures, ImmediateRingLimits)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    ASSERT_TRUE(CreateImmediateRing(dev.device));
    // The limit is 15000 vertices: 15001 is refused here and 15000 is accepted further down. The
    // refusal uses up none of the 50 batches that follow.
    EXPECT_FALSE(BeginImmediateBatch(nullptr, 15001, nullptr));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(BeginImmediateBatch(nullptr, 3, nullptr)) << i;
        AddPosition(1, 2, 3);
        AddColour(0x11223344u);
        AddTexCoord(0.5f, 0.25f);
        EndImmediateBatch();
    }
    EXPECT_FALSE(BeginImmediateBatch(nullptr, 3, nullptr)); // the 51st
    const eImmediateFrame& f = gImmediateRing.frames[gImmediateRing.current];
    EXPECT_EQ(f.batchCount, 50u);
    // Red and blue change places on the way in, while alpha 0x11 and green 0x33 would keep theirs:
    // the stored word has 0x44 and 0x22 swapped around the unchanged middle.
    EXPECT_EQ(f.write[0].colour, 0x11443322u);
    // Each batch asked for 3 vertices and wrote 1. The next batch starts after what was written,
    // not after what was asked for.
    EXPECT_EQ(f.batches[1].firstVertex, 1u);
    EXPECT_EQ(f.batches[0].matrix.At(3, 3), 1.0f);
    const int before = gImmediateRing.current;
    AdvanceImmediateRing();
    // The ring has three frames, and moving on gives a frame with its batch count free again, so
    // the next Begin succeeds.
    EXPECT_EQ(gImmediateRing.current, (before + 1) % 3);
    EXPECT_TRUE(BeginImmediateBatch(nullptr, 15000, nullptr));
    EndImmediateBatch();
    ReleaseImmediateRing();
    EXPECT_EQ(dev.control->LiveResources(D3DRTYPE_VERTEXBUFFER), 0u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

struct TextureTestEncoder : eBlockEncoder {
    int steps = 0;
    bool progressive = false;
    uint8_t* out = nullptr;
    void SetProgressive(bool p) override { progressive = p; }
    void Start(uint8_t* destination) override { out = destination; }
    void Step() override { ++steps; }
    bool IsDone() override { return steps >= 3; }
};
// Written by the encoder factory, a lambda without captures. -1 means that the factory was not
// called.
int gTextureTestEncoderMode = -1;

TEST(eTextures, CompressionJobRunsTheEncoderToTheEnd)
{
    TextureTestContext ctx(2);
    ASSERT_TRUE(ctx.dev.Ok());
    // The test thread acts as the render thread while the job runs; the claim is given back at the
    // end so that later tests start without it.
    eClaimRenderThreadRoleForTests(true);
    TextureTestImage src(16, 16, 1);
    ASSERT_EQ(src.info.CreateDeviceTexture(), 1);
    TextureTestImage dst(16, 16, 1);
    ASSERT_EQ(dst.info.CreateDeviceTexture(), 1);
    // Set after the creation, so the device texture stays 32-bit while the job picks its encoder
    // mode from this code.
    dst.info.formatCode = 0x24;
    eSetBlockEncoderFactory([](int mode, int, int, const uint8_t*, int, int) -> eBlockEncoder* {
        gTextureTestEncoderMode = mode;
        return new TextureTestEncoder;
    });
    TextureCompressJob job;
    job.source = &src.info;
    job.destination = &dst.info;
    job.progressive = true;
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(job.state, 2);
    EXPECT_EQ(gTextureTestEncoderMode, 1);
    EXPECT_FALSE(job.Poll());
    EXPECT_FALSE(job.Poll());
    // Two polls find the work unfinished and the third completes it, moving the state from 2 to 4.
    EXPECT_TRUE(job.Poll());
    EXPECT_EQ(job.state, 4);
    TextureCompressJob refused;
    refused.source = &src.info;
    // A job whose encoder mode cannot be found must fail in Start and not later in Poll.
    refused.destination = &src.info; // 32-bit: no encoder mode
    EXPECT_FALSE(refused.Start());
    eSetBlockEncoderFactory(nullptr);
    eClaimRenderThreadRoleForTests(false);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

TEST(eTextures, TextureReferencesHoldTheDeviceTexture)
{
    TextureTestContext ctx(2);
    ASSERT_TRUE(ctx.dev.Ok());
    TextureTestImage image(8, 8, 1);
    ASSERT_EQ(image.info.CreateDeviceTexture(), 1);
    eTextureRef* a = AllocTextureRef(&image.info);
    eTextureRef* b = AllocTextureRef(&image.info);
    ASSERT_NE(a, nullptr);
    // Two references to the same info are separate objects that hold the same device texture.
    ASSERT_NE(b, a);
    EXPECT_EQ(a->texture, image.node.texture);
    FreeTextureRef(a);
    FreeTextureRef(b);
    FreeTextureRef(nullptr);
}

// A device texture of 16 x 16 whose texels all hold 0x5A, made before the render thread starts.
struct LockTestTexture {
    // A single level, so the default size option of these tests cannot drop it and the texture
    // stays 16 x 16.
    TextureTestImage image{16, 16, 1};
    bool Make()
    {
        std::memset(image.pixels.data(), 0x5A, 16 * 16 * 4);
        return image.info.CreateDeviceTexture() == 1;
    }
    // The locked level's first row as this thread reads it.
    static bool HoldsTheTexels(const uint8_t* bits)
    {
        if (bits == nullptr)
            return false;
        // The first row is 16 texels of 4 bytes. A null pointer counts as not holding them, so
        // callers can pass the lock's result straight in.
        for (int i = 0; i < 16 * 4; ++i)
            if (bits[i] != 0x5A)
                return false;
        return true;
    }
};

// The main thread's lock is served by the render thread's lock command and waits for it however
// long the render thread takes to come to it: here its pass is held at the start (the host's
// device test waits on a lock another thread holds) for two seconds, far longer than any pass, and
// the lock still gives the texels.
TEST(eTextures, AMainThreadLockWaitsForABusyRenderThreadAndGivesTheTexels)
{
    TextureTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    LockTestTexture texture;
    ASSERT_TRUE(texture.Make()) << ctx.messages;
    RenderThreadRig rig;
    std::atomic<bool> held{false}, returned{false};
    // Holds the host's lock until the main thread has its texels or two seconds have passed,
    // whichever comes first. The time limit is what frees the render thread, since the main thread
    // is itself waiting for it.
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(rig.host.lock);
        held = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!returned && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Without this wait the lock could be served before the holder has taken the mutex, and the
    // test would prove nothing.
    while (!held)
        std::this_thread::yield();
    uint8_t* bits = texture.image.info.LockPixels();
    returned = true;
    holder.join();
    EXPECT_TRUE(LockTestTexture::HoldsTheTexels(bits));
    if (bits != nullptr)
        texture.image.info.UnlockPixels();
    // The unlock is a queued command too; this lets it run before the render thread is stopped.
    eSyncRenderThread();
    rig.Stop();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

// A lock whose device stays lost through every hand-off it tries gives up with nothing, and an
// unlock follows its command: once the device is back both run, the texture is not left locked,
// and the next lock gives the texels.
TEST(eTextures, AMainThreadLockOnALostDeviceGivesUpAndLeavesTheTextureUnlocked)
{
    TextureTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    LockTestTexture texture;
    ASSERT_TRUE(texture.Make()) << ctx.messages;
    RenderThreadRig rig;
    rig.host.Script({kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost,
                     kRenderDeviceLost, kRenderDeviceLost, kRenderDeviceLost});
    EXPECT_EQ(texture.image.info.LockPixels(), nullptr);
    // Eight lost results are scripted and eight device tests were made, so the lock used up the
    // script and then gave up.
    EXPECT_EQ(rig.host.tests.load(), 8);
    // The device is back: the lock and the unlock behind it run (the unlock, queued after the last
    // pass took the queue, may be left to the pass after).
    for (int i = 0; i < 3 && !eDeferredWorkDone(); ++i)
        eSyncRenderThread();
    EXPECT_TRUE(eDeferredWorkDone());
    uint8_t* bits = texture.image.info.LockPixels();
    EXPECT_TRUE(LockTestTexture::HoldsTheTexels(bits));
    if (bits != nullptr)
        texture.image.info.UnlockPixels();
    eSyncRenderThread();
    // The thread is stopped before the device's errors are read, so nothing can add to them
    // meanwhile.
    rig.Stop();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

TEST(eTextures, FifteenSecondStamp)
{
    // The argument is in ticks of 1/4000 second. Ten seconds after the first call the stamp is
    // unchanged; sixteen seconds after it, past the fifteen, a new stamp of 116.0 is taken.
    const float first = StampFifteenSeconds(4000 * 100);
    EXPECT_EQ(StampFifteenSeconds(4000 * 110), first);
    EXPECT_EQ(StampFifteenSeconds(4000 * 116), 116.0f);
}

} // namespace
