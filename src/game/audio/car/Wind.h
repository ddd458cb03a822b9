#pragma once
// The air around the player's car and its boost: the wind noise ("FX_WIND", seven mixer levels
// and the speed), the weather wind ("FX_WIND_Weather", quieter as the car gets faster), the
// whoosh of every drive-by (a splice of bank 0 chosen by the drive-by's kind, its speed step and
// a round-robin variation) and the nitrous boost and purge ("FX_NITROUS", "FX_PURGE").
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class QvX_CarState;
class CSTATE_DriveBy;
namespace Splicer {
class SpliceVoiceSet;
}

// A clamped linear map from [inMin, inMax] to [outMin, outMax] that remembers its last use.
struct SndLinearMap {
    SndLinearMap(float outMin, float outMax, float inMin, float inMax);
    float operator()(float x);

    float OutMin, OutMax, InMin, InMax;
    float LastIn = 0.0f, LastOut;
};

namespace WindSound {
constexpr float kMph = 2.236989974975586f;
// 1.0 at 0 mph to 0.25 at 70 mph; 0 at 18 mph to 1.0 at 45 mph.
SndLinearMap& WeatherWindGain();
SndLinearMap& WhooshSpeedMap();

// The whoosh family of a drive-by kind: first splice entry, speed steps, variations.
struct WhooshFamily {
    int First, Steps, Variations;
};
WhooshFamily FamilyOf(int32_t kind);
// The splice entry for the speed value e (0..125.73) and variation v.
int WhooshEntry(const WhooshFamily& family, float e, int variation);
// The mixer output that gives a whoosh of this kind its volume.
int WhooshVolumeOutput(int32_t kind);
// The shared round-robin counters back to 0 (a new game, tests).
void ResetCounters();
// The sound-clock's whooshes started and voices of the wind and nitrous objects (run report).
int WhooshesPlayed();
int WindVoicesStarted();
SndCreateFunc CreateFor(const char* className);
} // namespace WindSound

class SFXOBJ_WindNoise : public CARSFX {
public:
    static constexpr int kWords = 30; // words 1..30 of the 31-word block

    explicit SFXOBJ_WindNoise(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { Voice.Release(); }
    void StopAll() override;

    Sound::SoundEvent Voice;
    uint8_t Running = 0;

private:
    const SndTypeInfo* mRecord;
};

class SFXOBJ_WindWeather : public CARSFX {
public:
    explicit SFXOBJ_WindWeather(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { Voice.Release(); }
    void StopAll() override { Voice.Release(); }

    Sound::SoundEvent Voice;
    float WindGain = 1.0f;

private:
    const SndTypeInfo* mRecord;
};

class SFXObj_WooshNG : public SFX_Base {
public:
    explicit SFXObj_WooshNG(const SndTypeInfo* record) : mRecord(record) {}
    ~SFXObj_WooshNG() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : -1; }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { DestroySet(); }
    void StopAll() override { DestroySet(); }

    SndBase* Position = nullptr;
    bVector3 WooshPosition{};
    Splicer::SpliceVoiceSet* Set = nullptr;
    int Entry = -1; // the splice entry chosen at the last start

private:
    CSTATE_DriveBy* DriveBy() const;
    void DestroySet();
    const SndTypeInfo* mRecord;
};

class CARSFX_Nitrous : public CARSFX {
public:
    explicit CARSFX_Nitrous(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 3 : -1; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReleaseAssets() override;
    void StopAll() override { ReleaseAssets(); }

    int32_t Phase = 0;
    Sound::SoundEvent Boost;
    Sound::SoundEvent Purge;

private:
    QvX_CarState* Car() const;
    void StartBoost();
    void StopBoost();
    void StartPurge();
    const SndTypeInfo* mRecord;
};
