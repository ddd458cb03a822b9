#pragma once
// DALChallenge: interface 10 (ids 10002 to 10025), challenge-event questions; the first argument
// is an event key. Event facts come from the race database (Seam<IDALGameplay>::GetEvent and its
// record flags) and, for what those do not carry, from Seam<IDALChallengeData> (owner: the gameplay
// layer's race parameters and race database); each method below is the neutral answer.
#include "game/data/dal/DALInterface.h"
#include "game/engine/Seam.h"

#include <cstdint>

struct DALChallengeEvent {
    const char* targetName = "";     // the target name attribute
    bool hasPresetCar = false;       // the race parameters name a preset car
    uint32_t presetVehicleKey = 0;   // that preset's vehicle key
    uint32_t carKey = 0;             // the event's car key
    float attribute1318068637 = 0.0f;
};

class IDALChallengeData {
public:
    static constexpr const char* kSubsystem = "race parameters (challenge values)";
    virtual ~IDALChallengeData() = default;
    virtual bool Event(int32_t key, DALChallengeEvent* out) { (void)key, (void)out; return false; }
    // The 32-bit value stored in the race database's record of the event; false without a record.
    virtual bool RecordValue(int32_t key, uint32_t* value) { (void)key, (void)value; return false; }
    // The event's unlock test.
    virtual bool UnlockTestPasses(int32_t key) { (void)key; return false; }
};

class DALChallenge final : public DALInterface {
public:
    DALChallenge() : DALInterface(kDALChallenge) {}
    const char* GetName() const override { return "DALChallenge"; }

    bool IsAvailable(int32_t, int32_t = -1, int32_t = -1, int32_t = -1) override { return true; }
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
};
