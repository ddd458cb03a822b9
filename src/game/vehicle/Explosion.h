#pragma once
// Explosion (physics object class "Explosion"): a sphere that grows from its initial radius at its
// expansion speed and pushes, once per tick, every object that can be pushed whose box it touches;
// it ends when its radius would pass the maximum. Its body is a simple rigid body, whose tick
// proximity row names the objects it may touch; the push is the object's own IExplodeable.
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/PhysicsObject.h"

class SimpleRigidBody;

class Explosion : public PhysicsObject, public IExplosion {
public:
    static constexpr int kMaxExplosions = 96;
    // Initial radii not above this become this.
    static constexpr float kMinimumRadius = 0.01f;
    // Flags its simple body gets: collision types, explosion, sphere primitive.
    static constexpr uint16_t kBodyFlags = 0xC100;

    // The factory's work: null when no simple-body slot is free on the urgent limit or 96
    // explosions are alive.
    static ISimable* Create(const Sim::ExplosionParams& params);
    static int CountLive();

    ~Explosion() override;

    // Pushes what the sphere touches, then grows it; past the maximum radius it kills itself.
    void Update(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // The push of one tick; the number of objects pushed.
    int ApplyBlast(float dt);

    // ---- IExplosion ----
    bVector3 GetCenter() const override;
    float GetExpansionSpeed() const override { return fSpeed; }
    float GetMaximumRadius() const override { return fMaximumRadius; }
    float GetRadius() const override;
    int32_t GetInheritedId() const override { return fCauseId; }
    float GetInheritedValue() const override { return fCauseValue; }
    bool HasSecondaryEvent() const override { return fSecondary != 0; }
    uint32_t GetFlags() const override { return fFlags; }
    HMODEL GetCauser() const override { return fCauser; }

    SimpleRigidBody* GetBody() const { return fBody; }

private:
    explicit Explosion(const Sim::ExplosionParams& params);

    float fSpeed = 0.0f;
    float fMaximumRadius = 0.0f;
    HMODEL fCauser = 0;
    SimpleRigidBody* fBody = nullptr;
    uint8_t fAffectsCauser = 0;
    int32_t fCauseId = 0;
    float fCauseValue = 0.0f;
    uint8_t fSecondary = 0;
    uint32_t fFlags = 0;
};

// Sphere (centre c, radius r) against the box of half extents h about `transform` (rows 0-2 the
// axes, row 3 the centre): true when they touch, with the box point nearest the centre and the
// unit direction from the centre toward it (the box's centre direction when c lies inside).
bool SphereTouchesBox(const bVector3& c, float r, const bMatrix4& transform, const bVector3& h, bVector3* point,
                      bVector3* normal);
