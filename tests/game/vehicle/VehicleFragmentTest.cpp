// Pieces that came off a car: at most 180 live, their render connection's open packet, and their
// lifetime off screen.
#include "game/vehicle/VehicleFragment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimConnection.h"
#include "game/physics/scgTypes.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/world/ModelCollisionProxy.h"

namespace {

constexpr uint32_t kSpecsClass = 0x6A6A;
constexpr uint32_t kHood = 0x1111, kDoor = 0x2222;

struct RecordingFragmentConn : Sim::Connection {
    explicit RecordingFragmentConn(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        open = *static_cast<RenderConn::Pkt_VehicleFragment_Open*>(d.openPacket);
        opened.push_back(this);
    }
    ~RecordingFragmentConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainRender ? new RecordingFragmentConn(d) : nullptr;
    }
    RenderConn::Pkt_VehicleFragment_Open open;
    static inline std::vector<RecordingFragmentConn*> opened;
};

class VehicleFragmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        // The specs: the event-sequence reference's three words, then the lifetime.
        db->AddClass(kSpecsClass, {{1, 0}, {2, 4}, {3, 8}, {4, VehicleFragment::kLifetimeOffset}});
        hood.fNameHash = kHood;
        door.fNameHash = kDoor;
        children[0] = &hood;
        children[1] = &door;
        root.fChildren = scgArray<scgBounds*>{children, 2, 2};
    }
    void TearDown() override
    {
        for (VehicleFragment* f : made)
            delete f;
        made.clear();
        Sim::Model::Garbage().DestroyAll();
        db.reset();
    }
    Attrib::Collection* Specs(float lifetime)
    {
        Attrib::Collection* c = db->AddCollection(kSpecsClass, ++key);
        TestAttributeDatabase::SetValue(c, VehicleFragment::kLifetimeOffset, lifetime);
        return c;
    }
    VehicleFragment* Spawn(Attrib::Collection* specs, uint32_t part = kHood, uint32_t flags = 0)
    {
        VehicleFragment* f = VehicleFragment::Spawn(nullptr, 0x01000007, &root, specs, flags, part);
        if (f != nullptr)
            made.push_back(f);
        return f;
    }
    // A frame of the render side: the piece seen or not, then the model update.
    void Frame(VehicleFragment* f, bool seen, float dt)
    {
        RenderConn::Pkt_VehicleFragment_Service service;
        service.onScreen = seen ? 1 : 0;
        f->OnService(f->GetService(), &service);
        f->Update(dt);
    }

    std::unique_ptr<TestAttributeDatabase> db;
    uint32_t key = 10;
    scgBounds root{}, hood{}, door{};
    scgBounds* children[2];
    std::vector<VehicleFragment*> made;
    Sim::ConnectionRegistration conn{"VehicleFragmentConn", &RecordingFragmentConn::Create};
};

} // namespace

// With 181 live fragments a spawn is refused; with 180 it succeeds.
TEST_F(VehicleFragmentTest, TheHundredAndEightySecondPieceIsRefused)
{
    Attrib::Collection* specs = Specs(0.0f);
    for (int i = 0; i < 180; ++i)
        ASSERT_NE(Spawn(specs), nullptr) << i;
    ASSERT_EQ(VehicleFragment::CountLive(), 180);
    EXPECT_NE(Spawn(specs), nullptr); // 180 live: still made
    EXPECT_EQ(VehicleFragment::CountLive(), 181);
    EXPECT_EQ(Spawn(specs), nullptr); // 181 live: refused
    delete made.back();
    made.pop_back();
    EXPECT_NE(Spawn(specs), nullptr);
}

TEST_F(VehicleFragmentTest, RefusedWithoutGeometryPartOrSpecs)
{
    Attrib::Collection* specs = Specs(1.0f);
    EXPECT_EQ(VehicleFragment::Spawn(nullptr, 1, nullptr, specs, 0, kHood), nullptr);
    EXPECT_EQ(Spawn(specs, 0x9999), nullptr);
    EXPECT_EQ(Spawn(nullptr), nullptr);
    EXPECT_EQ(VehicleFragment::CountLive(), 0);
    VehicleFragment* door = Spawn(specs, kDoor);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetPart(), &this->door);
}

TEST_F(VehicleFragmentTest, ThePieceOpensItsRenderConnectionWithItsOpenPacket)
{
    VehicleFragment* f = Spawn(Specs(2.0f), kDoor, 0x31);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(RecordingFragmentConn::opened.size(), 1u);
    const RenderConn::Pkt_VehicleFragment_Open& open = RecordingFragmentConn::opened.back()->open;
    EXPECT_EQ(open.Size(), 20u);
    EXPECT_EQ(open.PacketType(), UCrc32::HashString("Pkt_VehicleFragment_Open"));
    EXPECT_EQ(open.sourceWorldId, 0x01000007u);
    EXPECT_EQ(open.modelHandle, f->GetModelHandle());
    EXPECT_EQ(open.flags, 0x31u | 0x4000000u);
    EXPECT_EQ(open.partKey, kDoor);
    EXPECT_TRUE(f->IsLifetimeArmed());
    // Hidden, the connection closes and the lifetime is disarmed; shown, a fresh one opens.
    f->Hide();
    EXPECT_TRUE(RecordingFragmentConn::opened.empty());
    EXPECT_FALSE(f->IsLifetimeArmed());
    f->Show();
    EXPECT_EQ(RecordingFragmentConn::opened.size(), 1u);
    EXPECT_TRUE(f->IsLifetimeArmed());
}

// A fragment with lifetime 0 never expires; one with lifetime 5 s that is never on screen is
// released after a little more than 5 s, and every on-screen frame restarts the count.
TEST_F(VehicleFragmentTest, AnUnseenPieceIsReleasedAfterItsLifetime)
{
    VehicleFragment* forever = Spawn(Specs(0.0f));
    VehicleFragment* unseen = Spawn(Specs(5.0f));
    VehicleFragment* seenOnce = Spawn(Specs(5.0f));
    ASSERT_TRUE(forever && unseen && seenOnce);
    EXPECT_FALSE(forever->IsLifetimeArmed());
    for (int i = 0; i < 40; ++i) {
        Frame(forever, false, 0.125f);
        Frame(unseen, false, 0.125f);
        Frame(seenOnce, i == 20, 0.125f);
    }
    EXPECT_FALSE(unseen->IsReleased()); // 5.0 s: not yet past
    Frame(unseen, false, 0.125f);
    EXPECT_TRUE(unseen->IsReleased());
    EXPECT_FALSE(forever->IsReleased());
    EXPECT_FALSE(seenOnce->IsReleased());
    EXPECT_FLOAT_EQ(seenOnce->GetOffScreenTime(), 19 * 0.125f);
}

// A part record with zero half extents gets no collision box, and an existing one is let go;
// UpdateSmackTrigger with keepActive false leaves the box placed but inactive.
TEST_F(VehicleFragmentTest, ThePiecesCollisionBoxFollowsItsPlaceAndExtents)
{
    hood.fHalfDimensions[0] = 0.8f, hood.fHalfDimensions[1] = 0.05f, hood.fHalfDimensions[2] = 0.6f;
    VehicleFragment* withBox = Spawn(Specs(0.0f), kHood);
    VehicleFragment* flat = Spawn(Specs(0.0f), kDoor);
    ASSERT_TRUE(withBox && flat);
    bMatrix4 at;
    bIdentityMatrix(&at);
    at.v3 = bVector4{4, 1, -3, 1};
    withBox->UpdateSmackTrigger(at, true);
    ASSERT_NE(withBox->GetCollisionProxy(), nullptr);
    EXPECT_TRUE(withBox->GetCollisionProxy()->IsActive());
    EXPECT_EQ(withBox->GetCollisionProxy()->GetOwnerHandle(), withBox->GetModelHandle());
    bMatrix4 placed;
    withBox->GetTransform(&placed);
    EXPECT_FLOAT_EQ(placed.v3.x, 4.0f);
    EXPECT_FLOAT_EQ(placed.v3.z, -3.0f);
    at.v3.x = 6.0f;
    withBox->UpdateSmackTrigger(at, false);
    ASSERT_NE(withBox->GetCollisionProxy(), nullptr);
    EXPECT_FALSE(withBox->GetCollisionProxy()->IsActive());
    withBox->GetTransform(&placed);
    EXPECT_FLOAT_EQ(placed.v3.x, 6.0f);

    flat->UpdateSmackTrigger(at, true);
    EXPECT_EQ(flat->GetCollisionProxy(), nullptr);
    hood.fHalfDimensions[0] = hood.fHalfDimensions[1] = hood.fHalfDimensions[2] = 0.0f;
    withBox->UpdateSmackTrigger(at, true);
    EXPECT_EQ(withBox->GetCollisionProxy(), nullptr);
    bMatrix4 identity;
    withBox->GetTransform(&identity);
    EXPECT_FLOAT_EQ(identity.v3.x, 0.0f);

    // Drawn again, the box goes inactive; closed, it goes.
    hood.fHalfDimensions[0] = 0.8f;
    withBox->UpdateSmackTrigger(at, true);
    withBox->Show();
    EXPECT_TRUE(withBox->GetCollisionProxy()->IsActive()); // still open: Show opens nothing new
    withBox->Hide();
    EXPECT_EQ(withBox->GetCollisionProxy(), nullptr);
    withBox->UpdateSmackTrigger(at, true);
    withBox->Show();
    ASSERT_NE(withBox->GetCollisionProxy(), nullptr);
    EXPECT_FALSE(withBox->GetCollisionProxy()->IsActive());
}
