#include "game/render/world/MovieRenderer.h"

#include "game/render/device/eD3DDevice.h"

using host::d3d9::FAILED;
using host::d3d9::IDirect3DTexture9;
using host::d3d9::SUCCEEDED;

namespace zt::movie {

bool GetPlaneLayout(int32_t layout, int32_t width, int32_t height, uint32_t sizes[3])
{
    if (layout != kPlanarLayout || width < 0 || height < 0)
        return false;
    sizes[0] = uint32_t(width) * uint32_t(height);
    // The chroma planes are as large as their textures (an odd side drops its last pixel).
    sizes[1] = sizes[2] = uint32_t(width / 2) * uint32_t(height / 2);
    return true;
}

} // namespace zt::movie

namespace {

eMovieFrameTextures gLastMovieFrame;

void eRecordMovieFrame(IDirect3DTexture9* y, IDirect3DTexture9* u, IDirect3DTexture9* v)
{
    gLastMovieFrame.y = y;
    gLastMovieFrame.u = u;
    gLastMovieFrame.v = v;
    ++gLastMovieFrame.frames;
}

eMovieDrawFunction gMovieDraw = &eRecordMovieFrame;

// The context the renderable's plane slots point into.
struct eVideoRenderableContext {
    IDirect3DTexture9* planes[3] = {};
};

} // namespace

void eSetMovieDraw(eMovieDrawFunction draw) { gMovieDraw = draw ? draw : &eRecordMovieFrame; }
const eMovieFrameTextures& eLastMovieFrame() { return gLastMovieFrame; }

bool eLockVideoPlanes(zt::movie::Renderable* r)
{
    if (r == nullptr)
        return false;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        IDirect3DTexture9* t = r->planeTextures[i] ? *r->planeTextures[i] : nullptr;
        host::d3d9::D3DLOCKED_RECT locked;
        if (t == nullptr || FAILED(t->LockRect(0, &locked, nullptr, 0))) {
            r->bits[i] = nullptr;
            r->pitches[i] = 0;
            ok = false;
            continue;
        }
        r->bits[i] = static_cast<uint8_t*>(locked.pBits);
        r->pitches[i] = locked.Pitch;
    }
    return ok;
}

void eUnlockVideoPlanes(zt::movie::Renderable* r)
{
    if (r == nullptr)
        return;
    for (int i = 0; i < 3; ++i) {
        IDirect3DTexture9* t = r->planeTextures[i] ? *r->planeTextures[i] : nullptr;
        if (t != nullptr && r->bits[i] != nullptr)
            t->UnlockRect(0);
        r->bits[i] = nullptr;
    }
}

bool eVideoRenderableOperations::Create(zt::movie::Renderable* r, int32_t width, int32_t height, int32_t layout,
                                        int32_t planeCount)
{
    host::d3d9::IDirect3DDevice9* device = mDevice ? mDevice : gD3DDevice;
    uint32_t sizes[3] = {};
    if (r == nullptr || device == nullptr || width <= 0 || height <= 0 ||
        !zt::movie::GetPlaneLayout(layout, width, height, sizes))
        return false;
    auto* context = new eVideoRenderableContext;
    const uint32_t w[3] = {uint32_t(width), uint32_t(width / 2), uint32_t(width / 2)};
    const uint32_t h[3] = {uint32_t(height), uint32_t(height / 2), uint32_t(height / 2)};
    bool made = true;
    for (int i = 0; i < 3 && made; ++i) {
        made = w[i] > 0 && h[i] > 0 &&
               SUCCEEDED(device->CreateTexture(w[i], h[i], 1, 0, host::d3d9::D3DFMT_L8, host::d3d9::D3DPOOL_MANAGED,
                                               &context->planes[i])) &&
               context->planes[i] != nullptr;
    }
    if (!made) {
        for (IDirect3DTexture9*& t : context->planes)
            if (t != nullptr)
                t->Release();
        delete context;
        return false;
    }
    r->planeCount = planeCount;
    r->width = width;
    r->height = height;
    r->layout = layout;
    r->context = context;
    for (int i = 0; i < 3; ++i) {
        r->planeTextures[i] = &context->planes[i];
        r->sizes[i] = sizes[i];
    }
    if (!eLockVideoPlanes(r)) {
        Destroy(r);
        return false;
    }
    return true;
}

void eVideoRenderableOperations::Destroy(zt::movie::Renderable* r)
{
    if (r == nullptr || r->context == nullptr)
        return;
    eUnlockVideoPlanes(r);
    auto* context = static_cast<eVideoRenderableContext*>(r->context);
    for (int i = 0; i < 3; ++i) {
        if (context->planes[i] != nullptr)
            context->planes[i]->Release();
        context->planes[i] = nullptr;
        r->planeTextures[i] = nullptr;
        r->pitches[i] = 0;
        r->sizes[i] = 0;
    }
    r->width = r->height = 0;
    r->layout = 4;
    delete context;
    r->context = nullptr;
}

eVideoRenderer::~eVideoRenderer()
{
    if (mCurrent != nullptr && mCallback != nullptr)
        mCallback(mCurrent, mArgument);
    mCurrent = nullptr;
}

void eVideoRenderer::SetReleaseCallback(ReleaseCallback callback, void* argument)
{
    mCallback = callback;
    mArgument = argument;
}

void eVideoRenderer::Present(zt::movie::Renderable* r)
{
    if (r == nullptr)
        return;
    zt::movie::Renderable* previous = mCurrent;
    if (r != previous) {
        eUnlockVideoPlanes(r);
        if (previous != nullptr)
            eLockVideoPlanes(previous);
    }
    auto plane = [r](int i) { return r->planeTextures[i] ? *r->planeTextures[i] : nullptr; };
    gMovieDraw(plane(0), plane(1), plane(2));
    if (previous != nullptr && previous != r && mCallback != nullptr)
        mCallback(previous, mArgument);
    mCurrent = r;
}
