#pragma once
// What the rest of the game asks of the render assets, the track streamer and the world render:
// pending asset requests, the streamer and its memory, streaming packs, the per-frame allocation
// buffers, the race region, scenery groups, world zones, lighting and time of day, the scene
// settings (rain, detail, light rigs, spotlight) and running render effects. Reached through
// Seam<IRenderWorld>; the methods below are the do-nothing default used while the render world is
// absent: no pack is loading, no region, marker or scenery group exists.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The render side's record of a prop's parts: part i has a name key, its parent part (-1 for the
// root) and the key of its render record (0 for none).
struct PropPart {
    uint32_t nameKey = 0;
    int32_t parent = -1;
    uint32_t renderKey = 0;
};
struct PropPartsRecord {
    const PropPart* parts = nullptr;
    int32_t count = 0;
};

class IRenderWorld {
public:
    static constexpr const char* kSubsystem = "render world and track streamer";
    virtual ~IRenderWorld() = default;

    // What the track streamer did in this process, for the run report ("" while absent).
    virtual std::string DescribeRun() { return std::string(); }

    // ---- per frame ----
    // DispatchPendingRequests: the render assets' pending load requests.
    virtual void DispatchPendingRequests() {}
    // TrackStreamer::Service.
    virtual void ServiceTrackStreamer() {}
    // True while the track streamer must hold the game (it is behind).
    virtual bool TrackStreamerMustBlock() { return false; }
    // Centres the track streamer on a world position and starts loading around it.
    virtual void StreamAround(const bVector3& world) { (void)world; }
    // The cameras' streaming positions, dropped and refilled every frame: TrackStreamer's
    // InvalidatePositions and SetPositionFromView (render space; entry 0 the first player view).
    virtual void InvalidateStreamingPositions() {}
    virtual void SetStreamingPositionFromView(int entry, const bVector3& position, const bVector3& velocity,
                                              const bVector3& forward)
    {
        (void)entry, (void)position, (void)velocity, (void)forward;
    }
    // True while the streamer still loads sections.
    virtual bool IsStreamerLoading() { return false; }
    // TrackStreamer::WaitForLoading: services the streamer until its section loads finish; true
    // when it had to wait.
    virtual bool WaitForStreamerLoading() { return false; }
    // The number of the visible section at a world position (x, y), or -1 for none.
    virtual int32_t FindVisibleSection(float x, float y) { (void)x, (void)y; return -1; }
    // Whether the streamer keeps a record of section `number`, and its state (4 = loaded).
    virtual bool FindStreamingSection(int32_t number, int32_t* state) { (void)number, (void)state; return false; }
    // The streamer's section-number stride.
    virtual int32_t SectionStride() { return 0; }
    // Lends the track streamer's memory to the named owner.
    virtual void SetStreamerMemoryBorrower(const char* owner) { (void)owner; }
    virtual void ClearStreamerMemoryBorrower() {}
    // Hands a loaded buffer to the track streamer.
    virtual void RegisterStreamerBuffer(void* buffer, std::size_t size) { (void)buffer, (void)size; }
    // ePostLoadFixup.
    virtual void PostLoadFixup() {}

    // ---- memory, packs and the streamer ----
    // The per-frame allocation buffers: their total size (0 when none) and their set-up as two
    // halves of `totalBytes`; release frees them.
    virtual uint32_t FrameBufferSize() { return 0; }
    virtual void SetupFrameBuffers(uint32_t totalBytes, uint32_t allocationFlags)
    {
        (void)totalBytes, (void)allocationFlags;
    }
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
    virtual void InitTrackStreamer(const char* streamFile, bool flag) { (void)streamFile, (void)flag; }
    virtual void StopTrackStreamer() {}
    virtual void FreeStreamerSections() {}
    // TrackStreamer::MakeSpace.
    virtual void MakeStreamerSpace(uint32_t bytes) { (void)bytes; }
    // Restarts track streaming around a position given by two coordinates.
    virtual void RestartStreamingAt(float x, float y) { (void)x, (void)y; }

    // ---- the race's region and world ----
    // The region record chosen for the race: its name, or null when there is none.
    virtual const char* FindRaceRegion() { return nullptr; }
    virtual void FinishRegionBundle() {}
    // The track streamer's demonstration set-up, run when the race "e3demo" starts.
    virtual void RunDemonstrationSetup() {}
    virtual void ReleaseRaceResources() {}
    // Finds a track marker; false when there is none.
    virtual bool FindTrackMarker(const char* name, float position[3]) { (void)name, (void)position; return false; }
    // The n-th (from 0) track marker of the current region (or of every region) whose name hash
    // (bStringHash) is `nameHash`: its world position and its heading as a 16-bit fraction of a
    // turn. False when fewer markers have that name.
    struct TrackMarkerPlace {
        bVector3 position{0.0f, 0.0f, 0.0f};
        uint16_t angle = 0;
    };
    virtual bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out)
    {
        (void)nameHash, (void)n, (void)out;
        return false;
    }
    // Scenery groups by the string hash of their name: present on the track; SceneryGroup::Enable
    // (with its flag) and SceneryGroup::Disable.
    virtual bool HasSceneryGroup(uint32_t nameHash) { (void)nameHash; return false; }
    virtual void EnableSceneryGroup(uint32_t nameHash, int flag) { (void)nameHash, (void)flag; }
    virtual void DisableSceneryGroup(uint32_t nameHash) { (void)nameHash; }
    // A whole map of groups on in one call (name hash i with flag i), and the pending switches
    // applied to the scenery.
    virtual void EnableSceneryGroups(const uint32_t* nameHashes, const uint8_t* flags, int count)
    {
        for (int i = 0; i < count; ++i)
            EnableSceneryGroup(nameHashes[i], flags[i]);
    }
    virtual void ApplySceneryGroupChanges() {}
    // Marks every world zone of type 10 that contains the point (x, y) enabled or disabled.
    virtual void SetDynamicRegionZones(float x, float y, bool enable) { (void)x, (void)y, (void)enable; }
    // The first world zone of `type` (1 "RESET_TO_POINT", 2 "GUIDED_RESET", ...) whose polygon
    // contains the map point (x, y) (a world position's (z, -x)): the reset point and direction it
    // carries, in map coordinates. False when no zone of the type contains the point.
    struct ResetZonePlace {
        float x = 0.0f, y = 0.0f;   // reset point
        float dx = 0.0f, dy = 0.0f; // reset direction
    };
    // WorldZoneManager::FindZone: the next world zone of `type` after `previous` (from the first
    // when null) whose polygon contains the map point (x, y) (a world position's (z, -x)); null when
    // no further zone does. Types the vehicle AI asks for: 3 (hidden from a helicopter's sight),
    // 8 (hiding zones), 9 (traffic patterns: the name key is the string hash of a pattern
    // collection's name), 13 (no spawning), 14 (pursuit triggers), 15 (highways).
    struct WorldZone {
        int32_t type = 0;
        uint32_t nameKey = 0;
        float height = 0.0f;
    };
    virtual const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous)
    {
        (void)x, (void)y, (void)type, (void)previous;
        return nullptr;
    }
    virtual bool FindResetZone(int32_t type, float x, float y, ResetZonePlace* out)
    {
        (void)type, (void)x, (void)y, (void)out;
        return false;
    }
    // The world's no-reset areas: whether a road point with its direction lies inside one of them
    // (a car is never put back on the road there).
    virtual bool IsInNoResetArea(const bVector3& point, const bVector3& direction)
    {
        (void)point, (void)direction;
        return false;
    }
    // ResetWorldState: props, breakables, render connections and scenery reset for the game mode.
    virtual void ResetWorldState() {}
    virtual int32_t TimeOfDay() { return 0; }
    virtual void SelectLighting(const char* name) { (void)name; }

    // ---- scene settings and effects ----
    // Marks the rain override active and stores its value.
    virtual void SetRainOverride(float value) { (void)value; }
    // The scene detail level: 0 to 3, or -1 for the normal level.
    virtual void SetSceneDetail(int level) { (void)level; }
    // Row `row` (0 to 3) of light-rig table `table` (0 to 2): an on flag and six values.
    virtual void SetLightRigRow(int table, int row, bool on, const float values[6])
    {
        (void)table, (void)row, (void)on, (void)values;
    }
    // The scene spotlight's parameters, kept until the next are set: a value and a mode (1 on,
    // 2 off, any other automatic). The getter is false while none were set.
    virtual void SetSceneSpotLight(float value, int32_t mode) { (void)value, (void)mode; }
    virtual bool GetSceneSpotLight(float* value, int32_t* mode)
    {
        (void)value, (void)mode;
        return false;
    }
    // Stops the cars' smoke effects; stops every running particle effect.
    virtual void KillCarSmoke() {}
    virtual void StopAllEffects() {}

    // ---- the world's scenery instances that props stand for ----
    // The 16-bit state of a world scenery instance (bit 0x8 hidden by props, 0x10 removed by the
    // world); false when the instance does not exist.
    virtual bool GetSceneryInstanceFlags(int32_t instance, uint16_t* flags)
    {
        (void)instance, (void)flags;
        return false;
    }
    // flags = (flags & keep) | set, in the record and the render side's copy.
    virtual void SetSceneryInstanceFlags(int32_t instance, uint16_t keep, uint16_t set)
    {
        (void)instance, (void)keep, (void)set;
    }
    // The instance's render key (the first non-null of its four model slots, 0 when all are null)
    // and its parts record (null for none); false when the instance does not exist.
    virtual bool GetSceneryInstanceModel(int32_t instance, uint32_t* renderKey, const PropPartsRecord** parts)
    {
        (void)instance, (void)renderKey, (void)parts;
        return false;
    }
    // The parts record of a render key, or null; whether the render key has a solid.
    virtual const PropPartsRecord* FindPartsRecord(uint32_t renderKey) { (void)renderKey; return nullptr; }
    virtual bool HasSolid(uint32_t renderKey) { (void)renderKey; return false; }
};
