#pragma once
// Props placed by the track data. Each streamed section may carry one prop placement chunk
// (0x34027) listing, per prop, where it stands, what it is, which world scenery instance draws it
// while intact, its prop groups and whether an animation drives it. Loading a section builds the
// props' models; unloading deletes them and remembers for three minutes which were smashed, so
// driving away and back does not rebuild them at once. Prop groups switch whole families of props
// off and on; animation handles join a placed prop with the animator that moves it.
//
// The chunk: {u32 id, u32 size}, padding to the first 16-byte boundary, then the section record
// {next, prev (run-time, 0 in the file), s16 section id, s16 count, u16 loaded flag, u16 unused}
// and count 80-byte placements. The file's bytes stay as written except the loaded flag; what the
// game attaches to a placement (its model and animation handle) lives in native records.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

namespace Props {

constexpr uint32_t kPropChunkId = 0x34027;
constexpr uint32_t kPlacementSize = 80;
constexpr uint32_t kSectionHeaderSize = 16;
constexpr float kSmashMemorySeconds = 180.0f;

class Scenery;
class AnimHandle;
struct Section;

// One placement as the game uses it: the file's fields and the run-time links.
struct Placement {
    bVector4 orientation{0, 0, 0, 1};
    bVector3 position{0, 0, 0};
    uint32_t collisionKey = 0;
    uint32_t attributeKey = 0;
    int32_t instance = -1;
    uint32_t animationKey = 0;
    uint32_t groupMask = 0;
    uint8_t flags = 0; // bit 0: animated
    int32_t smackValue = 0;
    // Run-time.
    Scenery* model = nullptr;
    AnimHandle* handle = nullptr;
    Section* section = nullptr;
    uint32_t index = 0;
};

struct Section {
    bChunk* chunk = nullptr;
    int16_t id = 0;
    std::vector<Placement> placements;
};

// Implemented by the world animation system: what moves an animated prop.
class IAnimator {
public:
    virtual bool GetTransform(bMatrix4* matrix, bVector3* linearVelocity, bVector3* angularVelocity) = 0;
    virtual void SetVisible(int part, int visible) = 0;
    virtual bool IsVisible(int part) = 0;
    virtual ~IAnimator() = default;
};

// What animators call.
class IAnimationTarget {
public:
    // The animator lets go.
    virtual void OnAnimatorGone() = 0;
    // Fires the ids on the target prop's running event sequence.
    virtual void FireEvents(const uint32_t* ids, int count) = 0;
    virtual ~IAnimationTarget() = default;
};

// Links an animation key with up to one animator and one placed prop; deleted when the last of
// the two goes.
class AnimHandle final : public IAnimationTarget {
public:
    static constexpr int kMaxHandles = 64;
    void OnAnimatorGone() override;
    void FireEvents(const uint32_t* ids, int count) override;
    ~AnimHandle() override;

    IAnimator* animator = nullptr;
    Placement* target = nullptr;
    uint32_t key = 0;

    static int Count();

private:
    friend AnimHandle* GetAnimHandle(uint32_t, Placement*, IAnimator*);
    explicit AnimHandle(uint32_t k) : key(k) {}
};

// The key's handle, made when absent (null when 64 exist); a non-null target or animator replaces
// the stored one.
AnimHandle* GetAnimHandle(uint32_t key, Placement* target, IAnimator* animator);

// ---- the chunk ----
// 1 for chunk 0x34027 (a malformed one is refused with a message and loads nothing), 0 otherwise.
int LoadPropSection(bChunk* chunk);
int UnloadPropSection(bChunk* chunk);
void RegisterPropChunkLoader();
// The loaded sections in load order.
const std::vector<Section*>& LoadedSections();

// ---- showing and hiding ----
bool IsPlacementShown(const Placement& p);
void ShowPlacement(const Placement& p);
void HidePlacement(const Placement& p);
// Builds the placement's model unless it has one; false when none could be built.
bool InstantiateProp(Placement& p);

// ---- groups and resets ----
void DisableGroups(uint32_t mask);
// 0 when no bit of the mask was disabled.
int EnableGroups(uint32_t mask, bool recreate);
uint32_t DisabledGroups();
void RestoreAllProps();
void RemoveWorldRemovedProps();

// ---- smash memory ----
struct SmashRecord {
    float time = 0.0f;
    int32_t section = -1;
    uint32_t bits[64] = {};
    bool Test(uint32_t i) const { return i < 2048 && (bits[i >> 5] & (1u << (i & 31))) != 0; }
};
class SmashMemory {
public:
    static constexpr int kCapacity = 96;
    static SmashMemory& Get();
    void Clear();
    // The newest record of the section, or null.
    SmashRecord* Find(int32_t section);
    // A fresh copy of the newest record (the oldest dropped first), or a zeroed one; the head.
    SmashRecord* FindOrCreate(int32_t section);
    int Count() const { return fCount; }

private:
    SmashRecord* Push(const SmashRecord& r);
    SmashRecord fRecords[kCapacity];
    int fCount = 0;
    int fHead = -1;
    int fTail = 0;
};

// What the props did in this process, for the run report.
struct RunCounts {
    uint32_t sectionsLoaded = 0;
    uint32_t sectionsRefused = 0;
    uint32_t placements = 0;
    uint32_t modelsBuilt = 0;
};
const RunCounts& GetRunCounts();

// Tests and the world reset: forget every section, group and handle.
void ResetPropsForTest();

} // namespace Props
