#pragma once
// Tyre and wheel sounds. The wheel controller turns the car state's per-wheel values into skid
// strengths, load shares, suspension bumps, surfaces and four corner positions; the skid object
// plays one or two "FX_SKID_NG" voices from them and raises a landing impact after a jump; the
// traffic cars' lighter skid object plays one "FX_Skid_Traffic" voice. The roll and body objects
// of the same car read the controller's surfaces and bump levels.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class QvX_CarState;
class QvXCar;
namespace Attrib {
class Collection;
}
namespace Pellian {
struct Message;
}

namespace TyreAudio {
constexpr uint32_t kSurfaceClass = 0xfb111fef;
constexpr uint32_t kSurfaceAudioType = 0xc0dc1031;
constexpr uint32_t kTuningClass = 0xc77aec3d;
constexpr uint32_t kBumpThresholds = 0xfadcfe46;
constexpr uint32_t kBumpThresholdsSoft = 0xd4eeb9be;
constexpr uint32_t kSkidScale[4] = {0x8874bad6, 0xeab4ba68, 0xc7a9e95d, 0x26d90126};
constexpr uint32_t kSurfaceSpecialA = 0x8ee645b3;
constexpr uint32_t kSurfaceSpecialB = 0x6ca26f9b;
constexpr uint32_t kSurfaceFXPort = 0x20d60dbf;
// The sound-system attribute naming the skid bank.
constexpr uint32_t kSkidBankAttribute = 0xbd6f7135;
// The impact class and collection of a landing.
constexpr uint32_t kLandingClass = 0xa358adb6;
constexpr uint32_t kLandingCollection = 0x065aa189;
// The data block of the tyre, roll and body sound events.
constexpr uint16_t kEventBlock = 0x7686;
// The surface's audio type (0 when missing).
int32_t SurfaceType(const Attrib::Collection* surface);
} // namespace TyreAudio

// At most ten surface-effect values; an eleventh replaces the last.
class SurfFXList {
public:
    static constexpr int kMax = 10;
    void Add(uint32_t value);
    void Clear() { mCount = 0; }
    int Count() const { return mCount; }
    uint32_t At(int i) const { return i >= 0 && i < mCount ? mValues[i] : 0; }

private:
    uint32_t mValues[kMax] = {};
    int mCount = 0;
};

class SFXCTL_Wheel : public SFXCTL {
public:
    explicit SFXCTL_Wheel(const SndTypeInfo* record);
    ~SFXCTL_Wheel() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;

    // The corner a voice plays from: one voice always the front-left; otherwise 0 front-left,
    // 1 front-right, 2 rear-right, 3 rear-left.
    const bVector3* CornerFor(int voice, int voiceCount) const;
    // The surface of wheel `index` (0..3, clamped) this frame and the previous one.
    const Attrib::Collection* WheelSurface(int index) const;
    const Attrib::Collection* PreviousWheelSurface(int index) const;
    // A surface-effect message: the word at offset 212 of the named surface's layout joins the list.
    void OnSurfaceFX(const Pellian::Message& message);

    QvX_CarState* Car() const;

    float Loads[4] = {}, LoadShare[4] = {}, Compression[4] = {};
    float BumpThresholds[3] = {}, BumpThresholdsSoft[3] = {};
    int16_t BumpLevel[4] = {};
    SurfFXList SurfFX;
    // 0 left pair, 1 right pair, 2-5 wheels 0, 1, 3, 2; 6-11 the previous frame's 0-5.
    const Attrib::Collection* Surface[12] = {};
    float Longitudinal[4] = {}, Lateral[4] = {};
    // Front-left, front-right, rear-left, rear-right.
    bVector3 Corner[4] = {};
    uint8_t LeftPairDown = 0, RightPairDown = 0, Contact[4] = {};
    int32_t CornerMode = 0;
    float SkidScale = 1.0f;
    // The bump history, one per controller so that two cars never share it.
    float PrevCompression[4] = {}, RiseStart[4] = {};
    uint8_t RisingMask = 0;

private:
    const SndTypeInfo* mRecord;
    uint32_t mHandler = 0;
};

class SFXOBJ_Skids : public CARSFX {
public:
    static constexpr int kWords = 28; // words 1..28 of the block

    explicit SFXOBJ_Skids(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void BindState(CSTATE_Base* state) override;
    void RequestAssets() override;
    void InitSFX() override;
    void ReleaseAssets() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void StopAll() override { ReleaseAssets(); }

    // Landing impacts raised by every skid object, and the last one's intensity.
    static int Landings();
    static float LastLandingIntensity();

    Sound::SoundEvent Voices[4];
    int VoiceCount = 1;
    SFXCTL_Wheel* Wheel = nullptr;
    SndBase* Positions[4] = {};
    float SlideSmooth = 0;
    uint32_t LastGroundTime = 0;
    bool Running = false;

private:
    QvX_CarState* Car() const;
    const QvXCar* CarState() const;
    bool AllVoices() const;
    void FillVoice(int j, const QvX_CarState& car);
    uint16_t Out(int slot) const;
    const SndTypeInfo* mRecord;
};

class SFXOBJ_TrafficSkids : public SFX_Base {
public:
    static constexpr int kWords = 10;

    explicit SFXOBJ_TrafficSkids(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : -1; }
    void AttachController(SndBase* controller) override { PositionController = controller; }
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void StopAll() override { Voice.Release(); }

    SndBase* PositionController = nullptr;
    Sound::SoundEvent Voice;
    int32_t Slide = 0, Surface = 0;

private:
    QvX_CarState* Car() const;
    uint16_t Out(int slot) const;
    const SndTypeInfo* mRecord;
};

namespace TyreSound {
// The create function of the tyre classes by name ("SFXCTL_Wheel", "SFXOBJ_Skids",
// "SFXOBJ_TrafficSkids"), or null.
SndCreateFunc CreateFor(const char* className);
// One clause for the run report.
const char* Describe();
} // namespace TyreSound
