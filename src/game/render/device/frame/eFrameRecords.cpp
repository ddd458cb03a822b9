// The frame program's records and their render-thread side.
#include "game/render/device/frame/eFrameRecords.h"

#include "game/core/util/CommandQueue.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eView.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/effects/eEffectsFrame.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/grade/AdVisibility.h"
#include "game/render/device/grade/MotionBlur.h"
#include "game/render/device/grade/eGradeFrame.h"
#include "game/render/device/sprites/XSpriteList.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<uint32_t> gBucketPasses{0};
std::atomic<uint32_t> gComposes{0};
std::atomic<float> gTransparentMs{0.0f};
std::chrono::steady_clock::time_point gTimerStart{};
// Deferred layers the program drew in place during the frame being drawn (render thread).
uint32_t gLayersInPlace = 0;
// The sprite-list slot of the skid and scrape pass being run (render thread).
int gSpriteSlot = 0;

struct SortBucketRecord {
    CommandRecord head;
    uint32_t zero[2];
    const eDrawView* view;
    int32_t slot;
    uint32_t kind;
    uint8_t firstPass;
    uint8_t sortFlag;
    uint8_t padding[2];
    int32_t spriteSlot;
    // The bucket's items when the pass was recorded: the pass covers those, not what the main
    // thread adds to the bucket for a later pass while this one is drawn.
    int32_t count;
};

void ExecuteSortBucket(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const SortBucketRecord*>(record);
    gSpriteSlot = r->spriteSlot;
    eExecuteSortBucket(r->view, r->slot, int(r->kind), r->firstPass, r->sortFlag, -1, r->count);
}

struct MarkerRecord {
    CommandRecord head;
    uint8_t step;
    uint8_t padding[3];
    int32_t a, b, c;
};

void ExecuteMarker(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const MarkerRecord*>(record);
    switch (eFrameStep(r->step)) {
    case eFrameStep::TimerStart:
        gTimerStart = std::chrono::steady_clock::now();
        break;
    case eFrameStep::TimerStop:
        gTransparentMs.store(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - gTimerStart).count(),
                             std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

struct DeferredLayerRecord {
    CommandRecord head;
    uint32_t zero[2];
    void* context;
    int32_t layer;
    uint8_t padding[4];
};

void ExecuteDeferredLayer(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const DeferredLayerRecord*>(record);
    if (r->layer < 0 || r->layer >= SimpleDeferredRenderer::kLayers)
        return;
    eGetSimpleDeferredRenderer().DrawLayer(r->context, r->layer);
    gLayersInPlace |= 1u << r->layer;
}

struct ComposeRecord {
    CommandRecord head;
    uint32_t flags;
    float colours[4];
    uint8_t overlay;
    uint8_t mirror;
    uint8_t padding[2];
};

// The first step of the composition: the back buffer into the scene texture, unfiltered.
void ExecuteComposeBegin(CommandRecord* record)
{
    (void)record;
    if (gD3DDevice != nullptr && gRenderTargets[0].surface != nullptr && gRenderTargets[1].surface != nullptr)
        gD3DDevice->StretchRect(gRenderTargets[0].surface, nullptr, gRenderTargets[1].surface, nullptr,
                                host::d3d9::D3DTEXF_NONE);
}

void ExecuteScreenCapture(CommandRecord*)
{
    eRunPendingScreenCapture();
}

void ExecuteComposeEnd(CommandRecord*)
{
    gLayersInPlace = 0;
    eEndDepthTextureFrame();
    gComposes.fetch_add(1, std::memory_order_relaxed);
}

struct MirrorRecord {
    CommandRecord head;
    uint8_t padding[16];
};

// The mirror's target cleared to the sky's haze before the mirror view draws over it.
constexpr uint32_t kMirrorClearColour = 0xFFA8BCD6u;

bool MirrorTargetReady()
{
    const eRenderTarget& t = gRenderTargets[kMirrorTargetId];
    return gD3DDevice != nullptr && t.surface != nullptr && gRenderTargets[0].surface != nullptr;
}

void ExecuteMirrorStart(CommandRecord*)
{
    if (!MirrorTargetReady())
        return;
    SetRenderTarget(&gRenderTargets[kMirrorTargetId], false, 0);
    gD3DDevice->Clear(0, nullptr, host::d3d9::D3DCLEAR_TARGET | host::d3d9::D3DCLEAR_ZBUFFER | host::d3d9::D3DCLEAR_STENCIL,
                      kMirrorClearColour, 1.0f, 0);
    SetRenderTarget(&gRenderTargets[0], false, 0);
}

void ExecuteMirrorViewBegin(CommandRecord*)
{
    if (MirrorTargetReady())
        SetRenderTarget(&gRenderTargets[kMirrorTargetId], false, 0);
}

void ExecuteMirrorViewEnd(CommandRecord*)
{
    if (MirrorTargetReady())
        SetRenderTarget(&gRenderTargets[0], false, 0);
}

struct DepthTextureRecord {
    CommandRecord head;
    uint8_t first;
    uint8_t padding[15];
};

// The depth views' passes run and the draws they handed the device (render thread), and the draw
// count when the pass being drawn began.
std::atomic<uint32_t> gDepthPasses{0};
std::atomic<uint32_t> gDepthDraws{0};
uint32_t gDepthDrawsAtBegin = 0;

void ExecuteDepthTextureBegin(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const DepthTextureRecord*>(record);
    if (gD3DDevice == nullptr || !eDepthTextureReady())
        return;
    if (r->first != 0)
        eTargetDepthTextureCleared();
    else
        eTargetDepthTexture();
    gDepthDrawsAtBegin = eGetDrawStats().drawn;
}

void ExecuteDepthTextureEnd(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const DepthTextureRecord*>(record);
    if (gD3DDevice == nullptr || !eDepthTextureReady() || gRenderTargets[0].surface == nullptr)
        return;
    gDepthPasses.fetch_add(1, std::memory_order_relaxed);
    gDepthDraws.fetch_add(eGetDrawStats().drawn - gDepthDrawsAtBegin, std::memory_order_relaxed);
    eResolveDepthTexture();
    SetRenderTarget(&gRenderTargets[0], false, 0);
    if (r->first != 0 && gRenderTargets[0].depth != nullptr)
        gD3DDevice->Clear(0, nullptr, host::d3d9::D3DCLEAR_ZBUFFER | host::d3d9::D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

template <class Record>
bool Add(Record& r, CommandRecord::Callback executor)
{
    return eAddFrameRecord(&r.head, executor, sizeof r);
}

} // namespace

bool eRecordSortBucketPass(const eDrawView* view, int slot, int kind, uint8_t firstPass, uint8_t sortFlag)
{
    SortBucketRecord r{};
    r.view = view;
    r.slot = slot;
    r.kind = uint32_t(kind);
    r.firstPass = firstPass;
    r.sortFlag = sortFlag;
    r.count = slot >= 0 && slot < cRenderSort::kSlots && kind >= 0 && kind < cRenderSort::kLayers
                  ? int32_t(eGetRenderSort().Bucket(slot, kind).Filled())
                  : 0;
    if (kind == RENDER_LAYER_SKIDS)
        r.spriteSlot = eGetSkidList(0).CurrentSlot();
    else if (kind == RENDER_LAYER_SCRAPES)
        r.spriteSlot = eGetSkidList(1).CurrentSlot();
    return Add(r, &ExecuteSortBucket);
}

bool eRecordShadowLayer(const eDrawView* view, int slot, int layer, int cascade)
{
    return eRecordDrawLayerSorted(view, slot, layer, cascade);
}

bool eRecordFrameMarker(eFrameStep step, int32_t a, int32_t b, int32_t c)
{
    MarkerRecord r{};
    r.step = uint8_t(step);
    r.a = a, r.b = b, r.c = c;
    return Add(r, &ExecuteMarker);
}

bool eRecordDeferredLayerPass(int layer)
{
    DeferredLayerRecord r{};
    r.context = nullptr;
    r.layer = layer;
    return Add(r, &ExecuteDeferredLayer);
}

bool eRecordMotionBlurRecord(int viewId, int kind, bool cameraCut)
{
    if (cameraCut)
        return false;
    const eView* view = eGetView(viewId);
    if (view == nullptr)
        return false;
    // The blur object takes the kinds of its camera-kind mask: kind 8 alone by default (the record
    // after the view's transparent passes), the cinematics' chosen kinds while they set the mask.
    if (kind <= 0 || !eGetMotionBlur().Accepts(uint32_t(kind)))
        return false;
    return eRecordMotionBlurChain(view, uint32_t(kind));
}

bool eRecordMirrorStart()
{
    MirrorRecord r{};
    return Add(r, &ExecuteMirrorStart);
}

bool eRecordMirrorViewBegin()
{
    MirrorRecord r{};
    return Add(r, &ExecuteMirrorViewBegin);
}

bool eRecordMirrorViewEnd()
{
    MirrorRecord r{};
    return Add(r, &ExecuteMirrorViewEnd);
}

bool eRecordDepthTextureBegin(bool first)
{
    DepthTextureRecord r{};
    r.first = first ? 1 : 0;
    return Add(r, &ExecuteDepthTextureBegin);
}

bool eRecordDepthTextureEnd(bool first)
{
    DepthTextureRecord r{};
    r.first = first ? 1 : 0;
    return Add(r, &ExecuteDepthTextureEnd);
}

uint32_t eDepthTexturePassesRun() { return gDepthPasses.load(std::memory_order_relaxed); }
uint32_t eDepthTextureDraws() { return gDepthDraws.load(std::memory_order_relaxed); }

bool eDepthTextureReady()
{
    const eRenderTarget& target = gRenderTargets[kDepthTextureTargetId];
    return target.surface != nullptr && target.texture != nullptr;
}

bool eRecordComposeFrame(uint32_t flags, bool overlay, bool mirror)
{
    ComposeRecord r{};
    r.flags = flags;
    r.overlay = overlay ? 1 : 0;
    r.mirror = mirror ? 1 : 0;
    bool ok = Add(r, &ExecuteComposeBegin);
    // The visual treatment composes the frame; a pending screen capture takes the picture as it
    // stands then; the overlay and screen-effect layers and the letterbox go over it after.
    eRecordGradeFrame();
    ComposeRecord capture{};
    ok = Add(capture, &ExecuteScreenCapture) && ok;
    eRecordEffectsLayers(mirror);
    ComposeRecord end{};
    ok = Add(end, &ExecuteComposeEnd) && ok;
    return ok;
}

void eDrawLensFlareSprite(const LensFlareSprite& s)
{
    ePoly poly;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        poly.corners[i][0] = s.centre[0] + signs[i][0] * s.axis0.x + signs[i][1] * s.axis1.x;
        poly.corners[i][1] = s.centre[1] + signs[i][0] * s.axis0.y + signs[i][1] * s.axis1.y;
        poly.corners[i][2] = 0.999f;
        poly.corners[i][3] = 1.0f;
        for (int c = 0; c < 4; ++c)
            poly.colours[i][c] = s.colour[c];
    }
    SimpleDeferredRenderer& renderer = eGetSimpleDeferredRenderer();
    renderer.Begin(kPrimTriangleList, 8, RENDER_LAYER_UNKNOWN);
    renderer.SetFlags(8);
    if (s.texture != nullptr)
        renderer.SetTexture(s.texture);
    renderer.AddPoly(poly);
    renderer.EndPrimitive();
}

namespace {

// One item of the passes that draw by usage transparency. An ad element's draw (draw flag
// kDrawAdElement, its element key as the record's extra value) is counted by an occlusion query of
// the ad visibility queries begun before it and ended after it: the queries' manager begins at most
// 35 a frame (and none while one is open), so further ad elements are drawn unmeasured.
void DrawMeasuredItem(cRenderSort& sort, const eDrawView* view, const eSortItem& item)
{
    const eDataRender* record = sort.ItemRecord(item);
    IGAQuery* query = nullptr;
    if (record != nullptr && (record->flags & kDrawAdElement) != 0 && record->extra != 0)
        // Video option 2, the anti-aliasing level, gives the query its divisor.
        query = eGetAdQueryManager().BeginElement(record->extra, GetRenderDisplayConfig().GetOption(2));
    sort.DrawSortItem(view, item);
    if (query != nullptr)
        eGetAdQueryManager().EndElement();
}

} // namespace

void eExecuteSortBucket(const eDrawView* view, int slot, int kind, uint8_t firstPass, uint8_t sortFlag, int start,
                        int end)
{
    if (slot < 0 || slot >= cRenderSort::kSlots || kind < 0 || kind >= cRenderSort::kLayers)
        return;
    gBucketPasses.fetch_add(1, std::memory_order_relaxed);
    cRenderSort& sort = eGetRenderSort();
    // A pass that ends at a recorded count covers the bucket's items up to it (the items it held
    // when it was recorded), sorting included; -1: every item it holds now.
    const int32_t count = end < 0 ? -1 : end;
    // The depth and shadow layers and the environment layers have draws of their own.
    switch (kind) {
    case RENDER_LAYER_WORLD_ZPREPASS:
    case RENDER_LAYER_CARSZPREP:
        sort.DrawLayerFiltered(view, slot, kind, firstPass, count);
        return;
    case RENDER_LAYER_CARS_SHADOW:
    case RENDER_LAYER_WORLD_SHADOW:
    case RENDER_LAYER_WORLDMODEL_SHADOW:
        sort.DrawLayerSorted(view, slot, kind, eGetCascadeValue(), count);
        return;
    case RENDER_LAYER_SKY_ENV:
    case RENDER_LAYER_WORLD_ENV:
        sort.DrawLayerPlain(view, slot, kind, count);
        return;
    default:
        break;
    }
    eSortBucket& bucket = sort.Bucket(slot, kind);
    const uint32_t filled = count < 0 ? bucket.Filled() : std::min(uint32_t(count), bucket.capacity);
    if (sortFlag != 0)
        SortItems(bucket.items, filled);
    const uint32_t first = uint32_t(std::max(start, 0));
    const uint32_t last = end == -1 ? filled : std::min(uint32_t(std::max(end, 0)), filled);
    switch (kind) {
    case RENDER_LAYER_SKY: {
        const int32_t mode = eGetFrameProgramSettings().drawMode;
        if (view != nullptr && (mode == 1 || mode == 2))
            for (uint32_t i = first; i < last; ++i)
                sort.DrawSortItem(view, bucket.items[i]);
        break;
    }
    case RENDER_LAYER_WORLD:
    case RENDER_LAYER_WORLDMODELS:
    case RENDER_LAYER_GPS:
    case RENDER_LAYER_CARS:
    case RENDER_LAYER_DEBUG:
        if (view != nullptr)
            for (uint32_t i = first; i < last; ++i)
                if (sort.ItemTransparency(bucket.items[i]) == firstPass)
                    DrawMeasuredItem(sort, view, bucket.items[i]);
        break;
    case RENDER_LAYER_SKIDS:
    case RENDER_LAYER_SCRAPES:
        if (view != nullptr && last > first) {
            XSpriteList& list = eGetSkidList(kind == RENDER_LAYER_SKIDS ? 0 : 1);
            if (list.Enabled() && list.Count(gSpriteSlot) != 0)
                list.DrawInView(&RenderViews::SnapshotOf(view->id), gSpriteSlot);
        }
        break;
    case RENDER_LAYER_PARTICLES:
    case RENDER_LAYER_PARTICLES_MISC:
        if (view != nullptr)
            for (uint32_t i = first; i < last; ++i)
                sort.DrawSortItem(view, bucket.items[i]);
        break;
    case RENDER_LAYER_WORLDMODELS_MISC:
    case RENDER_LAYER_CARS_AMBIENT_SHADOW:
    case RENDER_LAYER_CARS_NAMESET:
    case RENDER_LAYER_DEBUG_MISC:
        // Entries name layers of the simple deferred renderer.
        for (uint32_t i = first; i < last; ++i) {
            const int32_t layer = int32_t(bucket.items[i].w[2]);
            if (layer >= 0 && layer < SimpleDeferredRenderer::kLayers && (gLayersInPlace & (1u << layer)) == 0) {
                eGetSimpleDeferredRenderer().DrawLayer(nullptr, layer);
                gLayersInPlace |= 1u << layer;
            }
        }
        break;
    default:
        break;
    }
    eGetInstanceRenderQueue().Flush();
}

uint32_t eSortBucketPassesRun() { return gBucketPasses.load(std::memory_order_relaxed); }
uint32_t eComposesRun() { return gComposes.load(std::memory_order_relaxed); }
float eTransparentPassMs() { return gTransparentMs.load(std::memory_order_relaxed); }

void eResetFrameRecordCounts()
{
    gBucketPasses = 0;
    gComposes = 0;
    gLayersInPlace = 0;
}

bool eDeferredLayerDrawnInPlace(int layer)
{
    return layer >= 0 && layer < 32 && (gLayersInPlace & (1u << layer)) != 0;
}
