#pragma once
// Animation controllers: each plays one animation of a clip bank on a layer. The assembler part
// keeps up to three clip slots with their times, advances them (wrapping looping slots, clamping
// one-shot ones), fires events, fades the controller's weight and writes tracks for the evaluator.
// The clip list is copied from the bank when the controller begins, so a controller never points
// into a bank that may unload; its tracks name the bank by hash and play nothing once it has gone.
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimEvaluator.h"

#include <cstdint>

// The random source of clip and cycle choices: the simulation's seeded generator (bRandom), so a
// replay picks the same clips. Tests may install their own; null puts bRandom back.
using AnimRandomSource = int (*)(int range);
void SetAnimRandomSource(AnimRandomSource source);
int AnimRandom(int range);

// Controller types of the factory table.
enum eAnimControllerType : int32_t {
    kAnimClipController = 0,
    kAnimClipGraftController = 1,
    kAnimClipMergeController = 2,
    kAnimBlendArrayController = 3,
    kAnimBlendArrayGraftController = 4,
    kAnimBlendArray2DController = 5,
    kAnimSelectionClipController = 6,
    kAnimControllerTypeCount = 7,
};

// A controller definition. loopWord 1: the slots loop; any other value: one-shot.
struct cAnimControllerDef {
    int32_t type = kAnimClipController;
    int32_t loopWord = 1;
    const float* timeDriver = nullptr;
    // The selection driver (type 6), blend parameter (3, 4) or parameter x (5).
    const float* parameter = nullptr;
    const float* parameterY = nullptr; // type 5
    // Type 1: the mask index of slots 0, 1, 2; type 4: [0] the two blend slots, [1] the graft slot.
    int32_t mask[3] = {-1, -1, -1};
};
// {type 0, time driver, loop word} and {type 2, loop word, time driver}.
cAnimControllerDef* MakeControllerDefA(const float* timeDriver, int32_t loopWord);
cAnimControllerDef* MakeControllerDefB(int32_t loopWord, const float* timeDriver);

// Selection callback: may reduce or reorder an animation's entries; returns the number written.
using AnimClipSelection = int (*)(const AnimClipEntry* entries, int count, AnimClipEntry* out, int capacity);

struct cAnimSlot {
    uint32_t bankHash = 0;
    int32_t clipIndex = 0;
    float time = 0.0f;
    float rate = 1.0f;
    float duration = 0.0f;
    float weight = 0.0f;
    uint8_t mirror = 0;
    int32_t mask = -1;
    int32_t loop = 0;
    uint8_t active = 0;
};

struct cAnimEventNode {
    int bit;          // 0..63
    uint8_t endEvent; // fires at the ends, not at a time
    float time;
    cAnimEventNode* next;
};

class cAnimAssembler {
public:
    static constexpr int kSlots = 3;
    static constexpr int kExpireBit = 63;

    cAnimAssembler() = default;
    ~cAnimAssembler();
    cAnimAssembler(const cAnimAssembler&) = delete;
    cAnimAssembler& operator=(const cAnimAssembler&) = delete;

    void SetClip(int slot, uint32_t bankHash, int clipIndex);
    void SetTime(int slot, float x);
    void FireEventsBetween(float a, float b);
    void FireEventsAt(float x);
    void FireEndEvents();
    void Fire(int bit);
    void AddEvent(int bit, bool endEvent, float time);
    // Unlinks the first end-event node of the bit; false when there is none.
    bool RemoveEndEvent(int bit);
    float SlotWeight(int slot) const;
    int CollectTracks(cAnimTrack* buffer, int capacity) const;
    // The fade at the end of every update; true when the controller has faded out to be removed.
    bool Fade(float dt);

    cAnimSlot slots[kSlots];
    uint8_t mirror = 0;
    int32_t layerId = 0;
    int32_t maskA = -1;
    float speed = 1.0f;
    float weight = 1.0f;
    float targetWeight = 1.0f;
    float fadeTime = 0.0f;
    uint8_t removeWhenFaded = 0;
    float blendOutSec = 0.0f;
    cAnimEventNode* events = nullptr;
    uint64_t fired = 0;
    uint64_t newlyFired = 0;
    uint8_t ended = 0;
    uint8_t timeSet = 0;
};

// A clip entry bound to a driven slot: maps a normalised driver value to the stored cycle.
struct cAnimCycle {
    const AnimClipEntry* entry = nullptr;
    int32_t index = 0;
    float last = 0.0f;

    void Init(const float* driver);
    // Binds an entry; the cycle index is reduced modulo its cycle count.
    void Bind(const AnimClipEntry* e);
    float Map(float x);
};

class cAnimControllerBase : public cAnimAssembler {
public:
    cAnimControllerBase(uint32_t bankHash, uint32_t animHash, const cAnimControllerDef& def);
    virtual ~cAnimControllerBase() = default;

    virtual void Begin(float start, AnimClipSelection selection) = 0;
    virtual bool Update(float dt) = 0;
    virtual const AnimClipEntry* GetClip() = 0;

    bool LoadClipList(AnimClipSelection selection);
    // The entry a weighted choice takes for the draw r in [0, sum of weights) (or the entry index
    // r when every weight is 0); null for an empty list.
    const AnimClipEntry* ChooseRandomClip(int r) const;
    const AnimClipEntry* ChooseRandomClip() const;
    void ArmExpireHook(int32_t loopWord);
    static bool IsSameAnim(const cAnimControllerBase& a, const cAnimControllerBase& b);
    float DriverValue(float fallback) const { return def.timeDriver != nullptr ? *def.timeDriver : fallback; }
    // Binds slot i to an entry at the normalised start value.
    void BindSlot(int slot, cAnimCycle& cycle, const AnimClipEntry* entry, float start, float slotWeight);
    // Moves slot 0 on by the time driver (through its cycle) or by dt at the slot's rate; returns
    // the slot's normalised phase.
    float AdvanceLeadSlot(float dt, cAnimCycle& cycle);

    // The layer's list links.
    cAnimControllerBase* next = nullptr;
    cAnimControllerBase* prev = nullptr;
    uint32_t bankHash;
    uint32_t animHash;
    cAnimControllerDef def;
    AnimClipEntry clips[kMaxClipEntries];
    int clipCount = 0;
};

// The factory table (types 0..6): a new controller, or null for a type outside the table.
cAnimControllerBase* MakeAnimController(uint32_t bankHash, uint32_t animHash, const cAnimControllerDef& def);

class cAnimClipController : public cAnimControllerBase {
public:
    using cAnimControllerBase::cAnimControllerBase;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    const AnimClipEntry* GetClip() override { return ChooseRandomClip(); }

protected:
    // The entry Begin plays: a random one, or for the selection controller the nearest.
    virtual const AnimClipEntry* ChooseStartEntry() { return ChooseRandomClip(); }
    cAnimCycle mCycle;
};

class cAnimSelectionClipController : public cAnimClipController {
public:
    using cAnimClipController::cAnimClipController;
    const AnimClipEntry* GetClip() override { return NearestClipEntry(); }
    const AnimClipEntry* NearestClipEntry() const;

protected:
    const AnimClipEntry* ChooseStartEntry() override { return NearestClipEntry(); }
};

class cAnimClipMergeController : public cAnimControllerBase {
public:
    using cAnimControllerBase::cAnimControllerBase;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    const AnimClipEntry* GetClip() override { return clipCount > 0 ? &clips[0] : nullptr; }

private:
    cAnimCycle mCycles[kSlots];
};

class cAnimClipGraftController : public cAnimControllerBase {
public:
    using cAnimControllerBase::cAnimControllerBase;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    const AnimClipEntry* GetClip() override { return clipCount > 0 ? &clips[0] : nullptr; }

private:
    cAnimCycle mCycles[kSlots];
};
