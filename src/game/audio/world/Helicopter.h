#pragma once
// The police helicopter's rotor: the "FX_Helicopter" sound event of the helicopter's sound state,
// fed every frame with the mixer's values and what the rotor sounds like from the listener: how
// far, how fast, speeding up or slowing, climbing or sinking, which way it faces the player's car
// and how it is pitched.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class QvX_CarState;
class SFXCTL_3DObjPos;

class SFXObj_Helicopter : public SFX_Base {
public:
    static constexpr int kWords = 19;
    static constexpr int kAverageSamples = 36;

    explicit SFXObj_Helicopter(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 1 : -1; }
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void StopAll() override;

    // The values of one frame for the helicopter `heli`, the first player car `car` (or null),
    // the camera position and the horizontal velocity of the nearest player car (or null).
    struct Values {
        int32_t distance = 0, speed = 0, relativeSpeed = 0, acceleration = 0, climb = 0, heading = 0, attitude = 0;
    };
    Values Compute(const QvX_CarState& heli, const QvX_CarState* car, const bVector3& camera,
                   const bVector3* nearestCarVelocity);
    // The 16-bit heading of a car at horizontal direction `toCar` seen along `forward`: 0 ahead,
    // 0x4000 at the side, 0x8000 behind.
    static uint16_t HeadingValue(const bVector3& toCar, const bVector3& forward);
    // The pitch attitude of a forward axis; negated when the up axis is not exactly vertical.
    static int32_t AttitudeValue(const bVector3& forward, float upZ);
    // Fills words 1-19 from the mixer outputs 0-9 and the values.
    void FillWords(const uint16_t outputs[10], const Values& v);

    SFXCTL_3DObjPos* PositionController = nullptr;
    float Average[kAverageSamples] = {};
    int AverageNext = 0;
    float Speed = 0.0f, PreviousSpeed = 0.0f;
    float Height = 0.0f, PreviousHeight = 0.0f;
    uint32_t Words[kWords + 1] = {};

private:
    QvX_CarState* Helicopter() const;
    void ReportRotor(const QvX_CarState& heli);
    int ReportedSecond = -1;
    float AverageValue() const;
    const SndTypeInfo* mRecord;
    Sound::SoundEvent mEvent;
};

namespace HelicopterSound {
SndCreateFunc CreateFor(const char* className);
// Helicopter frames sounded with a running event (run report).
int FramesSounded();
int EventsStarted();
} // namespace HelicopterSound
