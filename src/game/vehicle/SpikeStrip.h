#pragma once
// SpikeStrip (behaviour "SpikeStrip"): a police spike strip simulated as a simple rigid body.
// While something touches the strip, each tick it tests the grounded, intact wheels of every
// touching vehicle against its box and punctures the tyres that cross it, through the vehicle's
// ISpikeable. When nothing touches it, the strip hands itself back to its static triggerable
// model and its simulated object ends.
#include "game/core/math/bMatrix.h"
#include "game/physics/Behavior.h"

class SimpleRigidBody;
class IModel;
class IRigidBody;
struct scgBounds;
namespace Dynamics {
struct CollisionPrimitive;
}

class SpikeStrip : public Behavior {
public:
    // The strip's simple body neither moves nor rotates and is tested against the rigid-body
    // systems (clearing 0x200, 0x8, 0x2 and 0x1), never against other simple bodies, with a
    // sphere primitive (setting 0x1 and 0x8000).
    static constexpr uint16_t kClearFlags = 0x20B;
    static constexpr uint16_t kSetFlags = 0x8001;
    // Half width of the box a wheel is tested with (its other half extents are its radius).
    static constexpr float kWheelHalfWidth = 0.15f;
    // The tyre records a vehicle has, whatever its chassis reports.
    static constexpr int kMaxTyres = 4;

    explicit SpikeStrip(const BehaviorParams& params);

    // The body behind a combined index (0-91 the system in that table slot, 92-187 the simple
    // body in slot index - 92) and the object owning it; null for an empty or out-of-range slot.
    static IRigidBody* BodyAt(int index, PhysicsObject** owner);
    // The collision record of a model: its bounds through the model object's IBoundable, else the
    // root of the loaded collision model with the model's key; null for none.
    static const scgBounds* CollisionRecordOf(IModel* model);

    // ---- Behavior ----
    void Reset() override {}
    void OnBehaviorChange(uint32_t mechanic) override;
    void OnTaskSimulate(float dt) override;

    // The tyre test of one touching body against the strip's box: the number punctured.
    int TestTyres(Dynamics::CollisionPrimitive& strip, IRigidBody& body, PhysicsObject& owner, float dt);
    SimpleRigidBody* GetBody() const { return fBody; }

private:
    void FindBody();

    SimpleRigidBody* fBody = nullptr;
};
