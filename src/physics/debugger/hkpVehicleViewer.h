#pragma once
// The "Vehicles" viewer: after every simulation step, for each vehicle action of the worlds, the
// suspension line, rim and turning spoke of every wheel and the line joining the wheels of each
// axle. Vehicles are the world's actions whose class (from their virtual table) is, or derives
// from, the class registered as "hkpVehicleInstance".
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

class hkpRigidBody;

// What the viewer reads from a vehicle action. The SDK has no vehicle action of its own; a
// vehicle kit derives from this and registers its class record under "hkpVehicleInstance" (or a
// class record whose parent is that one).
class hkpVehicleInstance : public hkpAction {
public:
    struct WheelData {
        float m_radius = 0.0f;
        int8_t m_axle = 0;
    };
    struct WheelInfo {
        hkVector4 m_contactPoint;          // where the wheel touches (or would touch) the ground
        hkVector4 m_hardPointWs;           // suspension hard point, world space
        hkpRigidBody* m_contactBody = nullptr; // null when the wheel touches nothing
        hkVector4 m_suspensionDirectionWs; // from the hard point towards the ground
        hkVector4 m_spinAxisWs;
        float m_spinAngle = 0.0f; // radians
    };

    hkArray<WheelData> m_wheels;        // per wheel, in wheel order
    hkArray<int8_t> m_numWheelsPerAxle; // per axle; its size is the number of axles
    hkArray<WheelInfo> m_wheelsInfo;    // per wheel, in wheel order
};

class hkpVehicleViewer : public hkpWorldViewerBase,
                         public hkpActionListener,
                         public hkpWorldPostSimulationListener {
public:
    static constexpr uint32_t SUSPENSION_IN_CONTACT = 0xFFFF0000;
    static constexpr uint32_t WHEEL_IN_CONTACT = 0xFFF5F5F5;
    static constexpr uint32_t IN_THE_AIR = 0xFFBC8F8F;
    static constexpr uint32_t AXLE = 0xFF9ACD32;

    explicit hkpVehicleViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldViewerBase(contexts) {}
    ~hkpVehicleViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Vehicles"; }
    int getProcessTag() override { return m_tag; }
    void init() override;

    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void actionAddedCallback(hkpAction* action) override;
    void actionRemovedCallback(hkpAction* action) override;
    void postSimulationCallback(hkpWorld* world) override;

    // Draws one vehicle through the display handler.
    void drawVehicle(const hkpVehicleInstance& vehicle);

    static inline int m_tag = 0;
    hkArray<hkpVehicleInstance*> m_vehicles; // each with a reference held here, in the order found
};
