#pragma once
// What events reach of the game audio (the sound system QvXSound and the cars' sound objects) and
// of the police-radio speech activity (SoundAI).
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

class ICarSound {
public:
    virtual ~ICarSound() = default;
    // Marks that the player pressed nitrous with an empty tank.
    virtual void SetEmptyNitrous() = 0;
};

class QvXSound : public Targets::GlobalInstance<QvXSound> {
public:
    virtual ~QvXSound() = default;
    virtual void SetGameStateFlag(int flag) = 0;
    virtual void ClearGameStateFlag(int flag) = 0;
    // Marks the race as ending in a photo finish.
    virtual void SetPhotoFinish() = 0;
    // Commits the loaded sound assets and marks every vehicle sound connection updated.
    virtual void ResetVehicleSoundFlags() = 0;
    virtual int GetMixMode() const = 0;
    virtual void SetMixMode(int mode) = 0;
    virtual void SetPreviousMixMode(int mode) = 0;
    // The sound object of the car with that world id, or null.
    virtual ICarSound* FindCarByKey(uint32_t worldId) = 0;
};

// The police-radio speech activity.
class SoundAI : public Targets::GlobalInstance<SoundAI> {
public:
    virtual ~SoundAI() = default;
    // The speech flows pick the request up on their next update; 2 is the strategy flow.
    virtual void SetRequestedFlow(int flow) = 0;
};
