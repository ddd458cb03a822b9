#pragma once
// The 3-D position controllers: each update they take the world position (and optionally the
// forward axis and velocity) their sound object bound, compare it with a listener frame and write
// horizontal distances, azimuths, radial speeds and pass-by flags into their mixer input block.
// The dynamic mixer's 3-D controls turn those inputs into gain, pan and pitch.
//
// Inputs: 0 distance from the listener's car (hundredths), 1 from its camera, 2 azimuth against
// the car's heading, 3 against the camera's facing, 11 the listener index before this update,
// 13 / 14 radial speed to car / camera times 100, 15 flags (bit 0 placed, bit 31 / 30 the radial
// speed to car / camera changed sign; only ever set here).
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class SFXCTL_3DObjPos : public SFXCTL {
public:
    explicit SFXCTL_3DObjPos(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }

    int GetControllerType(int i) override { (void)i; return -1; }
    void AttachController(SndBase* controller) override { (void)controller; }
    void InitSFX() override {}
    void ReleaseAssets() override {}
    void UpdateParams(float dt) override;
    void ProcessUpdate() override {}
    void StopAll() override;
    void UpdateMixInputs() override {}
    virtual void SelectListener(int hint);
    virtual void SetPosition(const bVector3* position) { Position = position; }
    virtual void SetForward(const bVector3* forward) { Forward = forward; }
    virtual void SetVelocity(const bVector3* velocity) { Velocity = velocity; }

    // Writes the values of an unplaced sound (inputs 3, 1, 2, 0).
    void WriteUnplaced();

    const bVector3* Position = nullptr;
    const bVector3* Forward = nullptr;
    const bVector3* Velocity = nullptr;
    int32_t ListenerIndex = 0;
    float RadialSpeedToCar = 0.0f;
    float PreviousRadialSpeedToCar = 0.0f;
    float RadialSpeedToCamera = 0.0f;
    float PreviousRadialSpeedToCamera = 0.0f;

protected:
    void SetInput(int word, int32_t value);
    int32_t GetInput(int word) const;

private:
    const SndTypeInfo* mRecord;
};

class SFXCTL_3DCarPos : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};

// A sound behind the car: `OwnPosition` = P + F k with k -4 in an AI car's state, -2 in the
// player's car with the driving camera view 0 or 1, else min(0, d - 1) for the camera distance d.
class SFXCTL_3DRearPos : public SFXCTL_3DCarPos {
public:
    using SFXCTL_3DCarPos::SFXCTL_3DCarPos;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void UpdateOwnPosition();
    bVector3 OwnPosition{};
};

class SFXCTL_3DAIRearPos : public SFXCTL_3DRearPos {
public:
    using SFXCTL_3DRearPos::SFXCTL_3DRearPos;
};

// The remaining members of the family differ only in their records and in what binds them.
class SFXCTL_3DTrafficPos final : public SFXCTL_3DCarPos {
public:
    using SFXCTL_3DCarPos::SFXCTL_3DCarPos;
};
class SFXCTL_3DHelicopterPos final : public SFXCTL_3DCarPos {
public:
    using SFXCTL_3DCarPos::SFXCTL_3DCarPos;
};
class SFXCTL_3DFrontPos final : public SFXCTL_3DCarPos {
public:
    using SFXCTL_3DCarPos::SFXCTL_3DCarPos;
};
class SFXCTL_3DRightWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DLeftWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DFrontLeftWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DFrontRightWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DRearRightWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DRearLeftWheelPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DLeftWindPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DRightWindPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DWooshPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DMomentPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DCopPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DColPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DScrapePos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};
class SFXCTL_3DVoiceActorPos final : public SFXCTL_3DObjPos {
public:
    using SFXCTL_3DObjPos::SFXCTL_3DObjPos;
};

// The create function of a record: the class its name gives (one class per name), or null for a
// name outside the family.
SndCreateFunc SFXCTL_3DCreateFor(const char* className);
