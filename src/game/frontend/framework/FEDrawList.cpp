#include "game/frontend/framework/FEDrawList.h"

#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace FEDrawList {
namespace {

std::mutex gMutex;
thread_local int32_t gThreadLayer = FEDrawList::kUILayer;
static_assert(FEDrawList::kUILayer == SimpleDeferredRenderer::kFrontEndLayer, "the screens draw over the mirror");
static_assert(FEDrawList::kHudLayer < SimpleDeferredRenderer::kFrontEndLayer, "the HUD draws under the mirror");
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
// them, the colour on every corner (or each corner's own colour for a shaded quad).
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
        const uint32_t colour = q.shaded ? q.cornerColours[c] : q.colour;
        poly.colours[c][0] = uint8_t(colour >> 16);
        poly.colours[c][1] = uint8_t(colour >> 8);
        poly.colours[c][2] = uint8_t(colour);
        poly.colours[c][3] = uint8_t(colour >> 24);
    }
    return poly;
}

// A world quad (a name label over a car) as the first player's camera sees it, on the stage: its
// corners projected through the view's view-projection (row vectors). A world text's up axis
// points up in the world, so its glyphs' tops are at corner + up: that corner becomes the stage
// quad's corner and its up axis points down the stage. False when a corner lies behind the camera.
bool ProjectToStage(const FEDrawQuad& q, const bMatrix4& viewProjection, bool widescreen, FEDrawQuad* out)
{
    const float width = widescreen ? 1280.0f : 960.0f;
    const float left = (width - 640.0f * kStageScale) * 0.5f;
    float at[3][2];
    const float steps[3][2] = {{0, 1}, {1, 1}, {0, 0}};
    for (int c = 0; c < 3; ++c) {
        float p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = q.corner[k] + q.right[k] * steps[c][0] + q.up[k] * steps[c][1];
        const bMatrix4& m = viewProjection;
        const float x = p[0] * m.v0.x + p[1] * m.v1.x + p[2] * m.v2.x + m.v3.x;
        const float y = p[0] * m.v0.y + p[1] * m.v1.y + p[2] * m.v2.y + m.v3.y;
        const float w = p[0] * m.v0.w + p[1] * m.v1.w + p[2] * m.v2.w + m.v3.w;
        if (!(w > 1e-3f) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        // Clip space to the virtual screen, then to the stage.
        at[c][0] = (((x / w) + 1.0f) * 0.5f * width - left) / kStageScale;
        at[c][1] = ((1.0f - (y / w)) * 0.5f * 720.0f) / kStageScale;
    }
    *out = q;
    out->space = FEDrawQuad::kStage;
    out->corner[0] = at[0][0], out->corner[1] = at[0][1], out->corner[2] = 0.0f;
    out->right[0] = at[1][0] - at[0][0], out->right[1] = at[1][1] - at[0][1], out->right[2] = 0.0f;
    out->up[0] = at[2][0] - at[0][0], out->up[1] = at[2][1] - at[0][1], out->up[2] = 0.0f;
    // Far off the stage (a label beside the camera): not drawn.
    for (int c = 0; c < 3; ++c)
        if (std::fabs(at[c][0]) > 4096.0f || std::fabs(at[c][1]) > 4096.0f)
            return false;
    return true;
}

} // namespace

LayerScope::LayerScope(int32_t layer) : mPrevious(gThreadLayer) { gThreadLayer = layer; }
LayerScope::~LayerScope() { gThreadLayer = mPrevious; }

bool Add(const FEDrawQuad& quad)
{
    std::lock_guard<std::mutex> hold(gMutex);
    if (int(gDrawing.size()) >= kMaxQuads)
        return false;
    gDrawing.push_back(quad);
    if (gDrawing.back().layer < 0 || gDrawing.back().layer >= SimpleDeferredRenderer::kLayers)
        gDrawing.back().layer = gThreadLayer;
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
    // The world's quads as the first player's view sees them now.
    const eView* view = eGetView(EVIEW_PLAYER1);
    size_t kept = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
        FEDrawQuad q = quads[i];
        if (q.space == FEDrawQuad::kWorld &&
            (view == nullptr || !ProjectToStage(q, view->Matrices().viewProjection, renderer.Widescreen(), &q)))
            continue;
        quads[kept++] = q;
    }
    const size_t all = quads.size();
    quads.resize(kept);
    for (size_t i = 0; i < quads.size();) {
        if (quads[i].space != FEDrawQuad::kStage) {
            ++i;
            continue;
        }
        const uint32_t key = quads[i].texture;
        const int32_t layer = quads[i].layer;
        eTextureInfo* texture = TextureOf(key);
        renderer.Begin(kPrimTriangleList, 0, layer);
        if (texture != nullptr) {
            renderer.SetUVNumerators(float(texture->width), float(texture->height));
            renderer.SetTexture(texture);
        }
        for (; i < quads.size() &&
               (quads[i].space != FEDrawQuad::kStage || (quads[i].texture == key && quads[i].layer == layer));
             ++i)
            if (quads[i].space == FEDrawQuad::kStage)
                renderer.AddPoly(PolyOf(quads[i], left));
        renderer.SubmitBatch();
        renderer.SetUVNumerators(numerators[0], numerators[1]);
    }
    std::lock_guard<std::mutex> hold(gMutex);
    gSubmitted += all;
    return int(all);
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
