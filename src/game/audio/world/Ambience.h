#pragma once
// The ambience of the main state: the zone of the ambience map under listener 0's camera names a
// moment, which plays as the bed of that district while the music holds no claim on the streams.
// A zone change while a bed plays lets it go on and waits 2 s before the next zone's bed starts;
// a music claim stops the beds until the claim ends.
#include "game/audio/objects/SndBase.h"

#include <cstdint>

class SFXCTL_StreamingArbitrator;

namespace Sound {

// What the ambience sees of the world: the moment of the ambience map's zone at (x, y).
class AmbienceSource {
public:
    static constexpr const char* kMapName = "maps/audio_ambience_map1";
    virtual ~AmbienceSource() = default;
    // The zone attribute naming its moment (a reference).
    static constexpr uint32_t kZoneMoment = 0xb0e68581;
    // The moment collection of the zone containing (x, y), 0 outside every zone or without the
    // map (the built-in source asks the gameplay maps).
    virtual uint32_t ZoneMomentAt(float x, float y);
    // The sound clock in ticks of 1/4000 s.
    virtual uint32_t NowTicks();
    // Plays a moment at listener 0's camera / stops it (the sound system's moment manager).
    virtual void PlayMoment(uint32_t moment);
    virtual void StopMoment(uint32_t moment);
};
AmbienceSource& GetAmbienceSource();
AmbienceSource* SetAmbienceSource(AmbienceSource* source);

} // namespace Sound

class SFXOBJ_Ambience : public SndBase {
public:
    enum : int { kIdle = 0, kPlaying = 1, kChanging = 2, kSuspended = 3 };
    static constexpr uint32_t kChangeTicks = 8000; // 2 s

    explicit SFXOBJ_Ambience(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // The streaming arbitrator (controller type 8).
    int GetControllerType(int i) override { return i == 0 ? 8 : -1; }
    void AttachController(SndBase* controller) override;
    // Clears the zones and the steps.
    void InitSFX() override;
    void UpdateParams(float dt) override;
    // Stops the current zone's moment.
    void StopAll() override;

    int Step() const { return mStep; }
    uint32_t Zone() const { return mZone; }
    uint32_t PreviousZone() const { return mPreviousZone; }
    // The moments the ambience asked to play (for the run report).
    static int BedsStarted();

private:
    bool Allowed() const;

    const SndTypeInfo* mRecord;
    SFXCTL_StreamingArbitrator* mArbitrator = nullptr;
    uint32_t mZone = 0;
    uint32_t mPreviousZone = 0;
    int mStep = kIdle;
    int mPreviousStep = kIdle;
    uint32_t mChangeTime = 0;
};

namespace AmbienceSound {
// The create function of "SFXOBJ_Ambience", or null.
SndCreateFunc CreateFor(const char* className);
} // namespace AmbienceSound
