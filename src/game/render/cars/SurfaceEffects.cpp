/*
 * Works in two stages per frame: a surface update that settles the contact, the ground face and
 * the table rows, then the effect and skid updates that read them, so the surface update has to
 * come first. Surface records are decoded into tables only when the surface pointer changes, and
 * the chosen rows give each effect its emitter key and ramp. An effect holds at most one live
 * particle effect, whose destroy callback points back to it. The skid hooks, the switches and the
 * live count are shared by all wheels.
 */
#include "game/render/cars/SurfaceEffects.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/render/cars/CarTyreEffects.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both mark hooks and the pool hook are tested for null before each call, so until the hooks are
// set a wheel runs without marks.
SurfaceSkidHooks gSkidHooks;
int gLiveSurfaceEffects = 0;

constexpr uint32_t kEffectCreateFlags = 0x40000000u;

// Copies the bytes instead of casting the pointer, since a row offset need not meet the alignment
// of the type read.
uint32_t U32At(const uint8_t* p, uint32_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, p + offset, 4);
    return v;
}

float F32At(const uint8_t* p, uint32_t offset)
{
    float v = 0.0f;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// A simulation-space point of a render position: (-y, z, x).
bVector3 SimOf(const bVector3& p) { return bVector3{-p.y, p.z, p.x}; }

// Clears the owner's pointer when its effect is destroyed from elsewhere. The comparison keeps a
// call for an earlier effect from clearing a newer one.
void EffectGone(void* user, AcidEffect* effect)
{
    auto* owner = static_cast<SurfaceEffects::Effect*>(user);
    if (owner != nullptr && owner->live == effect)
        owner->live = nullptr;
}

// The old position has to be read before the matrix is overwritten. With keepPrevious the effect
// knows the path it travelled since the last placement; without it both positions are equal and
// there is no travel.
void PlaceEffect(AcidEffect* effect, const bMatrix4& placement, bool keepPrevious)
{
    const bVector3 before = effect->Position();
    std::memcpy(effect->matrix, &placement, sizeof effect->matrix);
    effect->previousPosition = keepPrevious ? before : effect->Position();
}

} // namespace

void SetSurfaceSkidHooks(const SurfaceSkidHooks& hooks) { gSkidHooks = hooks; }
const SurfaceSkidHooks& GetSurfaceSkidHooks() { return gSkidHooks; }

// ---- the surface record ----

SurfaceEffectTables SurfaceEffectTables::Read(const Attrib::Collection* surface)
{
    SurfaceEffectTables t;
    if (surface == nullptr)
        return t;
    const Attrib::Instance record(const_cast<Attrib::Collection*>(surface), nullptr);
    static const uint32_t kSlipTableKey = Attrib::StringToKey("slip_effects");
    static const uint32_t kSkidTextureKey = Attrib::StringToKey("skid_texture");
    // The order is that of table[] and of the kSlip, kSlide, kSpeed, kSmoke enum, which index each
    // other in ChooseRows. UpdateEffects takes its values in another order: smoke before speed.
    const uint32_t keys[4] = {kSlipTableKey, kSlideTableKey, kSpeedTableKey, kSmokeTableKey};
    for (int i = 0; i < 4; ++i) {
        const Attrib::Attribute table = record.Get(keys[i]);
        // The fixed offsets below reach byte 36 (the high ramp at 32 plus 4), so a table of
        // another element size is skipped whole.
        if (!table.IsValid() || table.GetTypeDesc().GetSize() != kRowBytes)
            continue;
        const uint32_t rows = table.GetLength();
        for (uint32_t r = 0; r < rows && r < 64; ++r) {
            const auto* row = static_cast<const uint8_t*>(table.GetElementPointer(r));
            if (row == nullptr)
                break;
            // mode; watched {class, collection, -}; unwatched {class, collection, -}; ramp low, high.
            SurfaceEffectRow out;
            out.mode = int32_t(U32At(row, 0));
            // The two references are three words each, starting at 4 and 16, which puts their
            // second words, the collection keys, at 8 and 20.
            out.watchedKey = U32At(row, 8);
            out.unwatchedKey = U32At(row, 20);
            out.rampLow = F32At(row, 28);
            out.rampHigh = F32At(row, 32);
            t.table[i].push_back(out);
        }
    }
    if (const void* marks = record.GetAttributePointerOfSize(kSkidMarksKey, 0, 1))
        t.skidMarks = *static_cast<const uint8_t*>(marks) != 0;
    if (const void* texture = record.GetAttributePointerOfSize(kSkidTextureKey, 0, 4))
        std::memcpy(&t.skidTexture, texture, 4);
    const struct {
        const char* name;
        float* out;
    } thresholds[6] = {{"slip_forward_low", &t.thresholds.forwardLow},   {"slip_forward_high", &t.thresholds.forwardHigh},
                       {"slip_braking_low", &t.thresholds.brakingLow},   {"slip_braking_high", &t.thresholds.brakingHigh},
                       {"slip_lateral_low", &t.thresholds.lateralLow},   {"slip_lateral_high", &t.thresholds.lateralHigh}};
    // A threshold the record lacks keeps the default it was constructed with.
    for (const auto& th : thresholds)
        if (const void* value = record.GetAttributePointerOfSize(Attrib::StringToKey(th.name), 0, 4))
            std::memcpy(th.out, value, 4);
    return t;
}

// ---- one effect ----

SurfaceEffects::Effect::~Effect() { Release(); }

// Detaches the callback and the pointer before destroying, so EffectGone is not run for an effect
// given up here. With liveKey at 0 the next update with a positive intensity builds a new one.
void SurfaceEffects::Effect::Release()
{
    if (live != nullptr) {
        AcidEffect* effect = live;
        live = nullptr;
        effect->destroyCallback = nullptr;
        AcidEffectManager::Get().Destroy(effect);
    }
    liveKey = 0;
}

void SurfaceEffects::Effect::Update(float intensity, const bVector3& velocity, const bMatrix4& matrix, float dt,
                                    const bVector3& groundPoint)
{
    // The orientation comes from the wheel's matrix, the translation from the ground point, so
    // particles start on the road and not at the wheel's own origin.
    bMatrix4 placement = matrix;
    placement.v3 = bVector4{groundPoint.x, groundPoint.y, groundPoint.z, 1.0f};
    if (sSplitScreen)
        intensity *= 0.66666f;
    // Zero intensity stops the effect but keeps it for reuse. It still follows the wheel, with no
    // previous position, so that a later start does not draw a streak from where it stopped.
    if (intensity <= 0.0f) {
        if (live != nullptr) {
            live->Stop();
            PlaceEffect(live, placement, false);
        }
        return;
    }
    // Rebuilt when the chosen row names another emitter, and also when the old effect was
    // destroyed from elsewhere and EffectGone cleared the pointer.
    if (live == nullptr || liveKey != emitterKey) {
        Release();
        if (emitterKey != 0 && emitterKey != kAcidEffectRejectedClass) {
            live = AcidEffectManager::Get().CreateByKey(emitterKey, kEffectCreateFlags);
            if (live != nullptr) {
                liveKey = emitterKey;
                live->Start();
                // The effect now holds this object's address, so an Effect must not move while it
                // is live. The wheel keeps its effects in a member array and cannot be copied.
                live->user = this;
                live->destroyCallback = &EffectGone;
                PlaceEffect(live, placement, false);
            }
        }
        if (live == nullptr)
            return;
    }
    // Needed on each update, because a zero intensity or StopSmoke may have stopped an effect that
    // is still held.
    live->Start();
    live->scale = intensity;
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // The test is strict: a velocity of (90, 120, 0) has length 150 and already counts as a jump.
    if (speed < 150.0f) {
        PlaceEffect(live, placement, true);
        live->SetVelocity(velocity);
    } else {
        // A jump (a reset car): no streak from the old place.
        live->SetVelocity(bVector3{0.0f, 0.0f, 0.0f});
        PlaceEffect(live, placement, false);
    }
    live->Update(dt);
}

void SurfaceEffects::Effect::UpdateRamped(float value, const bVector3& velocity, const bMatrix4& placement, float dt,
                                          const bVector3& groundPoint, bool useRamp)
{
    Update(CarTyreEffects::Ramped(value, rampLow, rampHigh, useRamp), velocity, placement, dt, groundPoint);
}

// ---- the wheel's effects ----

bool SurfaceEffects::sEnabled[kEffects] = {true, true, true, true};
bool SurfaceEffects::sSkidMarksOn = true;
bool SurfaceEffects::sSplitScreen = false;

// Starts on the default surface, so the tables and rows are filled before the first contact. The
// force field is registered by address and must be removed before this object goes.
SurfaceEffects::SurfaceEffects()
{
    ++gLiveSurfaceEffects;
    if (gSkidHooks.preparePools != nullptr)
        gSkidHooks.preparePools();
    AcidEffectManager::Get().AddForceField(&mForceField);
    mSurface = SurfaceData::Default().GetCollection();
    mTables = SurfaceEffectTables::Read(mSurface);
    ChooseRows(false, false);
}

SurfaceEffects::~SurfaceEffects()
{
    EndSkid();
    ReleaseEffects();
    AcidEffectManager::Get().RemoveForceField(&mForceField);
    --gLiveSurfaceEffects;
}

void SurfaceEffects::SetWellPoints(const bVector3 (&points)[WheelWellForceField::kMaxPoints])
{
    std::copy(points, points + WheelWellForceField::kMaxPoints, mWellPoints);
}

void SurfaceEffects::UpdateForceField(float s, const bMatrix4& m)
{
    // The strength follows s even when the path does not: s = 0.8 sets 0.08 and returns, s = 3
    // sets 0.3 and moves the points too. The negated test also returns for a value that is not a
    // number.
    mForceField.strength = s * 0.1f;
    if (!(s > 1.0f))
        return;
    mForceField.ResetBounds();
    for (int i = 0; i < WheelWellForceField::kMaxPoints; ++i) {
        const bVector3& p = mWellPoints[i];
        // Row-vector transform: x, y and z of the point scale v0, v1 and v2, and v3 adds the
        // wheel's position.
        mForceField.SetPoint(i, bVector3{m.v0.x * p.x + m.v1.x * p.y + m.v2.x * p.z + m.v3.x,
                                         m.v0.y * p.x + m.v1.y * p.y + m.v2.y * p.z + m.v3.y,
                                         m.v0.z * p.x + m.v1.z * p.y + m.v2.z * p.z + m.v3.z});
    }
}

int SurfaceEffects::LiveCount() { return gLiveSurfaceEffects; }

float SurfaceEffects::GroundHeight(float x, float y) const
{
    if (!mGround.FaceValid())
        return mContact.z;
    // The contact's z serves as the starting height; SimOf moves it to the second component, the
    // simulation's vertical.
    return mGround.HeightAtPoint(SimOf(bVector3{x, y, mContact.z}));
}

// In each table the first row of the chosen mode wins; later rows of the same mode are not looked
// at.
void SurfaceEffects::ChooseRows(bool unwatched, bool cinematicOverride)
{
    const int mode = CarTyreEffects::ChooseMode(mSurfaceMode, cinematicOverride, mPunctured, mRain);
    for (int i = 0; i < kEffects; ++i)
        for (const SurfaceEffectRow& row : mTables.table[i]) {
            if (row.mode != mode)
                continue;
            // Under the cinematic override every car's rows are the watched ones.
            const bool useUnwatched = unwatched && !cinematicOverride && row.unwatchedKey != 0;
            mEffects[i].emitterKey = useUnwatched ? row.unwatchedKey : row.watchedKey;
            mEffects[i].rampLow = row.rampLow;
            mEffects[i].rampHigh = row.rampHigh;
            break;
        }
    mChosen = true;
}

void SurfaceEffects::UpdateSurface(const bVector3& contact, bool rain, bool punctured, int surfaceMode,
                                   bool unwatched, const Attrib::Collection* surface, bool cinematicOverride)
{
    // The first contact has no travel behind it.
    mPreviousContact = mHaveContact ? mContact : contact;
    mContact = contact;
    mHaveContact = true;
    mGround.UpdateFace(SimOf(contact), true);
    if (surface != mSurface || rain != mRain || punctured != mPunctured || surfaceMode != mSurfaceMode ||
        cinematicOverride != mOverride || !mChosen) {
        // Tables put in by SetTables survive as long as the surface pointer stays the same; only
        // mChosen is cleared there, which leads to a new choice of rows here.
        if (surface != mSurface)
            mTables = SurfaceEffectTables::Read(surface);
        mSurface = surface;
        mRain = rain;
        mPunctured = punctured;
        mSurfaceMode = surfaceMode;
        mOverride = cinematicOverride;
        ChooseRows(unwatched, cinematicOverride);
    }
    // Uses the face that UpdateFace has just moved to this contact, so it has to follow that call.
    mGroundPoint = bVector3{contact.x, contact.y, GroundHeight(contact.x, contact.y)};
}

void SurfaceEffects::UpdateEffects(float slip, float slide, float smoke, float speed, const bVector3& velocity,
                                   const bVector3& normal, const bMatrix4& placement, float dt, bool useRamps,
                                   float carSpeed)
{
    // Off the ground the effects are destroyed, not just stopped. Their emitter keys remain, so
    // they are created again after landing without a new choice of rows.
    if (!HasGround()) {
        ReleaseEffects();
        return;
    }
    // Slip pushes its particles against the ground normal: a slip of 2 on a normal of (0, 0, 1)
    // gives the velocity (0, 0, -2). The other three use the velocity passed in.
    if (sEnabled[kSlip])
        mEffects[kSlip].UpdateRamped(slip, normal * -slip, placement, dt, mGroundPoint, useRamps);
    if (sEnabled[kSlide])
        mEffects[kSlide].UpdateRamped(CarTyreEffects::SlideEffectValue(slide, carSpeed), velocity, placement, dt,
                                      mGroundPoint, useRamps);
    if (sEnabled[kSmoke])
        mEffects[kSmoke].UpdateRamped(smoke, velocity, placement, dt, mGroundPoint, useRamps);
    if (sEnabled[kSpeed])
        mEffects[kSpeed].UpdateRamped(speed, velocity, placement, dt, mGroundPoint, useRamps);
}

void SurfaceEffects::UpdateSkid(float a, const bVector3& v, const bMatrix4& m, float w)
{
    // Each of these conditions ends the strip, so the next accepted point begins with a null
    // handle instead of joining on to the old mark.
    if (!HasGround() || mTables.skidTexture < 0 || a <= 0.1f || w <= 0.0f || !sSkidMarksOn) {
        EndSkid();
        return;
    }
    CarSkidPoint point;
    // The lambda captures nothing; the wheel reaches it through the last parameter.
    auto ground = [](float x, float y, void* self) { return static_cast<const SurfaceEffects*>(self)->GroundHeight(x, y); };
    if (!CarTyreEffects::SkidPoint(v, m, a, w, ground, this, &point)) {
        EndSkid();
        return;
    }
    static constexpr int32_t kVariants[8] = {2, 1, 0, 3, 3, 2, 1, 0};
    // Negative textures were turned away above, so only the upper end needs a check: texture 5
    // gives variant 2, texture 9 gives 0.
    const int32_t variant = mTables.skidTexture < 8 ? kVariants[mTables.skidTexture] : 0;
    if (gSkidHooks.append != nullptr)
        gSkidHooks.append(&mSkid, point.point, point.side, 0, variant, point.strength);
}

void SurfaceEffects::EndSkid()
{
    if (mSkid != nullptr && gSkidHooks.end != nullptr)
        gSkidHooks.end(&mSkid);
    // Cleared even without an end hook, so no old handle is passed to a later append.
    mSkid = nullptr;
}

void SurfaceEffects::StopSmoke()
{
    if (mEffects[kSmoke].live != nullptr)
        mEffects[kSmoke].live->Stop();
}

void SurfaceEffects::ReleaseEffects()
{
    for (Effect& e : mEffects)
        e.Release();
}
