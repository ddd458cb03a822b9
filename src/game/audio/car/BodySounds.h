#pragma once
// The remaining per-car effect objects of the player's car and one general controller: rolling
// tyre noise (two "FX_ROLL" voices), body and suspension noise (two "FX_BODY" voices), a one-shot
// "FX_BOG" whenever the engine controller raises its lugging pulse, and up to ten slowly
// wandering mixer inputs. Roll and body read the car's wheel controller; the damage object reads
// the engine controller.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "packages/dresk/Dresk.h"

#include <cstdint>

class QvX_CarState;
class QvXCar;
namespace Attrib {
class Collection;
}
class SFXCTL_Wheel;
class SFXCTL_Engine;

// Shared by the roll and body objects: the three controllers, the two voices and their start.
class SFXOBJ_WheelVoices : public CARSFX {
public:
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void ReleaseAssets() override;
    void StopAll() override { ReleaseAssets(); }

    SFXCTL_Wheel* Wheel = nullptr;
    SndBase* RightPosition = nullptr;
    SndBase* LeftPosition = nullptr;
    int32_t SurfaceTypeA = 1, SurfaceTypeB = 1;
    Sound::SoundEvent Voices[2];

protected:
    // Points the wheel positions at the front corners and starts both voices of `event`.
    void StartVoices(const char* event, const uint32_t* block, int words);
    QvX_CarState* Car() const;
    const QvXCar* CarState() const;
    bool FrontView() const;
    uint16_t Out(int slot) const;
    // The left-pair (voice 0) or right-pair (voice 1) load balance.
    int32_t PairBalance(int voice) const;
};

class SFXOBJ_RollFX : public SFXOBJ_WheelVoices {
public:
    static constexpr int kWords = 17;

    explicit SFXOBJ_RollFX(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;

    uint32_t SurfaceChange = 0;

private:
    const SndTypeInfo* mRecord;
};

class SFXOBJ_BodyFX : public SFXOBJ_WheelVoices {
public:
    static constexpr int kWords = 35;

    explicit SFXOBJ_BodyFX(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;

    int16_t BumpA = 0, BumpB = 0;

private:
    const SndTypeInfo* mRecord;
};

class SFXOBJ_Damage : public CARSFX {
public:
    static constexpr uint32_t kTrigger = 0x8;

    explicit SFXOBJ_Damage(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 3 : (i == 1 ? 1 : -1); }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { Voice.Release(); }
    void StopAll() override { Voice.Release(); }

    SndBase* PositionController = nullptr;
    SFXCTL_Engine* Engine = nullptr;
    Sound::SoundEvent Voice;
    bool Enabled = false;
    int Bogs = 0;

private:
    const SndTypeInfo* mRecord;
};

// The off-throttle sputter of the player's car: one "CAR_Sputter" voice armed while the throttle
// is held above 95 % and sputtering once it lifts, at a level growing with how long it was held.
// The voice's "CAR_SputOutput" message (block word 12 carries the object's id, which the message's
// first value names) raises mixer input 0 until the instance is released.
class SFXOBJ_Sputter : public CARSFX {
public:
    static constexpr uint32_t kMessageReceived = 0x1, kSputtering = 0x2, kArmed = 0x4;
    static constexpr int kWords = 13;
    // The 32-bit level factor at this offset of the exhaust record's layout.
    static constexpr uint32_t kLevelOffset = 64;

    explicit SFXOBJ_Sputter(const SndTypeInfo* record);
    ~SFXOBJ_Sputter() override;
    SFXOBJ_Sputter(const SFXOBJ_Sputter&) = delete;
    SFXOBJ_Sputter& operator=(const SFXOBJ_Sputter&) = delete;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void UpdateMixInputs() override;
    void ProcessUpdate() override;
    void ReleaseAssets() override { StopAll(); }
    void StopAll() override;

    // The number a sample name carries: the three characters before its four-character extension.
    static int32_t SampleNumber(const char* name);
    // Word 2 of the block: output x factor >> 15, or 32767 when the product reaches 2^30.
    static uint32_t Level(uint16_t output, int32_t factor);

    SndBase* Drivetrain = nullptr;
    SndBase* PositionController = nullptr;
    SFXCTL_Engine* Engine = nullptr;
    Sound::SoundEvent Voice;
    const Attrib::Collection* ExhaustRecord = nullptr;
    int32_t SputterNumber = 0;
    uint32_t SputterFlags = 0;
    int32_t SputterLevel = 0;

private:
    static void OnMessage(const uint32_t* values, void* user);
    static void OnRelease(Dresk::Instance* instance, void* user);
    void Unlink();
    QvX_CarState* Car() const;
    uint16_t Out(int slot) const;
    const SndTypeInfo* mRecord;
    Dresk::Handle mMessage{};
    Dresk::Node mMessageNode, mReleaseNode;
    bool mMessageLinked = false, mReleaseLinked = false;
};

class SFXCTL_Jitter : public SFXCTL {
public:
    static constexpr uint32_t kClass = 0xf5eedf28;
    static constexpr uint32_t kChannels = 0xe4b06273;
    static constexpr int kMaxChannels = 10;
    struct Channel {
        float value = 0, velocity = 0, step = 0.1f, centre = 0, range = 1.0f, scale = 1.0f;
    };

    explicit SFXCTL_Jitter(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    // One step of channel i with the draw r (0..2); the value written to the mixer.
    int32_t Step(int i, float r);

    Channel Channels[kMaxChannels];
    int32_t ChannelCount = 0;

private:
    const SndTypeInfo* mRecord;
};

namespace BodySound {
// The create function of "SFXOBJ_RollFX", "SFXOBJ_BodyFX", "SFXOBJ_Damage", "SFXOBJ_Sputter" and
// "SFXCTL_Jitter", or null.
SndCreateFunc CreateFor(const char* className);
// Voices started by the roll, body and damage objects (for the run report).
int VoicesStarted();
// Sputters started (the engine lifting off after full throttle).
int Sputters();
} // namespace BodySound
