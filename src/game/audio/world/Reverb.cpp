/*
 * Picks reverb presets by the car's position, turns them into flat parameter blocks and blends
 * from block to block. SFXCTL_Reverb::UpdateParams asks the replaceable ReverbSource for preset
 * keys and wall distances and stores them in its public fields. The reverb objects read those
 * fields through the controller attached to them, so the controller has to be attached and
 * initialised before their InitSFX. Each UpdateParams of an active object then runs in a fixed
 * order: key change, fade, wall reflections, apply.
 */
#include "game/audio/world/Reverb.h"

#include "game/audio/AudioMapZones.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/WhooshProducers.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

ReverbSource gBuiltInReverbSource;
// Never null: SetSource puts the built-in source back when it is given null, so users dereference
// this unchecked.
ReverbSource* gReverbSource = &gBuiltInReverbSource;

int gPresetChanges = 0;
int gWallPresetChanges = 0;
int gBlocksApplied = 0;

template <class T>
AudioMemBase* CreateReverbClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

float Uniform(float range) { return QvXSound::RandomFloat(range); }

void NamePresets(const char* stem, SFXCTL_Reverb::PresetName (&names)[16])
{
    for (int n = 0; n < 16; ++n) {
        char name[32];
        // Single digits get a leading zero, giving "wall_reverb_07" but "wall_reverb_12"; the hash
        // and the key are both taken from this exact text.
        std::snprintf(name, sizeof name, n < 10 ? "%s_reverb_0%d" : "%s_reverb_%d", stem, n);
        names[n].Hash = bStringHash(name);
        names[n].Key = Attrib::StringToKey(name);
    }
}

} // namespace

// ---- the built-in source ----

uint32_t Sound::ZoneKeyAttribute(const Attrib::Collection* record, uint32_t attribute)
{
    if (record == nullptr)
        return 0;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    const Attrib::Attribute a = instance.Get(attribute);
    if (!a.IsValid() || a.GetLength() == 0)
        return 0;
    // A reference names its collection; a type table that gives the reference type fewer bytes
    // than a reference holds none.
    static const uint32_t kRefSpecType = Attrib::StringToKey("Attrib::RefSpec");
    if (a.GetTypeDesc().key == kRefSpecType) {
        const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementOfSize(0, sizeof(Attrib::RefSpec)));
        return ref != nullptr ? ref->GetCollectionKey() : 0;
    }
    // Any other four-byte value is taken as the key itself. The size test also keeps ReadElement
    // from writing past the local below.
    if (a.GetTypeDesc().GetSize() != 4)
        return 0;
    uint32_t key = 0;
    a.ReadElement(0, &key);
    return key;
}

uint32_t ReverbSource::WorldPresetAt(float x, float y)
{
    return Sound::ZoneKeyAttribute(Sound::MapZoneAt(kWorldMapName, x, y), kWorldZonePreset);
}

uint32_t ReverbSource::WallPresetAt(float x, float y)
{
    return Sound::ZoneKeyAttribute(Sound::MapZoneAt(kWallMapName, x, y), kWallZonePreset);
}

uint32_t ReverbSource::WallPresetOfWorld(uint32_t worldPreset)
{
    // A world preset that is not found gives a null record, which ZoneKeyAttribute answers with 0.
    return Sound::ZoneKeyAttribute(Attrib::FindCollection(Sound::kWorldReverbClass, worldPreset), kWorldWallPreset);
}

bool ReverbSource::CameraRight(bVector3* right)
{
    const eView* v = eGetView(1);
    const eCameraMover* mover = v != nullptr ? v->GetCameraMover() : nullptr;
    const eCamera* c = mover != nullptr ? mover->GetCamera() : nullptr;
    if (c == nullptr)
        return false;
    // The world-to-camera rotation's column 0 is the camera's right axis in the world.
    const bMatrix4& m = c->matrix;
    *right = bVector3{m.At(0, 0), m.At(1, 0), m.At(2, 0)};
    return true;
}

bool ReverbSource::CastRay(const bVector3& from, const bVector3& direction, float length, float* distance)
{
    // Game axes (x, y, z) to world axes (-y, z, x).
    const bVector3 a{-from.y, from.z, from.x};
    const bVector3 d{-direction.y, direction.z, direction.x};
    // `length` is the true reach only for a direction of length 1, since the direction is scaled
    // as it stands.
    const bVector3 b{a.x + d.x * length, a.y + d.y * length, a.z + d.z * length};
    SegmentHit hit{};
    if (!Seam<IWorld>::Get().CastSegment(kWallRayKind, a, b, &hit))
        return false;
    *distance = hit.distance;
    return true;
}

// ---- the controller ----

int32_t SFXCTL_Reverb::WallInput(float left, float right)
{
    // The nearer wall decides: 2 and 6 units give 2 * 0.25 * 32767, cut to 16383, and two walls at
    // 10 units give the full 32767. Negative and non-finite distances count as 0, so the cast to
    // an integer stays in range.
    float d = std::min(left, right);
    d = std::isfinite(d) ? std::max(0.0f, d) : 0.0f;
    return int32_t(std::min(d, 4.0f) * 0.25f * 32767.0f);
}

void SFXCTL_Reverb::InitSFX()
{
    LeftWallDistance = RightWallDistance = 10.0f;
    ProbeLength = 50.0f;
    NamePresets("wall", WallNames);
    NamePresets("world", WorldNames);
    // The presets numbered 0 stand until the first UpdateParams. A reverb object initialised
    // before these lines run would see key 0, load nothing and stay inactive.
    WallPreset = WallNames[0].Key;
    WorldPreset = WorldNames[0].Key;
}

void SFXCTL_Reverb::UpdateParams(float)
{
    ProbeLength = 50.0f;
    ReverbSource& source = *gReverbSource;
    const bVector3 car = Sound::Listener(0).CarPosition;
    WorldPreset = source.WorldPresetAt(car.x, car.y);
    WallPreset = source.WallPresetAt(car.x, car.y);
    // A wall zone at the car wins; only without one does the world preset supply its own wall
    // preset. Both keys can still end up 0, which the reverb objects take as "keep what is
    // playing".
    if (WallPreset == 0 && WorldPreset != 0)
        WallPreset = source.WallPresetOfWorld(WorldPreset);
    bVector3 right;
    if (source.CameraRight(&right)) {
        // The rays start 1 unit above the car's position. Without a camera this block is skipped
        // and the distances of the last update stay in force.
        const bVector3 from{car.x, car.y, car.z + 1.0f};
        const bVector3 left{-right.x, -right.y, -right.z};
        float hit = 0.0f;
        // A miss or a non-finite hit counts as a wall at the full probe length of 50 units, which
        // WallInput turns into its maximum.
        RightWallDistance = source.CastRay(from, right, ProbeLength, &hit) && std::isfinite(hit) ? hit : ProbeLength;
        LeftWallDistance = source.CastRay(from, left, ProbeLength, &hit) && std::isfinite(hit) ? hit : ProbeLength;
    }
    if (mixIO != nullptr)
        mixIO->SetInput(0, WallInput(LeftWallDistance, RightWallDistance));
}

namespace ReverbSound {

std::string Describe()
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    const vodoSubMixMgr* m = wrapper != nullptr ? wrapper->GetSubMixManager() : nullptr;
    const bool built = m != nullptr && m->worldVerb != nullptr && m->wallVerb != nullptr;
    char line[192];
    std::snprintf(line, sizeof line, "; reverb: %s, %u LFO tick(s), %d preset fade(s) (%d of the wall reverb), %d block(s) applied",
                  built ? "world and wall reverbs built" : "no reverbs", m != nullptr ? m->lfoTicks.load() : 0u,
                  SFXObj_ReverbBase::PresetChanges(), SFXObj_ReverbBase::WallPresetChanges(),
                  SFXObj_ReverbBase::BlocksApplied());
    return line;
}

ReverbSource& GetSource() { return *gReverbSource; }
ReverbSource* SetSource(ReverbSource* source)
{
    ReverbSource* previous = gReverbSource;
    // Only the pointer is kept, so an installed source has to outlive its use here; passing the
    // returned pointer back later restores the earlier source.
    gReverbSource = source != nullptr ? source : &gBuiltInReverbSource;
    return previous;
}

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_Reverb") == 0)
        return &CreateReverbClass<SFXCTL_Reverb>;
    if (std::strcmp(className, "SFXObj_WorldReverb") == 0)
        return &CreateReverbClass<SFXObj_WorldReverb>;
    if (std::strcmp(className, "SFXObj_WallReverb") == 0)
        return &CreateReverbClass<SFXObj_WallReverb>;
    return nullptr;
}

} // namespace ReverbSound

// ---- presets ----

namespace Sound {

namespace {

bool LayoutFloats(const Attrib::Collection* preset, float* out, int count)
{
    return preset != nullptr && CarAudio::LayoutBytes(preset, 0, out, uint32_t(count) * 4u);
}

} // namespace

bool BuildWorldBlock(const Attrib::Collection* preset, float (&b)[kWorldBlockSize], float* transitionTime)
{
    float l[kWorldPresetFloats];
    if (!LayoutFloats(preset, l, kWorldPresetFloats))
        return false;
    // The block's order differs from the layout's: entry 0 comes from layout float 9. Each of the
    // 23 layout floats is used once, and entries 21 to 24 are constants that no preset changes.
    const float values[kWorldBlockSize] = {l[9],  l[10], l[15], l[14], l[12], l[13],  l[11],  l[19], l[3],
                                           l[22], l[6],  l[20], l[4],  l[21], l[5],   l[17],  l[1],  l[16],
                                           l[0],  l[18], l[2],  270.0f, 90.0f, 0.0f,  0.0f,   l[7],  l[8]};
    std::memcpy(b, values, sizeof b);
    if (transitionTime != nullptr)
        *transitionTime = CarAudio::Float(preset, kWorldTransitionTime, 0, 0.0f);
    return true;
}

bool BuildWallBlock(const Attrib::Collection* preset, float (&b)[kWallBlockSize], float* fadeTime)
{
    float l[kWallPresetFloats];
    if (!LayoutFloats(preset, l, kWallPresetFloats))
        return false;
    auto attr = [&](uint32_t key) { return CarAudio::Float(preset, key, 0, 0.0f); };
    // PlaceReflection depends on this order: it reads entries 11 to 20 and fills the zeros at 21,
    // 22 and 25 for the left side and 26, 27 and 30 for the right. Moving an entry here means
    // changing the indices there.
    const float values[kWallBlockSize] = {
        l[12], l[1], l[6], l[2], l[5], l[3], l[4], l[8], l[10], l[7], l[9], l[13], attr(kWallRollOff), l[19], l[18],
        attr(kWallOscillator[0]), attr(kWallOscillator[1]), attr(kWallOscillator[2]), attr(kWallOscillator[3]),
        attr(kWallOscillator[4]), attr(kWallOscillator[5]),
        0.0f, 0.0f, l[17], l[16], 0.0f, // left: distance, delay, high-pass, low-pass, gain
        0.0f, 0.0f, l[17], l[16], 0.0f, // right
    };
    std::memcpy(b, values, sizeof b);
    if (fadeTime != nullptr)
        *fadeTime = l[14];
    return true;
}

void PlaceReflection(float (&b)[kWallBlockSize], int side, float wallDistance, Oscillator& o, float carSpeed,
                     float (*uniform)(float range))
{
    const int at = side == 0 ? 21 : 26;
    // The settings are copied in on each call because they belong to the block and so change
    // during a fade; the oscillator itself carries its output from one call to the next.
    o.low = b[15];
    o.high = b[16];
    o.skew = b[17];
    o.sharpness = b[18];
    o.randomness = b[20];
    // 2.237 turns metres per second into miles per hour, so 20 becomes 44.74. The clamp bounds the
    // oscillator's step, and a non-finite speed counts as standing still.
    const float mph = std::isfinite(carSpeed) ? std::clamp(carSpeed * 2.237f, -200.0f, 200.0f) : 0.0f;
    o.Step(b[19] * mph, uniform);
    // The oscillator moves only this distance entry. With low 1, high 3, output 0.5 and a wall at
    // 10 units the entry is 12, while delay and gain below use the steady wall distance.
    b[at] = wallDistance + (o.low + (o.high - o.low) * o.output);
    const float lowest = b[15];
    // The distance is raised to the oscillator's low value and then capped at 35, so the cap wins
    // if the two conflict.
    const float d = std::min(35.0f, std::max(wallDistance, lowest));
    // Travel time at 343 m/s, the speed of sound, scaled by entry 11 and offset by entry 13: 34.3
    // units with a scale of 1 add 0.1.
    b[at + 1] = b[11] * d / 343.0f + b[13];
    const float beyond = d - lowest;
    const float denominator = beyond + b[12];
    float gain = b[14];
    // Past the lowest distance the gain falls as rolloff / (beyond + rolloff): with a roll-off of
    // 10, a wall 10 units beyond halves it. At or below the lowest distance, or when the division
    // is unusable, the base gain of entry 14 stands.
    if (beyond >= 0.001f && denominator != 0.0f) {
        gain = b[14] * (b[12] / denominator);
        if (!std::isfinite(gain))
            gain = b[14];
    }
    b[at + 4] = gain;
}

} // namespace Sound

// ---- the reverb objects ----

SFXObj_ReverbBase::SFXObj_ReverbBase(const SndTypeInfo* record, bool wall)
    : mRecord(record), mWall(wall), mSize(wall ? Sound::kWallBlockSize : Sound::kWorldBlockSize)
{
}

int SFXObj_ReverbBase::PresetChanges() { return gPresetChanges; }
int SFXObj_ReverbBase::WallPresetChanges() { return gWallPresetChanges; }
int SFXObj_ReverbBase::BlocksApplied() { return gBlocksApplied; }

void SFXObj_ReverbBase::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    // The controller's real type decides which pointer it fills; any other type is ignored.
    if (auto* tunnel = dynamic_cast<SFXCTL_Tunnel*>(controller))
        mTunnel = tunnel;
    else if (auto* reverb = dynamic_cast<SFXCTL_Reverb*>(controller))
        mReverb = reverb;
}

vodoSubMixMgr* SFXObj_ReverbBase::Manager() const
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    return wrapper != nullptr ? wrapper->GetSubMixManager() : nullptr;
}

uint32_t SFXObj_ReverbBase::WantedKey() const
{
    uint32_t key = mReverb == nullptr ? 0 : mWall ? mReverb->WallPreset : mReverb->WorldPreset;
    const QvXSound* sound = QvXSound::Get();
    const int32_t mode = sound != nullptr ? sound->gameMode : 0;
    // The tunnel preset overrides whatever the zones name, but only in game modes 3 to 5. Without
    // a sound system the mode reads as 0, so the zone key stands.
    if (mTunnel != nullptr && mTunnel->InZone != 0 && mode >= 3 && mode <= 5)
        key = mWall ? Sound::kWallTunnelPreset : Sound::kWorldTunnelPreset;
    return key;
}

bool SFXObj_ReverbBase::Load(uint32_t key)
{
    // Key 0 becomes a null preset, which the block builders refuse. On any failure mTarget and
    // mFadeTime keep their old values, as both are written only after a successful build.
    const Attrib::Collection* preset =
        key != 0 ? Attrib::FindCollection(mWall ? Sound::kWallReverbClass : Sound::kWorldReverbClass, key) : nullptr;
    float time = 0.0f;
    bool loaded = false;
    if (mWall) {
        float b[Sound::kWallBlockSize];
        loaded = Sound::BuildWallBlock(preset, b, &time);
        if (loaded)
            std::memcpy(mTarget, b, sizeof b);
    } else {
        float b[Sound::kWorldBlockSize];
        loaded = Sound::BuildWorldBlock(preset, b, &time);
        if (loaded)
            std::memcpy(mTarget, b, sizeof b);
    }
    if (loaded)
        mFadeTime = time;
    return loaded;
}

void SFXObj_ReverbBase::Apply()
{
    vodoSubMixMgr* m = Manager();
    if (m == nullptr)
        return;
    ++gBlocksApplied;
    if (mWall) {
        if (m->wallVerb == nullptr)
            return;
        float b[Sound::kWallBlockSize];
        std::memcpy(b, mCurrent, sizeof b);
        m->wallVerb->Apply(b, m->lfos);
        // The apply caps the delays and raises the peaking frequency in the block it writes.
        std::memcpy(mCurrent, b, sizeof b);
    } else if (m->worldVerb != nullptr) {
        // mCurrent is sized for the larger wall block, so the world values go through an array of
        // their own size. Unlike the wall's, this copy is not read back.
        float b[Sound::kWorldBlockSize];
        std::memcpy(b, mCurrent, sizeof b);
        m->worldVerb->Apply(b, m->lfos);
    }
}

void SFXObj_ReverbBase::InitSFX()
{
    SndBase::InitSFX();
    mCurrentKey = mLoadedKey = mReverb == nullptr ? 0 : mWall ? mReverb->WallPreset : mReverb->WorldPreset;
    mFading = mFadeDone = false;
    mFadeElapsed = 0.0f;
    mActive = false;
    // Failing here leaves mActive false, and UpdateParams then does nothing until a later InitSFX
    // succeeds.
    if (!Load(mLoadedKey))
        return;
    std::memcpy(mFrom, mTarget, sizeof mFrom);
    std::memcpy(mCurrent, mTarget, sizeof mCurrent);
    Apply();
    mActive = true;
}

void SFXObj_ReverbBase::UpdateParams(float dt)
{
    if (!mActive)
        return;
    // 1-2. A new preset starts a fade from the values now applied.
    const uint32_t key = WantedKey();
    // Key 0 keeps the present preset, so leaving all zones does not silence the reverb. The wall
    // object also needs its reverb controller, even for the tunnel preset.
    if (key != 0 && !(mWall && mReverb == nullptr) && key != mLoadedKey) {
        // Starting from mCurrent rather than the old target lets a new preset interrupt a running
        // fade without a jump.
        std::memcpy(mFrom, mCurrent, sizeof mFrom);
        if (Load(key)) {
            mFading = true;
            mFadeDone = false;
            mFadeElapsed = 0.0f;
            ++gPresetChanges;
            gWallPresetChanges += mWall ? 1 : 0;
        }
        // The key is recorded even when the load failed, so a missing preset is looked up once and
        // not on every update.
        mLoadedKey = key;
        mCurrentKey = key;
    }
    // 3. The cross-fade; a fade time of 0 or less switches at once.
    if (mFading) {
        mFadeElapsed += std::isfinite(dt) ? dt : 0.0f;
        // Written as a negation so that a NaN fade time also ends the fade at once.
        if (!(mFadeTime > 0.0f) || mFadeElapsed >= mFadeTime) {
            mFadeElapsed = std::max(mFadeTime, 0.0f);
            mFadeDone = true;
        }
        // f is the share of the old values left: 0.5 s into a 2 s fade it is 0.75, so an entry
        // going from 8 to 4 stands at 7. The last step has f = 0 and lands on the target.
        const float f = mFadeTime > 0.0f ? 1.0f - mFadeElapsed / mFadeTime : 0.0f;
        for (int i = 0; i < mSize; ++i)
            mCurrent[i] = mTarget[i] + (mFrom[i] - mTarget[i]) * f;
    }
    // 4. The wall's early reflections.
    if (mWall && mReverb != nullptr) {
        // This has to follow the fade and precede Apply: the target's reflection entries are 0, so
        // the blend pulls them towards 0 and they are computed afresh here on each update.
        const bVector3& v = Sound::Listener(0).CarVelocity;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        float b[Sound::kWallBlockSize];
        std::memcpy(b, mCurrent, sizeof b);
        Sound::PlaceReflection(b, 0, mReverb->LeftWallDistance, mOscillators[0], speed, &Uniform);
        Sound::PlaceReflection(b, 1, mReverb->RightWallDistance, mOscillators[1], speed, &Uniform);
        std::memcpy(mCurrent, b, sizeof b);
    }
    // 5.
    Apply();
}

void SFXObj_ReverbBase::ProcessUpdate()
{
    // The flag is set by the UpdateParams that wrote the final values, so Fading() stays true
    // until this call closes the fade.
    if (mFadeDone) {
        mFading = false;
        mFadeDone = false;
    }
}
