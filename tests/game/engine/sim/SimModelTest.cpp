// Models and effects: trees, release of subtrees, the model's service, named effects.
#include "SimTestObjects.h"

#include "game/engine/events/records/DynamicData.h"
#include "game/engine/sim/SimModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace simtest;

namespace {

struct Part : Sim::Model {
    Part(const char* name, IModel* parent, uint32_t key = 0, const Description* d = nullptr)
        : Sim::Model(parent, d, key, 0), name(name)
    {
    }
    // Names are logged at destruction, not at Release, so Deleted() shows both when the collector
    // deletes and in what order.
    ~Part() override { Deleted().push_back(name); }
    void Update(float frameTime) override { updates.push_back(frameTime); }
    bool OnServicePacket(Sim::Packet*) override { return true; }
    void OnSimableAttached() override { ++simableAttached; }
    void OnSimableDetached() override { ++simableDetached; }
    std::string name;
    std::vector<float> updates;
    int simableAttached = 0;
    int simableDetached = 0;
};

// The world's effect peers: each notes itself while it lives.
struct EffectPeer : Sim::Connection {
    explicit EffectPeer(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        auto* open = static_cast<WorldConn::Pkt_Effect_Open*>(d.openPacket);
        attributes = open->attributes;
        owner = open->ownerId;
        ++sLive;
        ++sMade;
    }
    ~EffectPeer() override { --sLive; }
    static inline int sLive = 0;
    // Not lowered by the destructor: sMade rising while sLive stays at 1 means a connection was
    // closed and reopened, not reused.
    static inline int sMade = 0;
    const Attrib::Collection* attributes;
    uint32_t owner;
};
const Sim::ConnectionRegistration gEffectPeer("WorldEffectConn", [](const Sim::ConnectionData& d) -> Sim::Connection* {
    return new EffectPeer(d);
});

// Each n from 0 to 3 gives a distinct address. The memory behind it holds plain ints, so the
// pointers may be compared but must not be read through as collections.
const Attrib::Collection* Attributes(int n)
{
    static const int storage[4] = {};
    return reinterpret_cast<const Attrib::Collection*>(&storage[n]);
}

class SimModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Deleted().clear();
        EffectPeer::sLive = EffectPeer::sMade = 0;
    }
    void TearDown() override
    {
        // Deletes the models still held, released or not, before the checks, so that these catch
        // effect peers that outlive their models. The name log is cleared last because the
        // deletions add to it.
        Sim::Model::Garbage().DestroyAll();
        EXPECT_EQ(EffectPeer::sLive, 0);
        EXPECT_EQ(ModelList::Count(MODEL_ALL), 0);
        Deleted().clear();
    }
    static void Flush() { Sim::Model::Garbage().Flush(); }
};

TEST_F(SimModel, AChildJoinsItsParentInheritsAndFindsItsRoot)
{
    auto* root = new Part("root", nullptr, 1);
    // Only root is given these values; the grandchild, two levels down, must report the same 7 and
    // 0.5.
    root->SetInherited(7, 0.5f);
    Sim::Model::Description d;
    d.childCount = 4;
    auto* child = new Part("child", root, 2, &d);
    auto* grandchild = new Part("grandchild", child, 3);
    EXPECT_TRUE(root->IsRoot());
    EXPECT_FALSE(child->IsRoot());
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(root->ChildAt(0), static_cast<IModel*>(child));
    EXPECT_EQ(grandchild->GetRoot(), static_cast<IModel*>(root));
    EXPECT_EQ(root->GetRoot(), static_cast<IModel*>(root));
    EXPECT_EQ(grandchild->GetInheritedInt(), 7);
    EXPECT_EQ(grandchild->GetInheritedFloat(), 0.5f);
    EXPECT_EQ(root->FindChild(2), static_cast<IModel*>(child));
    EXPECT_EQ(root->FindChild(3), nullptr); // children only
    EXPECT_EQ(root->FindChild(0), nullptr);
    // The world id is the model's handle with one bit set: a handle of 5 would give 0x4000005.
    EXPECT_EQ(child->GetWorldID(), child->GetModelHandle() | 0x4000000u);
    EXPECT_EQ(UCOM::FindModelByHandle(child->GetModelHandle()), static_cast<IModel*>(child));
    root->Release();
}

TEST_F(SimModel, ReleasingAModelReleasesItsSubtreeInTheSameFlush)
{
    // The tree is root over a and b, with a1 under a. Children go before their parent and in the
    // order they were added, so a1 precedes a, both precede b, and root comes last.
    auto* root = new Part("root", nullptr);
    auto* a = new Part("a", root);
    new Part("a1", a);
    new Part("b", root);
    auto* other = new Part("other", nullptr);
    root->Release();
    // Release doesn't delete; that waits for Flush, so the name log is still empty here.
    EXPECT_TRUE(Deleted().empty());
    Flush();
    // Children are handed to the collector before their parent.
    EXPECT_EQ(Deleted(), (std::vector<std::string>{"a1", "a", "b", "root"}));
    EXPECT_FALSE(other->IsReleased());
    EXPECT_EQ(ModelList::Count(MODEL_ALL), 1);
    other->Release();
}

TEST_F(SimModel, DetachingAChildFromItsParentReleasesIt)
{
    auto* root = new Part("root", nullptr);
    auto* child = new Part("child", root);
    // The parent link is also an attachment, and breaking it releases the child at once. The
    // object itself lasts until Flush, which is why its state can still be read on the next lines.
    EXPECT_TRUE(root->Detach(static_cast<IAttachable*>(child)));
    EXPECT_TRUE(child->IsReleased());
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(root->ChildCount(), 0);
    Flush();
    EXPECT_EQ(Deleted(), std::vector<std::string>{"child"});
    root->Release();
}

TEST_F(SimModel, AModelFollowsTheSimableItIsAttachedTo)
{
    Car car(5);
    car.body.position = bVector3{1.0f, 2.0f, 3.0f};
    car.body.velocity = bVector3{4.0f, 0.0f, 0.0f};
    auto* m = new Part("m", nullptr);
    EXPECT_TRUE(m->Attach(&car.simable));
    EXPECT_EQ(m->GetModelSimable(), &car.simable);
    EXPECT_EQ(m->simableAttached, 1);
    bVector3 p, v;
    m->GetPosition(&p);
    m->GetLinearVelocity(&v);
    EXPECT_EQ(p, (bVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(v, (bVector3{4.0f, 0.0f, 0.0f}));
    // Breaks the link from both ends: the model forgets the simable, its detach hook runs once,
    // and the car's attachment list becomes empty. The car is on the stack and the model isn't, so
    // the link has to be gone before the test returns.
    m->Deactivate();
    EXPECT_EQ(m->GetModelSimable(), nullptr);
    EXPECT_EQ(m->simableDetached, 1);
    EXPECT_EQ(car.list.Count(), 0);
    m->Release();
}

TEST_F(SimModel, OneEffectKeyWithTheSameAttributesKeepsOneConnection)
{
    auto* m = new Part("m", nullptr);
    const bVector3 at{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    m->PlayEffect(0x11, Attributes(0), at, up, true);
    m->PlayEffect(0x11, Attributes(0), bVector3{2.0f, 0.0f, 0.0f}, up, true); // moved only
    EXPECT_EQ(EffectPeer::sMade, 1);
    EXPECT_EQ(EffectPeer::sLive, 1);
    Sim::Effect* effect = m->FindEffect(0x11);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(static_cast<EffectPeer*>(effect->GetConnection())->owner, m->GetWorldID());

    // The world side's poll picks up the new place.
    WorldConn::Pkt_Effect_Service poll;
    // Send hands the poll to the effect, which fills in its current place. The x of 2 comes from
    // the second PlayEffect, although that call made no new peer.
    EXPECT_TRUE(effect->GetConnection()->Send(&poll));
    EXPECT_EQ(poll.position.x, 2.0f);
    EXPECT_EQ(poll.flag, 1);
    effect->SetSuspended(true); // stays connected, answers false
    EXPECT_FALSE(effect->GetConnection()->Send(&poll));
    effect->SetSuspended(false);

    m->PlayEffect(0x11, Attributes(1), at, up, true); // other attributes: closed and reopened
    EXPECT_EQ(EffectPeer::sMade, 2);
    EXPECT_EQ(EffectPeer::sLive, 1);
    m->PlayEffect(0x11, nullptr, at, up, true); // stops but keeps the entry
    EXPECT_EQ(EffectPeer::sLive, 0);
    EXPECT_TRUE(m->HasEffect(0x11));
    // Each key has its own connection: stopping 0x11 removes its entry and leaves the one peer of
    // 0x22 alive.
    m->PlayEffect(0x22, Attributes(2), at, up, false);
    m->StopEffect(0x11);
    EXPECT_FALSE(m->HasEffect(0x11));
    EXPECT_EQ(EffectPeer::sLive, 1);
    m->StopAllEffects();
    EXPECT_EQ(EffectPeer::sLive, 0);
    m->PlayEffect(0, Attributes(0), at, up, false); // key 0: nothing
    EXPECT_FALSE(m->HasEffect(0));
    m->Release();
}

TEST_F(SimModel, AnEffectWithoutAPeerPlaysNothingAndTriesAgain)
{
    Sim::Effect effect(0, 0); // no owner id: its flag is always false
    const bVector3 at{0.0f, 0.0f, 0.0f};
    effect.Play(Attributes(0), at, at, nullptr, true, 0);
    ASSERT_NE(effect.GetConnection(), nullptr);
    WorldConn::Pkt_Effect_Service poll;
    // The poll is answered, so a true from Send says nothing about the flag, which is 0 here.
    EXPECT_TRUE(effect.GetConnection()->Send(&poll));
    EXPECT_EQ(poll.flag, 0);
    effect.Stop();
    EXPECT_EQ(effect.GetAttributes(), nullptr);
}

TEST_F(SimModel, OneShotEffectsGoToTheWorldHandler)
{
    static int seen = 0;
    seen = 0;
    // Adds the first and last of the four numbers, 1 + 4 = 5, to show that they arrive in a and d.
    // The return value, also 5, is a separate check that SendOneShotEffect passes the handler's
    // result on.
    auto handler = [](const Sim::Packet& p, void*) -> int32_t {
        const auto& e = static_cast<const WorldConn::Pkt_Effect_Send&>(p);
        seen = int(e.a + e.d);
        return 5;
    };
    const bVector3 at{0.0f, 0.0f, 0.0f};
    const bVector4 params{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(Sim::SendOneShotEffect(Attributes(0), at, params, at, 1, 2, 3, 4), 0); // no handler
    ASSERT_TRUE(Sim::RegisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, handler, nullptr));
    // A handler is registered by now, so this 0 comes from the null attributes alone.
    EXPECT_EQ(Sim::SendOneShotEffect(nullptr, at, params, at, 1, 2, 3, 4), 0);
    EXPECT_EQ(Sim::SendOneShotEffect(Attributes(0), at, params, at, 1, 2, 3, 4), 5);
    EXPECT_EQ(seen, 5);
    Sim::UnregisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, handler, nullptr);
}

// A render peer for the model's own service.
struct RenderPeer : Sim::Connection {
    using Sim::Connection::Connection;
};
class RenderOpen final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = UCrc32::Constant("TestRenderConn"); }
    uint32_t PacketType() const override { return 1; }
    uint32_t Size() const override { return 8; }
};
const Sim::ConnectionRegistration gRenderPeer("TestRenderConn", [](const Sim::ConnectionData& d) -> Sim::Connection* {
    return new RenderPeer(d);
});

TEST_F(SimModel, AModelServesOnlyOverItsOwnServiceWhileNotReleased)
{
    auto* m = new Part("m", nullptr);
    RenderOpen open;
    EXPECT_TRUE(m->IsServiceClosed());
    m->OpenService(Sim::kDomainRender, &open);
    Sim::Connection* service = m->GetService();
    ASSERT_NE(service, nullptr);
    m->OpenService(Sim::kDomainRender, &open); // one service only
    EXPECT_EQ(m->GetService(), service);
    EXPECT_EQ(m->ServiceCount(), 1);
    RenderOpen packet;
    EXPECT_TRUE(service->Send(&packet));
    // The service closes in Release itself, not in the later Flush, so the `service` pointer must
    // not be used from here on.
    m->Release(); // closes the service
    EXPECT_TRUE(m->IsServiceClosed());
    EXPECT_EQ(m->ServiceCount(), 0);
    Flush();
}

TEST_F(SimModel, TheModelTableRefusesTheModelPastItsCapacity)
{
    std::vector<Part*> parts;
    // CanCreate alone ends the loop. The count reaches exactly kMaxModels because no models are
    // left over from earlier tests, which TearDown checks.
    while (Sim::Model::CanCreate())
        parts.push_back(new Part("p", nullptr));
    EXPECT_EQ(parts.size(), size_t(Sim::kMaxModels));
    EXPECT_EQ(ModelList::Count(MODEL_ALL), Sim::kMaxModels);
    parts.front()->Release();
    EXPECT_FALSE(Sim::Model::CanCreate()); // a released model holds its place until it is deleted
    Flush();
    EXPECT_TRUE(Sim::Model::CanCreate());
    Sim::UpdateModels(0.25f);
    EXPECT_EQ(parts.back()->updates, std::vector<float>{0.25f});
    // Deletes models that were never released too: one went in the Flush above and the other
    // kMaxModels - 1 go here, so the log holds kMaxModels names. The pointers in parts dangle
    // afterwards.
    Sim::Model::Garbage().DestroyAll();
    EXPECT_EQ(Deleted().size(), size_t(Sim::kMaxModels));
}

TEST_F(SimModel, TheSequencerContextCarriesTheModelsPlaceAndHandles)
{
    Car car(77);
    car.body.position = bVector3{1.0f, 2.0f, 3.0f};
    car.body.velocity = bVector3{0.0f, 5.0f, 0.0f};
    auto* m = new Part("m", nullptr);
    m->Attach(&car.simable);
    EventSys::DynamicData d{};
    ASSERT_TRUE(m->GetDynamicData(&d));
    EXPECT_EQ(d.position.x, 1.0f);
    EXPECT_EQ(d.position.w, 1.0f);
    EXPECT_EQ(d.vector3.y, 5.0f);
    // The activator is the 77 given to the car, reached through the simable the model is attached
    // to.
    EXPECT_EQ(d.activator, 77u);
    EXPECT_EQ(d.model, m->GetModelHandle());
    EXPECT_EQ(d.worldValue, m->GetWorldID());
    EXPECT_EQ(m->GetEngine(), nullptr);
    EXPECT_FALSE(m->StartSequence(nullptr));
    m->Release();
}

// The collector of a kind caps its live objects at N: 188 for physical objects.
struct Physical {
    static Sim::Collector<Physical, 188>& Garbage()
    {
        static Sim::Collector<Physical, 188> collector;
        return collector;
    }
    // A full collector refuses by returning false, but the object still exists, so its destructor
    // calls Remove even when it was never listed.
    Physical() { listed = Garbage().Register(this); }
    ~Physical() { Garbage().Remove(this); }
    bool listed;
};

TEST_F(SimModel, ACollectorRefusesTheObjectPastItsCapacityAndNeverWritesPastItsEnd)
{
    std::vector<std::unique_ptr<Physical>> kept;
    for (int i = 0; i < 188; ++i) {
        kept.push_back(std::make_unique<Physical>());
        ASSERT_TRUE(kept.back()->listed);
    }
    EXPECT_FALSE(Physical::Garbage().CanRegister());
    Physical extra;
    EXPECT_FALSE(extra.listed);
    // extra is on the stack, so a collector that accepted it here would later delete an object it
    // must not.
    EXPECT_FALSE(Physical::Garbage().Release(&extra)); // not listed: cannot be released
    EXPECT_EQ(Physical::Garbage().Count(), 188);
    // Takes the object out of its unique_ptr first, because Flush deletes it; kept retains a null
    // entry. The count goes 188 - 1 = 187, and clearing kept removes the other 187, down to 0.
    Physical* released = kept.back().release();
    EXPECT_TRUE(Physical::Garbage().Release(released));
    EXPECT_TRUE(Physical::Garbage().CanRegister()); // the released entry makes room once dropped
    Physical::Garbage().Flush();
    EXPECT_EQ(Physical::Garbage().Count(), 187);
    kept.clear();
    EXPECT_EQ(Physical::Garbage().Count(), 0);
}

} // namespace
