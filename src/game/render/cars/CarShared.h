#pragma once
// Small operations of the car render code that other areas call: the part-slot body test, plane
// and matrix helpers, a bounding radius, a counted-array read, a little-endian cursor and the
// front-end, data-layer and AI accessors it forwards.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "packages/zt/thread/Mutex.h"

#include <cstddef>
#include <cstdint>

namespace Attrib {
class Instance;
class RefSpec;
} // namespace Attrib
class RideInfo;

// False for the wheel-side slots (brake calipers and rotors 10..13, wheels 95 and 96); true for
// every other slot. Damage and the part walks act only on body slots.
bool IsBodyPartSlot(int slot);

// |a.x - b.x| + |a.y - b.y|
float ManhattanDistance2D(const bVector3& a, const bVector3& b);
// out = v x the 3 x 3 part of m (row vector).
void MulVectorMatrix3x3(bVector3* out, const bMatrix4& m, const bVector3& v);
// 0.5 x sqrt(|e'|^2 + w^2), e' the box extent (max - min) through the matrix's 3 x 3 part and w
// the box minimum's fourth component; 0.001 without a box or a matrix.
float ComputeBoundingRadius(const bVector4* boxMin, const bVector4* boxMax, const bMatrix4* matrix);

// A counted array of 16-bit fields.
struct CountedArray {
    const int16_t* elements = nullptr;
    size_t count = 0;
    // Element i below the count, else 0.
    int16_t GetShort(size_t i) const { return i < count && elements != nullptr ? elements[i] : 0; }
};

// With 4 bytes left: *out the next little-endian word, the cursor and remaining moved on, true;
// else false with nothing moved.
bool ReadLE32(const uint8_t** cursor, size_t* remaining, uint32_t* out);

// The data layer's "an event is running" value (3023) as a bool; false while the layer is absent.
bool DAL_IsEventActive();

// Owns one ride info: made (default-constructed) with the pointer, destroyed with it; null when
// the allocation failed.
class RideInfoPtr {
public:
    RideInfoPtr();
    ~RideInfoPtr();
    RideInfoPtr(const RideInfoPtr&) = delete;
    RideInfoPtr& operator=(const RideInfoPtr&) = delete;
    RideInfo* Get() const { return mRide; }

private:
    RideInfo* mRide = nullptr;
};

// Typed reads of car and render attributes; a missing instance or attribute reads as the shared
// zero block.
namespace CarAttributes {
// Single-value attributes.
constexpr uint32_t kRenderConnA = 0x3D70FEC4;
constexpr uint32_t kRenderConnB = 0xBD794B04;
constexpr uint32_t kPaintMaterials = 0x23A62CFA;
constexpr uint32_t kTiledSkinA = 0x30F7360A;
constexpr uint32_t kTiledSkinB = 0x04519BF6;
constexpr uint32_t kTiledSkinC = 0x02482849;
// The per-wheel 16-byte vector.
constexpr uint32_t kWheelVector = 0x5E39D209;
// Arrays of attribute references, and arrays only counted.
constexpr uint32_t kReferenceArrays[4] = {0x7C4796D3, 0xD9047E07, 0x1D75A478, 0xBD0ED2FF};
constexpr uint32_t kCountedArrays[2] = {0x0F11EE0B, 0xC84AB41B};

// The value of the single-value attribute `key` (element 0), or the zero block when it is absent
// or holds fewer than the `size` bytes the caller reads.
const void* GetValueOrDefault(const Attrib::Instance* instance, uint32_t key, uint32_t size);
float GetFloatOrDefault(const Attrib::Instance* instance, uint32_t key);
// The wheel's 16-byte vector; false (out untouched) when absent or shorter than 16 bytes.
bool GetWheelVector(const Attrib::Instance* instance, void* out16, int wheel);
// Element i of a reference array into `out`; false when absent.
bool CopyArrayElement(const Attrib::Instance* instance, uint32_t key, Attrib::RefSpec* out, uint32_t i);
// The element count of an array attribute; 0 when absent.
uint32_t GetArrayLength(const Attrib::Instance* instance, uint32_t key);
} // namespace CarAttributes

// ---- the front end's race load ----
// What the race load asks of the front-end manager and the game flow. Its default does nothing:
// no race type is kept, the flow is in state 0, nothing is unloaded or loaded.
class IRaceLoadFrontEnd {
public:
    static constexpr const char* kSubsystem = "front-end race load";
    virtual ~IRaceLoadFrontEnd() = default;
    virtual void SetRaceType(int32_t raceType) { (void)raceType; }
    virtual int GetGameFlowState() { return 0; }
    virtual void UnloadFrontEnd() {}
    virtual void LoadTrack() {}
};
// Stores the race type, sets data-layer value 6003 (the current player car) to 0, then unloads
// the front end when the game flow is in state 3, else loads the track.
void StartRaceLoad(int32_t raceType);

// ---- AI records ----
// The pose of an AI record as the render side reads it, under the record's mutex.
struct AIRecord {
    mutable zt::core::thread::Mutex mutex;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector4 orientation{0.0f, 0.0f, 0.0f, 1.0f}; // quaternion (x, y, z, w)

    void GetPositionLocked(bVector3* out) const;
    // The third axis of the orientation.
    void GetForwardLocked(bVector3* out) const;
};
