// The "Vehicles" viewer: vehicle actions (of the class registered as "hkpVehicleInstance" or one
// derived from it) are found in the world and as they are added, and every step draws their
// wheels and axles, in memory and to a client over the loopback; actions of other classes are
// never listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/debugger/DebuggerTestSupport.h"
#include "physics/debugger/VdbClientSupport.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpVehicleViewer.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/world/hkpWorld.h"

namespace {

using debugger_test::Packet;
using debugger_test::VdbTestClient;

// Actions live in the islands of their moving bodies: each works on a chassis.
class VvCar : public hkpVehicleInstance {
public:
    void applyActionStep(const hkStepInfo&) override {}
    void collectEntities(hkArray<hkpEntity*>& out) override { out.pushBack(m_chassis); }
    hkpEntity* m_chassis = nullptr;
};

class VvOtherAction : public hkpAction {
public:
    void applyActionStep(const hkStepInfo&) override {}
    void collectEntities(hkArray<hkpEntity*>& out) override { out.pushBack(m_chassis); }
    hkpEntity* m_chassis = nullptr;
};

// The two registries the viewer asks, filled with the vehicle class and a car class derived from
// it; whatever instances were there before come back at the end.
struct VvRegistries {
    hkDefaultClassNameRegistry* previousNames = hkDefaultClassNameRegistry::s_instance;
    hkVtableClassRegistry* previousVtables = hkVtableClassRegistry::s_instance;
    hkDefaultClassNameRegistry names;
    hkVtableClassRegistry vtables;
    hkClass vehicleClass{"hkpVehicleInstance", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    hkClass carClass{"VvCar", &vehicleClass, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    hkClass otherClass{"VvOtherAction", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    VvRegistries()
    {
        VvCar car;
        VvOtherAction other;
        names.registerClass(&vehicleClass);
        names.registerClass(&carClass);
        names.registerClass(&otherClass);
        vtables.registerVtable(hkVtableOf(&car), &carClass);
        vtables.registerVtable(hkVtableOf(&other), &otherClass);
        hkDefaultClassNameRegistry::s_instance = &names;
        hkVtableClassRegistry::s_instance = &vtables;
    }
    ~VvRegistries()
    {
        hkDefaultClassNameRegistry::s_instance = previousNames;
        hkVtableClassRegistry::s_instance = previousVtables;
    }
};

// A car with two axles: wheels 0 and 1 on axle 0, wheel 2 on axle 1 (which asks for two), all
// of radius 0.5 at height 0.5 with the suspension pointing down and the spin axis along x.
VvCar* vvMakeCar(const hkpRigidBody* ground, hkpEntity* chassis, float spin)
{
    VvCar* car = hkCreateObject<VvCar>();
    car->m_chassis = chassis;
    const float z[3] = {0, 0, 3};
    const float x[3] = {-1, 1, 0};
    for (int w = 0; w < 3; ++w) {
        hkpVehicleInstance::WheelData d;
        d.m_radius = 0.5f;
        d.m_axle = int8_t(w < 2 ? 0 : 1);
        car->m_wheels.pushBack(d);
        hkpVehicleInstance::WheelInfo i;
        i.m_contactPoint = hkVector4(x[w], 0, z[w]);
        i.m_hardPointWs = hkVector4(x[w], 1.5f, z[w]);
        i.m_contactBody = w == 2 ? nullptr : const_cast<hkpRigidBody*>(ground);
        i.m_suspensionDirectionWs = hkVector4(0, -1, 0);
        i.m_spinAxisWs = hkVector4(1, 0, 0);
        i.m_spinAngle = spin;
        car->m_wheelsInfo.pushBack(i);
    }
    car->m_numWheelsPerAxle.pushBack(2);
    car->m_numWheelsPerAxle.pushBack(2);
    return car;
}

struct VvScene {
    dynamics_test::Env env;
    VvRegistries registries;
    hkpBoxShape box{hkVector4(5, 0.5f, 5), 0.0f};
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpRigidBody* ground = dynamics_test::addBodyAt(world, &box, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
    hkpRigidBody* chassis = dynamics_test::addBodyAt(world, &box, hkVector4(0, 40, 0));
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    hkArray<hkProcessContext*> contexts;
    VvScene()
    {
        context->addWorld(world);
        contexts.pushBack(context);
    }
    ~VvScene()
    {
        context->removeReference();
        delete world;
    }
};

void vvExpectPoint(const hkVector4& got, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(got.v[0], x, 1e-5f) << what;
    EXPECT_NEAR(got.v[1], y, 1e-5f) << what;
    EXPECT_NEAR(got.v[2], z, 1e-5f) << what;
}

} // namespace

TEST(VehicleViewer, DrawsSuspensionsRimsSpokesAndAxlesOfVehiclesOnly)
{
    VvScene s;
    hkpVehicleViewer::registerViewer();
    VvCar* parked = vvMakeCar(s.ground, s.chassis, 0.0f);
    VvOtherAction* other = hkCreateObject<VvOtherAction>();
    other->m_chassis = s.chassis;
    s.world->addAction(parked); // found when the viewer attaches
    s.world->addAction(other);

    auto* viewer = static_cast<hkpVehicleViewer*>(hkpVehicleViewer::create(s.contexts));
    debugger_test::RecordingHandler handler;
    viewer->m_displayHandler = &handler;
    viewer->init();
    ASSERT_EQ(viewer->m_vehicles.getSize(), 1);
    EXPECT_EQ(parked->getReferenceCount(), 3); // creation, world, viewer

    s.world->stepDeltaTime(dynamics_test::kDt);
    // per wheel a suspension line, a spoke and twelve rim lines; one axle line (axle 1 has only
    // one of the two wheels it asks for)
    ASSERT_EQ(handler.lines.size(), 3u * 14u + 1u);
    for (const debugger_test::Line& l : handler.lines) {
        EXPECT_EQ(l.tag, hkpVehicleViewer::m_tag);
    }
    const auto suspensions = handler.linesOf(hkpVehicleViewer::SUSPENSION_IN_CONTACT);
    ASSERT_EQ(suspensions.size(), 2u);
    vvExpectPoint(suspensions[0].a, -1, 0, 0, "suspension from the contact");
    vvExpectPoint(suspensions[0].b, -1, 1.5f, 0, "suspension to the hard point");
    const auto wheels = handler.linesOf(hkpVehicleViewer::WHEEL_IN_CONTACT);
    ASSERT_EQ(wheels.size(), 2u * 13u);
    // spin 0: the spoke runs from the contact point to 2r above it
    vvExpectPoint(wheels[0].a, -1, 0, 0, "spoke start");
    vvExpectPoint(wheels[0].b, -1, 1, 0, "spoke end");
    // the rim: twelve chords of a circle of radius 0.5 about the centre (-1, 0.5, 0), closed
    for (int k = 1; k <= 12; ++k) {
        const debugger_test::Line& chord = wheels[size_t(k)];
        EXPECT_NEAR(chord.length(), 2 * 0.5f * std::sin(3.14159265f / 12), 1e-5f) << k;
        EXPECT_NEAR(chord.a.v[0], -1.0f, 1e-6f);
        const float dy = chord.a.v[1] - 0.5f, dz = chord.a.v[2];
        EXPECT_NEAR(dy * dy + dz * dz, 0.25f, 1e-5f) << k;
    }
    vvExpectPoint(wheels[1].a, -1, 0, 0, "rim starts below the centre");
    vvExpectPoint(wheels[12].b, -1, 0, 0, "rim closes");
    // the wheel in the air: everything in the air colour
    EXPECT_EQ(handler.linesOf(hkpVehicleViewer::IN_THE_AIR).size(), 14u);
    const auto axles = handler.linesOf(hkpVehicleViewer::AXLE);
    ASSERT_EQ(axles.size(), 1u);
    vvExpectPoint(axles[0].a, -1, 0.5f, 0, "axle from the left centre");
    vvExpectPoint(axles[0].b, 1, 0.5f, 0, "axle to the right centre");

    // a quarter turn: the spoke lies along z through the centre
    VvCar* turning = vvMakeCar(s.ground, s.chassis, 1.5707964f);
    s.world->addAction(turning);
    ASSERT_EQ(viewer->m_vehicles.getSize(), 2);
    handler.lines.clear();
    viewer->drawVehicle(*turning);
    const auto turned = handler.linesOf(hkpVehicleViewer::WHEEL_IN_CONTACT);
    ASSERT_FALSE(turned.empty());
    EXPECT_NEAR(turned[0].a.v[1], 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(turned[0].a.v[2]), 0.5f, 1e-5f);
    EXPECT_NEAR(turned[0].a.v[2], -turned[0].b.v[2], 1e-5f);

    // removed from the world: no longer listed, the viewer's reference given back
    s.world->removeAction(parked);
    EXPECT_EQ(viewer->m_vehicles.getSize(), 1);
    EXPECT_EQ(viewer->m_vehicles[0], turning);
    EXPECT_EQ(parked->getReferenceCount(), 1);
    delete viewer;
    EXPECT_EQ(turning->getReferenceCount(), 2);
    handler.lines.clear();
    s.world->stepDeltaTime(dynamics_test::kDt);
    EXPECT_TRUE(handler.lines.empty());
    // the test's actions hold no reference to their chassis: they leave the world before it does
    s.world->removeAction(turning);
    s.world->removeAction(other);
    parked->removeReference();
    turning->removeReference();
    other->removeReference();
}

// Over the wire: a client that asks for the "Vehicles" process while a car stands in the world
// gets, every frame, the car's suspensions, wheels and axle as line packets of the viewer's tag,
// with the points and colours the viewer drew.
TEST(LoopbackWorldStream, VehicleDrawingReachesTheClientAsLines)
{
    VvScene s;
    hkpVehicleViewer::registerViewer();
    VvCar* car = vvMakeCar(s.ground, s.chassis, 0.0f);
    s.world->addAction(car);
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(s.contexts);
    vdb->serve(0);
    {
        VdbTestClient client(vdb->getListeningPort());
        ASSERT_TRUE(client.ok());
        client.sendCreate(hkpVehicleViewer::m_tag);
        client.sendEnd();
        vdb->step(16.0f);
        ASSERT_FALSE(client.readFrame().empty()); // greeting up to the first step packet
        client.readFrame();
        for (int f = 0; f < 3; ++f) {
            s.world->stepDeltaTime(dynamics_test::kDt);
            client.sendEnd();
            vdb->step(16.0f);
            std::vector<debugger_test::Line> lines;
            for (const Packet& p : client.readFrame()) {
                if (p.command != 0x08) {
                    continue;
                }
                ASSERT_EQ(p.payload.size(), 32u);
                EXPECT_EQ(p.i32(28), hkpVehicleViewer::m_tag);
                debugger_test::Line l;
                l.a = hkVector4(p.f32(0), p.f32(4), p.f32(8));
                l.b = hkVector4(p.f32(12), p.f32(16), p.f32(20));
                l.color = uint32_t(p.i32(24));
                lines.push_back(l);
            }
            ASSERT_EQ(lines.size(), 3u * 14u + 1u) << f;
            std::vector<const debugger_test::Line*> suspensions, axles;
            for (const debugger_test::Line& l : lines) {
                if (l.color == hkpVehicleViewer::SUSPENSION_IN_CONTACT) {
                    suspensions.push_back(&l);
                } else if (l.color == hkpVehicleViewer::AXLE) {
                    axles.push_back(&l);
                }
            }
            ASSERT_EQ(suspensions.size(), 2u);
            vvExpectPoint(suspensions[0]->a, -1, 0, 0, "suspension from the contact");
            vvExpectPoint(suspensions[0]->b, -1, 1.5f, 0, "suspension to the hard point");
            vvExpectPoint(suspensions[1]->a, 1, 0, 0, "right suspension from the contact");
            ASSERT_EQ(axles.size(), 1u);
            vvExpectPoint(axles[0]->a, -1, 0.5f, 0, "axle from the left centre");
            vvExpectPoint(axles[0]->b, 1, 0.5f, 0, "axle to the right centre");
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const debugger_test::Line& l) {
                                        return l.color == hkpVehicleViewer::IN_THE_AIR;
                                    }),
                      14);
        }
        client.close();
    }
    vdb->removeReference();
    s.world->removeAction(car);
    car->removeReference();
}
