#pragma once
// Smackable (physics object class "Smackable"): a piece of street furniture that something hit.
// The world turns the prop's static model into this object, whose rigid body is built from the
// model's collision bounds: it tumbles, starts the model's impact events, can be pushed by
// explosions and, once it has come to rest, sinks out of sight or hands its final place back to
// the model and leaves the simulation. Full rigid-body props are costly, so the prop manager
// turns the least important into simple bodies (SmackableManager).
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/SmackableManager.h"

#include <cstdint>

class ISmackableModel;
class RigidBodySystem;
class SimpleRigidBody;
class hkSKDWorldBindPhantom;
struct scgBounds;

// The prop's settings, read from its model's "smackable" collection.
struct SmackableSettings {
    static constexpr uint32_t kAlwaysSimple = 0xEE0011E3;
    static constexpr uint32_t kSink = 0x44F1273B;
    static constexpr uint32_t kSimplifyAge = 0xB5C0DAC8;
    static constexpr uint32_t kBehaviors = 0xDA5F19F9;
    static constexpr uint32_t kDisposalWeight = 0xD1D3909A;
    static constexpr uint32_t kKeepWithoutWorld = 0xBEE139F1;
    static constexpr uint32_t kExplosionPush = 0x360552DA;

    bool alwaysSimple = false;
    float sinkDuration = 0.0f;
    float sinkSpeed = 0.0f;
    float simplifyAge = 0.0f;
    int32_t disposalWeight = 0;
    bool keepWithoutWorld = false;
    float explosionPush = 0.0f;
    // The fixed layout: vehicles feel none of the prop's hits (byte 12), the mass (float 16, which
    // must be above 0.000001), the breakaway threshold of an anchored prop (float 32).
    uint8_t vehiclesIgnore = 0;
    float mass = 0.0f;
    float breakawayThreshold = 0.0f;

    // False for a collection that is not of the class "smackable" or whose layout is too short.
    static bool Read(const Attrib::Instance& attributes, SmackableSettings* out);
};

class Smackable final : public PhysicsObject,
                        public IDisposable,
                        public IRenderable,
                        public IExplodeable,
                        public ISmackableProp,
                        public Sim::Collision::IListener {
public:
    static constexpr float kMinHalfDimension = 0.025f;
    static constexpr float kRestCountdown = 0.125f;
    static constexpr float kDisposalRate = 0.1f;
    static constexpr uint32_t kRestTicks = 30;
    static constexpr float kNoWorldTimeout = 1.0f;
    // Flags its simple body gets at a change, and those a kill clears.
    static constexpr uint16_t kSimpleBodyFlags = 0x20B;
    static constexpr uint16_t kKillClearFlags = 0x308;
    // Event keys.
    static constexpr uint32_t kSpawnEvent = 0x855BA4A5;
    static constexpr uint32_t kExplosionEvent = 0xAB556D39;
    static constexpr uint32_t kExplosionSecondEvent = 0xFFCD8A63;
    static constexpr uint32_t kObjectHitEvent = 0xD59062C8;
    static constexpr uint32_t kPlayerHitEvent = 0x2F698829;
    static constexpr uint32_t kVehicleHitEvent = 0x80B88C1D;
    static constexpr uint32_t kGroundHitEvent = 0x7EBE81C0;
    static constexpr uint32_t kBarrierHitEvent = 0x2BF74E61;
    static constexpr uint32_t kCentreOfMassNode = 0x28B0BB8D; // "COG"
    static constexpr int kEventKind = 2;

    // The factory's work: null for each refusal (no model or no valid attributes, the full-prop
    // cap, no bounds or a mass not above 0.000001, no body budget, 188 props listed).
    static ISimable* Create(const Sim::SmackableParams& params);
    static int CountLive();

    ~Smackable() override;

    // ---- PhysicsObject ----
    void Update(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    bool OnTask(int32_t task, float dt) override;
    void Kill() override;
    // The world model letting go of the prop (a placed prop unplaced by its owner): the prop ends
    // with it, since neither its body nor its behaviours may stay on without the model they stand for.
    void OnDetached(IAttachable* other) override;
    IModel* GetModel() override { return fModel; }

    // ---- IDisposable: protected while on screen, placeable, persistent or without a simple body ----
    bool IsProtected() const override;
    // ---- IRenderable: the world model as the render side reports it ----
    bool IsRenderReady() const override { return fModel != nullptr; }
    bool IsInView() const override;
    float GetViewDistance() const override;
    // ---- IExplodeable ----
    bool OnExplosion(const bVector3& normal, const bVector3& point, float dt, IExplosion* explosion) override;
    // ---- the collision listener ----
    void OnCollision(const Sim::Collision::Info& collision) override;
    // ---- ISmackableProp ----
    float GetDisposalPriority() const override { return fPriority; }
    uint32_t GetPropHandle() const override { return GetHandle(); }
    bool CanBecomeSimple() const override { return fCollisionBody != nullptr && !fPlaceable; }
    bool MakeSimple() override;

    // The 0.1-second disposal steps.
    void UpdateDisposal(float dt);
    // Whether a collision body exists, 30 simulation ticks have passed since creation and the body
    // parked or is still.
    bool IsAtRest() const;

    RigidBodySystem* GetCollisionBody() const { return fCollisionBody; }
    SimpleRigidBody* GetSimpleBody() const { return fSimpleBody; }
    const SmackableSettings& GetSettings() const { return fSettings; }
    float GetBoundingRadius() const { return fBoundingRadius; }
    float GetAge() const { return fAge; }
    bool IsSinking() const { return fSinking; }
    bool IsPlaceable() const { return fPlaceable; }
    bool IsPersistent() const { return fPersistent; }
    // The prop has the rig instance of an articulated prop (released with the prop).
    bool HasRigInstance() const { return fRigWorldId != 0; }
    float GetCountdown() const { return fCountdown; }
    float GetNoWorldTime() const { return fNoWorldTime; }
    uint32_t GetLastCollisionTick() const { return fLastCollisionTick; }
    int32_t GetDisposalTask() const { return fDisposalTask; }
    hkSKDWorldBindPhantom* GetPhantom() const { return fPhantom; }

private:
    Smackable(const Sim::SmackableParams& params, IModel* model, ISmackableModel* source, const scgBounds* bounds,
              Attrib::Collection* attributes, const SmackableSettings& settings, bool simple, bool placeable);

    void LoadFullBody(const bMatrix4& transform, const bVector3& position, int mode, bool articulated,
                      const scgBounds* bounds);
    // An articulated spawn of a hierarchy node whose header names a rig: the rig instance (identity
    // pose) with the given animation state, and the bounds the body is built from (the root's first
    // child that is itself a hierarchy node, when the root was given). The bounds as given otherwise.
    const scgBounds* MakeRigInstance(const scgBounds* bounds, bool articulated, uint32_t animationState);
    void LoadSimpleBody(const bVector3& position, const bVector3& velocity, const bVector3& angular,
                        const bMatrix4& transform, float radius, float mass);
    void LoadExtraBehaviors();
    void ComputePriority();
    void FollowWithPhantom();
    void ReleaseModel();
    // Starts an event with intensity k: variants 0 to floor(6k) of the key.
    void StartImpactEvent(uint32_t key, float intensity);
    void StartEvent(uint32_t key);

    SmackableSettings fSettings;
    float fBoundingRadius = 0.0f;
    float fAge = 0.0f;
    float fCountdown = 0.0f;
    float fSinkTimer = 0.0f;
    bool fAnchoring = false;
    bool fSinking = false;
    bool fPlaceable = false;
    bool fPersistent = false;
    IModel* fModel = nullptr;
    const scgBounds* fBounds = nullptr;
    int32_t fDisposalTask = 0;
    hkSKDWorldBindPhantom* fPhantom = nullptr;
    RigidBodySystem* fCollisionBody = nullptr;
    SimpleRigidBody* fSimpleBody = nullptr;
    float fNoWorldTime = 0.0f;
    float fPriority = -1.0f;
    // The prop's own per-tick updates: the simulation ticks since its creation.
    uint32_t fTicks = 0;
    uint32_t fLastCollisionTick = 0;
    // The world id the rig instance was made for; 0 without one.
    uint32_t fRigWorldId = 0;
};
