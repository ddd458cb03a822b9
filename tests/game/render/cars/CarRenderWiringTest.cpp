// The car render data's frame service over the connections: the connections hold the only loader
// references of their cars, and the service attaches their render infos as their loads finish.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/cars/CarRenderData.h"

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

using CarRenderWiringTest = CarConnFixture;

TEST_F(CarRenderWiringTest, TheFrameServiceAttachesEachCarOnItsConnectionsOneLoaderReference)
{
    ScriptedCarPeer peer;
    CarRenderData data;
    CarRenderConn* a = OpenCar(&peer, "CARA", 11);
    CarRenderConn* b = OpenCar(&peer, "CARB", 12);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 2);
    for (int frame = 0; frame < 20; ++frame) {
        services.Settle();
        data.ServicePendingRenderInfos();
    }
    EXPECT_EQ(a->State, 2);
    EXPECT_EQ(b->State, 2);
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 2) << "the service must not load the cars a second time";
    for (CarRenderConn* c : {a, b}) {
        const CarLoader::LoadedCar* entry = CarLoader::Get().FindEntry(uint32_t(c->Ride->LoaderHandle));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->refCount, 1);
    }
    a->Release();
    b->Release();
    for (int frame = 0; frame < 3; ++frame)
        data.ServicePendingRenderInfos();
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 0);
}

} // namespace
