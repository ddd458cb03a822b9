#pragma once
// The reverb controller of the main state: which world-reverb and wall-reverb presets the zones
// at the player's car name, and how far the walls on either side are (two rays along the camera's
// right axis). Mixer input 0 carries the nearer wall's distance (0 at the wall, full from 4 units
// on). The preset names of the sixteen numbered wall and world presets are kept as their string
// hashes and name keys.
// The two reverb objects load the presets the controller names, cross-fade from the old values to
// the new ones and write them into the submix manager's world and wall reverbs; the wall object
// also places the two early reflections from the wall distances.
#include "game/audio/car/Engine.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/world/ReverbVoices.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <string>

namespace Attrib {
class Collection;
}
class SFXCTL_Tunnel;
class vodoSubMixMgr;

// What the reverb controller sees of the world: the preset keys of the zones at a point and the
// walls to either side. The built-in source reads the gameplay maps "maps/audio_worldverb_map1"
// and "maps/audio_wallverb_map1", view 1's camera and the world's ray casts.
class ReverbSource {
public:
    static constexpr const char* kWorldMapName = "maps/audio_worldverb_map1";
    static constexpr const char* kWallMapName = "maps/audio_wallverb_map1";
    // The zone attributes naming the presets, and the world preset's wall preset.
    static constexpr uint32_t kWorldZonePreset = 0x3aabfb8a;
    static constexpr uint32_t kWallZonePreset = 0xe637d9fb;
    static constexpr uint32_t kWorldWallPreset = 0x0a2e28c8;
    static constexpr int kWallRayKind = 2;

    virtual ~ReverbSource() = default;
    // The world map's and the wall map's preset keys at (x, y); 0 outside every zone or without
    // the map.
    virtual uint32_t WorldPresetAt(float x, float y);
    virtual uint32_t WallPresetAt(float x, float y);
    // The wall preset a world preset names (0 when none).
    virtual uint32_t WallPresetOfWorld(uint32_t worldPreset);
    // The right axis of view 1's first camera mover (game axes); false when there is none.
    virtual bool CameraRight(bVector3* right);
    // The hit distance of a ray from `from` along `direction` (game axes), at most `length`; false
    // on a miss.
    virtual bool CastRay(const bVector3& from, const bVector3& direction, float length, float* distance);
};


class SFXCTL_Reverb : public SFXCTL {
public:
    struct PresetName {
        uint32_t Hash = 0;
        uint32_t Key = 0;
    };

    explicit SFXCTL_Reverb(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;

    // Mixer input 0 for the nearer wall distance d.
    static int32_t WallInput(float left, float right);

    PresetName WallNames[16];
    PresetName WorldNames[16];
    float LeftWallDistance = 10.0f;
    float RightWallDistance = 10.0f;
    float ProbeLength = 100.0f;
    uint32_t WallPreset = 0;
    uint32_t WorldPreset = 0;

private:
    const SndTypeInfo* mRecord;
};

namespace Sound {

// The preset classes and the presets that stand in while a tunnel is heard.
constexpr uint32_t kWorldReverbClass = 0x41147393;
constexpr uint32_t kWallReverbClass = 0x91a9a3c3;
constexpr uint32_t kWorldTunnelPreset = 0xf6569223;
constexpr uint32_t kWallTunnelPreset = 0xce4a2833;
constexpr uint32_t kWorldTransitionTime = 0xf1510550;
constexpr int kWorldPresetFloats = 23;
constexpr int kWallPresetFloats = 20;
// The wall preset's attributes outside the layout: the reflection gain roll-off distance and the
// reflection oscillator's low, high, skew, sharpness, rate factor and randomness.
constexpr uint32_t kWallRollOff = 0xe32f5ed5;
constexpr uint32_t kWallOscillator[6] = {0x43279a6c, 0xf5bf6acf, 0x42ca8422, 0xd7778814, 0x111a60a0, 0x02f66ad1};

// A world block from a world preset (layout floats and transition time); false when the preset
// is missing or its layout is too short.
bool BuildWorldBlock(const Attrib::Collection* preset, float (&block)[kWorldBlockSize], float* transitionTime);
// A wall block (the computed reflection entries 0); false as above. `fadeTime` is layout 14.
bool BuildWallBlock(const Attrib::Collection* preset, float (&block)[kWallBlockSize], float* fadeTime);

// The early reflection of one side: entries 21 / 26 (distance), 22 / 27 (delay) and 25 / 30
// (gain) from the side's wall distance, the oscillator stepped with the car's speed (units/s).
void PlaceReflection(float (&block)[kWallBlockSize], int side, float wallDistance, Oscillator& oscillator,
                     float carSpeed, float (*uniform)(float range));

} // namespace Sound

// The world and wall reverb objects share everything but their preset class, block size, tunnel
// preset and what their blocks drive.
class SFXObj_ReverbBase : public SFX_Base {
public:
    // The tunnel controller (5) and the reverb controller (3).
    int GetControllerType(int i) override { return i == 0 ? 5 : i == 1 ? 3 : -1; }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;

    bool Active() const { return mActive; }
    bool Fading() const { return mFading; }
    uint32_t LoadedKey() const { return mLoadedKey; }
    float FadeTime() const { return mFadeTime; }
    float FadeElapsed() const { return mFadeElapsed; }
    const float* Current() const { return mCurrent; }
    const float* Target() const { return mTarget; }
    // Preset loads that started a fade, and blocks applied (run report).
    static int PresetChanges();
    static int WallPresetChanges();
    static int BlocksApplied();

protected:
    SFXObj_ReverbBase(const SndTypeInfo* record, bool wall);
    // The key the controller names now (with the tunnel stand-in), 0 for none.
    uint32_t WantedKey() const;
    bool Load(uint32_t key);
    void Apply();
    vodoSubMixMgr* Manager() const;

    const SndTypeInfo* mRecord;
    const bool mWall;
    const int mSize;
    bool mActive = false;
    uint32_t mCurrentKey = 0;
    uint32_t mLoadedKey = 0;
    SFXCTL_Tunnel* mTunnel = nullptr;
    class SFXCTL_Reverb* mReverb = nullptr;
    float mCurrent[Sound::kWallBlockSize] = {};
    float mTarget[Sound::kWallBlockSize] = {};
    float mFrom[Sound::kWallBlockSize] = {};
    float mFadeElapsed = 0.0f;
    float mFadeTime = 0.0f;
    bool mFading = false;
    bool mFadeDone = false;
    Sound::Oscillator mOscillators[2];
};

class SFXObj_WorldReverb final : public SFXObj_ReverbBase {
public:
    explicit SFXObj_WorldReverb(const SndTypeInfo* record) : SFXObj_ReverbBase(record, false) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
};

class SFXObj_WallReverb final : public SFXObj_ReverbBase {
public:
    explicit SFXObj_WallReverb(const SndTypeInfo* record) : SFXObj_ReverbBase(record, true) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
};

namespace ReverbSound {
// The run report's clause: whether the reverbs exist, the LFO timer's ticks, the presets in
// force, the fades started and the blocks written.
std::string Describe();
ReverbSource& GetSource();
ReverbSource* SetSource(ReverbSource* source);
SndCreateFunc CreateFor(const char* className);
} // namespace ReverbSound
