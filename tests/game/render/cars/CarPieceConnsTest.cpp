// Smacked props and pieces torn off cars: their connections, the owner's model of a piece, and
// the distance to the player cameras.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/eView.h"
#include "game/render/cars/CarPieceConns.h"
#include "game/render/cars/FragmentRenderPackets.h"
#include "game/render/public/SmackableRenderPackets.h"

#include <algorithm>

namespace {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::ScriptedCarPeer;

// The simulation side of a prop or piece: answers when told to and keeps what it was sent.
struct PiecePeer : Sim::IServiceable {
    bool answer = true;
    int services = 0;
    bool lastSeen = false;
    float lastDistance = -1.0f;
    bool OnService(Sim::Connection*, Sim::Packet* packet) override
    {
        ++services;
        if (packet->PacketType() == RenderConn::SmackableServicePacketType()) {
            const auto& p = *static_cast<RenderConn::Pkt_Smackable_Service*>(packet);
            lastSeen = p.seen, lastDistance = p.distance;
        } else if (packet->PacketType() == RenderConn::VehicleFragmentServicePacketType()) {
            const auto& p = *static_cast<RenderConn::Pkt_VehicleFragment_Service*>(packet);
            lastSeen = p.onScreen != 0, lastDistance = float(p.word);
        }
        return answer;
    }
};

class CarPieceConnsTest : public CarConnFixture {
protected:
    VehicleFragmentConn* OpenFragment(PiecePeer* peer, uint32_t owner, uint32_t handle, uint32_t partKey)
    {
        RenderConn::Pkt_VehicleFragment_Open open;
        open.sourceWorldId = owner;
        open.modelHandle = handle;
        open.partKey = partKey;
        return static_cast<VehicleFragmentConn*>(Sim::OpenConnection(Sim::kDomainRender, peer, &open));
    }
    void PieceFrame()
    {
        Frame({});
        VehicleFragmentConn::UpdateAll(1.0f / 60.0f);
        SmackableRenderConn::UpdateAll(1.0f / 60.0f);
        Draws().clear();
        VehicleFragmentConn::RenderAll(eGetView(1));
        SmackableRenderConn::RenderAll(eGetView(1));
    }
    bMatrix4 At(float x)
    {
        bMatrix4 m;
        bIdentityMatrix(&m);
        m.v3 = bVector4{x, 0.0f, 0.0f, 1.0f};
        return m;
    }
};

TEST_F(CarPieceConnsTest, AFragmentWearsItsOwnersPartModelAndAnUnknownPartIsStillDrawn)
{
    ScriptedCarPeer carPeer;
    CarRenderConn* car = OpenCar(&carPeer, "CARA", 50);
    car->Ride->Parts[CarSlot::kWheelFront] = Part(0, carconntest::kWheelList);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    SetBody(61, At(10.0f));
    SetBody(62, At(20.0f));
    PiecePeer peer;
    VehicleFragmentConn* wheel = OpenFragment(&peer, 50, 61, UCrc32::HashString("WHEEL_FRONT"));
    VehicleFragmentConn* unknown = OpenFragment(&peer, 50, 62, 0x12345678u);
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(wheel->Slot, CarSlot::kWheelFront);
    EXPECT_EQ(unknown->Slot, -1);
    PieceFrame();
    EXPECT_EQ(wheel->ModelKey, car->RenderInfo->Part(CarSlot::kWheelFront, car->RenderInfo->MinLod()).key);
    EXPECT_EQ(unknown->ModelKey, 0x12345678u);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_FLOAT_EQ(Draws()[0].world.v3.x, 10.0f);
    EXPECT_EQ(Draws()[1].key, 0x12345678u);
    // Seen now; with no player camera the distance sent is 1e8.
    PieceFrame();
    EXPECT_TRUE(peer.lastSeen);
    EXPECT_FLOAT_EQ(peer.lastDistance, 1.0e8f);
    // A refused service hides the piece; the next accepted one shows it again.
    peer.answer = false;
    PieceFrame();
    EXPECT_TRUE(Draws().empty());
    peer.answer = true;
    PieceFrame();
    EXPECT_EQ(Draws().size(), 2u);
    wheel->Release();
    unknown->Release();
    car->Release();
    ReleaseBodies();
}

TEST_F(CarPieceConnsTest, AFragmentWhoseOwnerWentBeforeItsFirstUpdateIsNeverDrawn)
{
    ScriptedCarPeer carPeer;
    CarRenderConn* car = OpenCar(&carPeer, "CARA", 51);
    AttachAll();
    SetBody(63, At(5.0f));
    PiecePeer peer;
    VehicleFragmentConn* piece = OpenFragment(&peer, 51, 63, 0x55555555u);
    car->Release();
    for (int i = 0; i < 5; ++i) {
        PieceFrame();
        EXPECT_TRUE(Draws().empty());
    }
    EXPECT_EQ(piece->ModelKey, 0u);
    piece->Release();
    ReleaseBodies();
}

// A piece's body starts where its bounds sat on the car's body (place x car body, as the vehicle
// spawns it); drawn at pivot x its body, the part's model (in the car's model space) is where the
// car drew it: at the car's model matrix, the body less the car's pivot. A part with a model of its
// own is drawn with the car's rotation at the piece's place.
TEST(CarFragmentPivotTest, APieceIsDrawnWhereTheCarDrewItsPartWhenItComesOff)
{
    bMatrix4 car;
    bIdentityMatrix(&car);
    // The car turned a quarter to the left, at (30, -4, 0.7).
    car.v0 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
    car.v1 = bVector4{-1.0f, 0.0f, 0.0f, 0.0f};
    car.v3 = bVector4{30.0f, -4.0f, 0.7f, 1.0f};
    const bVector4 carPivot{0.05f, 0.0f, 0.7f, 0.0f};
    struct Case {
        const char* what;
        bVector4 at;
        bool turned, ownModel;
    } cases[] = {{"the hood over the nose", {1.45f, 0.0f, 0.29f, 1.0f}, false, false},
                 {"a door turned on its hinge", {0.2f, -0.9f, 0.1f, 1.0f}, true, false},
                 {"the plate, a model of its own", {-2.1f, 0.0f, -0.2f, 1.0f}, true, true}};
    for (const Case& c : cases) {
        bMatrix4 place;
        bIdentityMatrix(&place);
        if (c.turned) {
            // A quarter about the car's up axis.
            place.v0 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
            place.v1 = bVector4{-1.0f, 0.0f, 0.0f, 0.0f};
        }
        place.v3 = c.at;
        bMatrix4 pieceBody, drawn, expected;
        bMulMatrix4(&place, &car, &pieceBody);
        const bMatrix4 pivot = CarFragmentPivot(place, carPivot, c.ownModel);
        bMulMatrix4(&pivot, &pieceBody, &drawn);
        if (c.ownModel) {
            // The car's rotation at the piece's place.
            expected = car;
            expected.v3 = pieceBody.v3;
        } else {
            bMatrix4 lessPivot;
            bIdentityMatrix(&lessPivot);
            lessPivot.v3 = bVector4{-carPivot.x, -carPivot.y, -carPivot.z, 1.0f};
            bMulMatrix4(&lessPivot, &car, &expected);
        }
        const float* got = &drawn.v0.x;
        const float* want = &expected.v0.x;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << c.what << " element " << i;
    }
}

// The animation system as the prop's render side sees it: one prop's rig instance with two
// skinning matrices.
struct OneRig : ICameras {
    const bMatrix4* RigSkinningMatrices(uint32_t worldId, int* count) override
    {
        asked.push_back(worldId);
        *count = worldId == rigged ? 2 : 0;
        return worldId == rigged ? skin : nullptr;
    }
    uint32_t rigged = 0;
    bMatrix4 skin[2]{};
    std::vector<uint32_t> asked;
};

// A view that keeps what its skinned draws were handed.
struct SkinnedDrawView final : eView {
    SkinnedDrawView() : eView(1) {}
    void RenderSkinned(eModel* model, const bMatrix4* matrix, const bMatrix4* palette) override
    {
        models.push_back(model);
        matrices.push_back(*matrix);
        palettes.push_back(palette);
    }
    std::vector<eModel*> models;
    std::vector<bMatrix4> matrices;
    std::vector<const bMatrix4*> palettes;
};

// A prop whose model has a rig instance is drawn skinned, with a frame copy of the instance's
// matrices, at the body's place; one without is drawn as before.
TEST_F(CarPieceConnsTest, APropWithARigInstanceIsDrawnInItsPose)
{
    OneRig rigs;
    rigs.rigged = 71;
    bIdentityMatrix(&rigs.skin[0]);
    rigs.skin[1] = At(4.0f);
    ICameras* previous = Seam<ICameras>::Install(&rigs);
    SetBody(71, At(3.0f));
    SetBody(72, At(5.0f));
    PiecePeer peer;
    RenderConn::Pkt_Smackable_Open open;
    open.renderKey = 0xABCD;
    open.modelHandle = 71;
    auto* rigged = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    open.renderKey = 0xABCE;
    open.modelHandle = 72;
    auto* plain = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    ASSERT_NE(rigged, nullptr);
    ASSERT_NE(plain, nullptr);
    Frame({});
    SmackableRenderConn::UpdateAll(1.0f / 60.0f);
    Draws().clear();
    SkinnedDrawView view;
    SmackableRenderConn::RenderAll(&view);
    ASSERT_EQ(view.models.size(), 1u);
    EXPECT_EQ(view.models[0], rigged->Model->model);
    EXPECT_FLOAT_EQ(view.matrices[0].v3.x, 3.0f);
    ASSERT_NE(view.palettes[0], nullptr);
    EXPECT_NE(view.palettes[0], rigs.skin) << "a frame copy";
    EXPECT_FLOAT_EQ(view.palettes[0][1].v3.x, 4.0f);
    ASSERT_EQ(Draws().size(), 1u) << "the prop without a rig draws as before";
    EXPECT_EQ(Draws()[0].key, 0xABCEu);
    rigged->Release();
    plain->Release();
    ReleaseBodies();
    Seam<ICameras>::Install(previous);
}

// Every view of a render frame draws the rigged prop in one pose: the first view's frame copy of
// the instance's matrices, even when the instance moves on before the next view draws (the
// matrices are built once a frame, not once a view). The next frame draws the new pose, and so
// does a frame drawn while the simulation is held (no update): it makes a copy of its own.
TEST_F(CarPieceConnsTest, EveryViewOfAFrameDrawsTheRiggedPropInOnePose)
{
    OneRig rigs;
    rigs.rigged = 73;
    bIdentityMatrix(&rigs.skin[0]);
    rigs.skin[1] = At(4.0f);
    ICameras* previous = Seam<ICameras>::Install(&rigs);
    SetBody(73, At(3.0f));
    PiecePeer peer;
    RenderConn::Pkt_Smackable_Open open;
    open.renderKey = 0xABCD;
    open.modelHandle = 73;
    auto* prop = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    ASSERT_NE(prop, nullptr);
    auto bentBy = [](const SkinnedDrawView& v, size_t i) {
        return i < v.palettes.size() && v.palettes[i] != nullptr ? v.palettes[i][1].v3.x : -1.0f;
    };
    Frame({});
    SmackableRenderConn::UpdateAll(1.0f / 60.0f);
    SkinnedDrawView first, second;
    SmackableRenderConn::RenderAll(&first);
    rigs.skin[1] = At(6.0f); // the instance moves on between the views
    SmackableRenderConn::RenderAll(&second);
    ASSERT_EQ(first.palettes.size(), 1u);
    ASSERT_EQ(second.palettes.size(), 1u);
    EXPECT_FLOAT_EQ(bentBy(first, 0), 4.0f);
    EXPECT_FLOAT_EQ(bentBy(second, 0), 4.0f) << "the second view drew another pose than the first";
    EXPECT_EQ(std::count(rigs.asked.begin(), rigs.asked.end(), 73u), 1) << "the matrices were built for each view";
    EXPECT_FLOAT_EQ(second.matrices[0].v3.x, 3.0f);

    // The next frame, both views draw the instance's new pose.
    Frame({});
    SmackableRenderConn::UpdateAll(1.0f / 60.0f);
    SmackableRenderConn::RenderAll(&first);
    SmackableRenderConn::RenderAll(&second);
    EXPECT_FLOAT_EQ(bentBy(first, 1), 6.0f);
    EXPECT_FLOAT_EQ(bentBy(second, 1), 6.0f);

    // A frame drawn with the simulation held: no update, a render frame of its own.
    rigs.skin[1] = At(7.0f);
    AdvanceCarRenderFrame();
    SmackableRenderConn::RenderAll(&first);
    SmackableRenderConn::RenderAll(&second);
    EXPECT_FLOAT_EQ(bentBy(first, 2), 7.0f);
    EXPECT_FLOAT_EQ(bentBy(second, 2), 7.0f);
    EXPECT_EQ(std::count(rigs.asked.begin(), rigs.asked.end(), 73u), 3);
    prop->Release();
    ReleaseBodies();
    Seam<ICameras>::Install(previous);
}

// A prop with a skinned model whose rig instance is gone (a rigged prop at rest, given back to the
// world with its smackable, and its instance with it) is drawn skinned in its bind pose, the
// identity for each of its solid's bones, at the body's place: the car draw hook would draw its
// vertices unskinned, in the rig's axes. A plain model still takes the car draw hook.
TEST_F(CarPieceConnsTest, ASkinnedPropWithoutItsRigInstanceIsDrawnInItsBindPose)
{
    OneRig rigs; // no prop has an instance
    ICameras* previous = Seam<ICameras>::Install(&rigs);
    SetBody(74, At(3.0f));
    SetBody(75, At(5.0f));
    PiecePeer peer;
    RenderConn::Pkt_Smackable_Open open;
    open.renderKey = 0xABCD;
    open.modelHandle = 74;
    auto* skinned = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    open.renderKey = 0xABCE;
    open.modelHandle = 75;
    auto* plain = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(plain, nullptr);
    Frame({});
    SmackableRenderConn::UpdateAll(1.0f / 60.0f);
    ASSERT_NE(skinned->Model, nullptr);
    ASSERT_NE(skinned->Model->model, nullptr);
    ASSERT_NE(plain->Model->model, skinned->Model->model);
    eDrawSolid solid;
    solid.boneCount = 3;
    eDrawModel draw;
    draw.solid = &solid;
    skinned->Model->model->SetDrawModel(&draw);
    Draws().clear();
    SkinnedDrawView view;
    SmackableRenderConn::RenderAll(&view);
    skinned->Model->model->SetDrawModel(nullptr);
    ASSERT_EQ(view.models.size(), 1u) << "the skinned prop was not drawn skinned";
    EXPECT_EQ(view.models[0], skinned->Model->model);
    EXPECT_FLOAT_EQ(view.matrices[0].v3.x, 3.0f);
    ASSERT_NE(view.palettes[0], nullptr);
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    for (int b = 0; b < 3; ++b) {
        const float* got = &view.palettes[0][b].v0.x;
        const float* want = &identity.v0.x;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(got[i], want[i]) << "bone " << b << " element " << i;
    }
    ASSERT_EQ(Draws().size(), 1u) << "the plain prop draws through the car draw hook";
    EXPECT_EQ(Draws()[0].key, 0xABCEu);
    skinned->Release();
    plain->Release();
    ReleaseBodies();
    Seam<ICameras>::Install(previous);
}

TEST_F(CarPieceConnsTest, APropIsBuiltOnItsFirstAcceptedServiceAndDroppedOnARefusal)
{
    SetBody(70, At(3.0f));
    PiecePeer peer;
    peer.answer = false;
    RenderConn::Pkt_Smackable_Open open;
    open.renderKey = 0xABCD;
    open.modelHandle = 70;
    auto* prop = static_cast<SmackableRenderConn*>(Sim::OpenConnection(Sim::kDomainRender, &peer, &open));
    ASSERT_NE(prop, nullptr);
    PieceFrame();
    EXPECT_EQ(prop->Model, nullptr) << "a refused first service makes no model";
    peer.answer = true;
    PieceFrame();
    ASSERT_NE(prop->Model, nullptr);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].key, 0xABCDu);
    // With a player camera the distance is to it.
    carconntest::ConnTestMover mover;
    eGetView(1)->SetCameraMover(&mover);
    PieceFrame();
    EXPECT_NEAR(peer.lastDistance, 3.0f, 1e-5f);
    peer.answer = false;
    PieceFrame();
    EXPECT_EQ(prop->Model, nullptr);
    EXPECT_EQ(SmackableRenderConn::LiveCount(), 1);
    prop->Release();
    EXPECT_EQ(SmackableRenderConn::LiveCount(), 0);
    ReleaseBodies();
}

} // namespace
