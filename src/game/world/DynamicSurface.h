#pragma once
// Dynamic surfaces: short-lived patches laid on the ground at run time (puddles) that the renderer
// draws as decals and that, while they last, can override the ground surface under a wheel. At
// most 64 live; a 65th replaces the first of the live list. Patches whose record names a surface
// are kept in an extent index (four sorted vectors) so that look-ups reject most patches before
// any distance test.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class bChunk;

namespace DynamicSurfaceRecord {
// The record's fields (32-bit words of its layout): a cubic Bernstein curve (k0..k3), the surface
// reference (class key, collection key, cached word), the decal texture key, start and end radius,
// minimum and maximum lifetime, start and end colour.
constexpr uint32_t kCurve = 0, kSurfaceClass = 16, kSurfaceCollection = 20, kTexture = 28, kStartRadius = 32,
                   kEndRadius = 36, kMinLifetime = 40, kMaxLifetime = 44, kStartColour = 48, kEndColour = 52;
constexpr uint32_t kLayoutSize = 72;
} // namespace DynamicSurfaceRecord

class DynamicSurface {
public:
    static constexpr int kMaxLive = 64;

    // Lays a patch at the point (simulation frame, y up) with the ground normal there; a record-less
    // accessor adds nothing.
    static void Add(const bVector3& point, const bVector3& normal, const Attrib::Instance& record);
    static void UpdateAll(float dt);
    // The last live indexed patch (in list order) under the point: within its radius horizontally,
    // patch.y - 0.5 < point.y < patch.y + 2.5; null for none.
    static DynamicSurface* Find(const bVector3& point);
    // The surface record of the patch under the point; false for none.
    static bool GetSurfaceAt(const bVector3& point, Attrib::Instance* out);
    static void RemoveAll();
    static int LiveCount();
    // The live patches in list order.
    static DynamicSurface* First();
    DynamicSurface* Next() const;

    const bVector3& Position() const { return fPosition; }
    const bVector4& Orientation() const { return fOrientation; }
    float Radius() const { return fRadius; }
    float MaxRadius() const { return fMaxRadius; }
    uint32_t Colour() const { return fColour; }
    float Remaining() const { return fRemaining; }
    float Lifetime() const { return fLifetime; }
    uint32_t Texture() const { return fTexture; }
    bool IsIndexed() const { return (fFlags & 4) != 0; }
    int32_t OrderingKey() const { return fOrderingKey; }
    const Attrib::Instance& Record() const { return fRecord; }

private:
    DynamicSurface(const bVector3& point, const bVector3& normal, const Attrib::Instance& record);
    static void Remove(DynamicSurface* patch);
    float Curve(float t) const;
    uint32_t ColourAt(float t) const;
    float Field(uint32_t offset) const;
    uint32_t Word(uint32_t offset) const;

    Attrib::Instance fRecord;
    bVector4 fOrientation{0, 0, 0, 1};
    bVector3 fPosition{0, 0, 0};
    float fRemaining = 0.0f;
    uint32_t fTexture = 0;
    float fLifetime = 0.0f;
    float fMaxRadius = 0.0f;
    uint32_t fColour = 0;
    float fRadius = 0.0f;
    int32_t fOrderingKey = 0;
    int32_t fQueryMark = 0;
    uint32_t fFlags = 0;
};

// The surface-effect trigger table of the loaded track ("BCHUNK_SURFACE_EFFECT_TRIGGER",
// 0x5A2FD8E1): 96-byte records kept as they are.
namespace SurfaceEffectTriggers {
constexpr uint32_t kChunkId = 0x5A2FD8E1;
constexpr uint32_t kRecordSize = 96;
int Load(bChunk* chunk);
int Unload(bChunk* chunk);
void RegisterChunkLoader();
const uint8_t* Table();
uint32_t Count();
} // namespace SurfaceEffectTriggers

// The damage zones the vehicle's damage behaviour names, indexed 0-9.
namespace DamageZoneNames {
struct Entry {
    uint32_t key;
    const char* name;
};
void Init();
// Null outside 0-9.
const Entry* Get(int index);
} // namespace DamageZoneNames

// The two key tables by damage level 0-6 (0 outside).
namespace DamageLevelKeys {
uint32_t GetA(int level);
uint32_t GetB(int level);
} // namespace DamageLevelKeys

namespace WorldTime {
// The world's time-of-day index: 0 throughout.
int GetTimeOfDay();
// 0: no suffix; 1: "_Sunset"; anything else: "THIS_IS_NOT_A_TIME_OF_DAY_SUFFIX".
const char* GetSuffix(int index);
// True for "PSX2" and "XBOX" (any case).
bool IsConsolePlatform(const char* name);
} // namespace WorldTime
