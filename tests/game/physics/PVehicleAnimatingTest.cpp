// The message a switch of simple physics posts to the AI.
#include "PVehicleTestSupport.h"

#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"

using namespace pvehicle_test;

// Each switch of simple physics, and only a switch, posts the vehicle's handle and its new state to
// the port "AI".
TEST_F(VehicleFixture, ASwitchOfSimplePhysicsTellsTheAI)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    eventtest::PortInbox<MVehicleAnimating> inbox("MVehicleAnimating", "AI");
    ASSERT_TRUE(inbox.Registered());

    PVehicle* car = Make(1, AddVehicle(70, "CAR", "car"));
    car->SetSimplePhysics(true);
    car->SetSimplePhysics(true); // unchanged: nothing
    EXPECT_TRUE(inbox.got.empty()); // queued, not sent at once
    events.Drain();
    car->SetSimplePhysics(false);
    events.Drain();
    ASSERT_EQ(inbox.got.size(), 2u);
    EXPECT_EQ(inbox.got[0].size, 24u);
    EXPECT_EQ(inbox.got[0].fVehicle, car->GetHandle());
    EXPECT_EQ(inbox.got[0].fAnimating, 1u);
    EXPECT_EQ(inbox.got[1].fAnimating, 0u);
    delete car;
}

// An in-game scene that takes the car sets its animating flag (the simple-physics switch) and tells
// the AI; handing it back clears the flag.
TEST_F(VehicleFixture, AnInGameSceneTakingTheCarMakesItAnimating)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    eventtest::PortInbox<MVehicleAnimating> inbox("MVehicleAnimating", "AI");
    ASSERT_TRUE(inbox.Registered());

    PVehicle* car = Make(1, AddVehicle(70, "CAR", "car"));
    IVehicle* vehicle = car;
    vehicle->SetNISControlled(true);
    EXPECT_TRUE(car->IsSimplePhysics());
    events.Drain();
    vehicle->SetNISControlled(false);
    EXPECT_FALSE(car->IsSimplePhysics());
    events.Drain();
    ASSERT_EQ(inbox.got.size(), 2u);
    EXPECT_EQ(inbox.got[0].fVehicle, car->GetHandle());
    EXPECT_EQ(inbox.got[0].fAnimating, 1u);
    EXPECT_EQ(inbox.got[1].fAnimating, 0u);
    delete car;
}
