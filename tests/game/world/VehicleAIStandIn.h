/*
 * Lets a test put a car in front of the navigator without physics or a real AI. StandInCar owns
 * one StandInBody and answers as its own simable, vehicle and vehicle AI, so position, speed and
 * rigid body queries read the same body state. The test sets the public fields before a call, and
 * the recording calls leave their arguments in other fields to be read afterwards. Nothing here
 * moves the position by the velocity, so a test that needs motion must set it between calls.
 */
#pragma once
// A scripted car for the road navigator's corridor: a body with a position, velocity, forward
// direction and dimensions, and a recording vehicle AI (the corridors it received, the turn signals,
// its target state, zone flag, effective skill and avoidable objects).
#include "game/ai/public/AIInterfaces.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadCookie.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <cmath>
#include <cstring>

namespace roadtest {

class StandInBody final : public UCOM::Object, public IRigidBody {
public:
    // UCOM::Object is the first base, so it is already constructed when the interface base
    // receives `this`; keep that order.
    StandInBody() : IRigidBody(this) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = dimensions; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = forward; }

    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 forward{1, 0, 0};
    bVector3 dimensions{1.0f, 0.7f, 2.25f}; // half extents (half width first), as a body answers them
};

// Records up to 8 turn signals and the last corridor.
class StandInCar final : public UCOM::Object, public simtest::RegisteredSimable, public IVehicle, public IVehicleAI {
public:
    StandInCar() : simtest::RegisteredSimable(this), IVehicle(this), IVehicleAI(this) {}

    // ISimable
    IRigidBody* GetRigidBody() override { return &body; }

    // IVehicle
    ISimable* GetSimable() override { return this; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    // Only the horizontal part counts: a velocity of (3, 5, 4) gives 5.
    float GetSpeed() const override { return std::sqrt(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z); }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return this; }
    int GetDriverClass() const override { return driverClass; }

    // IVehicleAI
    bool IsInZone() const override { return laneCountFlag; }
    bVector3 GetPosition() override { return body.position; }
    float GetEffectiveSkill() const override { return chanceFactor; }
    AITargetState* GetTargetState() override { return &yield; }
    int SetCookieTrail(const WRoadCookie* cookies, int count, int current) override
    {
        ++corridorCalls;
        corridorCount = count;
        corridorCurrent = current;
        // The copy stops at kCookieCapacity while corridorCount keeps the count as passed, so a
        // test must cap it before indexing corridor. A null or empty trail leaves the previous
        // cookies in place.
        if (cookies && count > 0)
            std::memcpy(corridor, cookies, sizeof(WRoadCookie) * size_t(count > kCookieCapacity ? kCookieCapacity : count));
        return corridorResult;
    }
    WRoadNav* GetDriveToNav() override { return roadNav; }
    void SetLaneSignal(int side) override
    {
        // signalCount goes on past the array: after ten signals it reads 10 and signals holds the
        // first eight.
        if (signalCount < 8)
            signals[signalCount] = side;
        ++signalCount;
    }
    int GetAvoidable(ISimable** out, int capacity) override
    {
        int n = 0;
        // The result is the number written, not the number present: 5 avoidables and a capacity of
        // 3 give 3.
        for (int i = 0; i < avoidableCount && n < capacity; ++i)
            out[n++] = avoidables[i];
        return n;
    }

    StandInBody body;
    int driverClass = 3;
    // The answer of IsInZone, despite the name.
    bool laneCountFlag = false;
    float chanceFactor = 0.0f;
    AITargetState yield;
    int corridorResult = 1;
    int corridorCalls = 0;
    int corridorCount = 0;
    int corridorCurrent = 0;
    WRoadCookie corridor[kCookieCapacity]{};
    int signals[8]{};
    int signalCount = 0;
    WRoadNav* roadNav = nullptr;
    ISimable* avoidables[40]{};
    // Set together with the entries filled in avoidables; must not exceed its 40.
    int avoidableCount = 0;

private:
};

} // namespace roadtest
