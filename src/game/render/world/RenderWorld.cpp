/*
 * Serves the game's world-rendering calls from one object that owns a TrackStreamer, the
 * streamer's memory pool and a set of parts built on demand. The constructor connects the streamer
 * to the file queue, the frame counter and the region data; Install then makes the object and its
 * streamer current, and Uninstall puts the earlier ones back. World data, scenery and asset calls
 * are mostly passed on to the matching part. The part factories, the pool override and the run
 * counters belong to the whole program, not to one RenderWorld.
 */
#include "game/render/world/RenderWorld.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/QueuedFile.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/TrackStreamerWorld.h"
#include "game/render/world/WorldEvent.h"
#include "game/render/world/WorldModel.h"
#include "game/render/world/WorldServices.h"
#include "game/world/WCollisionAssets.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

RenderWorld::PartFactory gRenderWorldFactories[RenderWorld::kPartCount] = {};
RenderWorld* gRenderWorldInstance = nullptr;
uint32_t gRenderWorldPoolOverride = 0;

void RenderWorldServiceFiles() { ServiceQueuedFiles(); }
void RenderWorldDeferred(void (*function)(void*), void* argument) { AddDeferredCallback(function, argument, false); }
// A finished load places the sky models (the refreshes are counted for the run's report).
int gRenderWorldSkyRefreshes = 0;
void RenderWorldRefreshSky()
{
    ++gRenderWorldSkyRefreshes;
    SkyDome::LoadSkyModels();
}
// Dropping the top bit keeps the frame number from turning negative as a signed value; after
// 0x7FFFFFFF it starts again at 0.
int32_t RenderWorldFrame() { return int32_t(FrameCounter() & 0x7FFFFFFF); }

// The run's record of section activations, for the run report.
int gRenderWorldActivations = 0;
int gRenderWorldDeactivations = 0;
// Numbers of the sections already reported. Entries stay for the whole run, so a number is
// reported once and the set's size is the count for the run report.
std::set<int32_t> gRenderWorldWithoutCollision;

// Runs when the streamer reports a section change: a zero means the section was unloaded and only
// adds to the counter, anything else counts as an activation and has its collision data checked.
void RenderWorldSectionChanged(int32_t number, int32_t loaded)
{
    if (loaded == 0) {
        ++gRenderWorldDeactivations;
        return;
    }
    ++gRenderWorldActivations;
    RenderWorld::CheckSectionCollision(number);
}

} // namespace

// Returns the factory it replaced so that a caller can restore it. A null result means either that
// the slot was empty or that it was out of range.
RenderWorld::PartFactory RenderWorld::RegisterPart(PartSlot slot, PartFactory factory)
{
    if (slot < 0 || slot >= kPartCount)
        return nullptr;
    PartFactory previous = gRenderWorldFactories[slot];
    gRenderWorldFactories[slot] = factory;
    return previous;
}

RenderWorld* RenderWorld::Instance() { return gRenderWorldInstance; }

int RenderWorld::SkyRefreshCount() { return gRenderWorldSkyRefreshes; }

int RenderWorld::SectionsWithoutCollision() { return int(gRenderWorldWithoutCollision.size()); }

void RenderWorld::CheckSectionCollision(int32_t number)
{
    // Only the drivable sections of the region carry collision: letters A to T, below the LOD
    // offset (the sections above it are their distant versions).
    const int32_t lod = RegionTrackGeometry().LodOffset();
    // With a LOD offset of 40, sub-numbers 1 to 39 go on to the check, while 0 and everything from
    // 40 up are left out.
    if (!IsDrivableSectionLetter(SectionLetter(number)) || SectionSubNumber(number) < 1 ||
        SectionSubNumber(number) >= lod)
        return;
    const WCollisionAssets* assets = WCollisionAssets::Get();
    // Having no collision assets at all counts the same as having no pack for this section, so
    // both cases are reported.
    if (assets != nullptr && assets->Pack(uint32_t(number)) != nullptr)
        return;
    // insert tells whether the number was new; a section that streams in again is not reported a
    // second time.
    if (!gRenderWorldWithoutCollision.insert(number).second)
        return;
    char name[16];
    FormatSectionName(number, name, sizeof(name));
    const TrackStreamer* streamer = TrackStreamer::Current();
    // The placeholder covers both a missing streamer and an unnamed stream file, so the format
    // below always has text to print.
    const char* file = streamer != nullptr && streamer->FileName(1)[0] != '\0' ? streamer->FileName(1) : "(no stream file)";
    char line[256];
    std::snprintf(line, sizeof(line),
                  "%s: track section %s holds no world collision pack; nothing can drive on it\n",
                  file, name);
    host::DebugOutput(line);
}

// Builds one line of text from two kinds of figures: totals counted since the program started and
// the state of this object's streamer at the moment of the call.
std::string RenderWorld::DescribeRun()
{
    const TrackStreamer& s = *mStreamer;
    const TrackRegion* region = CurrentTrackRegion();
    std::string out = std::string("render world: region ") + (region != nullptr ? region->name : "(none)") + ", stream " +
                      (s.FileName(1)[0] != '\0' ? s.FileName(1) : "(none)");
    char line[256];
    // The loaded and unloaded counts are totals, so a section that comes and goes three times adds
    // three to each, and the loaded count can exceed the number of sections in the table.
    std::snprintf(line, sizeof(line),
                  ": %zu section(s) in its table, %d loaded in all (%d unloaded again), %d active at the end, %d failed, "
                  "%d without world collision; streaming followed the cameras in %d frame(s); pool of %u KB",
                  s.Sections().size(), gRenderWorldActivations, gRenderWorldDeactivations, s.SectionsActive(),
                  s.FailedCount(), SectionsWithoutCollision(), mCameraFeeds, unsigned(mPoolBytes / 1024));
    out += line;
    std::string active;
    for (const TrackSection& section : s.Sections())
        if (section.state == kSectionActive) {
            char name[16];
            FormatSectionName(section.number, name, sizeof(name));
            active += std::string(active.empty() ? "" : " ") + name;
        }
    if (!active.empty())
        out += " (active: " + active + ")";
    std::snprintf(line, sizeof(line), "; sky drawn %d time(s)", SkyDome::SkyDrawCount());
    out += line;
    std::snprintf(line, sizeof(line), "; %d world model(s) and %d space node(s) live, %d skid strip(s)",
                  WorldModel::LiveCount(), SpaceNode::LiveCount(), SkidSetCount());
    out += line;
    return out;
}

// Only stores the value. It takes effect at the next SetTrackStreamerMemory call, and 0 switches
// the override off.
void RenderWorld::SetPoolBytesOverride(uint32_t bytes) { gRenderWorldPoolOverride = bytes; }

RenderWorld::RenderWorld() : mStreamer(std::make_unique<TrackStreamer>())
{
    // All connections are made here, before Install can make this streamer current, so the first
    // service call already finds its hooks, frame source and region data in place.
    TrackStreamerHooks hooks;
    hooks.setPriorityGate = SetQueuedFilePriorityThreshold;
    hooks.serviceQueuedFiles = RenderWorldServiceFiles;
    hooks.addDeferredCallback = RenderWorldDeferred;
    hooks.refreshAfterAssetChange = eRefreshAfterAssetChange;
    // While an allocation cycle runs, chunk loads and unloads leave the asset refresh to its end.
    hooks.holdAssetRefresh = bSuspendPostLoadFixups;
    hooks.gameFlowState = GameFlowState::GetPhase;
    hooks.refreshSky = RenderWorldRefreshSky;
    mStreamer->SetHooks(hooks);
    mStreamer->SetFrameSource(RenderWorldFrame);
    // The streamer receives the addresses of the region's shared geometry and scenery groups; this
    // object does not own them.
    mStreamer->SetWorld(&RegionTrackGeometry());
    mStreamer->SetSceneryGroups(&RegionSceneryGroups());
    mStreamer->AddSectionCallback(RenderWorldSectionChanged);
}

// The order matters. Uninstalling first stops others from reaching this object, and the streamer
// lets go of the pool before its memory is freed. The parts were built with a reference to this
// object, so they are destroyed while its members still exist.
RenderWorld::~RenderWorld()
{
    Uninstall();
    mStreamer->DestroyMemoryPool();
    for (auto& part : mParts)
        part.reset();
    std::free(mPoolMemory);
    mPoolMemory = nullptr;
}

void RenderWorld::Install()
{
    // A second Install must do nothing: it would save this object as its own predecessor, and
    // Uninstall would then put it back instead of removing it.
    if (mInstalled)
        return;
    mPrevious = Seam<IRenderWorld>::Install(this);
    mPreviousStreamer = TrackStreamer::Current();
    TrackStreamer::SetCurrent(mStreamer.get());
    gRenderWorldInstance = this;
    mInstalled = true;
}

void RenderWorld::Uninstall()
{
    if (!mInstalled)
        return;
    Seam<IRenderWorld>::Install(mPrevious);
    // The streamer and the instance pointer are reset only if they still belong to this object, so
    // a newer owner is not overwritten. The seam above is restored without such a test, which
    // means nested installs have to be undone in reverse order.
    if (TrackStreamer::Current() == mStreamer.get())
        TrackStreamer::SetCurrent(mPreviousStreamer);
    if (gRenderWorldInstance == this)
        gRenderWorldInstance = nullptr;
    mInstalled = false;
}

// Returns the part for a slot, building it on first use, or null when there is none. The part
// stays owned by mParts, so callers must not keep the pointer beyond this object's life.
IRenderWorld* RenderWorld::Part(PartSlot slot)
{
    if (slot < 0 || slot >= kPartCount)
        return nullptr;
    // A slot without a factory is not marked as tried, so a factory registered later is still
    // picked up. Once a factory has run, registering another one does not change this object's
    // part.
    if (mParts[slot] == nullptr && !mTriedPart[slot] && gRenderWorldFactories[slot] != nullptr) {
        // Set before the factory runs: a factory that asks for its own slot gets null instead of
        // calling itself again, and one that returns null is not run a second time.
        mTriedPart[slot] = true;
        mParts[slot] = gRenderWorldFactories[slot](*this);
    }
    return mParts[slot].get();
}

// Lets the forwarding methods below skip a null test; without a part, the answer is whatever
// mNoPart gives.
IRenderWorld& RenderWorld::PartOr(PartSlot slot)
{
    IRenderWorld* part = Part(slot);
    return part != nullptr ? *part : mNoPart;
}

// ---- the streamer ----

void RenderWorld::ServiceTrackStreamer()
{
    // The region bundle brings the section table a stage before the stream file is named: until
    // it is, there is nothing to read the sections from.
    if (mStreamer->FileName(1)[0] != '\0') {
        mStreamer->Update();
        mStreamer->Service();
    }
    // World events are dispatched on every call, even while no stream file is named and the
    // streamer is left alone.
    DispatchWorldEvents();
}

bool RenderWorld::TrackStreamerMustBlock() { return mStreamer->IsStallImminent(); }

// Moves streaming entry 0 to the point and updates at once, but does not call Service; that is
// left to ServiceTrackStreamer.
void RenderWorld::StreamAround(const bVector3& world)
{
    const float point[3] = {world.x, world.y, world.z};
    mStreamer->SetPosition(0, point);
    mStreamer->Update();
}

void RenderWorld::InvalidateStreamingPositions()
{
    mStreamer->InvalidatePositions();
    // Feeds the "followed the cameras" figure in DescribeRun, which therefore counts calls of this
    // method. StopTrackStreamer goes straight to the streamer and so does not add to it.
    ++mCameraFeeds;
}

void RenderWorld::SetStreamingPositionFromView(int entry, const bVector3& position, const bVector3& velocity,
                                               const bVector3& forward)
{
    const float p[3] = {position.x, position.y, position.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    const float f[3] = {forward.x, forward.y, forward.z};
    mStreamer->SetPositionFromView(entry, p, v, f);
}

bool RenderWorld::IsStreamerLoading() { return !mStreamer->IsLoadingDone(); }

// The result tells whether there was anything to wait for, not whether the loads succeeded: false
// means loading was already done, true means it had to be flushed.
bool RenderWorld::WaitForStreamerLoading()
{
    if (mStreamer->IsLoadingDone())
        return false;
    mStreamer->FlushLoading();
    return true;
}

// The state is written only when the section is found, so after a false result the caller's
// variable keeps its old value. A null state pointer turns the call into a plain test of whether
// the section exists.
bool RenderWorld::FindStreamingSection(int32_t number, int32_t* state)
{
    const TrackSection* s = mStreamer->FindSection(number);
    if (s == nullptr)
        return false;
    if (state != nullptr)
        *state = s->state;
    return true;
}

// This is the same LOD offset that CheckSectionCollision uses as the upper limit for drivable
// sub-numbers.
int32_t RenderWorld::SectionStride() { return RegionTrackGeometry().LodOffset(); }

void RenderWorld::SetStreamerMemoryBorrower(const char* owner) { mStreamer->SetMemoryBorrower(owner); }
void RenderWorld::ClearStreamerMemoryBorrower() { mStreamer->ClearMemoryBorrower(); }

void RenderWorld::SetTrackStreamerMemory(uint32_t bytes)
{
    uint32_t size = bytes;
    // The size is chosen in a fixed order: the override from SetPoolBytesOverride, then a positive
    // NIGHTRUN_STREAM_POOL_KB from the environment, then the caller's value. The cap of 4000000 KB
    // is 4096000000 bytes, which a uint32_t can still hold.
    if (gRenderWorldPoolOverride != 0)
        size = gRenderWorldPoolOverride;
    else if (const char* kb = std::getenv("NIGHTRUN_STREAM_POOL_KB"); kb != nullptr && std::atol(kb) > 0)
        size = uint32_t(std::min<long>(std::atol(kb), 4000000L) * 1024);
    // aligned_alloc expects a size that is a multiple of the alignment, so the size is rounded up
    // to the next 128 bytes: 1000 becomes 1024, and 1024 stays as it is.
    size = (size + 127u) & ~127u;
    // A request for no memory leaves the existing pool in place, because nothing has been
    // destroyed yet.
    if (size == 0)
        return;
    // The streamer has to give up the old pool before its memory is freed. Freeing before
    // allocating also means that two pools never exist side by side, at the price that a failed
    // allocation leaves no pool at all.
    mStreamer->DestroyMemoryPool();
    std::free(mPoolMemory);
    mPoolMemory = static_cast<uint8_t*>(std::aligned_alloc(128, size));
    // The streamer is not given a new pool in this case, and the recorded size drops to 0 so that
    // DescribeRun reports 0 KB.
    if (mPoolMemory == nullptr) {
        host::DebugOutput("RenderWorld: no memory for the track streaming pool\n");
        mPoolBytes = 0;
        return;
    }
    mPoolBytes = size;
    mStreamer->CreateMemoryPool(mPoolMemory, size);
    char line[96];
    std::snprintf(line, sizeof(line), "RenderWorld: track streaming pool of %u KB\n", unsigned(size / 1024));
    host::DebugOutput(line);
}

void RenderWorld::InitTrackStreamer(const char* streamFile, bool flag) { mStreamer->InitStream(streamFile, flag); }

void RenderWorld::StopTrackStreamer()
{
    // Positions go away with the race; the reads in flight land before the region unloads.
    mStreamer->InvalidatePositions();
}

void RenderWorld::FreeStreamerSections() { mStreamer->UnloadAll(); }

void RenderWorld::MakeStreamerSpace(uint32_t bytes) { mStreamer->MakeSpace(bytes, true); }

void RenderWorld::RestartStreamingAt(float x, float y)
{
    // Callers give only ground coordinates, so the height is passed as 0. The position is set
    // before the restart so that streaming begins again from the new point and not from the old
    // one.
    const float point[3] = {x, y, 0.0f};
    mStreamer->SetPosition(0, point);
    mStreamer->RestartStreaming();
}

// The buffer is registered with the assets part, not with the streamer held by this object.
void RenderWorld::RegisterStreamerBuffer(void* buffer, std::size_t size) { PartOr(kAssetsPart).RegisterStreamerBuffer(buffer, size); }

// ---- world data part ----

int32_t RenderWorld::FindVisibleSection(float x, float y)
{
    // Unlike the other world data calls, this one does not fall back to mNoPart: without a part it
    // asks the region's geometry directly, so sections can still be found.
    if (IRenderWorld* part = Part(kWorldDataPart))
        return part->FindVisibleSection(x, y);
    return RegionTrackGeometry().FindVisibleSectionAt(x, y);
}
const char* RenderWorld::FindRaceRegion() { return PartOr(kWorldDataPart).FindRaceRegion(); }
void RenderWorld::FinishRegionBundle() { PartOr(kWorldDataPart).FinishRegionBundle(); }
bool RenderWorld::FindTrackMarker(const char* name, float position[3])
{
    return PartOr(kWorldDataPart).FindTrackMarker(name, position);
}
bool RenderWorld::FindTrackMarkerAt(uint32_t nameHash, int n, TrackMarkerPlace* out)
{
    return PartOr(kWorldDataPart).FindTrackMarkerAt(nameHash, n, out);
}
void RenderWorld::SetDynamicRegionZones(float x, float y, bool enable)
{
    PartOr(kWorldDataPart).SetDynamicRegionZones(x, y, enable);
}
const IRenderWorld::WorldZone* RenderWorld::FindZone(float x, float y, int32_t type, const WorldZone* previous)
{
    return PartOr(kWorldDataPart).FindZone(x, y, type, previous);
}
bool RenderWorld::FindResetZone(int32_t type, float x, float y, ResetZonePlace* out)
{
    return PartOr(kWorldDataPart).FindResetZone(type, x, y, out);
}
bool RenderWorld::IsInNoResetArea(const bVector3& point, const bVector3& direction)
{
    return PartOr(kWorldDataPart).IsInNoResetArea(point, direction);
}
void RenderWorld::ResetWorldState()
{
    // Three parts are reset one after the other. A part that has not been built yet may be created
    // here, since PartOr builds on first use.
    PartOr(kWorldDataPart).ResetWorldState();
    PartOr(kSceneryPart).ResetWorldState();
    PartOr(kAssetsPart).ResetWorldState();
}

// ---- scenery part ----

bool RenderWorld::HasSceneryGroup(uint32_t nameHash) { return PartOr(kSceneryPart).HasSceneryGroup(nameHash); }
void RenderWorld::EnableSceneryGroup(uint32_t nameHash, int flag) { PartOr(kSceneryPart).EnableSceneryGroup(nameHash, flag); }
void RenderWorld::DisableSceneryGroup(uint32_t nameHash) { PartOr(kSceneryPart).DisableSceneryGroup(nameHash); }
void RenderWorld::EnableSceneryGroups(const uint32_t* nameHashes, const uint8_t* flags, int count)
{
    PartOr(kSceneryPart).EnableSceneryGroups(nameHashes, flags, count);
}
void RenderWorld::ApplySceneryGroupChanges() { PartOr(kSceneryPart).ApplySceneryGroupChanges(); }
bool RenderWorld::GetSceneryInstanceFlags(int32_t instance, uint16_t* flags)
{
    return PartOr(kSceneryPart).GetSceneryInstanceFlags(instance, flags);
}
void RenderWorld::SetSceneryInstanceFlags(int32_t instance, uint16_t keep, uint16_t set)
{
    PartOr(kSceneryPart).SetSceneryInstanceFlags(instance, keep, set);
}
bool RenderWorld::GetSceneryInstanceModel(int32_t instance, uint32_t* renderKey, const PropPartsRecord** parts)
{
    return PartOr(kSceneryPart).GetSceneryInstanceModel(instance, renderKey, parts);
}
const PropPartsRecord* RenderWorld::FindPartsRecord(uint32_t renderKey) { return PartOr(kSceneryPart).FindPartsRecord(renderKey); }
bool RenderWorld::HasSolid(uint32_t renderKey) { return PartOr(kSceneryPart).HasSolid(renderKey); }

// ---- assets part ----

void RenderWorld::DispatchPendingRequests() { PartOr(kAssetsPart).DispatchPendingRequests(); }
void RenderWorld::PostLoadFixup() { PartOr(kAssetsPart).PostLoadFixup(); }
// The frame buffers are the renderer's per-frame scratch memory (two halves, swapped at each
// hand-off to the render thread).
uint32_t RenderWorld::FrameBufferSize() { return eFrameMallocCurrentSize(); }
void RenderWorld::SetupFrameBuffers(uint32_t totalBytes, uint32_t allocationFlags)
{
    eFrameMallocBuffer::Init(totalBytes, allocationFlags);
}
void RenderWorld::ReleaseFrameBuffers() { eFrameMallocBuffer::Free(); }
void RenderWorld::LoadStreamingPack(const char* name, const char* category)
{
    PartOr(kAssetsPart).LoadStreamingPack(name, category);
}
void RenderWorld::WaitUntilPackLoaded(const char* name) { PartOr(kAssetsPart).WaitUntilPackLoaded(name); }
void RenderWorld::SetStreamingTexturePool(int32_t pool) { PartOr(kAssetsPart).SetStreamingTexturePool(pool); }
bool RenderWorld::SolidPackLoading() { return PartOr(kAssetsPart).SolidPackLoading(); }
bool RenderWorld::TexturePackLoading() { return PartOr(kAssetsPart).TexturePackLoading(); }
void RenderWorld::UnloadSolidPack(const char* name) { PartOr(kAssetsPart).UnloadSolidPack(name); }
void RenderWorld::RunDemonstrationSetup() { PartOr(kAssetsPart).RunDemonstrationSetup(); }
void RenderWorld::ReleaseRaceResources()
{
    // The assets part releases its resources first, and the track's unload resets follow. The
    // resets run even when no assets part exists.
    PartOr(kAssetsPart).ReleaseRaceResources();
    TrackUnloadResets();
}
int32_t RenderWorld::TimeOfDay() { return PartOr(kAssetsPart).TimeOfDay(); }
void RenderWorld::SelectLighting(const char* name) { PartOr(kAssetsPart).SelectLighting(name); }
void RenderWorld::SetRainOverride(float value) { PartOr(kAssetsPart).SetRainOverride(value); }
void RenderWorld::SetSceneDetail(int level) { PartOr(kAssetsPart).SetSceneDetail(level); }
void RenderWorld::SetLightRigRow(int table, int row, bool on, const float values[6])
{
    PartOr(kAssetsPart).SetLightRigRow(table, row, on, values);
}
void RenderWorld::SetSceneSpotLight(float value, int32_t mode)
{
    // The values are kept here as well as passed on, so GetSceneSpotLight can answer without
    // asking the assets part, or when there is none.
    mSpotLightSet = true;
    mSpotLightValue = value;
    mSpotLightMode = mode;
    PartOr(kAssetsPart).SetSceneSpotLight(value, mode);
}

bool RenderWorld::GetSceneSpotLight(float* value, int32_t* mode)
{
    // Until SetSceneSpotLight has been called, the result is false and the outputs are left
    // untouched. Either pointer may be null if the caller does not need that value.
    if (!mSpotLightSet)
        return false;
    if (value != nullptr)
        *value = mSpotLightValue;
    if (mode != nullptr)
        *mode = mSpotLightMode;
    return true;
}
namespace {
// Constant-initialised, so a registration before main keeps what it set.
using CarSmokeKill = void (*)();
constinit CarSmokeKill gCarSmokeKill = nullptr;
} // namespace

// Holds a single function: a new one replaces the last, and null turns KillCarSmoke into a call
// that does nothing.
void RenderWorld::SetCarSmokeKill(void (*kill)()) { gCarSmokeKill = kill; }

void RenderWorld::KillCarSmoke()
{
    if (gCarSmokeKill != nullptr)
        gCarSmokeKill();
}

// The loop reads each effect's next pointer after stopping it, so it relies on Stop leaving the
// effect linked in the active list.
void RenderWorld::StopAllEffects()
{
    // Every running effect stops emitting; the particles out already fade as they would.
    for (AcidEffect* e = AcidEffectManager::Get().ActiveHead(); e != nullptr; e = e->next)
        e->Stop();
}
