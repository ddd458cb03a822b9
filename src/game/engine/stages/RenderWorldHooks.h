#pragma once
// What the stage lists need of the render assets, the track streamer and the world render: the
// per-frame allocation buffers, packs, the region record, lighting, scenery and streaming. The
// post-load fix-up is the engine loop's (Engine::IRenderWorld) and whether the streamer is still
// loading is the generic stages' (GameFlow::TrackStreamerLoading).
//
// The interface's own methods are the one default while the render world is not installed: they
// do nothing; no pack is loading, no region, marker or scenery group exists.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

class IRenderWorld {
public:
    virtual ~IRenderWorld() = default;
    // The per-frame allocation buffers: their total size (0 when none) and their set-up as two
    // halves of `totalBytes`; release frees them.
    virtual uint32_t FrameBufferSize() { return 0; }
    virtual void SetupFrameBuffers(uint32_t totalBytes, uint32_t allocationFlags) { (void)totalBytes, (void)allocationFlags; }
    virtual void ReleaseFrameBuffers() {}
    // Hands the track streamer its memory block.
    virtual void SetTrackStreamerMemory(uint32_t bytes) { (void)bytes; }
    // eStreamingPackManager::LoadPack and WaitUntilLoaded.
    virtual void LoadStreamingPack(const char* name, const char* category) { (void)name, (void)category; }
    virtual void WaitUntilPackLoaded(const char* name) { (void)name; }
    virtual void SetStreamingTexturePool(int32_t pool) { (void)pool; }
    virtual bool SolidPackLoading() { return false; }
    virtual bool TexturePackLoading() { return false; }
    virtual void UnloadSolidPack(const char* name) { (void)name; }

    // The region record chosen for the race: its name, or null when there is none.
    virtual const char* FindRaceRegion() { return nullptr; }
    virtual void FinishRegionBundle() {}
    virtual void InitTrackStreamer(const char* streamFile, bool flag) { (void)streamFile, (void)flag; }
    virtual bool HasSceneryGroup(const char* name) { (void)name; return false; }
    virtual void EnableSceneryGroup(const char* name) { (void)name; }
    virtual int32_t TimeOfDay() { return 0; }
    virtual void SelectLighting(const char* name) { (void)name; }

    virtual void StopTrackStreamer() {}
    virtual void ReleaseRaceResources() {}
    virtual void FreeStreamerSections() {}
    // TrackStreamer::MakeSpace.
    virtual void MakeStreamerSpace(uint32_t bytes) { (void)bytes; }
    // Finds a track marker; false when there is none.
    virtual bool FindTrackMarker(const char* name, float position[3]) { (void)name, (void)position; return false; }
    // Restarts track streaming around a position given by two coordinates.
    virtual void RestartStreamingAt(float x, float y) { (void)x, (void)y; }
};

using RenderWorld = Engine::ServiceSlot<IRenderWorld>;

} // namespace FlowHooks
