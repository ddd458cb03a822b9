#pragma once
// The render engine's side of movie playback: a renderable is three 8-bit plane textures (Y, U, V)
// that the video decoder writes into while they are locked; presenting a frame unlocks its planes
// and hands the three textures to the movie draw, and locks the frame shown before so the decoder
// can reuse it (the release callback gives it back).
//
// Slots are the movie library's renderables; the renderer keeps each plane's texture in the
// renderable's plane-texture handles.
#include "host/d3d9/D3D9.h"
#include "packages/movie/MovieInterfaces.h"
#include "packages/movie/VideoRenderable.h"

#include <cstdint>

// Where presented frames go: the renderer's movie draw (by default it records the three
// textures; the full-screen movie pass reads them).
using eMovieDrawFunction = void (*)(host::d3d9::IDirect3DTexture9* y, host::d3d9::IDirect3DTexture9* u,
                                    host::d3d9::IDirect3DTexture9* v);
void eSetMovieDraw(eMovieDrawFunction draw);
struct eMovieFrameTextures {
    host::d3d9::IDirect3DTexture9* y = nullptr;
    host::d3d9::IDirect3DTexture9* u = nullptr;
    host::d3d9::IDirect3DTexture9* v = nullptr;
    uint32_t frames = 0;
};
const eMovieFrameTextures& eLastMovieFrame();

class eVideoRenderableOperations final : public zt::movie::IVideoRenderableOperations {
public:
    // Textures come from `device` (null: the renderer's device).
    explicit eVideoRenderableOperations(host::d3d9::IDirect3DDevice9* device = nullptr) : mDevice(device) {}
    // Three L8 managed textures, one level: Y of width x height, U and V of (width / 2) x
    // (height / 2), locked for the decoder. False (nothing kept) when a texture cannot be made or
    // locked, or the format is not the borderless planar one.
    bool Create(zt::movie::VideoRenderable* renderable, int32_t width, int32_t height, int32_t format,
                int32_t planeCount) override;
    void Init(zt::movie::Allocator* allocator) override { mAllocator = allocator; }
    void Shutdown() override {}
    // Releases the planes; width and height 0, format 4.
    void Destroy(zt::movie::VideoRenderable* renderable) override;
    // The planes stay locked while the renderer does not show the slot, so the decoder writes
    // into them directly.
    void BeginWrite(zt::movie::VideoRenderable*) override {}
    void EndWrite(zt::movie::VideoRenderable*) override {}

private:
    host::d3d9::IDirect3DDevice9* mDevice;
    zt::movie::Allocator* mAllocator = nullptr;
};

class eVideoRenderer final : public zt::movie::IVideoRenderer {
public:
    eVideoRenderer() = default;
    // Gives the shown renderable back through the callback.
    ~eVideoRenderer() override;
    void Init(zt::movie::Allocator* allocator, int32_t width, int32_t height) override;
    // Three planes whatever the decoder's format.
    int32_t ChoosePlaneCount(int32_t) override { return 3; }
    float GetLatency() override { return 0.0f; }
    void SetReleaseCallback(ReleaseCallback callback, void* argument) override;
    // The five picture parameters are kept (the movie draw does not use them).
    void SetParameter1(float value) override { mParameters[0] = value; }
    void SetParameter2(float value) override { mParameters[1] = value; }
    void SetParameter3(float value) override { mParameters[2] = value; }
    float GetParameter1() override { return mParameters[0]; }
    float GetParameter2() override { return mParameters[1]; }
    float GetParameter3() override { return mParameters[2]; }
    void SetParameter4(float value) override { mParameters[3] = value; }
    void SetParameter5(float value) override { mParameters[4] = value; }
    float GetParameter4() override { return mParameters[3]; }
    float GetParameter5() override { return mParameters[4]; }
    void Present(zt::movie::VideoRenderable* renderable) override;
    zt::movie::VideoRenderable* Current() const { return mCurrent; }

private:
    zt::movie::Allocator* mAllocator = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    float mParameters[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    zt::movie::VideoRenderable* mCurrent = nullptr;
    ReleaseCallback mCallback = nullptr;
    void* mArgument = nullptr;
};

// Locks level 0 of the three planes and stores their bits and pitches; false when one fails.
bool eLockVideoPlanes(zt::movie::VideoRenderable* renderable);
void eUnlockVideoPlanes(zt::movie::VideoRenderable* renderable);
