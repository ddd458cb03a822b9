#pragma once
// The per-wheel tyre effects: each wheel of a car carries one `SurfaceEffects` object that turns
// the wheel's contact with the ground into particles (dust from slip, slide, speed and smoke, each
// from the ground surface's effect tables), a skid mark that it extends while the tyre slides and
// a wheel-well force field (registered with the particle system while the object lives).
// The car connection drives it once per wheel per frame. Main thread only.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/cars/CarTyreEffects.h"
#include "game/render/device/particles/ForceField.h"
#include "game/world/public/WWorldRay.h"

#include <cstdint>
#include <vector>

class AcidEffect;
class SkidSet;
namespace Attrib {
class Collection;
}

// One row of a surface's effect table (36 bytes in the attribute data: mode, the watched-car
// emitter reference, the unwatched-car reference, ramp low and high).
struct SurfaceEffectRow {
    int32_t mode = 0;
    uint32_t watchedKey = 0;   // emitter collection key
    uint32_t unwatchedKey = 0; // 0: none, the watched one is used
    float rampLow = 0.0f, rampHigh = 1.0f;
};

// What the tyre effects read of a ground surface record: the slip table (the record's own
// "slip_effects" array), the slide, speed and smoke tables (array attributes 0x27B6871C,
// 0xFCC3EFA6, 0x8D5EDD66), whether it leaves skid marks (byte 0x4FD1F2B4) and its skid texture
// index ("skid_texture", -1 none), and its six slip thresholds.
struct SurfaceEffectTables {
    static constexpr uint32_t kSlideTableKey = 0x27B6871Cu, kSpeedTableKey = 0xFCC3EFA6u, kSmokeTableKey = 0x8D5EDD66u;
    static constexpr uint32_t kSkidMarksKey = 0x4FD1F2B4u;
    static constexpr uint32_t kRowBytes = 36;

    std::vector<SurfaceEffectRow> table[4]; // slip, slide, speed, smoke
    bool skidMarks = false;
    int32_t skidTexture = -1;
    // The slip thresholds ("slip_forward_low" ... "slip_lateral_high").
    CarTyreSlipThresholds thresholds;

    // Decodes a surface record (null: no rows, no marks). Rows of an array whose elements are not
    // 36 bytes are not read.
    static SurfaceEffectTables Read(const Attrib::Collection* surface);
};

// The skid-mark service the tyre effects extend (the render world fills it; null entries: no marks).
struct SurfaceSkidHooks {
    void (*append)(SkidSet** handle, const bVector3& p, const bVector3& side, int32_t type, int32_t variant,
                   float strength) = nullptr;
    void (*end)(SkidSet** handle) = nullptr;
    // Makes the strips' pools when they do not exist yet (a race entered straight from start-up
    // has had no track unload to make them); called as tyre effects start.
    void (*preparePools)() = nullptr;
};
void SetSurfaceSkidHooks(const SurfaceSkidHooks& hooks);
const SurfaceSkidHooks& GetSurfaceSkidHooks();

class SurfaceEffects {
public:
    enum { kSlip, kSlide, kSpeed, kSmoke, kEffects };

    // Drives one particle effect: its emitter key (0 or 0xEEC2271A: none), the live effect and the
    // key it was made from; ramp low and high.
    struct Effect {
        uint32_t emitterKey = 0;
        AcidEffect* live = nullptr;
        uint32_t liveKey = 0;
        float rampLow = 0.0f, rampHigh = 1.0f;
        ~Effect();
        // Places, creates (on a change of emitter key), starts or stops and advances the effect.
        void Update(float intensity, const bVector3& velocity, const bMatrix4& placement, float dt,
                    const bVector3& groundPoint);
        void UpdateRamped(float value, const bVector3& velocity, const bMatrix4& placement, float dt,
                          const bVector3& groundPoint, bool useRamp);
        void Release();
    };

    // The four global switches (slip, slide, smoke, speed); on at start.
    static bool sEnabled[kEffects];
    // Skid marks at all (an in-game cinematic that freezes car motion turns them off).
    static bool sSkidMarksOn;
    // Split screen: effects at two thirds of their intensity.
    static bool sSplitScreen;

    SurfaceEffects();
    ~SurfaceEffects();
    SurfaceEffects(const SurfaceEffects&) = delete;
    SurfaceEffects& operator=(const SurfaceEffects&) = delete;

    // Moves the ground query to the contact (render coordinates) and chooses the rows again when
    // the surface or the conditions changed.
    void UpdateSurface(const bVector3& contact, bool rain, bool punctured, int surfaceMode, bool unwatched,
                       const Attrib::Collection* surface, bool cinematicOverride);
    void UpdateEffects(float slip, float slide, float smoke, float speed, const bVector3& velocity,
                       const bVector3& groundNormal, const bMatrix4& placement, float dt, bool useRamps,
                       float carSpeed);
    // Extends (or ends) the wheel's mark: intensity a, travel direction v, wheel matrix M (its
    // translation the contact, render coordinates), width w.
    void UpdateSkid(float a, const bVector3& v, const bMatrix4& m, float w);
    void EndSkid();
    void ReleaseEffects();
    // Stops the tyre's smoke where it stands (it starts again when the tyre smokes again).
    void StopSmoke();
    // The wheel-well force field that steers the young particles around the wheel: its strength
    // is s x 0.1; from s above 1 its path follows the wheel (the well's points placed by the
    // wheel's world matrix). The car sets the eight points of its well in wheel space.
    void SetWellPoints(const bVector3 (&points)[WheelWellForceField::kMaxPoints]);
    void UpdateForceField(float s, const bMatrix4& wheel);
    const WheelWellForceField& ForceField() const { return mForceField; }

    // The ground query (simulation axes: (-y, z, x) of a render position); tests set its face.
    WWorldPos& Ground() { return mGround; }
    bool HasGround() const { return mGround.FaceValid(); }
    // The ground height under a render position (its render z); the contact's z without a face.
    float GroundHeight(float x, float y) const;
    const Effect& GetEffect(int i) const { return mEffects[i]; }
    const SurfaceEffectTables& Tables() const { return mTables; }
    // Replaces the current surface's tables (as decoded from its record); the rows are chosen
    // again at the next surface update.
    void SetTables(const SurfaceEffectTables& tables)
    {
        mTables = tables;
        mChosen = false;
    }
    SkidSet* SkidHandle() const { return mSkid; }
    const bVector3& Contact() const { return mContact; }
    const bVector3& PreviousContact() const { return mPreviousContact; }
    const bVector3& GroundPoint() const { return mGroundPoint; }
    float Heat = 0.0f;

    static int LiveCount();

private:
    void ChooseRows(bool unwatched, bool cinematicOverride);

    bVector3 mPreviousContact{}, mContact{};
    // Cast from half a metre above the contact, so a tyre pressed into the road still finds it.
    WWorldPos mGround{0.5f};
    SkidSet* mSkid = nullptr;
    bVector3 mGroundPoint{};
    bool mRain = false, mPunctured = false, mOverride = false, mChosen = false, mHaveContact = false;
    int32_t mSurfaceMode = 0;
    const Attrib::Collection* mSurface = nullptr;
    SurfaceEffectTables mTables;
    Effect mEffects[kEffects];
    bVector3 mWellPoints[WheelWellForceField::kMaxPoints] = {};
    WheelWellForceField mForceField{WheelWellForceField::kMaxPoints, 0.3f};
};
