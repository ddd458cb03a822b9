/*
 * Checks how planar movie frames are created, shown and given back on a null Direct3D 9 device.
 * The renderable operations make one texture per plane, and the planes stay locked for the decoder
 * until the renderer presents the frame. Presenting a different frame locks the earlier one again
 * and returns it through the release callback, which the test records in a log. Frames have to
 * outlive the renderer, because its destructor returns the one still on show.
 */
#include "game/render/world/MovieRenderer.h"

#include "game/render/device/eD3DDevice.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <vector>

using namespace host::d3d9;

namespace {

class MovieDeviceRig {
public:
    MovieDeviceRig() : d3d(CreateNullDirect3D(DefaultNullScript()))
    {
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = &window;
        p.Windowed = 1;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }
    ~MovieDeviceRig()
    {
        // A failed EXPECT in the constructor does not stop it, so device can still be null here.
        // The body runs before the members are destroyed, so the window outlives the device that
        // points to it.
        if (device)
            device->Release();
        d3d->Release();
    }
    host::Window window;
    IDirect3D9* d3d;
    IDirect3DDevice9* device = nullptr;
};

struct MovieReleaseLog {
    std::vector<zt::movie::VideoRenderable*> returned;
};
void MovieLogRelease(zt::movie::VideoRenderable* r, void* argument)
{
    static_cast<MovieReleaseLog*>(argument)->returned.push_back(r);
}

TEST(MovieRenderer, OddWidthGivesChromaPlanesOfHalfTheWidthRoundedDown)
{
    MovieDeviceRig rig;
    eVideoRenderableOperations ops(rig.device);
    zt::movie::VideoRenderable r;
    ASSERT_TRUE(ops.Create(&r, 33, 17, zt::movie::kFormatBorderless, 3));
    EXPECT_EQ(r.width, 33);
    // Luma is 33 * 17 = 561 bytes. Chroma halves each side and drops the remainder: 33 / 2 = 16
    // and 17 / 2 = 8, so 128 bytes a plane.
    EXPECT_EQ(r.planeSizes[0], 33u * 17u);
    EXPECT_EQ(r.planeSizes[1], 16u * 8u);
    EXPECT_EQ(r.planeSizes[2], 16u * 8u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(r.planeTextures[i], nullptr);
        EXPECT_NE(r.planes[i], nullptr) << i; // locked for the decoder
    }
    D3DSURFACE_DESC desc;
    ASSERT_EQ(static_cast<IDirect3DTexture9*>(r.planeTextures[1])->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_L8);
    ops.Destroy(&r);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.format, zt::movie::kFormatNone);
    EXPECT_EQ(r.planeTextures[0], nullptr);
}

TEST(MovieRenderer, RefusesSizesWithoutChromaAndUnknownLayouts)
{
    MovieDeviceRig rig;
    eVideoRenderableOperations ops(rig.device);
    zt::movie::VideoRenderable r;
    EXPECT_FALSE(ops.Create(&r, 1, 16, zt::movie::kFormatBorderless, 3)); // chroma width 0
    // A refused Create must leave no texture behind, as the test never calls Destroy on r.
    EXPECT_EQ(r.planeTextures[0], nullptr);
    EXPECT_FALSE(ops.Create(&r, 16, 16, 7, 3));
    EXPECT_FALSE(ops.Create(&r, 0, 16, zt::movie::kFormatBorderless, 3));
}

TEST(MovieRenderer, PresentingTheSameFrameTwiceNeitherUnlocksNorReturnsIt)
{
    MovieDeviceRig rig;
    eVideoRenderableOperations ops(rig.device);
    zt::movie::VideoRenderable a, b;
    ASSERT_TRUE(ops.Create(&a, 16, 16, zt::movie::kFormatBorderless, 3));
    ASSERT_TRUE(ops.Create(&b, 16, 16, zt::movie::kFormatBorderless, 3));
    MovieReleaseLog log;
    {
        // The inner block ends the renderer's life before the last log check and before the frames
        // are destroyed.
        eVideoRenderer renderer;
        EXPECT_EQ(renderer.ChoosePlaneCount(zt::movie::kFormatBorderless), 3);
        renderer.SetReleaseCallback(&MovieLogRelease, &log);
        const uint32_t framesBefore = eLastMovieFrame().frames;

        renderer.Present(&a);
        EXPECT_EQ(a.planes[0], nullptr); // shown: unlocked
        EXPECT_EQ(eLastMovieFrame().y, a.planeTextures[0]);
        EXPECT_TRUE(log.returned.empty());

        renderer.Present(&a);
        EXPECT_TRUE(log.returned.empty());
        // Both calls drew, so the count rises by 2 although the second one released nothing.
        EXPECT_EQ(eLastMovieFrame().frames, framesBefore + 2);

        renderer.Present(&b);
        EXPECT_NE(a.planes[0], nullptr); // locked again for the decoder
        EXPECT_EQ(b.planes[0], nullptr);
        // ASSERT rather than EXPECT, because indexing an empty log on the next line would read out
        // of range.
        ASSERT_EQ(log.returned.size(), 1u);
        EXPECT_EQ(log.returned[0], &a);
        EXPECT_EQ(eLastMovieFrame().v, b.planeTextures[2]);
    }
    // The destructor gives the shown frame back.
    ASSERT_EQ(log.returned.size(), 2u);
    EXPECT_EQ(log.returned[1], &b);
    ops.Destroy(&a);
    ops.Destroy(&b);
}

} // namespace
