/*
 * Implements the world's props: models that stand still behind a smack trigger until a simulated
 * body is attached, and can split into child parts. Attributes decide whether AI and cameras avoid
 * the prop, which sequence it starts and how long it lasts unseen. The render connection carries
 * the part mask out and brings back visibility and distance, which drive the lifetime countdown in
 * Update. The pose comes from the attached body if there is one and otherwise from the trigger, so
 * the order in which these are attached, disarmed and deleted matters.
 */
#include "game/world/PropModel.h"

#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/scgTypes.h"
#include "game/render/public/SmackableRenderPackets.h"
#include "game/world/ModelCollisionProxy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Props {

namespace {
int gLiveModels = 0;
SequenceLookup gSequenceLookup = nullptr;

// Both 0 and all ones stand for "no key given"; CreatePart then picks one from the collision node.
bool IsNullKey(uint32_t key) { return key == 0 || key == 0xFFFFFFFFu; }
} // namespace

uint32_t SmackableClassKey()
{
    static const uint32_t key = UCrc32::HashString("smackable");
    return key;
}

// Null when the database, the class or the collection is missing, so callers need just one test.
Attrib::Collection* FindSmackableCollection(uint32_t key)
{
    Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(SmackableClassKey()) : nullptr;
    return cls != nullptr ? cls->GetCollection(key) : nullptr;
}

void SetSequenceLookup(SequenceLookup lookup) { gSequenceLookup = lookup; }

// The AI's record of an avoidable prop: the body it stands for (the model's own, or the attached
// object's while one is attached) and the model whose circle it reports.
class BaseModel::Avoidable final : public AIAvoidable {
public:
    explicit Avoidable(BaseModel* model) : AIAvoidable(static_cast<IBody*>(model)), fModel(model) {}
    bool GetShape(bVector3* centre, float* radius) const override { return fModel->GetAvoidanceCircle(centre, radius); }
    void SetBody(const UCOM::IUnknown* body) { SetAvoidableOwner(body); }
    const UCOM::IUnknown* Body() const { return GetAvoidableOwner(); }

private:
    // Not owned: the model owns this record and resets it in its destructor, so the pointer cannot
    // outlive the model.
    BaseModel* fModel;
};

BaseModel::BaseModel(uint32_t renderKey, const scgBounds* collision, uint32_t modelKey, IModel* parent,
                     Attrib::Collection* collection, const PropPartsRecord* parts, uint16_t partIndex, bool openNow)
    : Sim::Model(parent, nullptr, modelKey, 8), IBody(this), ITriggerableModel(this), IAvoidableAI(this),
      ISmackableModel(this), CollisionGeometry::IBoundable(this), fAttributes(collection, this), fParts(parts),
      fRenderKey(renderKey), fPartIndex(partIndex), fCollision(collision)
{
    // An index of -1 leaves the mask at its default. Others select one bit, wrapping at 32: index
    // 3 gives mask 8.
    if (collision != nullptr && collision->fRenderHeirarchyIndex != -1)
        fPartMask = 1u << (uint32_t(collision->fRenderHeirarchyIndex) & 31u);
    ++gLiveModels;
    // Hooks reached from here run BaseModel's own versions, because a derived class is not yet
    // constructed. Passing false leaves the opening to a later call.
    if (openNow)
        OpenRenderConnection(0);
    if (ReadBool(kAIAvoidable))
        SetAvoidable(true);
    if (ReadBool(kCameraAvoidable))
        JoinCameraAvoidList();
}

BaseModel::~BaseModel()
{
    // The body goes first, while the avoidable still exists for OnSimableDetached to point back at
    // the model. The camera list must be left before the model dies, since it was given this
    // object's address.
    DetachSimable();
    fSmackTrigger.reset();
    ReleaseChildren();
    fAvoidable.reset();
    LeaveCameraAvoidList();
    --gLiveModels;
}

int BaseModel::LiveCount() { return gLiveModels; }

bool BaseModel::ReadBool(uint32_t key) const
{
    const Attrib::Attribute a = fAttributes.Get(key);
    const void* value = a.IsValid() ? a.GetValue() : nullptr;
    // A missing attribute or a null value reads as false, and a nonzero byte as true.
    return value != nullptr && *static_cast<const uint8_t*>(value) != 0;
}

float BaseModel::LayoutFloat(int field) const
{
    const Attrib::Collection* collection = fAttributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    const void* layout = fAttributes.GetLayout();
    // Fields count from 1: field 7 is bytes 24-27 and needs a layout of at least 28. Anything
    // missing reads as 0, which for the lifetime means that no countdown starts.
    if (field < 1 || cls == nullptr || layout == nullptr || cls->GetLayoutSize() < uint32_t(field) * 4u)
        return 0.0f;
    float v = 0.0f;
    std::memcpy(&v, static_cast<const uint8_t*>(layout) + (field - 1) * 4, sizeof(v));
    return v;
}

void BaseModel::StartSequenceFromAttributes()
{
    const Attrib::Collection* collection = fAttributes.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    const void* layout = fAttributes.GetLayout();
    if (gSequenceLookup == nullptr || cls == nullptr || layout == nullptr || cls->GetLayoutSize() < 8)
        return;
    // The first two layout words are the class key and the collection key of the sequence; without
    // an installed look-up nothing is started.
    uint32_t keys[2];
    std::memcpy(keys, layout, sizeof(keys));
    if (const EventSequencer::EngineDefinition* sequence = gSequenceLookup(Attrib::RefSpec(keys[0], keys[1])))
        StartSequence(sequence);
}

// Sends the packet that describes this model to the render domain. The constructor passes group
// mask 0, and attaching a body opens the connection again with the body's group mask.
void BaseModel::OpenRenderConnection(uint32_t groupMask)
{
    RenderConn::Pkt_Smackable_Open open;
    open.renderKey = fRenderKey;
    open.modelHandle = GetWorldID();
    open.collisionModel = fCollision;
    open.partsRecord = fParts;
    open.partIndex = fPartIndex;
    open.groupMask = groupMask;
    OpenService(Sim::kDomainRender, &open);
}

// Disarming keeps the proxy and its stored pose, so GetTransform still answers from it.
// DeleteSmackTrigger discards that pose, and a model without a body then reports the identity.
void BaseModel::DisarmSmackTrigger()
{
    if (fSmackTrigger != nullptr)
        fSmackTrigger->Deactivate();
}

void BaseModel::DeleteSmackTrigger() { fSmackTrigger.reset(); }

void BaseModel::JoinCameraAvoidList()
{
    // Bit 1 of the flags records membership, so adding and removing stay paired however often
    // either is called.
    if ((fFlags & 1) != 0)
        return;
    Seam<ICameras>::Get().AddCameraAvoidBody(static_cast<IBody*>(this));
    fFlags |= 1;
}

void BaseModel::LeaveCameraAvoidList()
{
    if ((fFlags & 1) == 0)
        return;
    Seam<ICameras>::Get().RemoveCameraAvoidBody(static_cast<IBody*>(this));
    fFlags &= uint16_t(~1u);
}

// Ends the running simulation but keeps the smack trigger object and the avoidable record, unlike
// the destructor. UpdateSmackTrigger can therefore arm the prop again afterwards.
void BaseModel::ClearSimulation()
{
    ReleaseChildren();
    StopAllEffects();
    CloseService();
    DetachSimable();
    StopSequence();
}

// ---- the framework's hooks ----

void BaseModel::OnSimableAttached()
{
    // The body now stands for the prop, so the trigger must not fire for it again, and the AI's
    // record follows the body instead of the model.
    DisarmSmackTrigger();
    if (fAvoidable != nullptr)
        fAvoidable->SetBody(GetModelSimable());
    OpenRenderConnection(GetGroupMask());
}

void BaseModel::OnSimableDetached()
{
    if (fAvoidable != nullptr)
        fAvoidable->SetBody(static_cast<IBody*>(this));
}

void BaseModel::OnServiceOpened()
{
    if (GetService() == nullptr)
        return;
    StartSequenceFromAttributes();
    // Field 7 is the time the prop may go unseen; TickLifetime counts it down and refills it.
    fLifetimeTimer = LayoutFloat(7);
}

bool BaseModel::OnServicePacket(Sim::Packet* packet)
{
    if (packet == nullptr || packet->PacketType() != RenderConn::SmackableServicePacketType())
        return false;
    auto* service = static_cast<RenderConn::Pkt_Smackable_Service*>(packet);
    // Visibility and the capped distance are stored for TickLifetime to judge by.
    SetServiceState(service->seen ? 1 : 0, std::min(service->distance, 1.0e8f));
    // The same packet carries the answer back, so a change made through PartBit shows when the
    // next one is served.
    service->partMask = fPartMask;
    return true;
}

void BaseModel::OnServiceClosed()
{
    DisarmSmackTrigger();
    // Zero stops the countdown, so a prop without a render connection is not released for being
    // unseen.
    fLifetimeTimer = 0.0f;
    LeaveCameraAvoidList();
}

// ---- the prop's own operations ----

bool BaseModel::GetAvoidanceCircle(bVector3* centre, float* radius) const
{
    if (!IsAvoidable())
        return false;
    bMatrix4 m;
    GetTransform(&m);
    bVector3 h;
    GetHalfExtents(&h);
    // The world x and z offsets of the box corner at the positive half extents, with the matrix
    // rows as the box's axes. Height is left out: an unrotated box of 3, 1, 4 gives x = 3, z = 4
    // and a radius of 5.
    const float x = m.v0.x * h.x + m.v1.x * h.y + m.v2.x * h.z;
    const float z = m.v0.z * h.x + m.v1.z * h.y + m.v2.z * h.z;
    if (centre != nullptr)
        *centre = bVector3{m.v3.x, m.v3.y, m.v3.z};
    if (radius != nullptr)
        *radius = std::sqrt(x * x + z * z);
    return true;
}

bool BaseModel::TickLifetime(float dt)
{
    // Zero means that no countdown is running; writing the test as a negation turns away NaN as
    // well.
    if (!(fLifetimeTimer > 0.0f))
        return false;
    // Being seen, or being no farther away than field 6, refills the timer, so only an unbroken
    // spell counts. With field 7 at 5, four seconds unseen followed by one glimpse starts again
    // from 5.
    if (GetServiceFlag() != 0 || !(GetServiceValue() > LayoutFloat(6))) {
        fLifetimeTimer = LayoutFloat(7);
        return false;
    }
    // A timer that lands exactly on 0 has run out too; stopping there would keep the prop forever.
    fLifetimeTimer -= dt;
    if (fLifetimeTimer <= 0.0f) {
        // Left at 0 so that the expiry is reported once; later ticks leave at the first test.
        fLifetimeTimer = 0.0f;
        return true;
    }
    return false;
}

// ---- IModel ----

void BaseModel::Update(float dt)
{
    if (TickLifetime(dt))
        Release();
}

void BaseModel::GetTransform(bMatrix4* out) const
{
    // The sources are tried in order of authority: a rigid body that may be moving, then the pose
    // stored in the trigger, then the identity.
    if (ISimable* simable = GetModelSimable()) {
        if (IRigidBody* body = simable->GetRigidBody()) {
            body->GetMatrix(out);
            return;
        }
    }
    if (fSmackTrigger != nullptr) {
        fSmackTrigger->GetTransform(out);
        return;
    }
    *out = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

void BaseModel::GetLinearVelocity(bVector3* out) const { Sim::Model::GetLinearVelocity(out); }

void BaseModel::GetAngularVelocity(bVector3* out) const
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    if (ISimable* simable = GetModelSimable())
        if (IRigidBody* body = simable->GetRigidBody())
            body->GetAngularVelocity(out);
}

void BaseModel::GetHalfExtents(bVector3* out) const
{
    *out = fCollision != nullptr
               ? bVector3{fCollision->fHalfDimensions[0], fCollision->fHalfDimensions[1], fCollision->fHalfDimensions[2]}
               : bVector3{0.0f, 0.0f, 0.0f};
}

// Finds a part by name key below this model's own part and returns its index or -1. Without deep
// only direct children are considered.
int32_t BaseModel::FindPart(uint32_t partKey, bool deep) const
{
    if (fParts == nullptr || fParts->parts == nullptr || fParts->count <= 0)
        return -1;
    // Depth first: a child's own children are searched right after the child. The walk is bounded
    // by the record's size, so a record whose parents loop cannot trap it.
    struct Frame {
        int32_t parent;
        int32_t next;
    };
    // Each frame holds a parent and the next index to try under it. If parts 1 and 3 hang from 0
    // and part 2 from 1, a deep search from 0 visits 1, 2, 3.
    std::vector<Frame> stack{{int32_t(fPartIndex), 0}};
    int32_t visited = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        int32_t i = f.next;
        while (i < fParts->count && fParts->parts[i].parent != f.parent)
            ++i;
        if (i >= fParts->count) {
            stack.pop_back();
            continue;
        }
        // The resume point must be saved before the push below, which may move the stack's storage
        // and leave f dangling.
        f.next = i + 1;
        if (fParts->parts[i].nameKey == partKey)
            return i;
        if (++visited > fParts->count)
            return -1;
        // Does not descend into the starting part again, as would happen if a root part named
        // itself as its parent.
        if (deep && i != fPartIndex)
            stack.push_back(Frame{i, 0});
    }
    return -1;
}

// Op 0 hides the part's bit and op 1 sets it, both returning the part index; other values only
// query and return 1 or 0. In each case -1 means that the part was not found.
int32_t BaseModel::PartBit(uint32_t partKey, bool deep, int op)
{
    const int32_t index = FindPart(partKey, deep);
    if (index < 0)
        return -1;
    const uint32_t bit = 1u << (uint32_t(index) & 31u);
    if (op == 0)
        fPartMask &= ~bit;
    else if (op == 1)
        fPartMask |= bit;
    else
        return (fPartMask & bit) != 0 ? 1 : 0;
    return index;
}

IModel* BaseModel::CreatePart(uint32_t partKey, uint32_t childCollisionKey, uint32_t attributeKey)
{
    // All checks come before the allocation, so a refusal leaves nothing behind to undo.
    if (fParts == nullptr || IsReleased() || !Sim::Model::CanCreate())
        return nullptr;
    // Direct children only: a deeper part has to be created from the model of its own parent part.
    const int32_t index = FindPart(partKey, false);
    if (index < 0 || fCollision == nullptr)
        return nullptr;
    const scgBounds* child = nullptr;
    for (int32_t i = 0; fCollision->fChildren.data != nullptr && i < fCollision->fChildren.size; ++i) {
        const scgBounds* c = fCollision->fChildren.data[i];
        if (c != nullptr && c->fNameHash == childCollisionKey) {
            child = c;
            break;
        }
    }
    if (child == nullptr)
        return nullptr;
    // The caller's key wins, then the attribute name on the collision node, then the node's own
    // name hash.
    if (IsNullKey(attributeKey))
        attributeKey = child->fAttributeName != 0 ? child->fAttributeName : child->fNameHash;
    Attrib::Collection* collection = FindSmackableCollection(attributeKey);
    if (collection == nullptr)
        return nullptr;
    const uint32_t renderKey = fParts->parts[index].renderKey;
    if (renderKey == 0)
        return nullptr;
    // The new model shares this parts record but starts from its own index, so it can be split
    // further in the same way. Its render connection opens at once.
    auto* part = new BaseModel(renderKey, child, partKey, this, collection, fParts, uint16_t(index), true);
    return part;
}

// ---- ITriggerableModel ----

void BaseModel::UpdateSmackTrigger(const bMatrix4& matrix, bool arm)
{
    bVector3 h;
    GetHalfExtents(&h);
    // The first call makes the proxy and later ones move it. A model without collision bounds
    // gives it a box of zero size.
    if (fSmackTrigger == nullptr)
        fSmackTrigger = std::make_unique<ModelCollisionProxy>(GetModelHandle(), matrix, h);
    else
        fSmackTrigger->Update(matrix, h);
    if (arm)
        fSmackTrigger->Activate();
    else
        fSmackTrigger->Deactivate();
}

// ---- IAvoidableAI ----

void BaseModel::SetAvoidable(bool avoidable)
{
    if (avoidable && fAvoidable == nullptr) {
        fAvoidable = std::make_unique<Avoidable>(this);
        // A body attached earlier has already had its attach hook, so the new record must be
        // pointed at it here. Setting true again keeps the existing record.
        if (ISimable* simable = GetModelSimable())
            fAvoidable->SetBody(simable);
    } else if (!avoidable) {
        fAvoidable.reset();
    }
}

} // namespace Props
