// The world's handler effects: category bits from the record's list, the dispatcher's requests per
// category and the handler it answers, and the one-shot service's range check against the nearest
// listener, and the vehicles' damage messages.
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/render/public/IRenderer.h"
#include "game/world/WorldConn.h"
#include "game/world/WorldEffect.h"
#include "tests/game/engine/TestAttributeDatabase.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace WorldEffect;

// These are globals because a registration takes a plain function pointer, which cannot carry the
// fixture. SetUp clears them so that counts do not leak from one test into the next.
std::vector<Request> gRequests;
int gReleased = 0;

// Deletes itself on Release, so a handler must not be touched afterwards; gReleased is what the
// tests look at instead.
struct Handler final : IHandler {
    void Update(const bVector3&, const bVector3&, const bVector3&, float) override {}
    void Release() override
    {
        ++gReleased;
        delete this;
    }
};
// The factory behind the registrations: it copies the request for inspection and hands a new
// handler to the caller, who has to Release it.
IHandler* Record(const Request& r)
{
    gRequests.push_back(r);
    return new Handler;
}

// Stands in for the game's audio with answers the tests set directly. The position passed in is
// ignored, so distance applies to whatever effect is asked about.
struct Audio : IAudio {
    float distance = 0.0f;
    bool reduction = false;
    int state = 0;
    float NearestListenerDistance(const bVector3&) override { return distance; }
    int GetAudioState() override { return state; }
    bool IsCollisionReductionOn() override { return reduction; }
};

// Byte offsets of the two attributes inside a test record; the range lies past the list of up to
// six categories that starts at 0.
constexpr uint16_t kCategoriesOffset = 0, kRangeOffset = 40;

class WorldEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        db->AddClass(kHandlerClass, {{kCategoriesKey, kCategoriesOffset, 6}, {kRangeKey, kRangeOffset}});
        db->AddClass(WorldEffect::kSurfaceClass, {{1, 0}});
        // The seam keeps a pointer to a fixture member, which is why TearDown clears it before the
        // fixture goes away.
        Seam<IAudio>::Install(&audio);
        gRequests.clear();
        gReleased = 0;
    }
    void TearDown() override
    {
        Seam<IAudio>::Install(nullptr);
        db.reset();
    }
    // Makes an effect record with its own key, counting up from 11, so a test can hold several at
    // once.
    Attrib::Collection* Effect(const std::vector<int32_t>& categories, float range)
    {
        Attrib::Collection* c = db->AddCollection(kHandlerClass, ++key);
        // SetArray takes floats, so the integers travel as bit patterns. A plain conversion would
        // store 3 as the bits of 3.0f, and the category would be read back wrong.
        std::vector<float> raw;
        for (int32_t v : categories)
            raw.push_back(std::bit_cast<float>(v));
        TestAttributeDatabase::SetArray(c, kCategoriesOffset, raw);
        TestAttributeDatabase::SetValue(c, kRangeOffset, range);
        return c;
    }
    std::unique_ptr<TestAttributeDatabase> db;
    Audio audio;
    uint32_t key = 10;
    // The registrations last as long as the fixture, so a request for one of these four classes
    // ends in Record during the test body.
    Registration a{0xA358ADB6, &Record}, b{0x27A114BE, &Record}, c{WorldEffect::kSurfaceClass, &Record},
        d{0xE1E4A474, &Record};
};

TEST_F(WorldEffectTest, CategoryValuesSetBitsModuloThirtyTwo)
{
    Attrib::Collection* e = Effect({35, 1, -4, 64}, 10.0f);
    EXPECT_EQ(CategoryBits(Attrib::Instance(e, nullptr)), (1u << 3) | (1u << 1) | 1u)
        << "35 sets bit 3, 64 bit 0, a negative value none";
    // An instance without a collection has no list to read and yields no bits.
    EXPECT_EQ(CategoryBits(Attrib::Instance()), 0u);
}

TEST_F(WorldEffectTest, DispatchSendsOneRequestPerCategoryAndAnswersTheSurfaces)
{
    Attrib::Collection* wet = db->AddCollection(WorldEffect::kSurfaceClass, 0x77);
    const bMatrix4 body{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Only the surface argument is given, so the classification has the surface bit and no source
    // or object bits.
    const uint32_t kinds = Classify(nullptr, nullptr, wet);
    EXPECT_EQ(kinds, uint32_t(kSurface));
    // Three category bits give three requests in rising bit order: 0x2 the first class, 0x20 the
    // second, 0x40 the surface's own class and collection. Dispatch releases the handlers of the
    // first two itself and returns the one made for 0x40.
    IHandler* kept = Dispatch(bVector3{1, 0, 0}, 0x2 | 0x20 | 0x40, kinds, &body, bVector3{1, 2, 3}, 0.5f, 7, 8, wet,
                              nullptr);
    ASSERT_EQ(gRequests.size(), 3u);
    EXPECT_EQ(gRequests[0].classKey, 0xA358ADB6u);
    EXPECT_EQ(gRequests[0].collectionKey, 0x050C6422u) << "along the body's forward axis";
    EXPECT_EQ(gRequests[1].classKey, 0x27A114BEu);
    EXPECT_EQ(gRequests[2].classKey, WorldEffect::kSurfaceClass);
    EXPECT_EQ(gRequests[2].collectionKey, 0x77u);
    EXPECT_EQ(gRequests[2].value, 7);
    EXPECT_EQ(gRequests[2].value2, 8);
    EXPECT_EQ(gRequests[2].intensity, 0.5f);
    EXPECT_EQ(gReleased, 2) << "only the surface's handler is kept";
    ASSERT_NE(kept, nullptr);
    // The returned handler belongs to the caller.
    kept->Release();
    // Sideways to the body; without a body the collection stays empty.
    gRequests.clear();
    // The same category picks another collection when the direction lies across the body's forward
    // axis, here z against x. The result can be dropped because 0x2 alone returns no handler.
    Dispatch(bVector3{0, 0, 1}, 0x2, kinds, &body, bVector3{0, 0, 0}, 1, 0, 0, wet, nullptr);
    Dispatch(bVector3{0, 0, 1}, 0x2, kinds, nullptr, bVector3{0, 0, 0}, 1, 0, 0, wet, nullptr);
    ASSERT_EQ(gRequests.size(), 2u);
    EXPECT_EQ(gRequests[0].collectionKey, 0x44ED4F83u);
    EXPECT_EQ(gRequests[1].collectionKey, 0u);
    // Category 0x8 waits while game audio reduces collision sounds.
    gRequests.clear();
    audio.reduction = true;
    Dispatch(bVector3{0, 0, 1}, 0x8, kinds, &body, bVector3{0, 0, 0}, 1, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(gRequests.empty());
    audio.reduction = false;
    // With the reduction off the request goes out, and the vehicle-source bit selects the
    // collection.
    Dispatch(bVector3{0, 0, 1}, 0x8, kOtherSurface | kVehicleSource, &body, bVector3{0, 0, 0}, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].collectionKey, Attrib::StringToKey("vehicle"));
}

TEST_F(WorldEffectTest, OneShotHandlerEffectsStopAtTheirRange)
{
    Attrib::Collection* e = Effect({5}, 30.0f); // category 5: bit 0x20
    WorldConn::Pkt_Effect_Send packet;
    packet.attributes = e;
    packet.position = bVector3{1, 2, 3};
    packet.direction = bVector3{0, 0, 4};
    struct Case {
        float distance;
        int state;
        size_t requests;
    } cases[] = {{10.0f, 0, 1}, {31.0f, 0, 0}, {120.0f, 3, 1}, {151.0f, 3, 0}};
    for (const Case& c : cases) {
        gRequests.clear();
        audio.distance = c.distance;
        audio.state = c.state;
        // The send reports 1 even when the range check drops the effect, so the result says
        // nothing about whether a handler was asked for.
        EXPECT_EQ(Sim::SendOneShot(packet), 1);
        ASSERT_EQ(gRequests.size(), c.requests) << c.distance;
        if (c.requests == 1) {
            // Position and direction in the world frame; the intensity is the vector's length.
            EXPECT_EQ(gRequests[0].position.x, 3.0f);
            EXPECT_EQ(gRequests[0].position.y, -1.0f);
            // The direction (0, 0, 4) turns into (4, 0, 0) in the world frame, then splits into
            // the unit vector (1, 0, 0) and the length 4 used as intensity.
            EXPECT_EQ(gRequests[0].direction.x, 1.0f);
            EXPECT_EQ(gRequests[0].intensity, 4.0f);
        }
    }
}

// A car's hit: the packet's body key and last word reach the handlers as the request's value and
// second value (the car and the other object of the hit), and its second word, the car's own
// record, marks the source as a vehicle (category 0x8 then names the "vehicle" collection).
TEST_F(WorldEffectTest, OneShotGivesTheHandlersTheCarAndTheOtherObjectOfTheHit)
{
    const uint32_t pvehicle = Attrib::StringToKey("pvehicle");
    // The sender is recognised by looking its key up among the pvehicle records, so the class and
    // the car's record must exist before the packet is sent.
    db->AddClass(pvehicle, {{1, 0}});
    Attrib::Collection* car = db->AddCollection(pvehicle, 0x5150);
    Attrib::Collection* e = Effect({3, 5}, 30.0f); // bits 0x8 and 0x20
    WorldConn::Pkt_Effect_Send packet;
    packet.attributes = e;
    packet.direction = bVector3{0, 0, 2};
    packet.a = 7;                 // the sending car's world id
    packet.b = car->GetKey();     // its own record
    packet.d = 9;                 // the other car's world id
    audio.distance = 1.0f;
    EXPECT_EQ(Sim::SendOneShot(packet), 1);
    // Bit 0x8 comes before 0x20, which makes the request that names the vehicle the first of the
    // two.
    ASSERT_EQ(gRequests.size(), 2u);
    for (const Request& r : gRequests) {
        EXPECT_EQ(r.value, 7);
        EXPECT_EQ(r.value2, 9) << "the other object, not the sender's record";
    }
    EXPECT_EQ(gRequests[0].classKey, 0xE1E4A474u);
    EXPECT_EQ(gRequests[0].collectionKey, Attrib::StringToKey("vehicle"));
    // A sender the database does not know is no vehicle; a hit of nothing has no second object.
    gRequests.clear();
    packet.b = 0x777;
    packet.d = 0;
    Sim::SendOneShot(packet);
    ASSERT_EQ(gRequests.size(), 2u);
    EXPECT_EQ(gRequests[0].collectionKey, Attrib::StringToKey("default"));
    EXPECT_EQ(gRequests[0].value2, 0);
}

} // namespace

// ---- the vehicles' damage messages ----

namespace {

using HeapAllocator = eventtest::ZeroedHeapAllocator;

// A damage system with parts of the given types (a negative type: no type).
struct Parts final : IAttachmentSystem {
    // The two lists run in parallel, one entry per part. GetPartSoundInfo checks the index against
    // types alone, so flagged must be at least as long.
    std::vector<int32_t> types;
    std::vector<bool> flagged;
    int GetPartCount() const override { return int(types.size()); }
    // Returns false and leaves the outputs untouched for an index outside the list.
    bool GetPartSoundInfo(int i, int32_t* type, bool* f) const override
    {
        if (i < 0 || size_t(i) >= types.size())
            return false;
        *type = types[size_t(i)];
        *f = flagged[size_t(i)];
        return true;
    }
};

// UCOM::Object is the first base because the other two register themselves with it through the
// this pointer during construction. The car can then be found by its handle, which the damage
// messages carry.
struct DamageableCar final : UCOM::Object, simtest::RegisteredSimable, IDamageable {
    DamageableCar() : simtest::RegisteredSimable(this), IDamageable(this) {}
    // The offset keeps the world id distinct from the handle, so a mix-up of the two would show.
    uint32_t GetWorldID() const override { return 0x1000000u + handle; }
    void Destroy() override {}
    // The accessor is const but has to return a mutable interface, hence the cast on the member.
    IAttachmentSystem* GetDamageSystem() const override { return const_cast<Parts*>(&parts); }
    Parts parts;
};

// Collects the part sounds, which arrive through the audio interface and not through a registered
// handler; gRequests stays out of it.
struct DamageAudio : Audio {
    std::vector<Request> sounds;
    void OnCarDamageSound(const Request& r) override { sounds.push_back(r); }
};

// Adds what a damage message needs on its way from sender to sound: the event system that carries
// it, the connection server that listens for it, and a sound record that lists part types.
class DamageMessageTest : public WorldEffectTest {
protected:
    void SetUp() override
    {
        WorldEffectTest::SetUp();
        db->AddClass(kDamageSoundClass, {{kPartTypesKey, 0, 4}});
        Attrib::Collection* bumpers = db->AddCollection(kDamageSoundClass, 0xB0);
        // The record covers part types 114, 115 and 3, again stored as integer bits in floats.
        TestAttributeDatabase::SetArray(bumpers, 0, {std::bit_cast<float>(int32_t(114)), std::bit_cast<float>(int32_t(115)),
                                                     std::bit_cast<float>(int32_t(3))});
        // Replaces the plain audio that the base SetUp installed, so changes to the base's audio
        // member have no effect in these tests.
        Seam<IAudio>::Install(&damageAudio);
        EventSys::Config config;
        config.allocator = &heap;
        config.queueSize[0] = config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        // The server receives the damage messages, so it is created once the event system is
        // running and destroyed before that system shuts down.
        WorldConn::Server::Create();
    }
    void TearDown() override
    {
        WorldConn::Server::Destroy();
        EventSys::Shutdown();
        WorldEffectTest::TearDown();
    }
    HeapAllocator heap;
    DamageAudio damageAudio;
};

TEST_F(DamageMessageTest, DamagedPartsSoundByTypeAndIndexesPastThePartsAreSkipped)
{
    DamageableCar car;
    car.parts.types = {114, 115, -1, 3, 3};
    car.parts.flagged = {false, false, false, true, false};
    MNotifyCarDamage m;
    // The message names the car by handle; the receiver finds its damage system and part types
    // from that.
    m.fVehicle = car.handle;
    m.fImpulse = 5.0f;
    const uint8_t ids[] = {0, 1, 2, 3, 4, 200, 5};
    std::memcpy(m.fPartIds, ids, sizeof(ids));
    m.fPartCount = 7;
    Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
    ASSERT_EQ(damageAudio.sounds.size(), 2u) << "type 114 and the unflagged type 3; 115, no type, flagged and "
                                                "indexes 200 and 5 (past the five parts) are skipped";
    EXPECT_EQ(damageAudio.sounds[0].value2, 114);
    EXPECT_EQ(damageAudio.sounds[0].collectionKey, 0xB0u);
    // The impulse of 5 reaches the sound as an intensity of 0.5.
    EXPECT_EQ(damageAudio.sounds[0].intensity, 0.5f);
    EXPECT_EQ(damageAudio.sounds[1].value2, 3);
    // A count beyond the message's 31 slots reads only the slots.
    damageAudio.sounds.clear();
    // Part 0 has type 114 and no flag, so each of the zeroed slots makes a sound and the number of
    // sounds equals the number of slots read.
    std::memset(m.fPartIds, 0, sizeof(m.fPartIds));
    m.fPartCount = 255;
    Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
    EXPECT_EQ(damageAudio.sounds.size(), 31u);
    // After the track unload the world no longer listens.
    WorldConn::Server::Destroy();
    damageAudio.sounds.clear();
    Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
    EXPECT_TRUE(damageAudio.sounds.empty());
}

TEST_F(DamageMessageTest, BrokenGlassPicksItsSoundByPane)
{
    DamageableCar car;
    // One row per message: the first number is the pane or lamp bit, and a collection of 0 marks a
    // message that must produce no request. A broken pane plays at 1, a damaged but unbroken one
    // at 0.25.
    struct Case {
        uint32_t kind, bit;
        bool broken;
        uint32_t collection;
        float intensity;
    } cases[] = {{MNotifyGlassDamage::kGlass, 1, true, 0x903A25C2, 1.0f},
                 {MNotifyGlassDamage::kGlass, 8, false, 0x34242D34, 0.25f},
                 {MNotifyGlassDamage::kGlass, 64, true, 0, 0.0f},
                 {MNotifyGlassDamage::kLight, 4, true, Attrib::StringToKey("headlight"), 1.0f}};
    // Glass sounds are requested through a handler of the damage sound class. The base fixture
    // does not register that class, so without this line nothing would reach gRequests.
    Registration glass{kDamageSoundClass, &Record};
    for (const Case& c : cases) {
        gRequests.clear();
        MNotifyGlassDamage m(car.handle, c.broken, c.kind, c.bit);
        Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
        if (c.collection == 0) {
            EXPECT_TRUE(gRequests.empty()) << "pane type 64 produces nothing";
            continue;
        }
        ASSERT_EQ(gRequests.size(), 1u) << c.bit;
        EXPECT_EQ(gRequests[0].collectionKey, c.collection);
        EXPECT_EQ(gRequests[0].intensity, c.intensity);
        // Glass and lights carry part type 115, the type that the car damage message passes over,
        // so one hit is not sounded by both messages.
        EXPECT_EQ(gRequests[0].value2, 115);
    }
}

} // namespace

// ---- continuous effects ----

namespace {

// The simulation side of a continuous effect: answers the world's poll while `answering`.
struct Source final : Sim::IServiceable {
    bool answering = true;
    bVector3 velocity{0, 0, 2};
    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        // Other packet types are refused before the cast below, which is valid only for the
        // service packet.
        if (!answering || packet->PacketType() != WorldConn::Pkt_Effect_Service::kTypeKey)
            return false;
        auto* service = static_cast<WorldConn::Pkt_Effect_Service*>(packet);
        service->position = bVector3{1, 2, 3};
        service->direction = velocity;
        return true;
    }
};

TEST_F(WorldEffectTest, ContinuousEffectStopsOnceWhenUnansweredAndResumes)
{
    Attrib::Collection* wet = db->AddCollection(WorldEffect::kSurfaceClass, 0x77);
    Attrib::Collection* e = Effect({6}, 30.0f); // category 6: the surface's handler, which is kept
    Source source;
    // The surface record supplies the request's class and collection, and the last argument comes
    // out as the request's value2.
    WorldConn::Pkt_Effect_Open open(e, 0, 0, wet, 4);
    Sim::Connection* c = Sim::OpenConnection(Sim::kDomainWorld, &source, &open);
    ASSERT_NE(c, nullptr);
    auto* conn = static_cast<WorldEffectConn*>(c);
    // The handler bit comes from the effect's class and the surface bit from the surface record.
    EXPECT_EQ(conn->GetKinds(), uint32_t(kHandler | kSurface));
    // Opening makes no request; the first answered update does, once it has a position and a
    // speed.
    WorldEffectConn::UpdateAll(0.1f);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].collectionKey, 0x77u);
    EXPECT_EQ(gRequests[0].intensity, 2.0f) << "the speed";
    EXPECT_EQ(gRequests[0].value2, 4);
    EXPECT_TRUE(conn->HasHandler());
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_EQ(gRequests.size(), 1u) << "the handler is updated, not made again";
    source.answering = false;
    WorldEffectConn::UpdateAll(0.1f);
    // The second unanswered update finds the effect already stopped, so the release count stays at
    // 1.
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_TRUE(conn->IsStopped());
    EXPECT_FALSE(conn->HasHandler());
    EXPECT_EQ(gReleased, 1) << "stopped once";
    source.answering = true;
    // An answer clears the stop and asks for a new handler, since the earlier one was released.
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_FALSE(conn->IsStopped());
    EXPECT_EQ(gRequests.size(), 2u) << "started again";
    // Out of range: released; a refusal is not retried.
    audio.distance = 40.0f;
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_FALSE(conn->HasHandler());
    c->Release();
    // A global count, so it also requires that earlier tests released their connections.
    EXPECT_EQ(WorldEffectConn::LiveCount(), 0);

    // The request for bit 0x2 is made, but Dispatch keeps no handler for it, and the connection is
    // left with none.
    Attrib::Collection* lonely = Effect({1}, 30.0f); // category 1: no handler is answered
    WorldConn::Pkt_Effect_Open refused(lonely, 0, 0, nullptr, 0);
    audio.distance = 0.0f;
    Sim::Connection* r = Sim::OpenConnection(Sim::kDomainWorld, &source, &refused);
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_TRUE(static_cast<WorldEffectConn*>(r)->HandlerFailed());
    // The count is taken after the failure; it must not grow, or a refused effect would send a
    // request on each update.
    const size_t before = gRequests.size();
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_EQ(gRequests.size(), before);
    r->Release();
}

} // namespace

// ---- particle effects ----

namespace {

struct Particles final : IParticleEffect {
    DestroyCallback callback = nullptr;
    void* user = nullptr;
    bool emitting = false;
    std::vector<std::string> calls;
    float intensity = -1.0f;
    bMatrix4 at{};
    void SetDestroyCallback(DestroyCallback c, void* u) override { callback = c, user = u; }
    bool IsEmitting() const override { return emitting; }
    void Start() override { emitting = true, calls.push_back("start"); }
    void Stop() override { emitting = false, calls.push_back("stop"); }
    // The flag separates a move, which streaks from the last place, from a fresh placement.
    void Place(const bMatrix4& m, bool streak) override { at = m, calls.push_back(streak ? "move" : "place"); }
    void SetVelocity(const bVector3&) override {}
    void SetIntensity(float i) override { intensity = i; }
    void Advance(float) override { calls.push_back("advance"); }
    void SetUserValue(const bVector4&) override { calls.push_back("value"); }
    void EnableAllEmitters() override { calls.push_back("emitters"); }
    void Release() override { calls.push_back("release"); }
};

// Owns the effects it creates; clearing made destroys them, so no connection may still hold one at
// that point.
struct Renderer : IRenderer {
    std::vector<std::unique_ptr<Particles>> made;
    std::vector<uint32_t> flags;
    IParticleEffect* CreateParticleEffect(uint32_t emitter, uint32_t f) override
    {
        // Only the emitter key that Sparks writes is known; another key gets null.
        if (emitter != 0x5150)
            return nullptr;
        flags.push_back(f);
        made.push_back(std::make_unique<Particles>());
        return made.back().get();
    }
};

class ParticleTest : public WorldEffectTest {
protected:
    void SetUp() override
    {
        WorldEffectTest::SetUp();
        // Emitter, range and velocity share take 4 bytes each at 0, 4 and 8; the four curve values
        // start at 16.
        db->AddClass(Attrib::StringToKey("effects"),
                     {{kEmitterKey, 0}, {kAudibleRangeKey, 4}, {kVelocityShareKey, 8}, {kIntensityCurveKey, 16, 4}});
        Seam<IRenderer>::Install(&renderer);
    }
    void TearDown() override
    {
        Seam<IRenderer>::Install(nullptr);
        WorldEffectTest::TearDown();
    }
    // An empty curve leaves the attribute unset, which selects the capped-speed rule instead of
    // the curve.
    Attrib::Collection* Sparks(float range, const std::vector<float>& curve)
    {
        Attrib::Collection* c = db->AddCollection(Attrib::StringToKey("effects"), ++key);
        TestAttributeDatabase::SetValue(c, 0, uint32_t(0x5150));
        TestAttributeDatabase::SetValue(c, 4, range);
        if (!curve.empty())
            TestAttributeDatabase::SetArray(c, 16, curve);
        return c;
    }
    Renderer renderer;
};

TEST_F(ParticleTest, OneShotWithoutCurvePlaysAtTheSpeedCappedAtOne)
{
    struct Case {
        float speed;
        float intensity; // -1: nothing made
    } cases[] = {{0.5f, 0.5f}, {3.0f, 1.0f}, {0.0f, -1.0f}};
    Attrib::Collection* e = Sparks(50.0f, {});
    for (const Case& c : cases) {
        renderer.made.clear();
        WorldConn::Pkt_Effect_Send packet;
        packet.attributes = e;
        // The vector's length is the speed, so its axis does not matter: 0.5 stays 0.5, 3 is cut
        // to 1, and 0 makes no effect at all.
        packet.direction = bVector3{0, c.speed, 0};
        EXPECT_EQ(Sim::SendOneShot(packet), 1);
        if (c.intensity < 0.0f) {
            EXPECT_TRUE(renderer.made.empty());
            continue;
        }
        ASSERT_EQ(renderer.made.size(), 1u);
        EXPECT_EQ(renderer.made[0]->intensity, c.intensity);
        // A one-shot is set up, placed and released within the send; nothing holds on to it
        // afterwards.
        EXPECT_EQ(renderer.made[0]->calls,
                  (std::vector<std::string>{"value", "emitters", "place", "release"}));
        EXPECT_EQ(renderer.flags.back() & 0x400000u, 0x400000u);
    }
    // Beyond the audible range: nothing.
    audio.distance = 60.0f;
    renderer.made.clear();
    WorldConn::Pkt_Effect_Send far;
    far.attributes = e;
    far.direction = bVector3{0, 1, 0};
    Sim::SendOneShot(far);
    EXPECT_TRUE(renderer.made.empty());
}

TEST_F(ParticleTest, ContinuousEffectStartsMovesAndStops)
{
    Attrib::Collection* e = Sparks(50.0f, {0.0f, 0.5f, 0.0f, 0.0f});
    Source source;
    WorldConn::Pkt_Effect_Open open(e, 0, 0, nullptr, 0);
    Sim::Connection* c = Sim::OpenConnection(Sim::kDomainWorld, &source, &open);
    ASSERT_NE(c, nullptr);
    // The particle effect is created when the connection opens, before an update has supplied a
    // position, and for that reason it starts out stopped.
    ASSERT_EQ(renderer.made.size(), 1u);
    Particles& fx = *renderer.made[0];
    EXPECT_EQ(renderer.flags[0] & 0x800000u, 0x800000u);
    EXPECT_EQ(fx.calls, std::vector<std::string>{"stop"}) << "made stopped";
    fx.calls.clear();
    WorldEffectConn::UpdateAll(0.1f);
    WorldEffectConn::UpdateAll(0.1f);
    // The first update starts the effect and places it without a streak, since there is no earlier
    // position; the second one moves it.
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"start", "place", "advance", "move", "advance"}));
    EXPECT_EQ(fx.intensity, 1.0f) << "0.5 x speed 2";
    // The effect points along the velocity (simulation z is world x): its z axis is (1, 0, 0).
    EXPECT_NEAR(fx.at.v2.x, 1.0f, 1e-5f);
    fx.calls.clear();
    audio.distance = 80.0f;
    // 80 is beyond the audible range of 50. The effect is stopped but not released, so the
    // connection can start it again.
    WorldEffectConn::UpdateAll(0.1f);
    EXPECT_EQ(fx.calls, std::vector<std::string>{"stop"});
    // The effect dies on its own: the connection forgets it.
    fx.callback(fx.user);
    // The pointer has to be dropped here, or releasing the connection would call into an effect
    // that no longer exists.
    EXPECT_FALSE(static_cast<WorldEffectConn*>(c)->HasParticleEffect());
    c->Release();
}

} // namespace
