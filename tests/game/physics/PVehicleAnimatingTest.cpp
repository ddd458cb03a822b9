// The message a switch of simple physics posts to the AI.
#include "PVehicleTestSupport.h"

#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"

using namespace pvehicle_test;

namespace {
struct AIInbox {
    void On(const Pellian::Message& m) { got.push_back(static_cast<const MVehicleAnimating&>(m)); }
    std::vector<MVehicleAnimating> got;
};
} // namespace

// Each switch of simple physics, and only a switch, posts the vehicle's handle and its new state to
// the port "AI".
TEST_F(VehicleFixture, ASwitchOfSimplePhysicsTellsTheAI)
{
    eventtest::CheckingAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 4096;
    config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 512;
    config.postOffice = 1;
    ASSERT_TRUE(EventSys::Init(config));
    EventSys::ChainGameQueues();
    AIInbox inbox;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&inbox, &AIInbox::On, UCrc32::HashString("MVehicleAnimating"), 0, true),
        UCrc32::HashString("AI"));
    ASSERT_NE(id, 0u);

    PVehicle* car = Make(1, AddVehicle(70, "CAR", "car"));
    car->SetSimplePhysics(true);
    car->SetSimplePhysics(true); // unchanged: nothing
    EXPECT_TRUE(inbox.got.empty()); // queued, not sent at once
    while (EventSys::Pump(3)) {
    }
    car->SetSimplePhysics(false);
    while (EventSys::Pump(3)) {
    }
    ASSERT_EQ(inbox.got.size(), 2u);
    EXPECT_EQ(inbox.got[0].size, 24u);
    EXPECT_EQ(inbox.got[0].fVehicle, car->GetHandle());
    EXPECT_EQ(inbox.got[0].fAnimating, 1u);
    EXPECT_EQ(inbox.got[1].fAnimating, 0u);
    delete car;
    Pellian::Handler::Unregister(&id);
    EventSys::Shutdown();
}
