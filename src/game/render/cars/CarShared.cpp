/*
 * Gives the car render code helpers for slot tests, vector maths, byte reading, attribute reads
 * and the start of a race load. The free functions keep no state of their own; the front end and
 * the data layer are reached through Seam interfaces. Among the attribute readers,
 * GetValueOrDefault and the float read built on it fall back to a default block, while the others
 * report absence by false or 0.
 */
#include "game/render/cars/CarShared.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bQuaternion.h"
#include "game/data/public/IData.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"

#include <new>

#include <cmath>
#include <cstring>

bool IsBodyPartSlot(int slot)
{
    return !((slot >= 10 && slot <= 13) || slot == CarSlot::kWheelFront || slot == CarSlot::kWheelRear);
}

float ManhattanDistance2D(const bVector3& a, const bVector3& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

void MulVectorMatrix3x3(bVector3* out, const bMatrix4& m, const bVector3& v)
{
    // The result is built aside before the store, so out may be the same object as v.
    const bVector3 r{v.x * m.At(0, 0) + v.y * m.At(1, 0) + v.z * m.At(2, 0),
                     v.x * m.At(0, 1) + v.y * m.At(1, 1) + v.z * m.At(2, 1),
                     v.x * m.At(0, 2) + v.y * m.At(1, 2) + v.z * m.At(2, 2)};
    *out = r;
}

float ComputeBoundingRadius(const bVector4* boxMin, const bVector4* boxMax, const bMatrix4* matrix)
{
    if (boxMin == nullptr || boxMax == nullptr || matrix == nullptr)
        return 0.001f;
    const bVector3 extent{boxMax->x - boxMin->x, boxMax->y - boxMin->y, boxMax->z - boxMin->z};
    bVector3 e;
    MulVectorMatrix3x3(&e, *matrix, extent);
    // An extent of (6, 8, 0) through an identity matrix with w 0 gives 0.5 x 10 = 5.
    const float w = boxMin->w;
    return 0.5f * std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z + w * w);
}

bool ReadLE32(const uint8_t** cursor, size_t* remaining, uint32_t* out)
{
    if (*remaining < 4)
        return false;
    // Built byte by byte, so neither alignment nor the platform's byte order matters: bytes 78 56
    // 34 12 give 0x12345678.
    const uint8_t* p = *cursor;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    *cursor = p + 4;
    *remaining -= 4;
    return true;
}

bool DAL_IsEventActive()
{
    int32_t value = 0;
    return Seam<IData>::Get().GetInt(kValueEventInProgress, &value) && value != 0;
}

RideInfoPtr::RideInfoPtr() : mRide(new (std::nothrow) RideInfo()) {}

RideInfoPtr::~RideInfoPtr() { delete mRide; }

namespace CarAttributes {

const void* GetValueOrDefault(const Attrib::Instance* instance, uint32_t key, uint32_t size)
{
    const void* value = instance != nullptr ? instance->GetAttributePointerOfSize(key, 0, size) : nullptr;
    // At least 16 default bytes are asked for, however small the value.
    return value != nullptr ? value : Attrib::DefaultData(size > 16 ? size : 16);
}

float GetFloatOrDefault(const Attrib::Instance* instance, uint32_t key)
{
    float v;
    std::memcpy(&v, GetValueOrDefault(instance, key, sizeof v), sizeof v);
    return v;
}

bool GetWheelVector(const Attrib::Instance* instance, void* out16, int wheel)
{
    // A negative wheel is refused before the cast, which would turn -1 into index 4294967295.
    if (instance == nullptr || wheel < 0)
        return false;
    const void* v = instance->GetAttributePointerOfSize(kWheelVector, uint32_t(wheel), 16);
    if (v == nullptr)
        return false;
    std::memcpy(out16, v, 16);
    return true;
}

bool CopyArrayElement(const Attrib::Instance* instance, uint32_t key, Attrib::RefSpec* out, uint32_t i)
{
    if (instance == nullptr)
        return false;
    uint32_t keys[2];
    const void* v = instance->GetAttributePointerOfSize(key, i, sizeof keys);
    if (v == nullptr)
        return false;
    // The element is a reference as the data holds it: its keys are copied, its cache is not.
    std::memcpy(keys, v, sizeof keys);
    out->SetKeys(keys[0], keys[1]);
    return true;
}

uint32_t GetArrayLength(const Attrib::Instance* instance, uint32_t key)
{
    return instance != nullptr ? instance->Get(key).GetLength() : 0;
}

} // namespace CarAttributes

void StartRaceLoad(int32_t raceType)
{
    IRaceLoadFrontEnd& frontEnd = Seam<IRaceLoadFrontEnd>::Get();
    // The race type and the player car are set before the branch, so both are in place when the
    // unload or the load begins.
    frontEnd.SetRaceType(raceType);
    Seam<IData>::Get().SetInt(kValuePlayerCar, 0);
    if (frontEnd.GetGameFlowState() == 3)
        frontEnd.UnloadFrontEnd();
    else
        frontEnd.LoadTrack();
}

void AIRecord::GetPositionLocked(bVector3* out) const
{
    zt::core::thread::MutexLock hold(mutex);
    *out = position;
}

void AIRecord::GetForwardLocked(bVector3* out) const
{
    // The axis is worked out under the lock, so its four inputs belong to one pose as long as
    // writers take the same mutex.
    zt::core::thread::MutexLock hold(mutex);
    bQuaternionZAxis(&orientation, out);
}
