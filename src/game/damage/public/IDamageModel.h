#pragma once
// What the vehicles ask of the damage model: a car's deformable body with its detachable parts
// (the damage system), made for one vehicle and owned by the vehicle's damage behaviour. Reached
// through Seam<IDamageModel>; the default below makes no damage system, so vehicles simply have
// none and their collisions still reach their damage behaviour.
#include "game/core/math/bMatrix.h"
#include "game/engine/Seam.h"

#include <cstdint>

class ISimable;
namespace Sim::Collision {
struct Info;
}

// One vehicle's damage system. Stepped once per simulation tick by its owner.
class IAttachmentSystem {
public:
    virtual ~IAttachmentSystem() = default;
    // A collision record of the vehicle, which deforms the body.
    virtual void OnCollision(const Sim::Collision::Info& collision) { (void)collision; }
    virtual void SetSuspended(bool suspended) { (void)suspended; }
    // While the damage is switched off (the system is immune), collisions deform nothing.
    virtual void SetDamageDisabled(bool disabled) { (void)disabled; }
    // Whether every part has come to rest (the update may then skip work).
    virtual bool IsAtRest() const { return true; }
    // One step with the vehicle's transform (fourth column 0, 0, 0, 1).
    virtual void Update(const bMatrix4& transform, float dt, bool atRest) { (void)transform, (void)dt, (void)atRest; }
    // Takes every part back to its undamaged shape and place.
    virtual void ResetDeformation() {}
    // The overall damage the system reports to the renderer and the sound side.
    virtual float GetRenderValue() const { return 0.0f; }
    // The parts as the world's damage sounds read them: their number, and part i's type (-1 for
    // none) and whether it is flagged; false for an index past the parts.
    virtual int GetPartCount() const { return 0; }
    // The body's damage bounds in its own frame (low and high corners), false while there are none.
    virtual bool GetBounds(float low[3], float high[3]) const
    {
        (void)low, (void)high;
        return false;
    }
    virtual bool GetPartSoundInfo(int index, int32_t* type, bool* flagged) const
    {
        (void)index, (void)type, (void)flagged;
        return false;
    }
    // After the vehicle's body was placed by hand (a cut-scene or a replay moved it): the parts
    // follow the body at once instead of sweeping there over the next step.
    virtual void OnBodyMoved() {}
    // The two values a cut-scene or a replay gives the car (index 0 and 1, 0..100); other indices
    // are ignored and read as 0.
    virtual void SetSceneValue(int index, float value) { (void)index, (void)value; }
    virtual float GetSceneValue(int index) const { (void)index; return 0.0f; }
    // A replay stopped driving the car.
    virtual void OnPlaybackEnded() {}
};

class IDamageModel {
public:
    static constexpr const char* kSubsystem = "damage model";
    virtual ~IDamageModel() = default;
    // The damage system of the vehicle, owned by the caller, or null when the model makes none.
    virtual IAttachmentSystem* CreateDamageSystem(ISimable* owner) { (void)owner; return nullptr; }
};
