#pragma once
// RenderWorld: the object installed behind Seam<IRenderWorld>. It owns the track streamer and its
// memory and answers the streamer's calls itself; the calls of the region's world data (visible
// sections, zones, markers, regions) and of the scenery go to parts: small IRenderWorld objects
// of their own, registered by slot at start-up (RegisterPart) and made by the render world the
// first time a call needs them. A call whose part is not registered answers with IRenderWorld's
// do-nothing default.
//
// Which slot answers what:
//   kWorldDataPart: FindVisibleSection, FindRaceRegion, FinishRegionBundle, FindTrackMarker,
//                   FindTrackMarkerAt, SetDynamicRegionZones, FindZone, FindResetZone,
//                   IsInNoResetArea, ResetWorldState (its share)
//   kSceneryPart:   HasSceneryGroup, EnableSceneryGroup, DisableSceneryGroup, EnableSceneryGroups,
//                   ApplySceneryGroupChanges, Get/SetSceneryInstanceFlags, GetSceneryInstanceModel,
//                   FindPartsRecord, HasSolid, ResetWorldState (its share)
//   kAssetsPart:    DispatchPendingRequests, PostLoadFixup, the streaming and
//                   solid packs, RunDemonstrationSetup, ReleaseRaceResources, TimeOfDay,
//                   SelectLighting, the scene settings
// The render world answers two effect calls itself: StopAllEffects stops every running particle
// effect, and KillCarSmoke stops the cars' smoke through the car render's answer (SetCarSmokeKill).
// A part may also hand the streamer its world data (Streamer().SetWorld / SetSceneryGroups) when
// it is made.
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/TrackStreamer.h"

#include <cstdint>
#include <memory>

class RenderWorld : public IRenderWorld {
public:
    enum PartSlot { kWorldDataPart = 0, kSceneryPart = 1, kAssetsPart = 2, kPartCount = 3 };
    using PartFactory = std::unique_ptr<IRenderWorld> (*)(RenderWorld& world);
    // Registers the factory of a slot (a later registration replaces an earlier) and returns the
    // one it replaced; safe from static initialisers.
    static PartFactory RegisterPart(PartSlot slot, PartFactory factory);
    // The car render's answer to KillCarSmoke (stops every car's smoke); safe from static
    // initialisers. Null: the call does nothing.
    static void SetCarSmokeKill(void (*kill)());
    // The installed render world, or null.
    static RenderWorld* Instance();

    // The streaming pool's size when the game asks for it (SetTrackStreamerMemory): the asked
    // size unless overridden here (tests and small machines; the setting "NIGHTRUN_STREAM_POOL_KB"
    // in the environment overrides it at install); 0 restores the asked size.
    static void SetPoolBytesOverride(uint32_t bytes);
    // Stand-in record: how often a finished load asked for the sky parameters to be refreshed.
    static int SkyRefreshCount();
    // Drivable sections that came in without their world collision pack (each is named once on
    // standard error, with the stream file: cars cannot drive there).
    static int SectionsWithoutCollision();
    // Checks a drivable section that has just been activated for its world collision pack.
    static void CheckSectionCollision(int32_t number);

    std::string DescribeRun() override;

    RenderWorld();
    ~RenderWorld() override;

    // Installs this object behind the seam (and its streamer as the current one); Uninstall puts
    // back what was there.
    void Install();
    void Uninstall();

    TrackStreamer& Streamer() { return *mStreamer; }
    // The part of a slot, made on first use; null when none is registered.
    IRenderWorld* Part(PartSlot slot);

    // ---- the streamer ----
    void ServiceTrackStreamer() override;
    bool TrackStreamerMustBlock() override;
    void StreamAround(const bVector3& world) override;
    void InvalidateStreamingPositions() override;
    void SetStreamingPositionFromView(int entry, const bVector3& position, const bVector3& velocity,
                                      const bVector3& forward) override;
    bool IsStreamerLoading() override;
    bool WaitForStreamerLoading() override;
    bool FindStreamingSection(int32_t number, int32_t* state) override;
    int32_t SectionStride() override;
    void SetStreamerMemoryBorrower(const char* owner) override;
    void ClearStreamerMemoryBorrower() override;
    void SetTrackStreamerMemory(uint32_t bytes) override;
    void InitTrackStreamer(const char* streamFile, bool flag) override;
    void StopTrackStreamer() override;
    void FreeStreamerSections() override;
    void MakeStreamerSpace(uint32_t bytes) override;
    void RestartStreamingAt(float x, float y) override;
    void RegisterStreamerBuffer(void* buffer, std::size_t size) override;

    // ---- world data part ----
    int32_t FindVisibleSection(float x, float y) override;
    const char* FindRaceRegion() override;
    void FinishRegionBundle() override;
    bool FindTrackMarker(const char* name, float position[3]) override;
    bool FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out) override;
    void SetDynamicRegionZones(float x, float y, bool enable) override;
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override;
    bool FindResetZone(int32_t type, float x, float y, ResetZonePlace* out) override;
    bool IsInNoResetArea(const bVector3& point, const bVector3& direction) override;
    void ResetWorldState() override;

    // ---- scenery part ----
    bool HasSceneryGroup(uint32_t nameHash) override;
    void EnableSceneryGroup(uint32_t nameHash, int flag) override;
    void DisableSceneryGroup(uint32_t nameHash) override;
    void EnableSceneryGroups(const uint32_t* nameHashes, const uint8_t* flags, int count) override;
    void ApplySceneryGroupChanges() override;
    bool GetSceneryInstanceFlags(int32_t instance, uint16_t* flags) override;
    void SetSceneryInstanceFlags(int32_t instance, uint16_t keep, uint16_t set) override;
    bool GetSceneryInstanceModel(int32_t instance, uint32_t* renderKey, const PropPartsRecord** parts) override;
    const PropPartsRecord* FindPartsRecord(uint32_t renderKey) override;
    bool HasSolid(uint32_t renderKey) override;

    // ---- assets part ----
    void DispatchPendingRequests() override;
    void PostLoadFixup() override;
    uint32_t FrameBufferSize() override;
    void SetupFrameBuffers(uint32_t totalBytes, uint32_t allocationFlags) override;
    void ReleaseFrameBuffers() override;
    void LoadStreamingPack(const char* name, const char* category) override;
    void WaitUntilPackLoaded(const char* name) override;
    void SetStreamingTexturePool(int32_t pool) override;
    bool SolidPackLoading() override;
    bool TexturePackLoading() override;
    void UnloadSolidPack(const char* name) override;
    void RunDemonstrationSetup() override;
    void ReleaseRaceResources() override;
    int32_t TimeOfDay() override;
    void SelectLighting(const char* name) override;
    void SetRainOverride(float value) override;
    void SetSceneDetail(int level) override;
    void SetLightRigRow(int table, int row, bool on, const float values[6]) override;
    void SetSceneSpotLight(float value, int32_t mode) override;
    bool GetSceneSpotLight(float* value, int32_t* mode) override;
    void KillCarSmoke() override;
    void StopAllEffects() override;

private:
    IRenderWorld& PartOr(PartSlot slot);

    std::unique_ptr<TrackStreamer> mStreamer;
    std::unique_ptr<IRenderWorld> mParts[kPartCount];
    bool mTriedPart[kPartCount] = {};
    IRenderWorld mNoPart;
    uint8_t* mPoolMemory = nullptr;
    uint32_t mPoolBytes = 0;
    // Frames in which the cameras handed the streamer their positions.
    int mCameraFeeds = 0;
    IRenderWorld* mPrevious = nullptr;
    TrackStreamer* mPreviousStreamer = nullptr;
    bool mInstalled = false;
    // The scene spotlight's parameters, as the scene's spotlight event last set them.
    bool mSpotLightSet = false;
    float mSpotLightValue = 0.0f;
    int32_t mSpotLightMode = 0;
};
