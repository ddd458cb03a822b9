/*
 * Gives movie frames three L8 textures and passes them to a replaceable draw function. Create
 * leaves the textures locked so that a decoder can write through the plane pointers; Present
 * unlocks the frame it draws, locks the one shown before and then hands that one back through the
 * release callback. A non-null plane pointer is the record that a plane is locked, and the lock,
 * unlock and destroy steps all depend on it. The draw function and the last recorded frame are
 * shared by the whole program.
 */
#include "game/render/world/MovieRenderer.h"

#include "game/render/device/eD3DDevice.h"

using host::d3d9::FAILED;
using host::d3d9::IDirect3DTexture9;
using host::d3d9::SUCCEEDED;


namespace {

// The texture pointers are borrowed: no reference is added, so they last only as long as the
// renderable's own textures.
eMovieFrameTextures gLastMovieFrame;

void eRecordMovieFrame(IDirect3DTexture9* y, IDirect3DTexture9* u, IDirect3DTexture9* v)
{
    gLastMovieFrame.y = y;
    gLastMovieFrame.u = u;
    gLastMovieFrame.v = v;
    ++gLastMovieFrame.frames;
}

eMovieDrawFunction gMovieDraw = &eRecordMovieFrame;

IDirect3DTexture9* ePlaneTexture(const zt::movie::VideoRenderable* r, int i)
{
    return static_cast<IDirect3DTexture9*>(r->planeTextures[i]);
}

} // namespace

// Null brings back the recorder, which lets Present call gMovieDraw without a test.
void eSetMovieDraw(eMovieDrawFunction draw) { gMovieDraw = draw ? draw : &eRecordMovieFrame; }
const eMovieFrameTextures& eLastMovieFrame() { return gLastMovieFrame; }

bool eLockVideoPlanes(zt::movie::VideoRenderable* r)
{
    if (r == nullptr)
        return false;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        IDirect3DTexture9* t = ePlaneTexture(r, i);
        host::d3d9::D3DLOCKED_RECT locked;
        // One failed plane does not end the loop. Its null pointer later tells eUnlockVideoPlanes
        // to skip it, while the planes that did lock are still unlocked.
        if (t == nullptr || FAILED(t->LockRect(0, &locked, nullptr, 0))) {
            r->planes[i] = nullptr;
            r->pitches[i] = 0;
            ok = false;
            continue;
        }
        r->planes[i] = static_cast<uint8_t*>(locked.pBits);
        r->pitches[i] = locked.Pitch;
    }
    return ok;
}

void eUnlockVideoPlanes(zt::movie::VideoRenderable* r)
{
    if (r == nullptr)
        return;
    for (int i = 0; i < 3; ++i) {
        IDirect3DTexture9* t = ePlaneTexture(r, i);
        if (t != nullptr && r->planes[i] != nullptr)
            t->UnlockRect(0);
        r->planes[i] = nullptr;
    }
}

bool eVideoRenderableOperations::Create(zt::movie::VideoRenderable* r, int32_t width, int32_t height, int32_t format,
                                        int32_t planeCount)
{
    host::d3d9::IDirect3DDevice9* device = mDevice ? mDevice : gD3DDevice;
    if (r == nullptr || device == nullptr || width <= 0 || height <= 0 || format != zt::movie::kFormatBorderless)
        return false;
    // The chroma planes are as large as their textures (an odd side drops its last pixel).
    const uint32_t w[3] = {uint32_t(width), uint32_t(width / 2), uint32_t(width / 2)};
    const uint32_t h[3] = {uint32_t(height), uint32_t(height / 2), uint32_t(height / 2)};
    IDirect3DTexture9* planes[3] = {};
    bool made = true;
    for (int i = 0; i < 3 && made; ++i) {
        // A side of 1 halves to 0 for U and V, so a frame one pixel wide or high is refused here.
        made = w[i] > 0 && h[i] > 0 &&
               SUCCEEDED(device->CreateTexture(w[i], h[i], 1, 0, host::d3d9::D3DFMT_L8, host::d3d9::D3DPOOL_MANAGED,
                                               &planes[i])) &&
               planes[i] != nullptr;
    }
    // The renderable has not been touched yet, so releasing the textures made so far undoes
    // everything.
    if (!made) {
        for (IDirect3DTexture9*& t : planes)
            if (t != nullptr)
                t->Release();
        return false;
    }
    r->planeCount = planeCount;
    r->width = width;
    r->height = height;
    r->format = format;
    for (int i = 0; i < 3; ++i) {
        r->planeTextures[i] = planes[i];
        // L8 takes one byte per pixel: 640 x 480 gives 307200 for Y and 76800 for each of U and V.
        // Row padding is not counted; the pitch tells the real row length.
        r->planeSizes[i] = w[i] * h[i];
    }
    if (!eLockVideoPlanes(r)) {
        Destroy(r);
        return false;
    }
    return true;
}

void eVideoRenderableOperations::Destroy(zt::movie::VideoRenderable* r)
{
    if (r == nullptr)
        return;
    // Unlocking needs the textures alive, so it comes before the releases.
    eUnlockVideoPlanes(r);
    for (int i = 0; i < 3; ++i) {
        if (IDirect3DTexture9* t = ePlaneTexture(r, i))
            t->Release();
        r->planeTextures[i] = nullptr;
        r->pitches[i] = 0;
        r->planeSizes[i] = 0;
    }
    r->width = r->height = 0;
    r->format = zt::movie::kFormatNone;
}

void eVideoRenderer::Init(zt::movie::Allocator* allocator, int32_t width, int32_t height)
{
    mAllocator = allocator;
    mWidth = width;
    mHeight = height;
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

void eVideoRenderer::Present(zt::movie::VideoRenderable* r)
{
    if (r == nullptr)
        return;
    zt::movie::VideoRenderable* previous = mCurrent;
    // Showing the same renderable again only draws it: it is already unlocked, and it must not be
    // locked or given back while on show.
    if (r != previous) {
        eUnlockVideoPlanes(r);
        if (previous != nullptr)
            eLockVideoPlanes(previous);
    }
    gMovieDraw(ePlaneTexture(r, 0), ePlaneTexture(r, 1), ePlaneTexture(r, 2));
    // The callback comes after the relock, so whoever receives the old frame finds its planes
    // ready for writing. Current() still returns that old frame during the call.
    if (previous != nullptr && previous != r && mCallback != nullptr)
        mCallback(previous, mArgument);
    mCurrent = r;
}
