#pragma once
// The abstract broadphase: one axis-aligned box per world object; reports the pairs of boxes
// that begin or stop overlapping as objects are added, moved and removed, and answers box
// queries and ray and box casts. Pair lists are only appended to.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/thread/hkMultiThreadCheck.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpCdBody.h"

class hkCriticalSection;

struct hkpBroadPhasePair {
    hkpBroadPhaseHandle* m_a;
    hkpBroadPhaseHandle* m_b;
};

class hkpBroadPhaseCastCollector {
public:
    virtual ~hkpBroadPhaseCastCollector() = default;
    // Returns the caller's new early-out fraction for that cast (1.0: no limit).
    virtual float addHandle(const hkpBroadPhaseHandle* handle, int castIndex) = 0;
};

struct hkp3AxisSweepAabbCache;

class hkpBroadPhase : public hkReferencedObject {
public:
    enum BroadPhaseType : int { BROADPHASE_3AXIS_SWEEP = 0 };

    // Rays sharing one start point; end point i at toBase + i x toStride bytes.
    struct hkpCastRayInput {
        hkVector4 m_from;
        int m_numCasts = 1;
        const hkVector4* m_toBase = nullptr;
        int m_toStride = int(sizeof(hkVector4));
        const hkp3AxisSweepAabbCache* m_aabbCache = nullptr;
    };
    struct hkpCastAabbInput {
        hkVector4 m_from;
        hkVector4 m_to;
        hkVector4 m_halfExtents;
        const hkp3AxisSweepAabbCache* m_aabbCache = nullptr;
    };

    hkpBroadPhase();
    ~hkpBroadPhase() override;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_BROADPHASE; }

    void lock();
    void unlock();
    // Creates the lock once; later calls do nothing.
    void enableLocking(int spinCount);
    hkCriticalSection* getCriticalSection() const { return m_criticalSection; }

    virtual int getBroadPhaseType() const = 0;
    virtual void addObject(hkpBroadPhaseHandle* handle, const hkAabb& box, hkArray<hkpBroadPhasePair>& newPairs) = 0;
    virtual void addObjectQuantized(hkpBroadPhaseHandle* handle, const hkAabbUint32& box,
                                    hkArray<hkpBroadPhasePair>& newPairs) = 0;
    virtual void addObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles, const hkArray<hkAabb>& boxes,
                                hkArray<hkpBroadPhasePair>& newPairs) = 0;
    virtual void removeObject(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& lostPairs) = 0;
    virtual void removeObjectBatch(const hkArray<hkpBroadPhaseHandle*>& handles,
                                   hkArray<hkpBroadPhasePair>& lostPairs) = 0;
    virtual int getObjectCount() const = 0;
    // How many more objects fit; an owner checks it before adding, since an object that does not
    // fit is refused and left out.
    virtual int getRoomForObjects() const = 0;
    // Whether the handle names an object held here (a refused or removed handle does not).
    virtual bool holdsObject(const hkpBroadPhaseHandle* handle) const = 0;
    virtual void updateAabbs(hkpBroadPhaseHandle* const* handles, const hkAabb* boxes, int count,
                             hkArray<hkpBroadPhasePair>& newPairs, hkArray<hkpBroadPhasePair>& lostPairs) = 0;
    virtual void updateQuantizedAabbs(hkpBroadPhaseHandle* const* handles, const hkAabbUint32* boxes, int count,
                                      hkArray<hkpBroadPhasePair>& newPairs,
                                      hkArray<hkpBroadPhasePair>& lostPairs) = 0;
    virtual void sortNodes() = 0;
    virtual void getAllAabbs(hkArray<hkAabb>& out) const = 0;
    virtual void getAabb(const hkpBroadPhaseHandle* handle, hkAabb& out) const = 0;
    virtual void getWorldExtents(hkVector4& worldMin, hkVector4& worldMax) const = 0;
    virtual void queryAabb(const hkAabb& box, hkArray<hkpBroadPhasePair>& pairs) const = 0;
    virtual void queryObjectOverlaps(hkpBroadPhaseHandle* handle, hkArray<hkpBroadPhasePair>& pairs) const = 0;
    // Moves every stored box by the shift, rounded to whole quantisation steps (the shift applied
    // is written to effectiveShift). An endpoint pushed past the world border stays at the border
    // and its handle word is appended to clampedHandles once per clamped endpoint. Boxes piled up
    // at a border overlap each other there: every pair that begins to overlap is appended to
    // newPairs (a shift never ends an overlap), and the owner hands these pairs on as it does the
    // new pairs of an update.
    virtual void shiftObjects(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                              hkArray<hkpBroadPhasePair>& newPairs) = 0;
    // Moves the world box by the shift instead: the objects move by its opposite, with the same
    // reports as shiftObjects.
    virtual void shiftWorld(const hkVector4& shift, hkVector4& effectiveShift, hkArray<uintptr_t>& clampedHandles,
                            hkArray<hkpBroadPhasePair>& newPairs) = 0;
    virtual void get32BitOffsets(hkVector4& low, hkVector4& high) const = 0;
    virtual void castRay(const hkpCastRayInput& input, hkpBroadPhaseCastCollector* firstCollector,
                         int collectorStride) const = 0;
    virtual int getAabbCacheSize() const = 0;
    virtual void buildAabbCacheForObjects(const hkArray<hkpCollidable*>& collidables, void* cache) const = 0;
    virtual void buildAabbCacheForRegion(const hkAabb& box, void* cache) const = 0;
    virtual void castAabb(const hkpCastAabbInput& input, hkpBroadPhaseCastCollector& collector) const = 0;
    virtual void setQuantization(const hkVector4& low32, const hkVector4& high32, const hkVector4& scale32) = 0;

    hkMultiThreadCheck m_multiThreadCheck;
    hkCriticalSection* m_criticalSection;
};

using hkpBroadPhaseCreateFunction = hkpBroadPhase* (*)(const hkVector4& worldMin, const hkVector4& worldMax,
                                                      int numMarkers);
// Replaceable; starts at the three-axis sweep's creation.
extern hkpBroadPhaseCreateFunction hkpBroadPhaseCreate;
