#pragma once
// The simulation side of a world prop (signs, cones, barriers, fences): a model that knows the
// prop's collision model, its "smackable" attributes, where it stands and its render record, and
// links the prop to the physics, the AI and the cameras.
//
// An intact prop carries a smack trigger (a one-shot box the size of its collision box). A body
// entering it smacks the prop: a "Smackable" physics object is built and attaches itself to the
// model, which then opens its own render connection ("SmackableRenderConn") through which the
// render side draws the moving prop and says whether it is seen and how far away it is. A smacked
// prop that stays unseen and far away for the lifetime its attributes give is retired.
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/sim/SimModel.h"
#include "game/ai/public/AIAvoidable.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/public/IRenderWorld.h"

#include <cstdint>
#include <memory>

class ModelCollisionProxy;
struct scgBounds;

namespace Props {

// The name hash of "smackable", the attribute class of every prop.
uint32_t SmackableClassKey();
// The prop's collection in that class, or null.
Attrib::Collection* FindSmackableCollection(uint32_t key);

// Resolves a prop's event-sequence reference (layout field 1) to its sequence; installed by the
// owner of the event packs. Without one no prop sequence starts.
using SequenceLookup = const EventSequencer::EngineDefinition* (*)(const Attrib::RefSpec& reference);
void SetSequenceLookup(SequenceLookup lookup);

class BaseModel : public Sim::Model,
                  public IBody,
                  public ITriggerableModel,
                  public IAvoidableAI,
                  public ISmackableModel,
                  public CollisionGeometry::IBoundable {
public:
    static constexpr uint32_t kAIAvoidable = 0x6E4DE905;
    static constexpr uint32_t kCameraAvoidable = 0xE9D83D0C;
    static constexpr uint32_t kNoSmackTrigger = 0x73C58CBF;
    static constexpr uint32_t kSequenceWhileIntact = 0x5739788B;
    static constexpr uint32_t kNeverSmashed = 0x92694AEC;
    static constexpr uint32_t kFallbackRenderKey = 0x0C7395A8;
    static constexpr uint32_t kRootKey = UCrc32::Constant("ROOT");

    BaseModel(uint32_t renderKey, const scgBounds* collision, uint32_t modelKey, IModel* parent,
              Attrib::Collection* collection, const PropPartsRecord* parts, uint16_t partIndex, bool openNow);
    ~BaseModel() override;

    // ---- the prop's own operations ----
    // The AI's avoidance circle: false unless avoidable; else centre = matrix position and radius
    // the horizontal reach of the collision box's half extents along the matrix axes.
    virtual bool GetAvoidanceCircle(bVector3* centre, float* radius) const;
    // True when an unseen, distant smacked prop has outlived its lifetime.
    virtual bool TickLifetime(float dt);
    virtual uint32_t GetGroupMask() const { return 0; }
    // True while the model has no render connection.
    virtual bool IsDormant() const { return IsServiceClosed(); }
    bool IsAvoidable() const { return fAvoidable != nullptr && !IsDormant(); }

    // ---- IModel ----
    void Update(float dt) override;
    bool IsHidden() const override { return IsDormant(); }
    // The attached object's matrix, else the smack trigger's, else identity.
    void GetTransform(bMatrix4* out) const override;
    void GetLinearVelocity(bVector3* out) const override;
    void GetAngularVelocity(bVector3* out) const override;
    uint32_t GetWorldID() const override { return Sim::Model::GetWorldID(); }
    // A breakable part of this prop as a model of its own (null when the model list is full, or
    // the parts record, the part, its collision model, its attributes or its render record is
    // missing).
    IModel* CreatePart(uint32_t partKey, uint32_t childCollisionKey, uint32_t attributeKey);
    // Part bits by name among the children of this model's part (Deep: the whole subtree, depth
    // first); the part index or -1. Test answers whether the bit is set (-1 when absent).
    int32_t ClearPartBit(uint32_t partKey) { return PartBit(partKey, false, 0); }
    int32_t SetPartBit(uint32_t partKey) { return PartBit(partKey, false, 1); }
    int32_t TestPartBit(uint32_t partKey) { return PartBit(partKey, false, 2); }
    int32_t ClearPartBitDeep(uint32_t partKey) { return PartBit(partKey, true, 0); }
    int32_t SetPartBitDeep(uint32_t partKey) { return PartBit(partKey, true, 1); }
    int32_t TestPartBitDeep(uint32_t partKey) { return PartBit(partKey, true, 2); }
    void SetPartMask(uint32_t mask) { fPartMask = mask; }
    uint32_t GetPartMask() const { return fPartMask; }

    // ---- IBody ----
    void GetHalfExtents(bVector3* out) const override;
    const Attrib::Instance& GetAttributes() const override { return fAttributes; }

    // ---- ITriggerableModel ----
    void UpdateSmackTrigger(const bMatrix4& matrix, bool arm) override;

    // ---- IAvoidableAI ----
    void SetAvoidable(bool avoidable) override;

    // ---- ISmackableModel, IBoundable ----
    const scgBounds* GetCollisionBounds() const override { return fCollision; }
    Attrib::Collection* GetSmackableAttributes() const override { return fAttributes.GetCollection(); }
    void SetBoneMask(int32_t mask) override { fBoneMask = mask; }
    const scgBounds* GetCollisionModel() const override { return fCollision; }

    ModelCollisionProxy* GetSmackTrigger() const { return fSmackTrigger.get(); }
    float GetLifetimeTimer() const { return fLifetimeTimer; }
    uint32_t GetRenderKey() const { return fRenderKey; }
    uint16_t GetPartIndex() const { return fPartIndex; }
    int32_t GetBoneMask() const { return fBoneMask; }
    bool InCameraAvoidList() const { return (fFlags & 1) != 0; }

    // Attribute reads with the collection's defaults; false / 0 when absent.
    bool ReadBool(uint32_t key) const;
    // Layout field n (counted from 1 in 32-bit words) as a float; 0 when the layout is shorter.
    float LayoutFloat(int field) const;

    // Live prop models (every kind).
    static int LiveCount();

protected:
    void OnSimableAttached() override;
    void OnSimableDetached() override;
    void OnServiceOpened() override;
    bool OnServicePacket(Sim::Packet* packet) override;
    void OnServiceClosed() override;

    void OpenRenderConnection(uint32_t groupMask);
    void DisarmSmackTrigger();
    void DeleteSmackTrigger();
    void StartSequenceFromAttributes();
    void JoinCameraAvoidList();
    void LeaveCameraAvoidList();
    // Deletes the child parts and effects, closes the render connection, detaches the attached
    // object and stops the sequence (the kinds' Reset and Unplace).
    void ClearSimulation();

private:
    class Avoidable;
    int32_t PartBit(uint32_t partKey, bool deep, int op);
    int32_t FindPart(uint32_t partKey, bool deep) const;

    Attrib::Instance fAttributes;
    const PropPartsRecord* fParts = nullptr;
    uint32_t fRenderKey = 0;
    std::unique_ptr<ModelCollisionProxy> fSmackTrigger;
    float fLifetimeTimer = 0.0f;
    uint16_t fPartIndex = 0;
    uint16_t fFlags = 0;
    uint32_t fPartMask = 0xFFFFFFFFu;
    std::unique_ptr<Avoidable> fAvoidable;
    const scgBounds* fCollision = nullptr;
    int32_t fBoneMask = -1;
};

} // namespace Props
