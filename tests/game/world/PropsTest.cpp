// World props: the placement chunk and its checks, the smash memory, prop groups, the smack
// trigger and smacking, the smacked prop's lifetime, avoidance, parts, placeables and the fixed
// tables. The neighbours (render world, cameras, AI, race status, render connection, animators)
// are recording stand-ins installed through their seams.
#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/PropPlacementWriter.h"
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/SmackableRenderPackets.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/public/IWorld.h"
#include "game/world/ModelCollisionProxy.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/engine/events/BodyStandIn.h"
#include "game/world/PropPlaceable.h"
#include "game/world/PropPlacement.h"
#include "game/world/PropScenery.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WorldTestSupport.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using Props::BaseModel;

// Offsets of the prop attributes in the test class's layout (layout fields 6 and 7 are at 20, 24).
constexpr uint16_t kAIOffset = 40, kCameraOffset = 44, kNoTriggerOffset = 48, kSequenceOffset = 52,
                   kNeverSmashedOffset = 56;

// The collision models below are written under these two hashes and placements carry them as their
// collision key, so both sides must hash the same text.
const uint32_t kCone = UCrc32::Constant("cone");
const uint32_t kBarrier = UCrc32::Constant("barrier_a");

// ---- the neighbours ----

struct RenderWorld : IRenderWorld {
    // Instances 0 to 15 exist, all with clear flags. A test that needs another count resizes the
    // vector before it loads a section.
    std::vector<uint16_t> flags = std::vector<uint16_t>(16, 0);
    // Each row is a name hash, the index of the parent row (-1 for the root) and a render key.
    // FOOT hangs under LEG, which is what tells direct from deep part lookups apart; ARM has
    // render key 0, so no part can be built from it.
    PropPart partList[4] = {{UCrc32::Constant("ROOTPART"), -1, 0x111},
                            {UCrc32::Constant("LEG"), 0, 0x222},
                            {UCrc32::Constant("FOOT"), 1, 0x333},
                            {UCrc32::Constant("ARM"), 0, 0}};
    PropPartsRecord parts{partList, 4};
    // Render solids are keyed by the upper-casing string hash, while kCone is the UCrc32 hash of
    // the same name, so the two keys are not interchangeable.
    std::set<uint32_t> solids{bStringHashUpper("cone")};
    bool GetSceneryInstanceFlags(int32_t i, uint16_t* out) override
    {
        // The sign test comes first because a negative index cast to size_t would become a huge
        // value. False means there is no such instance, and the output is left untouched.
        if (i < 0 || size_t(i) >= flags.size())
            return false;
        *out = flags[size_t(i)];
        return true;
    }
    void SetSceneryInstanceFlags(int32_t i, uint16_t keep, uint16_t set) override
    {
        // ASSERT_TRUE returns from this void function when it fails, so a bad index fails the test
        // without writing outside the vector.
        ASSERT_TRUE(i >= 0 && size_t(i) < flags.size()) << "flag write to a missing instance " << i;
        // The old flags are masked before the new bits are added, so bits kept by the caller
        // survive: 0x10 kept in full with 0x8 set gives 0x18.
        flags[size_t(i)] = uint16_t((flags[size_t(i)] & keep) | set);
    }
    // The key is derived from the index, so a test can tell which instance a model came from:
    // instance 1 gives 0x5001. The parts record stays owned by this object, and all instances
    // share it.
    bool GetSceneryInstanceModel(int32_t i, uint32_t* renderKey, const PropPartsRecord** out) override
    {
        if (i < 0 || size_t(i) >= flags.size())
            return false;
        *renderKey = 0x5000u + uint32_t(i);
        *out = &parts;
        return true;
    }
    const PropPartsRecord* FindPartsRecord(uint32_t) override { return &parts; }
    bool HasSolid(uint32_t key) override { return solids.count(key) != 0; }
    // Bit 0x8 is the hidden bit. There is no range check here, so the index must be one of the
    // existing instances.
    bool Hidden(int i) const { return (flags[size_t(i)] & 0x8) != 0; }
};

struct Cameras : ICameras {
    std::vector<IBody*> avoid;
    void AddCameraAvoidBody(IBody* b) override
    {
        // A body is listed once however often it is added, so the size of the list counts distinct
        // avoided bodies and one removal is enough.
        if (std::find(avoid.begin(), avoid.end(), b) == avoid.end())
            avoid.push_back(b);
    }
    void RemoveCameraAvoidBody(IBody* b) override { avoid.erase(std::remove(avoid.begin(), avoid.end(), b), avoid.end()); }
};

struct AISystem : IAISystem {
    // The avoidance records alive now (each links itself into the global list while it lives).
    static std::vector<AIAvoidable*> Avoidables()
    {
        // The list is walked afresh on each call, so the result is a snapshot; its pointers are
        // good only while the props that own the records live.
        std::vector<AIAvoidable*> all;
        for (AIAvoidable* r = AIAvoidable::First(); r != nullptr; r = r->Next())
            all.push_back(r);
        return all;
    }
};

struct StandInRaceStatus : IRaceStatus {
    // Decides whether remembered smashes outlast their time limit. It has an effect only while
    // Gameplay::racing is set, since otherwise no race status is handed out.
    bool keep = false;
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
    bool KeepsSmashMemories() const override { return keep; }
};

struct Gameplay : IGameplay {
    StandInRaceStatus status;
    bool racing = false;
    // Section ids in the order they were marked, repeats included, so a test can check both that a
    // section was marked and that it was marked once.
    std::vector<int16_t> marked;
    IRaceStatus* RaceStatus() override { return racing ? &status : nullptr; }
    void MarkSectionObjects(int16_t section) override { marked.push_back(section); }
};

// The render side of a smacked prop: the model services it with the render side's packet.
struct SmackableConn final : Sim::Connection {
    explicit SmackableConn(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        // The open packet arrives as a base type. The cast holds because this class is registered
        // for the smackable connection class alone, whose models open with this packet.
        const auto* open = static_cast<const RenderConn::Pkt_Smackable_Open*>(d.openPacket);
        // Copied by value, so the tests can still read the packet after the open call has
        // returned.
        lastOpen = *open;
        ++opened;
        live.insert(this);
    }
    ~SmackableConn() override { live.erase(this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d) { return new SmackableConn(d); }
    // These statics outlive a single test. SetUp zeroes the opening count, and the live set
    // empties itself as connections are destroyed.
    static inline int opened = 0;
    static inline RenderConn::Pkt_Smackable_Open lastOpen;
    static inline std::set<SmackableConn*> live;
};

// An object a smack attaches to the model (what the "Smackable" physics object does).
struct Smacked final : UCOM::Object, simtest::QuietSimable, IAttachable {
    Smacked() : simtest::QuietSimable(this), IAttachable(this), links(this) {}
    HSIMABLE GetHandle() const override { return 77; }
    uint32_t GetWorldID() const override { return 0x1000077; }
    int GetAttachments(ISimable**, int) override { return 0; }
    int GetSimableType() const override { return 2; }
    bool Attach(UCOM::IUnknown* o) override { return links.Attach(o); }
    bool Detach(UCOM::IUnknown* o) override { return links.Detach(o); }
    bool IsAttached(const UCOM::IUnknown* o) const override { return links.IsAttached(o); }
    const Sim::Attachments* GetAttachments() const override { return &links; }
    // Tests read the link count directly: 1 while the object is attached to its model, 0 once the
    // model has let it go.
    Sim::Attachments links;
};

// The physics-object factory: builds a Smacked attached to the params' model, or nothing.
struct PropsPhysics : IPhysics {
    // Set by a test to make creation fail, which shows what a model does when it gets no physics
    // object.
    bool refuse = false;
    // Owns the objects handed out as raw pointers. Entries are not removed when a model detaches,
    // so an earlier object can still be inspected. Entry i here was built from entry i of params.
    std::vector<std::unique_ptr<Smacked>> made;
    std::vector<Sim::SmackableParams> params;
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* p) override
    {
        if (classKey != UCrc32::Constant("Smackable") || refuse)
            return nullptr;
        const auto* sp = static_cast<const Sim::SmackableParams*>(p);
        // The parameters are copied because the caller's block need not outlive the call.
        params.push_back(*sp);
        made.push_back(std::make_unique<Smacked>());
        // The source is a void pointer, so it has to be cast back to exactly the type it was made
        // from, IModel. A model class with several bases may have a different address for each of
        // them.
        auto* model = static_cast<IModel*>(const_cast<void*>(sp->source));
        // The attachment is made before the object is returned, so when the caller gets a non-null
        // result the model is already smacked.
        made.back()->Attach(model);
        return made.back().get();
    }
};

// The event system's storage.
using HeapAllocator = eventtest::ZeroedHeapAllocator;

// An animator lets go of its handle when it goes, as the world animation system's do.
struct Animator final : Props::IAnimator {
    // Registers itself as the animator of the handle for this key. The call gives null when the
    // handle table is full, which is why the destructor tests the pointer.
    explicit Animator(uint32_t key) : handle(Props::GetAnimHandle(key, nullptr, this)) {}
    ~Animator() override
    {
        if (handle != nullptr)
            handle->OnAnimatorGone();
    }
    Props::AnimHandle* handle;
    bool visible = true;
    // The last row is the translation, so the animator starts at (10, 1, 20) without rotation.
    // Tests move it by replacing that row and then running the animated prop update.
    bMatrix4 matrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 1, 20, 1}};
    bVector3 linear{1, 0, 0};
    bool GetTransform(bMatrix4* m, bVector3* l, bVector3* a) override
    {
        *m = matrix;
        *l = linear;
        *a = bVector3{0, 2, 0};
        return true;
    }
    void SetVisible(int, int v) override { visible = v != 0; }
    bool IsVisible(int) override { return visible; }
};

// A body for the trigger test.
using TriggerBody = simtest::PlacedBody;

} // namespace


namespace {

class PropsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        attributes = std::make_unique<TestAttributeDatabase>();
        // Ties each attribute key to the byte offset where Collection writes its value. A bool
        // attribute without an offset here could not be switched on by a test.
        attributes->AddClass(Props::SmackableClassKey(), {{BaseModel::kAIAvoidable, kAIOffset},
                                                          {BaseModel::kCameraAvoidable, kCameraOffset},
                                                          {BaseModel::kNoSmackTrigger, kNoTriggerOffset},
                                                          {BaseModel::kSequenceWhileIntact, kSequenceOffset},
                                                          {BaseModel::kNeverSmashed, kNeverSmashedOffset}});
        // The seams hold plain pointers to members of this fixture, so TearDown has to clear them
        // before the fixture is destroyed.
        Seam<IRenderWorld>::Install(&render);
        Seam<ICameras>::Install(&cameras);
        Seam<IAISystem>::Install(&ai);
        Seam<IGameplay>::Install(&gameplay);
        Seam<IPhysics>::Install(&physics);
        EventSys::Config config;
        // The heap is a fixture member and must stay alive until EventSys::Shutdown in TearDown.
        config.allocator = &heap;
        config.queueSize[0] = 8192;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
        SmackableConn::opened = 0;
        // The collision models: a cone and a barrier with a child part (loaded, then sized).
        nrtools::ChunkWriter w;
        // The child named LEG gives the barrier a collision part that CreatePart can find. The
        // cone has no children.
        nrtools::BoundsSpec child;
        child.nameHash = UCrc32::Constant("LEG");
        nrtools::BoundsSpec barrier;
        barrier.children.push_back(child);
        nrtools::WriteCollisionChunk(w, {nrtools::WriteCollisionPackfile(kCone, nrtools::BoundsSpec{}),
                                         nrtools::WriteCollisionPackfile(kBarrier, barrier)});
        collision = std::make_unique<world_test::AlignedBytes>(w.Take());
        ASSERT_EQ(LoadCollisionChunk(collision->Chunk()), 1);
        for (uint32_t key : {kCone, kBarrier}) {
            // The half sizes are set by hand after loading to give known results: a smack trigger
            // of 1.0 by 2.0 by 0.5 and an avoidance radius of about 0.559.
            scgBounds* root = FindCollisionHeader(key)->fRoot;
            root->fHalfDimensions[0] = 0.5f, root->fHalfDimensions[1] = 1.0f, root->fHalfDimensions[2] = 0.25f;
            root->fPosition[0] = root->fPosition[1] = root->fPosition[2] = 0.0f;
            // With -1 the root names no render part, so the models start with a full part mask. A
            // value of 0 or more would leave a single bit.
            root->fRenderHeirarchyIndex = -1;
        }
        simtest::StartSimulation();
    }
    void TearDown() override
    {
        // Props go first, while the seams, the simulation, the collision models and the event
        // system they may use on the way out still exist. The steps below take those away in turn.
        Props::ResetPropsForTest();
        for (Props::Placeable* p : placeables)
            delete p;
        placeables.clear();
        // A released model waits in the garbage list until it is flushed, so this must run before
        // the simulation stops.
        Sim::Model::Garbage().Flush();
        simtest::StopSimulation();
        WorldCollision::Shutdown();
        // The collision models lie in the chunk's own memory, so they are unloaded while the bytes
        // are still held by the fixture.
        UnloadCollisionChunk(collision->Chunk());
        Seam<IRenderWorld>::Install(nullptr);
        Seam<ICameras>::Install(nullptr);
        Seam<IAISystem>::Install(nullptr);
        Seam<IGameplay>::Install(nullptr);
        Seam<IPhysics>::Install(nullptr);
        EventSys::Shutdown();
        attributes.reset();
    }

    // A smackable collection with layout fields 6 (distance) and 7 (lifetime) and the bools.
    Attrib::Collection* Collection(uint32_t key, float distance = 50.0f, float lifetime = 5.0f,
                                   std::vector<uint16_t> trueBools = {})
    {
        // Must run before the chunk that uses the key is loaded, since a placement whose key has
        // no collection is hidden and gets no model.
        Attrib::Collection* c = attributes->AddCollection(Props::SmackableClassKey(), key);
        TestAttributeDatabase::SetValue(c, 20, distance);
        TestAttributeDatabase::SetValue(c, 24, lifetime);
        // The list holds attribute offsets, not keys. Bools that are not listed keep the value of
        // a fresh collection.
        for (uint16_t at : trueBools)
            TestAttributeDatabase::SetValue(c, at, uint32_t(1));
        return c;
    }
    // Everything is derived from the instance number, so values can be traced back: instance 1
    // stands at (10, 1, 0) with smack value 1. A collision key of 0 selects the cone.
    static nrtools::PropPlacementSpec Spec(int32_t instance, uint32_t attributeKey, uint32_t groups = 0,
                                           uint32_t collisionKey = 0)
    {
        nrtools::PropPlacementSpec s;
        s.position[0] = float(instance) * 10.0f;
        s.position[1] = 1.0f;
        s.collisionKey = collisionKey != 0 ? collisionKey : kCone;
        s.attributeKey = attributeKey;
        s.instance = instance;
        s.groupMask = groups;
        s.smackValue = instance;
        return s;
    }
    world_test::AlignedBytes& Chunk(int16_t section, const std::vector<nrtools::PropPlacementSpec>& specs)
    {
        nrtools::ChunkWriter w;
        nrtools::WritePropPlacementChunk(w, section, specs);
        // Each chunk sits behind its own pointer, so the returned reference stays valid when the
        // vector grows. Loaded sections keep pointing at these bytes, which therefore must last
        // until the section is unloaded.
        chunks.push_back(std::make_unique<world_test::AlignedBytes>(w.Take()));
        return *chunks.back();
    }
    Props::Section* Load(world_test::AlignedBytes& bytes)
    {
        // A result of 1 means that the chunk id was recognised, not that a section came of it: a
        // malformed chunk also returns 1. Hence the search of the loaded sections, which gives
        // null if none was added.
        EXPECT_EQ(Props::LoadPropSection(bytes.Chunk()), 1);
        for (Props::Section* s : Props::LoadedSections())
            if (s->chunk == bytes.Chunk())
                return s;
        return nullptr;
    }
    // Fires the placement's smack trigger and runs the spawn event it posted.
    void Smack(Props::Placement& p)
    {
        // Needs an intact prop with a trigger. As an ASSERT in a helper, a failure leaves only
        // this function, and the calling test goes on.
        ASSERT_NE(p.model->GetSmackTrigger(), nullptr);
        // Notify only posts the spawn event; the physics object is built when Drain runs it.
        p.model->GetSmackTrigger()->Notify();
        Drain();
    }
    static int Drain()
    {
        int fired = 0;
        // Pumps until nothing is left, so events posted by a handler to the same queue are run and
        // counted too.
        while (EventSys::Pump(3))
            ++fired;
        return fired;
    }

    HeapAllocator heap;
    std::unique_ptr<TestAttributeDatabase> attributes;
    RenderWorld render;
    Cameras cameras;
    AISystem ai;
    Gameplay gameplay;
    PropsPhysics physics;
    std::unique_ptr<world_test::AlignedBytes> collision;
    std::vector<std::unique_ptr<world_test::AlignedBytes>> chunks;
    std::vector<Props::Placeable*> placeables;
    Sim::ConnectionRegistration conn{RenderConn::SmackableConnectionClass(), &SmackableConn::Create};
};

// ---- the chunk ----

TEST_F(PropsTest, ChunkRoundTripsAndBuildsOneModelPerValidPlacement)
{
    Collection(7);
    auto a = Spec(1, 7, 0x4);
    // 0.6 and 0.8 make a unit quaternion, 0.36 + 0.64 = 1. The two values differ, so swapped
    // components would show up.
    a.orientation[1] = 0.6f, a.orientation[3] = 0.8f;
    a.position[2] = -3.5f;
    auto b = Spec(2, 8); // no such collection: hidden, no model
    auto c = Spec(3, 7);
    // Flag 1 together with an animation key makes this an animated placement, which gets a handle
    // even though no animator exists for the key yet.
    c.flags = 1;
    c.animationKey = 0xABC;
    world_test::AlignedBytes& bytes = Chunk(12, {a, b, c});
    Props::Section* s = Load(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, 12);
    ASSERT_EQ(s->placements.size(), 3u);
    const Props::Placement& p = s->placements[0];
    EXPECT_EQ(p.orientation.y, 0.6f);
    EXPECT_EQ(p.orientation.w, 0.8f);
    EXPECT_EQ(p.position.x, 10.0f);
    EXPECT_EQ(p.position.z, -3.5f);
    EXPECT_EQ(p.collisionKey, kCone);
    EXPECT_EQ(p.attributeKey, 7u);
    EXPECT_EQ(p.instance, 1);
    EXPECT_EQ(p.groupMask, 0x4u);
    EXPECT_EQ(p.smackValue, 1);
    EXPECT_EQ(s->placements[2].animationKey, 0xABCu);
    EXPECT_EQ(s->placements[2].flags, 1);
    // The loaded flag is the one field loading writes into the chunk.
    uint16_t loaded = 0;
    // The flag is 2 bytes at offset 12 of the aligned data, just behind the placement count at
    // offset 10.
    std::memcpy(&loaded, bytes.Chunk()->GetAlignedData() + 12, 2);
    EXPECT_EQ(loaded, 1);
    ASSERT_NE(p.model, nullptr);
    EXPECT_EQ(s->placements[1].model, nullptr);
    // The placement without a collection stays in the section's list, so indices still match the
    // chunk; only its model is missing and its instance is hidden.
    EXPECT_TRUE(render.Hidden(2));
    EXPECT_FALSE(render.Hidden(1));
    // The animated placement has its handle and an animated model.
    ASSERT_NE(s->placements[2].handle, nullptr);
    EXPECT_NE(dynamic_cast<Props::Animation*>(s->placements[2].model), nullptr);
    EXPECT_EQ(gameplay.marked, std::vector<int16_t>{12});
    EXPECT_EQ(Props::UnloadPropSection(bytes.Chunk()), 1);
    EXPECT_TRUE(Props::LoadedSections().empty());
    EXPECT_EQ(Props::Scenery::Count(), 0);
    // No animator holds the handle, so it goes with the section. In the animator test below the
    // handle survives the unload instead.
    EXPECT_EQ(Props::AnimHandle::Count(), 0);
    EXPECT_EQ(Props::LoadPropSection(collision->Chunk()), 0) << "another chunk id is not taken";
}

TEST_F(PropsTest, MalformedChunksAreRefusedWithoutReadingPastThem)
{
    Collection(7);
    // Two placements of 80 bytes are written, 160 in all. The first case cuts one off and claims
    // three, so 240 bytes would be needed where 80 remain. The last removes both and 8 bytes of
    // the header; its count of 0 leaves the header length as the only reason to refuse.
    struct Case {
        const char* what;
        int16_t count;
        size_t cut;
    } cases[] = {
        {"count x 80 beyond the chunk", 3, 80},
        {"negative count", -1, 0},
        {"header cut short", 0, 160 + 8},
    };
    for (const Case& c : cases) {
        nrtools::ChunkWriter w;
        nrtools::WritePropPlacementChunk(w, 4, {Spec(1, 7), Spec(2, 7)});
        std::vector<uint8_t> bytes = w.Take();
        // The aligned data starts at byte 16 of the file bytes, after the 8-byte chunk header and
        // 8 bytes of alignment, and the count is at offset 10 within it.
        std::memcpy(bytes.data() + 16 + 10, &c.count, 2);
        // The size excludes the 8-byte chunk header. The min keeps the subtraction from wrapping
        // below zero if a cut were larger than the payload.
        const uint32_t size = uint32_t(bytes.size() - 8 - std::min(c.cut, bytes.size() - 8));
        bytes.resize(8 + size);
        // The size field in the chunk header must match the shortened bytes, because it is the
        // loader's only measure of where the chunk ends.
        std::memcpy(bytes.data() + 4, &size, 4);
        world_test::AlignedBytes mem(bytes);
        EXPECT_EQ(Props::LoadPropSection(mem.Chunk()), 1) << c.what;
        EXPECT_TRUE(Props::LoadedSections().empty()) << c.what;
        EXPECT_EQ(Props::Scenery::Count(), 0) << c.what;
        // Unloading takes the chunk as well, although no section was ever made from it.
        EXPECT_EQ(Props::UnloadPropSection(mem.Chunk()), 1) << c.what;
    }
}

TEST_F(PropsTest, InstanceIndexOutsideTheSceneryTableGetsNoModelAndNoFlagWrite)
{
    Collection(7);
    // Only instances 0 to 15 exist, so 1000 and -5 lie outside on either side. The valid third
    // placement shows that a bad index does not stop the rest of the section from loading.
    Props::Section* s = Load(Chunk(1, {Spec(1000, 7), Spec(-5, 7), Spec(4, 7)}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->placements[0].model, nullptr);
    EXPECT_EQ(s->placements[1].model, nullptr);
    EXPECT_NE(s->placements[2].model, nullptr);
    // The stand-in fails the test on any write to a missing instance.
}

// ---- smash memory ----

TEST_F(PropsTest, SmashMemoryKeepsNinetySixRecordsAndRefreshingDropsTheOldest)
{
    Props::SmashMemory& m = Props::SmashMemory::Get();
    // The memory is a single shared object, so the test starts by emptying it.
    m.Clear();
    // Sections 0 to 96 are 97 records for 96 places. Each record is stamped with its section
    // number, so a copy can later be told from a fresh record.
    for (int i = 0; i < 97; ++i)
        m.FindOrCreate(i)->bits[0] = uint32_t(i);
    EXPECT_EQ(m.Count(), 96);
    EXPECT_EQ(m.Find(0), nullptr) << "the 97th distinct section dropped the oldest";
    ASSERT_NE(m.Find(1), nullptr);
    // Refreshing section 50: a copy is pushed as newest and the oldest (1) goes.
    Props::SmashRecord* fresh = m.FindOrCreate(50);
    EXPECT_EQ(fresh->bits[0], 50u);
    fresh->bits[0] = 5000;
    EXPECT_EQ(m.Count(), 96);
    EXPECT_EQ(m.Find(1), nullptr);
    EXPECT_EQ(m.Find(50)->bits[0], 5000u) << "a lookup finds the newer copy";
}

TEST_F(PropsTest, UnloadingANinetySeventhDistinctSectionDropsTheOldestRecord)
{
    Props::SmashMemory::Get().Clear();
    // The sections are empty: it is the unload itself that writes a record, whether or not
    // anything was smashed. Section 96 is the 97th and pushes out section 0.
    for (int16_t id = 0; id < 97; ++id) {
        world_test::AlignedBytes& bytes = Chunk(id, {});
        Load(bytes);
        ASSERT_EQ(Props::UnloadPropSection(bytes.Chunk()), 1);
    }
    EXPECT_EQ(Props::SmashMemory::Get().Count(), 96);
    EXPECT_EQ(Props::SmashMemory::Get().Find(0), nullptr);
    EXPECT_NE(Props::SmashMemory::Get().Find(1), nullptr);
    EXPECT_NE(Props::SmashMemory::Get().Find(96), nullptr);
}

TEST_F(PropsTest, FullModelListRefusesPropsAndParts)
{
    Attrib::Collection* c = Collection(7);
    Props::Section* s = Load(Chunk(1, {Spec(1, 7, 0, kBarrier)}));
    Props::Scenery* prop = s->placements[0].model;
    ASSERT_NE(prop, nullptr);
    Collection(UCrc32::Constant("LEG"));
    std::vector<std::unique_ptr<Sim::Model>> filler;
    // The list is filled up to its limit, with the prop loaded above taking one of the places.
    while (Sim::Model::CanCreate())
        filler.push_back(std::make_unique<Sim::Model>(nullptr, nullptr, 0, 0));
    EXPECT_EQ(ModelList::Count(MODEL_ALL), Sim::kMaxModels);
    EXPECT_EQ(Props::CreatePlaceable("cone", c), nullptr);
    EXPECT_EQ(prop->CreatePart(UCrc32::Constant("LEG"), UCrc32::Constant("LEG"), 0), nullptr);
    // A copy without a model is used, so the real placement and its prop stay as they are.
    Props::Placement p = s->placements[0];
    p.model = nullptr;
    EXPECT_EQ(Props::CreateSceneryModel(&p, c), nullptr);
    // The same call that failed above now succeeds, which shows that the full list was the reason
    // for the refusal.
    filler.pop_back();
    IPlaceableScenery* placeable = Props::CreatePlaceable("cone", c);
    EXPECT_NE(placeable, nullptr) << "one slot free again";
    if (placeable != nullptr)
        placeable->Release();
    Sim::Model::Garbage().Flush();
}

TEST_F(PropsTest, SmashedPropsStayGoneForThreeMinutesUnlessKeptOrNeverRemembered)
{
    Collection(7);
    // Smacked like the first prop below but with the bool set, so the two differ in the record
    // only because of that attribute.
    Collection(9, 50.0f, 5.0f, {kNeverSmashedOffset});
    world_test::AlignedBytes& bytes = Chunk(3, {Spec(1, 7), Spec(2, 9), Spec(3, 7)});
    Props::Section* s = Load(bytes);
    ASSERT_NE(s, nullptr);
    Smack(s->placements[0]);
    Smack(s->placements[1]);
    EXPECT_TRUE(render.Hidden(1));
    // Smashes are written to the memory when the section unloads, one bit per placement index, so
    // the record exists only from here on.
    ASSERT_EQ(Props::UnloadPropSection(bytes.Chunk()), 1);
    const Props::SmashRecord* r = Props::SmashMemory::Get().Find(3);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Test(0));
    EXPECT_FALSE(r->Test(1)) << "a prop with 0x92694AEC set is never remembered as smashed";
    EXPECT_FALSE(r->Test(2));

    // The limit is 180 s: at an age of 100 the prop stays gone, at 181 it is rebuilt. At 500 it
    // would be rebuilt too, but the race status holds on to the smash.
    struct Case {
        const char* what;
        float age;
        bool keep;
        bool rebuilt;
    } cases[] = {{"within 180 s", 100.0f, false, false},
                 {"after 180 s", 181.0f, false, true},
                 {"race status keeps it", 500.0f, true, false}};
    for (const Case& c : cases) {
        // This pushes a newer record for section 3, which hides whatever the previous round's
        // unload wrote. Bit 0 alone is set, so only the first placement counts as smashed.
        Props::SmashRecord* record = Props::SmashMemory::Get().FindOrCreate(3);
        record->bits[0] = 1;
        // The record is backdated instead of letting simulation time pass.
        record->time = Sim::GetTime() - c.age;
        gameplay.racing = c.keep;
        gameplay.status.keep = c.keep;
        gameplay.marked.clear();
        // The hidden bit left by the previous round is cleared, so what is checked below was done
        // by this load.
        render.flags[1] = 0;
        s = Load(bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->placements[0].model != nullptr, c.rebuilt) << c.what;
        EXPECT_EQ(render.Hidden(1), !c.rebuilt) << c.what;
        EXPECT_NE(s->placements[1].model, nullptr) << c.what;
        // In these cases the section is marked only when the remembered smash was not applied to
        // it.
        EXPECT_EQ(gameplay.marked.empty(), !c.rebuilt) << c.what;
        Props::UnloadPropSection(bytes.Chunk());
    }
}

TEST_F(PropsTest, PlacementsFrom2048OnAreNeverRememberedAsSmashed)
{
    Collection(7);
    // Key 99 has no collection, so none of the 2050 placements gets a model and their instances
    // are hidden, which the unload treats as smashed.
    std::vector<nrtools::PropPlacementSpec> specs(2050, Spec(1, 99));
    // Gives the last placement an instance of its own, so it is hidden by its own doing and not
    // through the instance that the others share.
    specs[2049].instance = 2;
    render.flags.resize(4);
    world_test::AlignedBytes& bytes = Chunk(6, specs);
    Props::Section* s = Load(bytes);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->placements.size(), 2050u);
    Props::UnloadPropSection(bytes.Chunk()); // every placement is hidden: all but 2048+ smashed
    const Props::SmashRecord* r = Props::SmashMemory::Get().Find(6);
    ASSERT_NE(r, nullptr);
    // The record has room for 2048 bits. Index 2047 is the last that fits, and 2048 and 2049 read
    // as not smashed even though they are hidden.
    EXPECT_TRUE(r->Test(2047));
    EXPECT_FALSE(r->Test(2048));
    EXPECT_FALSE(r->Test(2049));
}

// ---- groups ----

TEST_F(PropsTest, GroupsSwitchPropsOffAndOn)
{
    Collection(7);
    Props::Section* s = Load(Chunk(1, {Spec(1, 7, 0x1), Spec(2, 7, 0x3), Spec(3, 7, 0x4)}));
    ASSERT_NE(s, nullptr);
    // One shared bit is enough to switch a prop off: 0x1 and 0x3 both meet the mask 0x3, while 0x4
    // does not and keeps its model.
    Props::DisableGroups(0x3);
    EXPECT_EQ(s->placements[0].model, nullptr);
    EXPECT_EQ(s->placements[1].model, nullptr);
    EXPECT_NE(s->placements[2].model, nullptr);
    EXPECT_TRUE(render.Hidden(1) && render.Hidden(2));
    // Disabling only bits already disabled does nothing (the hidden flag stays as the test sets it).
    render.flags[1] = 0;
    Props::DisableGroups(0x1);
    EXPECT_FALSE(render.Hidden(1));
    EXPECT_EQ(Props::EnableGroups(0x8, true), 0) << "no bit of the mask is disabled";
    // Enabling group 1 rebuilds the prop that is also in the still disabled group 2.
    EXPECT_EQ(Props::EnableGroups(0x1, true), 1);
    EXPECT_NE(s->placements[0].model, nullptr);
    EXPECT_NE(s->placements[1].model, nullptr);
    // The disabled set was 0x3 and loses bit 0x1, which leaves 0x2.
    EXPECT_EQ(Props::DisabledGroups(), 0x2u);
    // The world reset restores props outside the disabled groups only.
    Props::DisableGroups(0x4);
    // The disabled set goes from 0x6 to 0x4, so the third prop's group is the only one off when
    // the restore runs.
    Props::EnableGroups(0x2, false);
    Props::RestoreAllProps();
    EXPECT_EQ(s->placements[2].model, nullptr);
}

TEST_F(PropsTest, RemovedInstancesLoseTheirModels)
{
    Collection(7);
    Props::Section* s = Load(Chunk(1, {Spec(1, 7), Spec(2, 7)}));
    // Bit 0x10 marks the instance as removed from the world. It stays set through the call, so the
    // final flags are 0x10 plus the hidden bit 0x8, and a later attempt to build the prop is
    // refused.
    render.flags[2] = 0x10;
    Props::RemoveWorldRemovedProps();
    EXPECT_NE(s->placements[0].model, nullptr);
    EXPECT_EQ(s->placements[1].model, nullptr);
    EXPECT_EQ(render.flags[2], 0x18);
    EXPECT_FALSE(Props::InstantiateProp(s->placements[1]));
}

// ---- the smack trigger and smacking ----

TEST_F(PropsTest, IntactPropsTriggerSmacksOnceAndResetArmsItAgain)
{
    Collection(7);
    Props::Section* s = Load(Chunk(1, {Spec(1, 7)}));
    Props::Placement& p = s->placements[0];
    ASSERT_NE(p.model, nullptr);
    ModelCollisionProxy* trigger = p.model->GetSmackTrigger();
    ASSERT_NE(trigger, nullptr);
    // A one-shot box that fires on every hit, object mask 0x40143, its event ESpawnSmackable.
    EXPECT_EQ(trigger->Trigger().flags, ((0x40143u << 8) | 0x10u));
    EXPECT_TRUE(trigger->Trigger().HasEventType(0xEB626F77, nullptr));
    // Full sizes, twice the half dimensions set on the cone: 0.5, 1.0 and 0.25 become 1.0, 2.0 and
    // 0.5.
    EXPECT_EQ(trigger->Trigger().width, 1.0f);
    EXPECT_EQ(trigger->Trigger().height, 2.0f);
    EXPECT_EQ(trigger->Trigger().depth, 0.5f);
    EXPECT_EQ(WCollisionAssets::Get()->Triggers().count(&trigger->Trigger()), 1u);

    // A body entering the box: the trigger fires once and disarms itself.
    WTriggerSet& set = *WTriggerSet::Get();
    TriggerBody body;
    // The box is centred on the prop at (10, 1, 0) and reaches 1.0 up and down, so a height of 1.2
    // is well inside.
    body.position = bVector3{10.0f, 1.2f, 0.0f};
    const WTriggerObject object{5, &body, 0x1};
    EXPECT_TRUE(set.TestObject(object, bVector3{0, 0, 0}, &trigger->Trigger()));
    // The same body in the same place no longer fires, because the first hit has switched the
    // trigger off.
    EXPECT_FALSE(set.TestObject(object, bVector3{0, 0, 0}, &trigger->Trigger()));
    EXPECT_FALSE(trigger->IsActive());

    // The spawn event finds the model by the handle the record carries, places the physics object
    // at the record's position and orientation; it attaches: the prop is smacked, stays disarmed.
    EXPECT_EQ(Drain(), 1);
    ASSERT_EQ(physics.params.size(), 1u);
    // The cast gives the IModel address of the prop, the one the parameters carry; comparing with
    // the address of the derived object could fail.
    EXPECT_EQ(physics.params[0].source, static_cast<IModel*>(p.model));
    EXPECT_EQ(physics.params[0].matrix.v3.x, 10.0f);
    EXPECT_EQ(physics.params[0].matrix.v3.y, 1.0f);
    EXPECT_EQ(physics.params[0].matrix.v1.y, 1.0f);
    EXPECT_EQ(physics.params[0].value1, 1u) << "the smack value";
    EXPECT_EQ(p.model->GetSmackCount(), 1);
    EXPECT_EQ(SmackableConn::opened, 1);
    EXPECT_EQ(SmackableConn::lastOpen.renderKey, 0x5001u);
    EXPECT_EQ(SmackableConn::lastOpen.modelHandle, p.model->GetWorldID());
    EXPECT_EQ(SmackableConn::lastOpen.Size(), 32u);
    EXPECT_TRUE(render.Hidden(1)) << "the render connection draws the prop now";
    // The trigger is armed by hand so that the update has something to undo: a smacked prop's
    // update must switch it off, or the prop could be smacked a second time.
    trigger->Activate();
    p.model->UpdateSmackTrigger(bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 1, 0, 1}}, false);
    EXPECT_FALSE(trigger->IsActive());

    // Reset undoes the whole smack: the physics object is let go, the count returns to 0, the
    // instance is shown and the trigger is armed.
    p.model->Reset();
    EXPECT_TRUE(p.model->GetSmackTrigger()->IsActive());
    EXPECT_EQ(p.model->GetSmackCount(), 0);
    EXPECT_FALSE(render.Hidden(1));
    EXPECT_EQ(p.model->GetModelSimable(), nullptr);
}

TEST_F(PropsTest, WorldResetRestoresPropsAndForgetsSmashes)
{
    Collection(7);
    world_test::AlignedBytes& bytes = Chunk(2, {Spec(1, 7), Spec(2, 7, 0x8)});
    Props::Section* s = Load(bytes);
    Smack(s->placements[0]);
    Props::DisableGroups(0x8);
    ASSERT_TRUE(render.Hidden(1));
    // Adds a record for a section that is not loaded, so the count of 0 below proves that the
    // memory was emptied.
    Props::SmashMemory::Get().FindOrCreate(9);
    Seam<IWorld>::Get().ResetProps();
    EXPECT_FALSE(render.Hidden(1));
    EXPECT_EQ(s->placements[0].model->GetSmackCount(), 0);
    EXPECT_TRUE(s->placements[0].model->GetSmackTrigger()->IsActive());
    EXPECT_EQ(s->placements[1].model, nullptr) << "its group stays off";
    EXPECT_EQ(Props::SmashMemory::Get().Count(), 0);
    Props::EnableGroups(0x8, false);
}

TEST_F(PropsTest, NoTriggerAttributeResetDeletesTheTriggerAndWakeSmacksOnlyAnIntactProp)
{
    Collection(7);
    Collection(8, 50.0f, 5.0f, {kNoTriggerOffset});
    Props::Section* s = Load(Chunk(1, {Spec(1, 7), Spec(2, 8)}));
    EXPECT_EQ(s->placements[1].model->GetSmackTrigger(), nullptr);
    Props::Scenery* prop = s->placements[0].model;
    // Wake goes through the same trigger and event as a hit: the trigger is off at once, but the
    // physics object appears only after the drain.
    prop->Wake();
    EXPECT_FALSE(prop->GetSmackTrigger()->IsActive());
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(physics.made.size(), 1u);
    prop->Wake();
    EXPECT_EQ(Drain(), 0) << "a smacked prop (render connection open) is not woken";
}

TEST_F(PropsTest, SmackedPropRetiresAfterItsLifetimeUnseenAndFarAway)
{
    Collection(7, 50.0f, 5.0f);
    // The second prop differs only in its lifetime of 0, which means that it never runs out.
    Collection(8, 50.0f, 0.0f);
    Props::Section* s = Load(Chunk(1, {Spec(1, 7), Spec(2, 8)}));
    Props::Scenery* prop = s->placements[0].model;
    Props::Scenery* forever = s->placements[1].model;
    Smack(s->placements[0]);
    Smack(s->placements[1]);
    ASSERT_EQ(SmackableConn::live.size(), 2u);
    // Plays the render side's part: it reports whether the prop was seen and how far away it is,
    // and gets back the mask of parts to draw. These props have all 32 bits set.
    auto service = [&](Props::Scenery* m, bool seen, float distance) {
        RenderConn::Pkt_Smackable_Service packet;
        packet.seen = seen;
        packet.distance = distance;
        EXPECT_TRUE(m->OnService(m->GetService(), &packet));
        EXPECT_EQ(packet.partMask, 0xFFFFFFFFu);
    };
    EXPECT_EQ(prop->GetLifetimeTimer(), 5.0f);
    // Seen, or near: the timer starts over.
    for (int i = 0; i < 100; ++i) {
        // Even rounds are seen from afar, odd rounds are unseen. An odd round runs the timer from
        // 5.0 to 4.5, then the near report at 20, within the 50 of the collection, starts it over.
        // The 100 s in total are far beyond the lifetime.
        service(prop, i % 2 == 0, 1000.0f);
        prop->Update(0.5f);
        service(prop, false, 20.0f);
        prop->Update(0.5f);
    }
    EXPECT_FALSE(prop->IsServiceClosed());
    // Unseen beyond layout field 6: gone after layout field 7 seconds (the steps land exactly on 0:
    // a timer that reaches 0 has run out, it does not stop there).
    service(prop, false, 1000.0f);
    service(forever, false, 1000.0f);
    // Nine steps of 0.5 take 4.5 s off the 5.0 and leave 0.5. The tenth step, below, lands on 0
    // and retires the prop.
    for (int i = 0; i < 9; ++i) {
        prop->Update(0.5f);
        forever->Update(0.5f);
    }
    EXPECT_FALSE(prop->IsServiceClosed());
    prop->Update(0.5f);
    EXPECT_TRUE(prop->IsServiceClosed()) << "retired";
    EXPECT_TRUE(render.Hidden(1));
    EXPECT_EQ(s->placements[0].model, prop) << "a retired scenery model stays";
    // Another 50 s, unseen and at 1000, against the prop whose lifetime is 0.
    for (int i = 0; i < 100; ++i)
        forever->Update(0.5f);
    EXPECT_FALSE(forever->IsServiceClosed()) << "a lifetime of 0 never retires";
}

TEST_F(PropsTest, AvoidablePropIsAvoidedWhileIntactOrSmackedButNotRetired)
{
    // A lifetime of 1 s, so the four steps of 0.5 s further down are more than enough to retire
    // the prop.
    Collection(7, 50.0f, 1.0f, {kAIOffset, kCameraOffset});
    Props::Section* s = Load(Chunk(1, {Spec(1, 7)}));
    Props::Scenery* prop = s->placements[0].model;
    ASSERT_EQ(ai.Avoidables().size(), 1u);
    EXPECT_EQ(cameras.avoid.size(), 1u);
    bVector3 centre;
    float radius = 0.0f;
    EXPECT_TRUE(ai.Avoidables()[0]->GetShape(&centre, &radius));
    EXPECT_EQ(centre.x, 10.0f);
    // The radius covers the horizontal half sizes only, sqrt(0.25 + 0.0625), about 0.559. The half
    // height of 1.0 plays no part.
    EXPECT_FLOAT_EQ(radius, std::sqrt(0.5f * 0.5f + 0.25f * 0.25f));
    Smack(s->placements[0]);
    EXPECT_TRUE(ai.Avoidables()[0]->GetShape(&centre, &radius));
    RenderConn::Pkt_Smackable_Service far;
    far.distance = 1000.0f;
    prop->OnService(prop->GetService(), &far);
    for (int i = 0; i < 4; ++i)
        prop->Update(0.5f);
    ASSERT_TRUE(prop->IsServiceClosed());
    // The record stays in the list as long as the model exists, but gives no shape, so users of
    // the list must check the result of GetShape.
    EXPECT_FALSE(ai.Avoidables()[0]->GetShape(&centre, &radius)) << "retired";
    EXPECT_TRUE(cameras.avoid.empty()) << "closing the connection leaves the camera list";
    Props::ResetPropsForTest();
    EXPECT_TRUE(ai.Avoidables().empty());
}

TEST_F(PropsTest, AnimatedPropFollowsItsAnimatorOnlyWhileIntact)
{
    Collection(7);
    // Created before the section loads, so the handle for key 0x55 already has its animator when
    // the placement looks it up.
    Animator animator(0x55);
    ASSERT_NE(animator.handle, nullptr);
    auto spec = Spec(1, 7);
    spec.flags = 1;
    spec.animationKey = 0x55;
    world_test::AlignedBytes& bytes = Chunk(1, {spec});
    Props::Section* s = Load(bytes);
    Props::Scenery* prop = s->placements[0].model;
    ASSERT_NE(dynamic_cast<Props::Animation*>(prop), nullptr);
    EXPECT_EQ(s->placements[0].position.x, 10.0f) << "the animator's matrix is written into the placement";
    // Moves the animator by 2 along x. The prop takes this over only when the animated props are
    // updated, which moves its smack trigger along.
    animator.matrix.v3 = bVector4{12, 1, 20, 1};
    Props::UpdateAnimatedProps();
    EXPECT_EQ(prop->GetSmackTrigger()->Trigger().position.x, 12.0f);
    bVector3 v;
    prop->GetLinearVelocity(&v);
    EXPECT_EQ(v.x, 1.0f);
    Smack(s->placements[0]);
    // After the smack the prop is drawn through its render connection, so the animator's own
    // picture is switched off.
    EXPECT_FALSE(animator.visible);
    animator.matrix.v3 = bVector4{30, 1, 20, 1};
    Props::UpdateAnimatedProps();
    EXPECT_EQ(s->placements[0].position.x, 12.0f) << "a smacked prop no longer follows";
    prop->GetLinearVelocity(&v);
    EXPECT_EQ(v.x, 0.0f);
    // The handle keeps working across an unload and a reload.
    Props::UnloadPropSection(bytes.Chunk());
    // The animator still holds the handle, so the unload leaves it in the table for the next load
    // to find.
    EXPECT_EQ(Props::AnimHandle::Count(), 1);
    s = Load(bytes);
    // Looking up an existing key with null arguments returns the handle as it is. Its target must
    // be the placement of the new load, since the old section is gone.
    EXPECT_EQ(Props::GetAnimHandle(0x55, nullptr, nullptr)->target, &s->placements[0]);
    EXPECT_EQ(s->placements[0].model, nullptr) << "smashed lately";
    Props::UnloadPropSection(bytes.Chunk());
    // Without this the fresh smash would keep the prop from being built again.
    Props::SmashMemory::Get().Clear();
    s = Load(bytes);
    EXPECT_NE(dynamic_cast<Props::Animation*>(s->placements[0].model), nullptr);
    EXPECT_TRUE(animator.visible);
}

TEST_F(PropsTest, FixedTablesRefuseWhenFull)
{
    // 64 animation handles.
    for (uint32_t k = 0; k < 64; ++k)
        ASSERT_NE(Props::GetAnimHandle(1000 + k, nullptr, nullptr), nullptr);
    EXPECT_EQ(Props::GetAnimHandle(5000, nullptr, nullptr), nullptr);
    EXPECT_NE(Props::GetAnimHandle(1000, nullptr, nullptr), nullptr) << "an existing key is still found";
    // Frees the 64 handles, so the second half of the test starts from empty tables.
    Props::ResetPropsForTest();
    // 2048 scenery models.
    Collection(7);
    // Instances 0 to 2048 must all exist, so that the last placement is refused for the full table
    // and not for its index.
    render.flags.resize(2100);
    std::vector<nrtools::PropPlacementSpec> specs;
    for (int i = 0; i < 2049; ++i)
        specs.push_back(Spec(i, 7));
    Props::Section* s = Load(Chunk(1, specs));
    EXPECT_EQ(Props::Scenery::Count(), 2048);
    EXPECT_EQ(s->placements[2048].model, nullptr);
}

// ---- parts ----

TEST_F(PropsTest, PartsAndPartBits)
{
    // Kept for the comparison below: the collection's key equals the name hash of the barrier's
    // child part, the key a part falls back on.
    Attrib::Collection* legs = Collection(UCrc32::Constant("LEG"));
    Collection(7);
    auto spec = Spec(1, 7, 0, kBarrier);
    Props::Section* s = Load(Chunk(1, {spec}));
    Props::Scenery* prop = s->placements[0].model;
    ASSERT_NE(prop, nullptr);
    // The parts record names ROOTPART(0) > LEG(1) > FOOT(2), and ARM(3) under ROOTPART.
    EXPECT_EQ(prop->ClearPartBit(UCrc32::Constant("LEG")), 1);
    EXPECT_EQ(prop->TestPartBit(UCrc32::Constant("LEG")), 0);
    EXPECT_EQ(prop->ClearPartBit(UCrc32::Constant("FOOT")), -1) << "not a direct child";
    EXPECT_EQ(prop->ClearPartBitDeep(UCrc32::Constant("FOOT")), 2);
    // Bits 1 (LEG) and 2 (FOOT) are cleared, 0x2 + 0x4 = 0x6, and the others stay set.
    EXPECT_EQ(prop->GetPartMask(), ~0x6u);
    EXPECT_EQ(prop->SetPartBitDeep(UCrc32::Constant("FOOT")), 2);
    // A part with the null attribute key takes its collision model's own key.
    IModel* part = prop->CreatePart(UCrc32::Constant("LEG"), UCrc32::Constant("LEG"), 0xFFFFFFFFu);
    ASSERT_NE(part, nullptr);
    auto* leg = dynamic_cast<Props::BaseModel*>(part);
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->GetSmackableAttributes(), legs);
    EXPECT_EQ(leg->GetRenderKey(), 0x222u);
    EXPECT_EQ(leg->GetPartIndex(), 1);
    EXPECT_FALSE(leg->IsServiceClosed()) << "a part opens its render connection at once";
    EXPECT_EQ(prop->CreatePart(UCrc32::Constant("ARM"), UCrc32::Constant("LEG"), 0), nullptr)
        << "no render record for the part";
    EXPECT_EQ(prop->CreatePart(UCrc32::Constant("LEG"), UCrc32::Constant("NOPE"), 0), nullptr);
}

TEST_F(PropsTest, CollisionModelNamingAPartMasksOnlyThatBit)
{
    Collection(7);
    // Must be set before the load, because the model works out its part mask when it is built. The
    // mask has 32 bits, so index 37 wraps to 37 - 32 = 5.
    FindCollisionHeader(kCone)->fRoot->fRenderHeirarchyIndex = 37;
    Props::Section* s = Load(Chunk(1, {Spec(1, 7)}));
    EXPECT_EQ(s->placements[0].model->GetPartMask(), 1u << 5);
}

// ---- placeables ----

TEST_F(PropsTest, AtMostThirteenPlaceables)
{
    Attrib::Collection* c = Collection(7);
    std::vector<IPlaceableScenery*> made;
    for (int i = 0; i < 13; ++i) {
        made.push_back(Props::CreatePlaceable("cone", c));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(Props::CreatePlaceable("cone", c), nullptr) << "the 14th fails while 13 exist";
    EXPECT_EQ(Props::CreatePlaceable("nothing", c), nullptr);
    made[3]->Release();
    // A release alone does not free the place; the count falls from 13 to 12 when the garbage list
    // is flushed.
    Sim::Model::Garbage().Flush();
    EXPECT_EQ(Props::Placeable::Count(), 12);
    made[3] = Props::CreatePlaceable("cone", c);
    EXPECT_NE(made[3], nullptr);
    for (IPlaceableScenery* p : made)
        p->Release();
    Sim::Model::Garbage().Flush();
    EXPECT_EQ(Props::Placeable::Count(), 0);
}

TEST_F(PropsTest, PlacingBuildsAPhysicsPropAndNeverRetires)
{
    // With distance 0 and a lifetime of 1 s an ordinary prop would soon retire, which makes the
    // later check meaningful.
    Attrib::Collection* c = Collection(7, 0.0f, 1.0f);
    IPlaceableScenery* p = Props::CreatePlaceable("cone", c);
    ASSERT_NE(p, nullptr);
    IModel* asModel = nullptr;
    // The placeable interface does not show the model, so the test asks for IModel and casts down
    // from there to reach the members it checks.
    ASSERT_TRUE(UCOM::QueryInterface(p, &asModel));
    auto* placeable = dynamic_cast<Props::Placeable*>(asModel);
    ASSERT_NE(placeable, nullptr);
    EXPECT_EQ(placeable->GetRenderKey(), bStringHashUpper("cone"));
    const bMatrix4 at{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    // With true, Place needs ground under the position, and this test has loaded none. The failure
    // comes before a physics object is asked for, so the params list is still empty for the next
    // call.
    EXPECT_FALSE(p->Place(at, true)) << "no ground below";
    EXPECT_EQ(asModel->GetModelSimable(), nullptr);
    ASSERT_TRUE(p->Place(at, false));
    ASSERT_EQ(physics.params.size(), 1u);
    EXPECT_EQ(physics.params[0].flags[1], 1u);
    EXPECT_EQ(physics.params[0].flags[2], 1u);
    EXPECT_EQ(physics.params[0].matrix.v3.x, 3.0f);
    EXPECT_NE(asModel->GetModelSimable(), nullptr);
    EXPECT_FALSE(placeable->GetSmackTrigger()->IsActive());
    // Placing again unplaces first.
    ASSERT_TRUE(p->Place(at, false));
    // The first object has been let go and only the second is linked, so a placeable has at most
    // one physics object at a time.
    EXPECT_EQ(physics.made[0]->links.Count(), 0);
    EXPECT_EQ(physics.made[1]->links.Count(), 1);
    RenderConn::Pkt_Smackable_Service far;
    far.distance = 1000.0f;
    placeable->OnService(placeable->GetService(), &far);
    // 10 s unseen and far away, ten times the lifetime in the collection.
    for (int i = 0; i < 20; ++i)
        placeable->Update(0.5f);
    EXPECT_FALSE(placeable->IsServiceClosed()) << "a placeable never retires";
    physics.refuse = true;
    // The old object is let go before the new one is requested, so a refused request leaves the
    // placeable without any physics object, not with the previous one.
    EXPECT_FALSE(p->Place(at, false));
    EXPECT_EQ(asModel->GetModelSimable(), nullptr);
    p->Release();
    Sim::Model::Garbage().Flush();
}

} // namespace
