#pragma once
// The render engine's side of movie playback: a renderable is three 8-bit plane textures (Y, U, V)
// that the video decoder writes into while they are locked; presenting a frame unlocks its planes
// and hands the three textures to the movie draw, and locks the frame shown before so the decoder
// can reuse it (the release callback gives it back).
//
// The movie library's renderable record and its two host interfaces are declared here as the
// render engine uses them (slot order as the library calls them).
#include "host/d3d9/D3D9.h"

#include <cstdint>

namespace zt::movie {

struct Renderable {
    uint8_t* bits[3] = {};
    int32_t pitches[3] = {};
    uint32_t sizes[3] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t layout = 4; // 4: none
    int32_t planeCount = 0;
    host::d3d9::IDirect3DTexture9** planeTextures[3] = {}; // slots inside the renderable's context
    void* context = nullptr;
};

constexpr int32_t kPlanarLayout = 0;
// Plane sizes of a layout: the planar layout has w x h luma and two (w / 2) x (h / 2) chroma
// planes. False for another layout code.
bool GetPlaneLayout(int32_t layout, int32_t width, int32_t height, uint32_t sizes[3]);

class IVideoRenderer {
public:
    using ReleaseCallback = void (*)(Renderable* renderable, void* argument);
    virtual ~IVideoRenderer() = default;
    virtual void SetAllocator(void* allocator) = 0;
    virtual int GetType() const = 0;
    virtual void SetReleaseCallback(ReleaseCallback callback, void* argument) = 0;
    virtual void Present(Renderable* renderable) = 0;
};

class IVideoRenderableOperations {
public:
    virtual ~IVideoRenderableOperations() = default;
    virtual bool Create(Renderable* renderable, int32_t width, int32_t height, int32_t layout, int32_t planeCount) = 0;
    virtual void SetAllocator(void* allocator) = 0;
    virtual void Destroy(Renderable* renderable) = 0;
};

} // namespace zt::movie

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
    // locked, or the layout is unknown.
    bool Create(zt::movie::Renderable* renderable, int32_t width, int32_t height, int32_t layout,
                int32_t planeCount) override;
    void SetAllocator(void* allocator) override { mAllocator = allocator; }
    // Releases the planes; width and height 0, layout 4.
    void Destroy(zt::movie::Renderable* renderable) override;

private:
    host::d3d9::IDirect3DDevice9* mDevice;
    void* mAllocator = nullptr;
};

class eVideoRenderer final : public zt::movie::IVideoRenderer {
public:
    eVideoRenderer() = default;
    // Gives the shown renderable back through the callback.
    ~eVideoRenderer() override;
    void SetAllocator(void* allocator) override { mAllocator = allocator; }
    int GetType() const override { return 3; }
    void SetReleaseCallback(ReleaseCallback callback, void* argument) override;
    void Present(zt::movie::Renderable* renderable) override;
    zt::movie::Renderable* Current() const { return mCurrent; }

private:
    void* mAllocator = nullptr;
    zt::movie::Renderable* mCurrent = nullptr;
    ReleaseCallback mCallback = nullptr;
    void* mArgument = nullptr;
};

// Locks level 0 of the three planes and stores their bits and pitches; false when one fails.
bool eLockVideoPlanes(zt::movie::Renderable* renderable);
void eUnlockVideoPlanes(zt::movie::Renderable* renderable);
