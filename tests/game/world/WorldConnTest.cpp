// World body connections: shared reference-counted records, the frame conversion, velocity from
// two serviced positions, and the release of a key without a record.
#include "game/world/WorldConn.h"

#include "game/physics/WorldBodyPackets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/world/WorldSimulation.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace WorldConn;

class WorldConnTest : public ::testing::Test {
protected:
    void SetUp() override { Server::Create(); }
    void TearDown() override { Server::Destroy(); }
};

TEST_F(WorldConnTest, ReferencesShareOneRecordFreedAfterTheLast)
{
    // The count is not tied to one server, so the test compares with its starting value instead of
    // zero.
    const int live = BodyRef::LiveCount();
    {
        BodyRef a(7), b(7), none;
        // An unset reference counts as a live handle too, although it has no record.
        EXPECT_EQ(BodyRef::LiveCount(), live + 3);
        EXPECT_EQ(a.GetPosition(), b.GetPosition());
        EXPECT_EQ(none.GetPosition(), nullptr);
        ASSERT_NE(Server::Get()->Find(7), nullptr);
        EXPECT_EQ(Server::Get()->Find(7)->references, 2);
        // Set moves b's reference: record 7 falls from 2 to 1 and record 8 comes into being.
        b.Set(8);
        EXPECT_EQ(Server::Get()->Find(7)->references, 1);
        EXPECT_NE(Server::Get()->Find(8), nullptr);
        b.Drop();
        EXPECT_EQ(Server::Get()->Find(8), nullptr);
        EXPECT_EQ(BodyRef::LiveCount(), live + 2);
    }
    // Leaving the scope destroyed a, the last holder of record 7.
    EXPECT_EQ(Server::Get()->Count(), 0u);
    EXPECT_EQ(BodyRef::LiveCount(), live);
}

TEST_F(WorldConnTest, ReleasingAKeyWithoutARecordIsIgnored)
{
    BodyRef a(3);
    Server::Get()->ReleaseBody(99);
    Server::Get()->ReleaseBody(3);
    // The previous release freed the record, so this one, and later a's destructor, find nothing
    // under key 3.
    Server::Get()->ReleaseBody(3);
    EXPECT_EQ(Server::Get()->Count(), 0u);
}

TEST_F(WorldConnTest, MatrixRowsConvertToTheWorldFrame)
{
    bMatrix4 m{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    bMatrix4 w = ToWorld(m);
    // A vector (x, y, z) becomes (z, -x, y), and the axis rows are reordered the same way: row 0
    // comes from row 2, row 1 is row 0 negated, row 2 comes from row 1. Row 3 stays in place. The
    // fourth column moves with its row without a sign change, so (1, 2, 3, 4) ends as (-3, 1, -2,
    // 4).
    const float expected[16] = {11, -9, 10, 12, -3, 1, -2, 4, 7, -5, 6, 8, 15, -13, 14, 16};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w.Elements()[i], expected[i]) << i;
}

// A body that answers the service packet with its pose.
struct MovingBody : Sim::IServiceable {
    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        if (!answer)
            return false;
        auto* p = static_cast<Pkt_Body_Service*>(packet);
        p->fMatrix.v3 = bVector4{x, 0, 0, 1};
        return true;
    }
    float x = 0.0f;
    bool answer = true;
};

TEST_F(WorldConnTest, BodyMovingAlongSimulationXShowsWorldVelocityMinusY)
{
    MovingBody body;
    Pkt_Body_Open open(bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 42);
    Sim::Connection* c = Sim::OpenConnection(Sim::kDomainWorld, &body, &open);
    ASSERT_NE(c, nullptr);
    // The connection and this reference share record 42, so a pose written by the connection can
    // be read here.
    BodyRef ref(42);
    WorldBodyConn::UpdateAll(1.0f);
    EXPECT_EQ(ref.GetVelocity()->y, 0.0f) << "the first sample only arms the velocity";
    body.x = 1.0f;
    // Simulation x went from 0 to 1 in one second, which is world y from 0 to -1, hence the
    // velocity of -1.
    WorldBodyConn::UpdateAll(1.0f);
    EXPECT_FLOAT_EQ(ref.GetVelocity()->x, 0.0f);
    EXPECT_FLOAT_EQ(ref.GetVelocity()->y, -1.0f);
    EXPECT_FLOAT_EQ(ref.GetVelocity()->z, 0.0f);
    EXPECT_FLOAT_EQ(ref.GetPosition()->y, -1.0f);
    body.answer = false;
    WorldBodyConn::UpdateAll(1.0f);
    EXPECT_FLOAT_EQ(ref.GetVelocity()->y, 0.0f);
    EXPECT_FLOAT_EQ(ref.GetPosition()->y, -1.0f) << "the last position stays";
    c->Release();
    // Only the connection's reference has gone; ref still holds the record.
    EXPECT_EQ(Server::Get()->Find(42)->references, 1);
}

} // namespace

namespace {

TEST_F(WorldConnTest, UpdateBodyServiceWritesAHeldRecordAndLeavesNoneBehind)
{
    const bMatrix4 m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
    BodyRef held(11);
    EXPECT_EQ(Sim::SendOneShot(Pkt_Body_Send(m, 11)), 1);
    ASSERT_NE(held.GetMatrix(), nullptr);
    // Row 3 (4, 5, 6) in the world frame is (6, -4, 5).
    EXPECT_EQ(held.GetMatrix()->v3.x, 6.0f);
    EXPECT_EQ(held.GetMatrix()->v3.y, -4.0f);
    EXPECT_EQ(held.GetMatrix()->v3.z, 5.0f);
    // The one-shot writes the matrix alone, so the separately stored position keeps its initial
    // zero.
    EXPECT_EQ(held.GetPosition()->x, 0.0f);
    EXPECT_EQ(Sim::SendOneShot(Pkt_Body_Send(m, 12)), 1);
    EXPECT_EQ(Server::Get()->Find(12), nullptr) << "a key nobody references keeps no record";
    EXPECT_EQ(Server::Get()->Count(), 1u);
}

TEST_F(WorldConnTest, TrackUnloadDestroysTheServer)
{
    world_test::WorldSeamScope worldSeam;
    Seam<IWorld>::Get().StopConnectionServer();
    EXPECT_EQ(Server::Get(), nullptr);
    EXPECT_EQ(Sim::SendOneShot(Pkt_Body_Send(bMatrix4{}, 1)), 0) << "no server, nothing written";
    // Puts a server back for TearDown to destroy.
    Seam<IWorld>::Get().StartConnectionServer();
    EXPECT_NE(Server::Get(), nullptr);
}

} // namespace
