#include "game/frontend/framework/FEDrawList.h"

#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/ePoly.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace FEDrawList {
namespace {

std::mutex gMutex;
std::vector<FEDrawQuad> gDrawing;
std::vector<FEDrawQuad> gEnded;
int gLastFrame = 0;
uint64_t gSubmitted = 0;
std::condition_variable gRendered;
uint64_t gRendersRecorded = 0;
uint64_t gRendersRun = 0;

// The stage's 640 x 480 on the quad renderer's virtual screen (960 or 1280 x 720): 1.5 times,
// centred across.
constexpr float kStageScale = 1.5f;

eTextureInfo* TextureOf(uint32_t key)
{
    if (key == 0)
        return nullptr;
    eTextureInfo* info = eFindTextureInfo(key);
    return info != nullptr && info->width > 0 && info->height > 0 ? info : nullptr;
}

// One quad on the virtual screen: corners clockwise from the top-left, the cell's coordinates with
// them, the colour on every corner.
ePoly PolyOf(const FEDrawQuad& q, float left)
{
    ePoly poly;
    const float at[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
        const float u = at[c][0], v = at[c][1];
        poly.corners[c][0] = left + (q.corner[0] + q.right[0] * u + q.up[0] * v) * kStageScale;
        poly.corners[c][1] = (q.corner[1] + q.right[1] * u + q.up[1] * v) * kStageScale;
        poly.corners[c][2] = 0.0f;
        poly.corners[c][3] = 1.0f;
        poly.uv[c][0] = u == 0 ? q.uv[0] : q.uv[2];
        poly.uv[c][1] = v == 0 ? q.uv[1] : q.uv[3];
        poly.colours[c][0] = uint8_t(q.colour >> 16);
        poly.colours[c][1] = uint8_t(q.colour >> 8);
        poly.colours[c][2] = uint8_t(q.colour);
        poly.colours[c][3] = uint8_t(q.colour >> 24);
    }
    return poly;
}

} // namespace

bool Add(const FEDrawQuad& quad)
{
    std::lock_guard<std::mutex> hold(gMutex);
    if (int(gDrawing.size()) >= kMaxQuads)
        return false;
    gDrawing.push_back(quad);
    return true;
}

void EndFrame()
{
    std::lock_guard<std::mutex> hold(gMutex);
    // A render that drew nothing (no new picture) leaves the frame ended before it.
    if (gDrawing.empty())
        return;
    gEnded.swap(gDrawing);
    gDrawing.clear();
    gLastFrame = int(gEnded.size());
}

int Submit()
{
    std::vector<FEDrawQuad> quads;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        quads.swap(gEnded);
    }
    if (quads.empty())
        return 0;
    // One batch for each run of quads with the same texture, in the order drawn (later quads over
    // earlier ones). The batch's coordinates are the cell's own (0..1 of the texture).
    SimpleDeferredRenderer& renderer = eGetSimpleDeferredRenderer();
    const float left = ((renderer.Widescreen() ? 1280.0f : 960.0f) - 640.0f * kStageScale) * 0.5f;
    const float numerators[2] = {renderer.UVNumeratorU(), renderer.UVNumeratorV()};
    for (size_t i = 0; i < quads.size();) {
        if (quads[i].space != FEDrawQuad::kStage) {
            ++i;
            continue;
        }
        const uint32_t key = quads[i].texture;
        eTextureInfo* texture = TextureOf(key);
        renderer.Begin(kPrimTriangleList, 0, kUILayer);
        if (texture != nullptr) {
            renderer.SetUVNumerators(float(texture->width), float(texture->height));
            renderer.SetTexture(texture);
        }
        for (; i < quads.size() && (quads[i].space != FEDrawQuad::kStage || quads[i].texture == key); ++i)
            if (quads[i].space == FEDrawQuad::kStage)
                renderer.AddPoly(PolyOf(quads[i], left));
        renderer.SubmitBatch();
        renderer.SetUVNumerators(numerators[0], numerators[1]);
    }
    std::lock_guard<std::mutex> hold(gMutex);
    gSubmitted += quads.size();
    return int(quads.size());
}

int LastFrameQuads()
{
    std::lock_guard<std::mutex> hold(gMutex);
    return gLastFrame;
}

std::vector<FEDrawQuad> EndedQuads()
{
    std::lock_guard<std::mutex> hold(gMutex);
    return gEnded;
}

uint64_t SubmittedQuads()
{
    std::lock_guard<std::mutex> hold(gMutex);
    return gSubmitted;
}

void Reset()
{
    std::lock_guard<std::mutex> hold(gMutex);
    gDrawing.clear();
    gEnded.clear();
    gLastFrame = 0;
    gSubmitted = 0;
    gRendersRun = gRendersRecorded;
}

void RenderRecorded()
{
    std::lock_guard<std::mutex> hold(gMutex);
    ++gRendersRecorded;
}

void RenderRan()
{
    {
        std::lock_guard<std::mutex> hold(gMutex);
        ++gRendersRun;
    }
    gRendered.notify_all();
}

bool WaitForRecordedRenders(uint32_t limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> hold(gMutex);
    while (gRendersRun < gRendersRecorded) {
        // A render thread with no frame in flight (or gone) has run or dropped every render put
        // into a frame: none is left to wait for.
        if (eGetFrameFlag() == 0 || IsShellEventSignalled(kShellEventRenderFinished)) {
            gRendersRun = gRendersRecorded;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            gRendersRun = gRendersRecorded;
            return false;
        }
        gRendered.wait_for(hold, std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace FEDrawList
