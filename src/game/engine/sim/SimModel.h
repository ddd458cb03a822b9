#pragma once
// Models and effects.
//
// A model stands for something drawn or placed in the world (a vehicle part, a prop, scenery).
// Models form trees: a model built with a parent attaches itself to it and joins its children;
// releasing a model releases its whole subtree, and detaching a model from its parent releases it.
// A model follows the simulated object ("simable") it is attached to, opens at most one service to
// the render side, can run an event sequence, and carries named effects. At most 2366 models exist.
//
// An effect is a source of a world effect that the world side plays: persistent over a
// "WorldEffectConn" connection that the world polls every frame, or one-shot as a packet.
#include "game/core/UCrc32.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/engine/sim/SimCollector.h"
#include "game/engine/sim/SimObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Attrib {
class Collection;
}
namespace EventSequencer {
class Engine;
struct EngineDefinition;
}

namespace Sim {

constexpr int32_t kMaxModels = 2366;
constexpr uint32_t kWorldIdModelBit = 0x4000000;

// A world effect's source.
class Effect : public IServiceable {
public:
    Effect(uint32_t ownerId, uint32_t bodyKey) : mBodyKey(bodyKey), mOwnerId(ownerId) {}
    ~Effect() override { Stop(); }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Plays (or, with null attributes, stops) the effect. A change of attributes, other or variant
    // restarts the connection; a change of place or direction only is picked up at the next poll.
    void Play(const Attrib::Collection* attributes, const bVector3& position, const bVector3& direction,
              const void* other, bool flag, int32_t variant);
    void Stop();
    // Fills the world side's service packet while the effect is connected and not suspended.
    bool OnService(Connection* connection, Packet* packet) override;

    void SetSuspended(bool suspended) { mSuspended = suspended; }
    bool IsSuspended() const { return mSuspended; }
    Connection* GetConnection() const { return mConnection; }
    const Attrib::Collection* GetAttributes() const { return mAttributes; }

private:
    void CloseConnection();

    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mDirection{0.0f, 0.0f, 0.0f};
    Connection* mConnection = nullptr;
    uint32_t mBodyKey;
    const void* mOther = nullptr;
    const Attrib::Collection* mAttributes = nullptr;
    bool mSuspended = false;
    bool mFlag = false;
    uint32_t mOwnerId;
    int32_t mVariant = 0;
};

class Model : public Object, public IAttachable, public IModel, public EventSequencer::IContext {
public:
    using Collector = Sim::Collector<Model, kMaxModels>;
    static Collector& Garbage();
    // Whether one more model fits; create operations ask before they construct.
    static bool CanCreate();

    // The description's child count (the room the children list reserves); a derived class's
    // description record starts with it.
    struct Description {
        int32_t childCount = 0;
    };

    Model(IModel* parent, const Description* description, uint32_t key, size_t interfaceCount);
    ~Model() override;

    // ---- service ----
    // Opens the model's one service (only when none is open) and calls OnServiceOpened.
    void OpenService(uint32_t domain, Packet* openPacket);
    void CloseService();
    Connection* GetService() const { return mService; }
    bool OnService(Connection* connection, Packet* packet) override;

    // ---- sequence and simable ----
    bool StartSequence(const EventSequencer::EngineDefinition* sequence);
    void StopSequence();
    void DetachSimable();

    // ---- effects ----
    void PlayEffect(uint32_t key, const Attrib::Collection* attributes, const bVector3& position,
                    const bVector3& direction, bool flag);
    bool HasEffect(uint32_t key) const;
    Effect* FindEffect(uint32_t key) const;

    // ---- IAttachable ----
    bool Attach(UCOM::IUnknown* object) override;
    bool Detach(UCOM::IUnknown* object) override;
    bool IsAttached(const UCOM::IUnknown* object) const override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;
    const Attachments* GetAttachments() const override { return mAttachments; }

    // ---- IModel: the framework's operations ----
    void GetModelKey(uint32_t* key) const override { *key = mKey; }
    HMODEL GetModelHandle() const override { return mHandle; }
    uint32_t GetWorldID() const override { return mHandle | kWorldIdModelBit; }
    void SetInherited(int32_t value, float amount) override
    {
        mInheritedInt = value;
        mInheritedFloat = amount;
    }
    int32_t GetInheritedInt() const override { return mInheritedInt; }
    float GetInheritedFloat() const override { return mInheritedFloat; }
    ISimable* GetModelSimable() const override { return mSimable; }
    bool IsServiceClosed() const override { return mService == nullptr; }
    void Deactivate() override;
    uint8_t GetServiceFlag() const override { return mServiceFlag; }
    float GetServiceValue() const override { return mServiceValue; }
    void GetPosition(bVector3* out) const override;
    const void* GetDescription() const override { return mDescription; }
    void ForEachChild(bool (*visit)(IModel* child, void* user), void* user) override;
    IModel* FindChild(uint32_t key) override;
    IModel* GetRoot() override { return mRoot != nullptr ? mRoot : this; }
    bool IsRoot() const override { return mIsRoot; }
    IModel* GetParent() const override { return mParent; }
    void Release() override;
    void ReleaseChildren() override;

    // ---- IModel: the events' view ----
    UCOM::Object* GetModelOwner() const override;
    bool IsHidden() const override { return false; }
    void Hide() override {}
    void GetLinearVelocity(bVector3* out) const override;
    void GetAngularVelocity(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 0.0f}; }
    // The model's world matrix: identity at the simable's position in the base.
    void GetTransform(bMatrix4* out) const override;
    const AttachPoints* GetAttachPoints() const override { return nullptr; }
    // The key that the model's effects carry.
    uint32_t* GetKey() override { return &mBodyKey; }
    const DetachedPart* GetDetachedPart(uint32_t) const override { return nullptr; }
    UCOM::Object* CreatePartObject(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void HidePart(uint32_t) override {}
    void HideAltPart(uint32_t) override {}
    bool HasPart(uint32_t) const override { return false; }
    bool HasAltPart(uint32_t) const override { return false; }
    void AttachEffect(uint32_t effectId, const Attrib::Collection* collection, const bVector3& position,
                      const bVector3& direction, bool local) override
    {
        PlayEffect(effectId, collection, position, direction, local);
    }
    void StopEffect(uint32_t effectId) override;
    void StopAllEffects() override;
    EventSequencer::IEngine* GetEngine() const override;

    // ---- EventSequencer::IContext ----
    bool GetDynamicData(EventSys::DynamicData* out) const override;

    bool IsReleased() const { return mReleased; }
    int32_t ChildCount() const { return int32_t(mChildren.size()); }
    IModel* ChildAt(int32_t i) const { return i >= 0 && i < ChildCount() ? mChildren[size_t(i)] : nullptr; }

protected:
    // Hooks of derived models; nothing in the base.
    virtual void OnSimableAttached() {}
    virtual void OnSimableDetached() {}
    virtual void OnServiceOpened() {}
    virtual bool OnServicePacket(Packet* packet)
    {
        (void)packet;
        return false;
    }
    virtual void OnServiceClosed() {}

    void SetServiceState(uint8_t flag, float value)
    {
        mServiceFlag = flag;
        mServiceValue = value;
    }
    void SetBodyKey(uint32_t key) { mBodyKey = key; }

private:
    struct NamedEffect {
        uint32_t key;
        std::unique_ptr<Effect> effect;
    };

    void CloseServiceAndDetach();

    bool mReleased = false;
    IModel* mParent;
    IModel* mRoot = nullptr;
    uint32_t mKey;
    const Description* mDescription;
    ISimable* mSimable = nullptr;
    Attachments* mAttachments = nullptr;
    float mServiceValue = 0.0f;
    uint8_t mServiceFlag = 0;
    bool mIsRoot;
    EventSequencer::Engine* mSequence = nullptr;
    std::vector<IModel*> mChildren;
    Connection* mService = nullptr;
    int32_t mInheritedInt = 0;
    float mInheritedFloat = 0.0f;
    std::vector<NamedEffect> mEffects;
    HMODEL mHandle = 0;
    uint32_t mBodyKey = 0;
};

// Calls Update(frameTime) on every live model (the simulation's per-frame model task).
void UpdateModels(float frameTime);

// Sends a one-shot effect to the world; 0 for null attributes or when no handler takes it.
int32_t SendOneShotEffect(const Attrib::Collection* attributes, const bVector3& position, const bVector4& parameters,
                          const bVector3& direction, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

} // namespace Sim

namespace WorldConn {

// Opens an effect's world peer.
class Pkt_Effect_Open final : public Sim::Packet {
public:
    static constexpr uint32_t kConnectionKey = UCrc32::Constant("WorldEffectConn");
    static constexpr uint32_t kTypeKey = UCrc32::Constant("Pkt_Effect_Open");
    Pkt_Effect_Open(const Attrib::Collection* attributes, uint32_t ownerId, uint32_t bodyKey, const void* other,
                    int32_t variant)
        : attributes(attributes), ownerId(ownerId), bodyKey(bodyKey), other(other), variant(variant)
    {
    }
    void ConnectionClass(uint32_t* key) const override { *key = kConnectionKey; }
    uint32_t PacketType() const override { return kTypeKey; }
    uint32_t Size() const override { return uint32_t(sizeof(Pkt_Effect_Open)); }

    const Attrib::Collection* attributes;
    uint32_t ownerId;
    uint32_t bodyKey;
    const void* other;
    int32_t variant;
};

// The world side's per-frame poll of a playing effect; the effect fills it.
class Pkt_Effect_Service final : public Sim::Packet {
public:
    static constexpr uint32_t kConnectionKey = UCrc32::Constant("WorldEffectConn");
    static constexpr uint32_t kTypeKey = UCrc32::Constant("Pkt_Effect_Service");
    void ConnectionClass(uint32_t* key) const override { *key = kConnectionKey; }
    uint32_t PacketType() const override { return kTypeKey; }
    uint32_t Size() const override { return uint32_t(sizeof(Pkt_Effect_Service)); }

    bVector3 position{0.0f, 0.0f, 0.0f};
    uint8_t flag = 0;
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

// A one-shot effect for the world's "World_OneShotEffect" handler.
class Pkt_Effect_Send final : public Sim::Packet {
public:
    static constexpr uint32_t kConnectionKey = UCrc32::Constant("World_OneShotEffect");
    static constexpr uint32_t kTypeKey = UCrc32::Constant("Pkt_Effect_Send");
    void ConnectionClass(uint32_t* key) const override { *key = kConnectionKey; }
    uint32_t PacketType() const override { return kTypeKey; }
    uint32_t Size() const override { return uint32_t(sizeof(Pkt_Effect_Send)); }

    bVector4 parameters{0.0f, 0.0f, 0.0f, 0.0f};
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    const Attrib::Collection* attributes = nullptr;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t a = 0;
    uint32_t d = 0;
};

} // namespace WorldConn
