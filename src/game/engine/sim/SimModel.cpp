/*
 * Runs the lifetime of models and of the effects they carry. The constructor registers a model for
 * its handle, the model list and the collector, then ties it to its parent; the attachment
 * callbacks maintain the simable and child pointers. Release closes the service, detaches the
 * simable and hands the model to the collector instead of deleting it. Peers call back through
 * OnService, which answers just the connection currently held, so the order in which pointers are
 * cleared around a close matters.
 */
#include "game/engine/sim/SimModel.h"

#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/sim/SimSystem.h"

#include <algorithm>

namespace Sim {

// ---- effects ----

void Effect::CloseConnection()
{
    // The member is cleared before the release, so a packet the peer sends while going away no
    // longer matches in OnService and is refused. A connection already marked closed is not
    // released a second time.
    if (mConnection != nullptr) {
        Connection* connection = mConnection;
        mConnection = nullptr;
        if (!connection->IsClosed()) {
            connection->MarkClosed();
            connection->Release();
        }
    }
}

void Effect::Play(const Attrib::Collection* attributes, const bVector3& position, const bVector3& direction,
                  const void* other, bool flag, int32_t variant)
{
    if (mOwnerId == 0)
        flag = false;
    if (attributes == nullptr) {
        Stop();
        return;
    }
    // Must run before the new values are stored, since it compares them with those the open
    // connection was made with.
    if (mConnection != nullptr && (attributes != mAttributes || other != mOther || variant != mVariant))
        CloseConnection();
    mPosition = position;
    mDirection = direction;
    mAttributes = attributes;
    mOther = other;
    mFlag = flag;
    mVariant = variant;
    if (mConnection == nullptr) {
        WorldConn::Pkt_Effect_Open open(attributes, mOwnerId, mBodyKey, other, variant);
        // OnService refuses packets until this assignment is done, so a peer cannot poll the
        // effect from inside its own creation. If opening gives null, the next Play tries again.
        mConnection = OpenConnection(kDomainWorld, this, &open);
    }
}

void Effect::Stop()
{
    CloseConnection();
    mAttributes = nullptr;
}

bool Effect::OnService(Connection* connection, Packet* packet)
{
    if (connection == nullptr || connection != mConnection || mSuspended || packet == nullptr)
        return false;
    uint32_t key = 0;
    packet->ConnectionClass(&key);
    // The open packet shares this connection class, so the class key alone does not identify the
    // record. The type key must match too, because the static_cast below checks nothing at run
    // time.
    if (key != WorldConn::Pkt_Effect_Service::kConnectionKey ||
        packet->PacketType() != WorldConn::Pkt_Effect_Service::kTypeKey)
        return false;
    auto* service = static_cast<WorldConn::Pkt_Effect_Service*>(packet);
    service->position = mPosition;
    service->flag = mFlag ? 1 : 0;
    service->direction = mDirection;
    return true;
}

int32_t SendOneShotEffect(const Attrib::Collection* attributes, const bVector3& position, const bVector4& parameters,
                          const bVector3& direction, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (attributes == nullptr)
        return 0;
    WorldConn::Pkt_Effect_Send packet;
    packet.parameters = parameters;
    packet.position = position;
    packet.direction = direction;
    packet.attributes = attributes;
    packet.a = a;
    packet.b = b;
    packet.c = c;
    packet.d = d;
    return SendOneShot(packet);
}

// ---- models ----

Model::Collector& Model::Garbage()
{
    static Collector collector;
    return collector;
}

bool Model::CanCreate()
{
    // Both the collector and the model list have to have room, as the constructor enters the model
    // in each without testing for failure.
    return Garbage().CanRegister() && ModelList::Count(MODEL_ALL) < kMaxModels;
}

Model::Model(IModel* parent, const Description* description, uint32_t key, size_t interfaceCount)
    : Object(interfaceCount + 4), IAttachable(this), IModel(this), mParent(parent), mKey(key),
      mDescription(description), mIsRoot(parent == nullptr)
{
    mHandle = UCOM::RegisterModel(this);
    ModelList::Add(MODEL_ALL, this);
    Garbage().Register(this);
    if (parent != nullptr) {
        // Copied once: a later SetInherited on the parent is not passed on to this model.
        mInheritedInt = parent->GetInheritedInt();
        mInheritedFloat = parent->GetInheritedFloat();
        // Needs mParent, set in the initialiser list: the parent's OnAttached takes a model as its
        // child only when GetParent() names that parent.
        Attach(parent);
        // Walks up to the topmost ancestor. For a parent P under a root R, `m` goes P, R, null and
        // `root` ends as R. A model without a parent leaves mRoot null, and GetRoot then answers
        // the model itself.
        IModel* root = nullptr;
        for (IModel* m = parent; m != nullptr; m = m->GetParent())
            root = m;
        mRoot = root;
    }
}

Model::~Model()
{
    if (mAttachments != nullptr) {
        Attachments* list = mAttachments;
        delete list;
        mAttachments = nullptr;
    }
    // Cleared first so that OnService refuses packets sent during the close. OnServiceClosed is
    // not called, because the derived part is already destroyed and the call could not reach its
    // override.
    if (mService != nullptr) {
        Connection* service = mService;
        mService = nullptr;
        Object::CloseService(service);
    }
    StopSequence();
    // Destroying each effect stops it, which closes its connection while the model's handle is
    // still registered.
    mEffects.clear();
    mChildren.clear();
    Garbage().Remove(this);
    ModelList::RemoveEverywhere(this);
    UCOM::UnregisterModel(mHandle);
}

void Model::OpenService(uint32_t domain, Packet* openPacket)
{
    if (mService != nullptr)
        return;
    mService = Object::OpenService(domain, openPacket);
    // Runs even if no peer came back, so an override that needs one has to check GetService().
    OnServiceOpened();
}

void Model::CloseService()
{
    if (mService == nullptr)
        return;
    Connection* service = mService;
    Object::CloseService(service);
    // Cleared before the hook, so OnServiceClosed sees the service as closed. The flag and value
    // are reset after it, so anything the hook sets through SetServiceState is lost.
    mService = nullptr;
    OnServiceClosed();
    mServiceFlag = 0;
    mServiceValue = 0.0f;
}

bool Model::OnService(Connection* connection, Packet* packet)
{
    if (connection == nullptr || connection != mService || mReleased)
        return false;
    return OnServicePacket(packet);
}

bool Model::StartSequence(const EventSequencer::EngineDefinition* sequence)
{
    // A running sequence is kept and the new one ignored, yet the result is still true. To replace
    // a sequence, call StopSequence first.
    if (mSequence == nullptr && sequence != nullptr)
        mSequence = EventSequencer::CreateEngine(this, sequence, GetTime(), 1.0f);
    return mSequence != nullptr;
}

void Model::StopSequence()
{
    if (mSequence != nullptr) {
        EventSequencer::Engine* engine = mSequence;
        mSequence = nullptr;
        engine->Release();
    }
}

void Model::DetachSimable()
{
    if (mSimable != nullptr) {
        ISimable* simable = mSimable;
        // mSimable stays set during the call because OnDetached recognises the simable by it;
        // clearing it earlier would skip OnSimableDetached.
        Detach(simable);
        mSimable = nullptr;
    }
}

void Model::PlayEffect(uint32_t key, const Attrib::Collection* attributes, const bVector3& position,
                       const bVector3& direction, bool flag)
{
    if (key == 0)
        return;
    Effect* effect = FindEffect(key);
    if (effect == nullptr) {
        // The effect is held by pointer because its open connection keeps its address as the
        // serviceable, and that address must survive the vector growing or erasing. World ID and
        // body key are taken here, so a later SetBodyKey does not reach an existing effect.
        mEffects.push_back(NamedEffect{key, std::make_unique<Effect>(GetWorldID(), *GetKey())});
        effect = mEffects.back().effect.get();
    }
    // With `other` and `variant` fixed, a playing effect restarts here just when its attributes
    // change. Null attributes stop it but leave its entry in the list, so HasEffect still answers
    // true.
    effect->Play(attributes, position, direction, nullptr, flag, 0);
}

Effect* Model::FindEffect(uint32_t key) const
{
    for (const NamedEffect& e : mEffects)
        if (e.key == key)
            return e.effect.get();
    return nullptr;
}

bool Model::HasEffect(uint32_t key) const
{
    return FindEffect(key) != nullptr;
}

void Model::StopEffect(uint32_t effectId)
{
    for (size_t i = 0; i < mEffects.size(); ++i) {
        if (mEffects[i].key == effectId) {
            // Erasing destroys the effect and so closes its connection. One match is enough, as
            // PlayEffect reuses the entry of a known key.
            mEffects.erase(mEffects.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void Model::StopAllEffects()
{
    mEffects.clear();
}

bool Model::Attach(UCOM::IUnknown* object)
{
    if (mAttachments == nullptr)
        mAttachments = new Attachments(this);
    return mAttachments->Attach(object);
}

bool Model::Detach(UCOM::IUnknown* object)
{
    return mAttachments != nullptr && mAttachments->Detach(object);
}

bool Model::IsAttached(const UCOM::IUnknown* object) const
{
    return mAttachments != nullptr && mAttachments->IsAttached(object);
}

void Model::OnAttached(IAttachable* other)
{
    ISimable* simable = nullptr;
    // The first simable attached is the one followed; later ones do not replace it.
    if (mSimable == nullptr && UCOM::QueryInterface(other, &simable)) {
        mSimable = simable;
        OnSimableAttached();
    }
    IModel* model = nullptr;
    // The parent is a model too, so the GetParent() test is what keeps it out of the children
    // list.
    if (UCOM::QueryInterface(other, &model) && model->GetParent() == this) {
        // The max guards the conversion to size_t: a childCount of -1 would otherwise become a
        // huge capacity request, while 0 reserves nothing.
        if (mDescription != nullptr && mChildren.capacity() < size_t(std::max(0, mDescription->childCount)))
            mChildren.reserve(size_t(mDescription->childCount));
        mChildren.push_back(model);
    }
}

void Model::OnDetached(IAttachable* other)
{
    if (mSimable != nullptr && SameObject(other, mSimable)) {
        // The hook runs before the pointer is cleared, so it can still reach the simable.
        OnSimableDetached();
        mSimable = nullptr;
    }
    if (mParent != nullptr && SameObject(other, mParent)) {
        Release();
        mParent = nullptr;
    }
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (SameObject(mChildren[i], other)) {
            mChildren.erase(mChildren.begin() + std::ptrdiff_t(i));
            break;
        }
    }
}

void Model::CloseServiceAndDetach()
{
    if (mService != nullptr) {
        Connection* service = mService;
        Object::CloseService(service);
        // Unlike in CloseService, mService is still set while the hook runs, so an OpenService
        // made from it does nothing and the model ends up without a service.
        OnServiceClosed();
        mService = nullptr;
        mServiceFlag = 0;
        mServiceValue = 0.0f;
    }
    if (mSimable != nullptr) {
        ISimable* simable = mSimable;
        Detach(simable);
        mSimable = nullptr;
    }
}

void Model::Deactivate()
{
    CloseServiceAndDetach();
}

void Model::ReleaseChildren()
{
    // Iterates over a copy because a child's release can come back through OnDetached and erase it
    // from mChildren.
    std::vector<IModel*> children = mChildren;
    for (IModel* child : children)
        child->Release();
    mChildren.clear();
}

void Model::Release()
{
    ReleaseChildren();
    CloseServiceAndDetach();
    // A repeated call still releases children and closes what is open, but the model is handed to
    // the collector once.
    if (mReleased)
        return;
    mReleased = true;
    Garbage().Release(this);
}

void Model::ForEachChild(bool (*visit)(IModel* child, void* user), void* user)
{
    if (visit == nullptr)
        return;
    // The copy lets the visitor release or detach children; one removed during the walk is still
    // visited.
    std::vector<IModel*> children = mChildren;
    for (IModel* child : children)
        if (!visit(child, user))
            return;
}

IModel* Model::FindChild(uint32_t key)
{
    if (key == 0)
        return nullptr;
    // Searches direct children, not the whole subtree, and the first match wins.
    for (IModel* child : mChildren) {
        uint32_t childKey = 0;
        child->GetModelKey(&childKey);
        if (childKey == key)
            return child;
    }
    return nullptr;
}

UCOM::Object* Model::GetModelOwner() const
{
    return mSimable != nullptr ? mSimable->GetOwner() : nullptr;
}

void Model::GetPosition(bVector3* out) const
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    // Each link may be missing (simable, body, position); the result then stays at the zero
    // vector.
    if (mSimable != nullptr)
        if (IRigidBody* body = mSimable->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                *out = *p;
}

void Model::GetLinearVelocity(bVector3* out) const
{
    *out = bVector3{0.0f, 0.0f, 0.0f};
    if (mSimable != nullptr)
        if (IRigidBody* body = mSimable->GetRigidBody())
            if (const bVector3* v = body->GetLinearVelocity())
                *out = *v;
}

void Model::GetTransform(bMatrix4* out) const
{
    bVector3 p;
    GetPosition(&p);
    *out = bMatrix4{};
    out->v0 = bVector4{1.0f, 0.0f, 0.0f, 0.0f};
    out->v1 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
    out->v2 = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
    out->v3 = bVector4{p.x, p.y, p.z, 1.0f};
}

EventSequencer::IEngine* Model::GetEngine() const
{
    return mSequence;
}

bool Model::GetDynamicData(EventSys::DynamicData* out) const
{
    if (out == nullptr)
        return false;
    bMatrix4 m;
    GetTransform(&m);
    bVector3 p, v;
    GetPosition(&p);
    GetLinearVelocity(&v);
    // Position comes from the transform's last row and has w = 1, while vector2 repeats the point
    // with w = 0. In the base, a body at (10, 20, 5) gives (10, 20, 5, 1) and (10, 20, 5, 0), and
    // vector1 is (0, 0, 1, 0).
    out->position = m.v3;
    out->vector1 = m.v2;
    out->vector2 = bVector4{p.x, p.y, p.z, 0.0f};
    out->vector3 = bVector4{v.x, v.y, v.z, 0.0f};
    // Without a simable the caller's activator value is left untouched.
    if (mSimable != nullptr)
        out->activator = mSimable->GetHandle();
    out->worldValue = GetWorldID();
    out->model = mHandle;
    return true;
}

void UpdateModels(float frameTime)
{
    // A model's update may release models (they stay listed until the next flush) but not delete
    // them; walk by index so that models made meanwhile are updated too.
    for (int32_t i = 0; i < ModelList::Count(MODEL_ALL); ++i)
        if (IModel* model = ModelList::At(MODEL_ALL, i))
            model->Update(frameTime);
}

} // namespace Sim
