#pragma once
// Damage, tyre, joint and collision events: the consequences of physical contact and damage moved
// out of the physics step into the event queue. Collision reports, the launch of a car struck in a
// takedown, broken lights, blown and punctured tyres, shocks, hit-point damage switching, headlight
// flashing, and the loss of a truck's load or trailer joint. All are in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

// The light bits of a light name key (the render side's light table); 0 for a key naming no light.
uint32_t LightBitsOfKey(uint32_t nameKey);

class ECollision final : public EventSys::Event {
public:
    explicit ECollision(const Sim::Collision::Info& collision)
        : EventSys::Event(sizeof(ECollision)), fCollision(collision)
    {
    }
    NIGHTRUN_EVENT(ECollision)
    Sim::Collision::Info fCollision;
};

class ETelepoleLaunchCar final : public EventSys::Event {
public:
    ETelepoleLaunchCar(HSIMABLE car, const Sim::Collision::Info& collision, float strength)
        : EventSys::Event(sizeof(ETelepoleLaunchCar)), fCar(car), fCollision(collision), fStrength(strength)
    {
    }
    NIGHTRUN_EVENT(ETelepoleLaunchCar)
    // The launch is a force toward what the car hit: the crash's impact (an impulse, N s) spread
    // over one simulation step, scaled by the strength and by how much the other party did not
    // move along with the car (k = 1: 15 % is left). It acts for that one step, so the car takes
    // the force times the step as an impulse: strength x (1 - 0.85 k) times the impact, for a
    // wall (k = 1) and strength 2 30 % of the impact's momentum. Without a simulation (tick rate
    // 0) there is no launch.
    static bVector3 LaunchForce(const bVector3& normal, float impact, float strength, float tickRate, float k);
    static bVector3 LaunchImpulse(const bVector3& normal, float impact, float strength, float tickRate, float k);
    HSIMABLE fCar;
    Sim::Collision::Info fCollision;
    float fStrength;
};

class EDamageLights final : public EventSys::Event {
public:
    EDamageLights(uint32_t name, HSIMABLE target) : EventSys::Event(sizeof(EDamageLights)), fName(name), fTarget(target) {}
    NIGHTRUN_EVENT(EDamageLights)
    NIGHTRUN_EVENT_CREATE
    uint32_t fName; // name key of a light name
    HSIMABLE fTarget;
};

// A tyre event of one wheel.
#define NIGHTRUN_TIRE_EVENT(ClassName)                                                                   \
    class ClassName final : public EventSys::Event {                                                     \
    public:                                                                                              \
        ClassName(HSIMABLE handle, int32_t wheel) : EventSys::Event(sizeof(ClassName)), fHandle(handle), fWheel(wheel) {} \
        NIGHTRUN_EVENT(ClassName)                                                                        \
        HSIMABLE fHandle;                                                                                \
        int32_t fWheel;                                                                                  \
    }
NIGHTRUN_TIRE_EVENT(ETireBlown);
NIGHTRUN_TIRE_EVENT(ETirePunctured);
#undef NIGHTRUN_TIRE_EVENT

class EToggleHitpointDamage final : public EventSys::Event {
public:
    EToggleHitpointDamage(const char* aiOpponentName, uint8_t enableDamage);
    NIGHTRUN_EVENT(EToggleHitpointDamage)
    NIGHTRUN_EVENT_CREATE
    const char* fAIOpponentName; // copied
    uint8_t fEnableDamage;
};

class EShockObject final : public EventSys::Event {
public:
    EShockObject(float amount, HSIMABLE target) : EventSys::Event(sizeof(EShockObject)), fAmount(amount), fTarget(target) {}
    NIGHTRUN_EVENT(EShockObject)
    NIGHTRUN_EVENT_CREATE
    float fAmount;
    HSIMABLE fTarget;
};

// An event on one object, posted by code.
#define NIGHTRUN_HANDLE_EVENT(ClassName)                                                                 \
    class ClassName final : public EventSys::Event {                                                     \
    public:                                                                                              \
        explicit ClassName(HSIMABLE handle) : EventSys::Event(sizeof(ClassName)), fHandle(handle) {}     \
        NIGHTRUN_EVENT(ClassName)                                                                        \
        HSIMABLE fHandle;                                                                                \
    }
NIGHTRUN_HANDLE_EVENT(EFlashHeadlights);
NIGHTRUN_HANDLE_EVENT(ELoadLost);
NIGHTRUN_HANDLE_EVENT(EJointDetached);
#undef NIGHTRUN_HANDLE_EVENT

class EKillJoint final : public EventSys::Event {
public:
    explicit EKillJoint(HSIMABLE target) : EventSys::Event(sizeof(EKillJoint)), fTarget(target) {}
    NIGHTRUN_EVENT(EKillJoint)
    NIGHTRUN_EVENT_CREATE
    HSIMABLE fTarget;
};

namespace EventSys {
extern const EventTypeDescriptor kDamageEventTypes[];
extern const uint32_t kDamageEventTypeCount;
} // namespace EventSys
