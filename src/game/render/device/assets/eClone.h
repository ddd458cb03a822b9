#pragma once
// Cloned solids: a private copy of a loaded solid made for a car part that is about to be deformed.
// A clone shares its source's tables but owns its platform record, material instances, mesh
// entries and (optionally) vertex ranges of its own. Clones are found by hash like loaded solids,
// through code-made solid lists named "Cloned" of 256 index entries each. Main thread only;
// destruction waits for the render thread's frame.
#include "game/render/device/assets/eSolid.h"

#include <cstdint>

struct SlotPool;

constexpr int kClonedSolidSlots = 1024;
constexpr int kClonedListEntries = 256;

// The clone (null when the pool is exhausted or the source is null). With keepGeometry the clone
// draws from vertex and index blocks of its own, made from a copy of the source's geometry;
// without, it has no geometry (and no vertex bytes or records in its mesh entries).
eSolid* eCloneSolid(eSolid* source, bool keepGeometry);
void eDestroyCloneOfSource(eSolid* clone);
// Destroys every clone of the source (its unload calls this).
void eDestroyAllClones(eSolid* source);
// The cloned-solid lists in use and the clone pool's slots in use (tests).
int eClonedSolidListCount();
eSolidList* eClonedSolidList(int i);
int eClonedSolidsInUse();
int eClonedPlatformsInUse();
// The clones' two pools, "Cloned solids" (the solid records of clones and merged solids) and
// "Cloned solid plat" (the clones' platform records), 1024 slots each, fixed: made with the other
// render pools at start-up (eCreateRenderPools), or by the first clone when that has not run.
void eCreateClonedSolidPools();
SlotPool* eClonedSolidPool();
SlotPool* eClonedSolidPlatformPool();
// Frees every clone and cloned list (tests).
void eResetClonesForTests();

// A solid made from several models by the renderer's merge, held with its merged data and the
// model bound to it.
struct eMergedSolid {
    eMergedSolid() = default;
    ~eMergedSolid() { Destroy(); }
    eMergedSolid(const eMergedSolid&) = delete;
    eMergedSolid& operator=(const eMergedSolid&) = delete;

    // Merges the models through the renderer's merge (eSetSolidMergeService); false leaves the
    // holder without solid.
    bool Create(eModelLink* const* models, int count, const void* parameters, uint32_t creator);
    void Destroy();

    eSolid* solid = nullptr;
    void* mergedData = nullptr;
    uint32_t creator = 0;
    eModelLink model;
};
// The renderer's merge: fills the solid's platform record (name "MergedSolid") and returns its
// merged data, or null on failure; release frees that data. Unset: every merge fails.
struct eSolidMergeService {
    void* (*merge)(eSolid* solid, const char* name, eModelLink* const* models, int count, const void* parameters) = nullptr;
    void (*release)(void* mergedData) = nullptr;
};
void eSetSolidMergeService(const eSolidMergeService& service);
