#pragma once
// VehicleFragment: a piece of a car that came off and lives on as a model of its own in the world.
// It opens its own render connection ("VehicleFragmentConn"), takes its lifetime and event
// sequence from its fragment specs, releases itself once it has stayed off screen for its
// lifetime, and can place a box of its size in the world's collision grid (a model collision
// proxy) so world triggers notice it. At most 180 live pieces are spawned.
//
// Its description is the world's model description of the part (a "smackable" collection): the
// lifetime and event sequence come from it, and so does the loose prop (a "Smackable" physics
// object) that carries the piece once the vehicle lets it go; the piece answers ISmackableModel
// with that description and its part's bounds.
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/sim/SimModel.h"

#include <cstdint>
#include <memory>

class ModelCollisionProxy;

struct scgBounds;

class VehicleFragment final : public Sim::Model, public ITriggerableModel, public ISmackableModel {
public:
    static constexpr int kMaxFragments = 180;
    static constexpr uint32_t kFlagsBit = 0x4000000;
    // The description's layout: the event-sequence reference (12 bytes) at its start; the lifetime
    // (seconds off screen) is the smacked props' lifetime field.
    static constexpr uint32_t kLifetimeOffset = 24;

    // The piece of the car whose collision geometry is `geometry` named `partKey`, with `specs`
    // (the piece's world model description) and `flags`; null with more than 180 live pieces, a
    // full model list, no geometry, no child of that key or no specs.
    static VehicleFragment* Spawn(IModel* vehicleModel, uint32_t sourceWorldId, const scgBounds* geometry,
                                  Attrib::Collection* specs, uint32_t flags, uint32_t partKey);
    // What a vehicle's drawing model does for IModel::SpawnFragment: the piece of the collision
    // geometry of the model's owner (its CollisionGeometry::IBoundable) named `partKey`, described
    // by the world's model description of `collisionKey` (the null key: the part record's own
    // attribute name), from the model's world id. Null with more than 180 live pieces, a full
    // model list, no geometry or part, or no such description.
    static VehicleFragment* SpawnFromModel(IModel* vehicleModel, uint32_t flags, uint32_t partKey,
                                           uint32_t collisionKey);
    static int CountLive();
    // The first node of the bounds tree (the root included) named `key`, or null.
    static const scgBounds* FindPart(const scgBounds* root, uint32_t key);

    ~VehicleFragment() override;

    // Opens the render connection (only once while open) with a fresh open packet, arms the
    // lifetime when the specs give one and it is not armed, and starts the specs' event sequence.
    void Open();
    // The lifetime: an armed piece's off-screen time restarts on screen and grows off screen; past
    // the lifetime the piece releases itself.
    void Update(float dt) override;
    // Closes the render connection; Show opens it again when it is closed.
    void Hide() override { CloseService(); }
    void Show()
    {
        if (IsServiceClosed())
            Open();
    }
    bool IsOnScreen() const { return GetServiceFlag() != 0; }
    // The driving object's transform, else the collision box's, else identity.
    void GetTransform(bMatrix4* out) const override;
    // ---- ITriggerableModel ----
    // Places the collision box of the part's half extents at the matrix (made for the model's
    // handle when there is none, and active), or, for a part without extents, lets it go; unless
    // `keepActive`, the box is then left in place but inactive.
    void UpdateSmackTrigger(const bMatrix4& matrix, bool keepActive) override;
    ModelCollisionProxy* GetCollisionProxy() const { return fProxy.get(); }
    // ---- ISmackableModel ----
    // The part's bounds and the piece's description: what the loose prop is built from.
    const scgBounds* GetCollisionBounds() const override { return fPart; }
    Attrib::Collection* GetSmackableAttributes() const override
    {
        return const_cast<Attrib::Collection*>(fSpecs.GetCollection());
    }
    void SetBoneMask(int32_t mask) override { fBoneMask = mask; }
    int32_t GetBoneMask() const { return fBoneMask; }

    const scgBounds* GetPart() const { return fPart; }
    uint32_t GetSourceWorldId() const { return fSourceWorldId; }
    uint32_t GetFlags() const { return fFlags; }
    float GetLifetime() const;
    bool IsLifetimeArmed() const { return fArmed; }
    float GetOffScreenTime() const { return fTimer; }
    IModel* GetVehicleModel() const { return fVehicleModel; }

protected:
    bool OnServicePacket(Sim::Packet* packet) override;
    // Lets the collision box go, disarms the lifetime and ends the effects playing on the piece.
    void OnServiceClosed() override;

private:
    VehicleFragment(IModel* vehicleModel, uint32_t sourceWorldId, const scgBounds* part, Attrib::Collection* specs,
                    uint32_t flags);

    IModel* fVehicleModel = nullptr;
    Attrib::Instance fSpecs;
    bool fArmed = false;
    float fTimer = 0.0f;
    uint32_t fSourceWorldId = 0;
    const scgBounds* fPart = nullptr;
    uint32_t fFlags = 0;
    int32_t fBoneMask = -1;
    std::unique_ptr<ModelCollisionProxy> fProxy;
};
