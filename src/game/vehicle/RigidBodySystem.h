#pragma once
// RigidBodySystem: the rigid-body behaviour of a physical object the physics SDK simulates (a car,
// a prop). It owns the object's SDK bodies (parts), keeps them in the physics world, hands them
// the forces the other behaviours accumulate during a tick (pre-step) and, after the world's step,
// restores one-tick overrides, applies air drag, gravity and the speed clamps, and parks a
// parkable object that came to rest (post-step). The rest of the game sees it through
// ICollisionBody, IDynamicsEntity and IBoundable (the collision model it was built from, whose
// mount points joints attach to), and its first part through IRigidBody.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/RigidBodySpecs.h"
#include "game/vehicle/public/RBComplexParams.h"

#include <cstdint>
#include <vector>

struct scgBounds;
class hkpShape;
class hkpConstraintInstance;
class RigidBodyPart;

// What a new contact hands the response hooks of the systems it joins: the system's own part, the
// contact position, the normal (pointing toward this system) and the other part (null for a
// barrier).
struct ContactResponse {
    RigidBodyPart* own = nullptr;
    bVector3 position{0, 0, 0};
    bVector3 normal{0, 0, 0};
    RigidBodyPart* other = nullptr;
};

class RigidBodySystem : public Behavior,
                        public ICollisionBody,
                        public IDynamicsEntity,
                        public CollisionGeometry::IBoundable,
                        public IRigidBodySystemStep,
                        public IRigidBodySystemState {
public:
    static constexpr int kMaxSlots = 92;
    enum State : int { kActive = 0, kParked = 1, kRemoved = 2 };
    enum Flags : uint32_t {
        kNoCollisionTypes = 0x1,
        kAnchored = 0x2,
        kGroundContact = 0x4,
        kBarrierContact = 0x8,
        kObjectContact = 0x10,
        kAngularDrag = 0x20,
        kLinearDrag = 0x40,
        kUserFlag80 = 0x80,
        kConstructed = 0x100,
        kExternallyDriven = 0x200,
        kAwake = 0x400,
        kSimplePhysics = 0x800,
    };
    static constexpr float kAirDensity = 1.225f;
    // The stimulus an anchored object gets when a hit breaks it away.
    static constexpr uint32_t kBreakAwayStimulus = 0xC91B90D9u;

    // The settings are the owner's rigidbodyspecs (or `specs` when given: tests, benchmarks).
    // Only build mode 0 is made here; a block of another mode makes no part (see IsBuilt).
    RigidBodySystem(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs = nullptr);
    ~RigidBodySystem() override;

    // The factory's test: a block of the right type and a build mode this class makes.
    static bool CanBuild(const BehaviorCustomParams& custom);
    bool IsBuilt() const { return !fParts.empty(); }

    // ---- the global passes ----
    // Every system's pre-step / post-step in construction order.
    static void PreStepAll(float dt);
    static void PostStepAll();
    // The main part of the system in slot n, or null (n outside 0-91, an empty slot, no parts).
    static IRigidBody* GetByIndex(int n);
    static int CountLive();
    static const std::vector<RigidBodySystem*>& GetAll();

    // ---- Behavior ----
    void Reset() override;

    // ---- the system's own operations ----
    virtual bool IsWallContact(uint32_t contactKind, const bVector3& normal) const;
    virtual void PreStep(float dt) override;
    virtual void PostStep();
    void PostStep(float) override { PostStep(); }
    virtual uint32_t GetCollisionTypeFlags() const;
    // Collision-response hooks: the part's mass properties for this tick, queued as deferred
    // changes (applied after the world's collide stage, undone after one tick).
    virtual void OnBarrierContact(const ContactResponse& contact);
    virtual void OnObjectContact(const ContactResponse& contact);
    // Contact acceptance, asked by the contact filter for each kind of pair: A against another
    // simulated body (`otherHandle` its geometry key), B against a barrier, C against the ground
    // (`handle` the geometry key). Each is refused by its specs switch, B while parked, C unless
    // active, and any of them for a key on the exclusion list (`SetContactExclusion`).
    virtual bool AcceptsContactA(const RigidBodySystem* other, uint32_t otherHandle, uint32_t ownHandle);
    virtual bool AcceptsContactB(uint32_t handle);
    virtual bool AcceptsContactC(uint32_t handle);
    virtual bool IsAsleep() const { return (fFlags & kAwake) == 0; }
    virtual bool UpdateSurroundings(bool first);
    virtual void RefreshCollider() {}
    virtual void ResetCollider() {}
    virtual void OnContactAccepted() {}
    void SetState(int state) final;
    void BreakAway(bool post);
    void ApplyDrag();

    // ---- ICollisionBody ----
    void SuspendModeling() override { Remove(); }
    void ResumeModeling() override { Restore(); }
    void SetGeometryFlag(uint32_t handle, bool add) override { SetContactExclusion(handle, add); }
    void GetHalfExtents(bVector3* out) const override { *out = fHalfExtents; }
    void SetUserFlag80(bool on) override { SetFlag(kUserFlag80, on); }
    void SetSimplePhysics(bool on) override { SetFlag(kSimplePhysics, on); }
    bool IsInWorld() const override { return fState != kRemoved; }
    void Remove();
    void Restore();
    bool IsParked() const override { return fState == kParked; }
    bool HasCollisionTypes() const override { return (fFlags & kNoCollisionTypes) == 0; }
    void DisableCollisionTypes() override { fFlags |= kNoCollisionTypes; }
    void EnableCollisionTypes() override { fFlags &= ~uint32_t(kNoCollisionTypes); }
    bool HasAnyContact() const override { return (fFlags & (kGroundContact | kBarrierContact | kObjectContact)) != 0; }
    bool HasGroundContact() const override { return (fFlags & kGroundContact) != 0; }
    bool HasBarrierContact() const override { return (fFlags & kBarrierContact) != 0; }
    bool HasObjectContact() const override { return (fFlags & kObjectContact) != 0; }
    // The ignore list: the invalid handle 0 is refused; kept sorted, each handle once.
    void SetContactExclusion(uint32_t handle, bool add);
    bool IsIgnored(uint32_t handle) const;
    bool IsAnchored() const override { return (fFlags & kAnchored) != 0; }
    void SetAnchored(bool on, float breakawayThreshold) override;
    bool IsOnGround() const override { return false; }
    void GetGroundNormal(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    float GetGroundDistance() const override { return 0.0f; }
    float GetGravity() const override { return fSpecs.gravity; }
    void Warp(const bMatrix4& orientation, const bVector3& position) override;
    bool IsInSDKWorld() const final;
    // -1 here: no part of a single-body system belongs to a bone.
    int32_t GetBoneMask() const { return -1; }

    // ---- IDynamicsEntity (the main part's body; a system without parts answers the defaults) ----
    float GetMass() const override;
    void GetInertia(bVector3* out) const override;
    void GetPosition(bVector3* out) const override;
    void SetPosition(const bVector3& position) override;
    void GetAngularVelocity(bVector3* out) const override;
    void SetAngularVelocity(const bVector3& velocity) override;
    void GetLinearVelocity(bVector3* out) const override;
    void SetLinearVelocity(const bVector3& velocity) override;
    void GetTransform(bMatrix4* out) const override;
    void SetOrientation(const bMatrix4& rotation) override;
    void GetOrientation(bVector4* out) const override;
    void SetOrientation(const bVector4& quaternion) override;
    void GetCenterOfMass(bVector3* out) const override;

    // ---- IBoundable: the collision description the system was made with, or null ----
    const scgBounds* GetCollisionModel() const override { return fDescription; }

    // ---- contact bookkeeping (the collision listener marks the tick's contacts) ----
    void MarkContact(uint32_t contactFlag) { fFlags |= contactFlag & (kGroundContact | kBarrierContact | kObjectContact); }
    void SetAwake(bool awake) { SetFlag(kAwake, awake); }

    // ---- state ----
    int GetState() const { return fState; }
    int GetSlot() const { return fSlot; }
    uint32_t GetFlags() const { return fFlags; }
    uint32_t GetPreviousFlags() const { return fPreviousFlags; }
    float GetRadius() const { return fRadius; }
    void SetRadius(float radius) { fRadius = radius; }
    const bVector3& GetHalfExtentsValue() const { return fHalfExtents; }
    uint32_t GetFilterWord() const { return fFilterWord; }
    uint32_t GetCreationFlags() const { return fCreationFlags; }
    int GetOwnerType() const { return fOwnerType; }
    float GetBreakawayThreshold() const { return fBreakawayThreshold; }
    bool IsParkable() const { return fParkable != 0; }
    const RigidBodySpecs& GetSpecs() const { return fSpecs; }
    RigidBodyPart* GetMainPart() const { return fParts.empty() ? nullptr : fParts.front(); }
    const std::vector<RigidBodyPart*>& GetParts() const { return fParts; }
    const std::vector<hkpConstraintInstance*>& GetConstraints() const { return fConstraints; }
    void SetFlag(uint32_t flag, bool on)
    {
        if (on)
            fFlags |= flag;
        else
            fFlags &= ~flag;
    }

protected:
    void AddToWorld();
    void RemoveFromWorld();

private:
    void BuildSinglePart(const RBComplexParams& block);
    // Build mode 1: one part from the description's shape (the child of a convex translate or
    // transform shape).
    void BuildFromDescription(const RBComplexParams& block);
    // Build mode 2: the description node's part and, in tree mode 1 below a node that is not the
    // root, the parts of its enabled hierarchy children, placed by their local transforms.
    void BuildPartTree(const RBComplexParams& block, const scgBounds* node, int depth);
    // The part of a node: the one the part index map holds for its part index, else a new one.
    RigidBodyPart* FindOrMakePart(const RBComplexParams& block, const scgBounds* node);
    // Build mode 2's joints: in tree mode 1 below a node that is not the root, one for every
    // constraint node of its tree (the node and, recursively, its hierarchy and constraint children
    // that are neither disabled nor internal); otherwise only the node itself when it is one.
    void BuildConstraints(const RBComplexParams& block, const scgBounds* node, int depth);
    // The joint of a constraint node between the two parts its constraint record names by part
    // index, or nothing when the record, its data or either part is missing (or both are one).
    void MakeConstraint(const scgBounds* node);
    void ReleaseConstraints();
    RigidBodyPart* MakePart(const RBComplexParams& block, const hkpShape* shape);

    RigidBodySpecs fSpecs;
    const scgBounds* fDescription = nullptr;
    int fState = kActive;
    int fSlot = -1;
    uint32_t fFlags = 0;
    uint32_t fPreviousFlags = 0;
    float fRadius = 0.0f;
    bVector3 fHalfExtents{0.001f, 0.001f, 0.001f};
    uint32_t fFilterWord = 0;
    uint32_t fCreationFlags = 0;
    int fOwnerType = 0;
    float fBreakawayThreshold = 0.0f;
    std::vector<RigidBodyPart*> fParts;
    // Parts by the description's part index (build mode 2), sized to the description's count.
    std::vector<RigidBodyPart*> fPartIndex;
    static constexpr size_t kMaxPartIndex = 4096;
    static constexpr int kMaxTreeDepth = 64;
    uint8_t fParkable = 0;
    std::vector<uint32_t> fIgnore;
    // The SDK joints between parts (build mode 2), each holding one reference; in the world while
    // the parts are.
    std::vector<hkpConstraintInstance*> fConstraints;
};

// The collision filter word of a build mode and creation flags: layer (bits 0-5) 3 and group
// (bits 24-31) 1 for flag 0x80 plus 2 for flag 0x40 in build mode 0; layer 5, group 0 otherwise.
uint32_t RigidBodyFilterWord(int buildMode, uint32_t creationFlags);
