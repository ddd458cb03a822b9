/*
 * Connects the sprite manager and the instance render manager to the renderer's hooks, so that
 * frame start, buffer creation, reset and shutdown reach them. Drawing goes another way:
 * eRecordSpriteDraw adds a frame record, and ExecuteSpriteDraw draws from the sprite manager's
 * state when that record is run.
 */
#include "game/render/device/sprites/SpriteHooks.h"

#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/sprites/InstanceRenderManager.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include <cstdio>

namespace {

// The release hook that was set before ours; SpriteReleaseOnShutdown calls it last, so it still
// gets its turn.
void (*gSpriteNextDeviceRelease)() = nullptr;
uint32_t gSpriteBufferCreations = 0;

// Counts successful creations only, which after a device reset can be more than one.
void SpriteCreateBuffers()
{
    if (eGetSpriteManager().CreateBuffers(gD3DDevice, 0, kSpriteCapacity))
        ++gSpriteBufferCreations;
}

void SpriteReleaseOnShutdown()
{
    eGetSpriteManager().ReleaseBuffers();
    eGetInstanceRenderManager().ReleaseBuffer();
    eGetInstanceRenderManager().SetDevice(nullptr);
    if (gSpriteNextDeviceRelease != nullptr)
        gSpriteNextDeviceRelease();
}

// The head must stay the first member, because ExecuteSpriteDraw casts the CommandRecord pointer
// back to this type.
struct SpriteDrawRecord {
    CommandRecord head;
    int32_t view;
    uint8_t padding[12];
};
static_assert(sizeof(SpriteDrawRecord) == 32);

void ExecuteSpriteDraw(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const SpriteDrawRecord*>(record);
    // The record carries just the view number; the snapshot is looked up when the record runs.
    eGetSpriteManager().Draw(&RenderViews::SnapshotOf(r->view));
}

} // namespace

void eRecordSpriteDraw()
{
    SpriteDrawRecord r{};
    r.view = EVIEW_PLAYER1;
    eAddFrameRecord(&r.head, ExecuteSpriteDraw, sizeof r);
}

void eInstallSpriteHooks()
{
    eSetRenderHook(eRenderHook::SpriteBeginFrame, [] { eGetSpriteManager().BeginFrame(); });
    eSetRenderHook(eRenderHook::AdvanceInstancedMeshes, &TemplateInstancedMesh::AdvanceAll);
    eSetRenderHook(eRenderHook::CreateSpriteBuffers, &SpriteCreateBuffers);
    eSetRenderHook(eRenderHook::ReleaseSpriteBuffers, [] { eGetSpriteManager().ReleaseBuffers(); });
    eSetRenderHook(eRenderHook::CreateInstanceBuffer, [] { eGetInstanceRenderManager().CreateBuffer(gD3DDevice); });
    eSetRenderHook(eRenderHook::ReleaseInstanceBuffer, [] { eGetInstanceRenderManager().ReleaseBuffer(); });
    eSetInstanceRenderQueue(&eGetInstanceRenderManager());
    eDeviceHooks hooks = eGetDeviceHooks();
    // Without this test a second installation would save our own function as the next one, and
    // shutdown would call itself without end.
    if (hooks.releaseTextureLists != &SpriteReleaseOnShutdown) {
        gSpriteNextDeviceRelease = hooks.releaseTextureLists;
        hooks.releaseTextureLists = &SpriteReleaseOnShutdown;
        eSetDeviceHooks(hooks);
    }
}

std::string eDescribeSprites()
{
    const eSpriteManagerPC& s = eGetSpriteManager();
    const cInstanceRenderManager& i = eGetInstanceRenderManager();
    char text[256];
    // Text beyond 255 characters would be cut off, not written past the buffer.
    std::snprintf(text, sizeof text,
                  "sprites: buffers made %u time(s), %u sprite draw(s), %u additive and %u blended sprite(s) "
                  "dropped; instancing: %u batch flush(es), at most %u instance(s) per draw",
                  gSpriteBufferCreations, s.DrawsIssued(), s.Dropped(0), s.Dropped(1), i.Flushes(),
                  i.MaxInstancesPerDraw());
    return text;
}
