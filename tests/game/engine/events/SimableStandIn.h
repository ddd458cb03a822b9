#pragma once
// Stand-in simulation objects and players for tests: every answer empty, so a test's object
// overrides only what its test looks at.
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <cstdint>

namespace simtest {

// No body, entity, player, world id, cause, attachments or attributes; simable type 1; stimuli and
// kills are ignored. The handle is the deriving object's to answer.
struct QuietSimable : ISimable {
    explicit QuietSimable(UCOM::Object* owner) : ISimable(owner) {}
    IRigidBody* GetRigidBody() override { return nullptr; }
    UCOM::Object* GetEntity() override { return nullptr; }
    IPlayer* GetPlayer() override { return nullptr; }
    bool IsPlayer() const override { return false; }
    uint32_t GetWorldID() const override { return 0; }
    HCAUSE GetCause() const override { return 0; }
    int GetAttachments(ISimable**, int) override { return 0; }
    void ProcessStimulus(uint32_t) override {}
    int GetSimableType() const override { return 1; }
    const uint32_t* GetAttributeRef() const override { return nullptr; }
    void Kill() override {}
};

// A quiet simable the handle table finds while it lives.
struct RegisteredSimable : QuietSimable {
    explicit RegisteredSimable(UCOM::Object* owner) : QuietSimable(owner), handle(UCOM::RegisterSimable(this)) {}
    ~RegisteredSimable() override { UCOM::UnregisterSimable(handle); }
    RegisteredSimable(const RegisteredSimable&) = delete;
    RegisteredSimable& operator=(const RegisteredSimable&) = delete;
    HSIMABLE GetHandle() const override { return handle; }
    HSIMABLE handle = 0;
};

// A vehicle of class 0 that answers with the given simable: never loading, standing still (speeds
// set are ignored), without an AI.
struct QuietVehicle : IVehicle {
    QuietVehicle(UCOM::Object* owner, ISimable* simable) : IVehicle(owner), simable(simable) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    ISimable* simable;
};

// A local player at index 0 without a car or HUD, its speed breaker off; modifiers and the no-brakes
// flag are ignored.
struct QuietPlayer : IPlayer {
    explicit QuietPlayer(UCOM::Object* owner) : IPlayer(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    bool IsLocal() const override { return true; }
    int GetPlayerIndex() const override { return 0; }
    UCOM::Object* GetHud() override { return nullptr; }
    void ReleaseHud() override {}
    bool IsSpeedBreakerOn() const override { return false; }
    bool ToggleSpeedBreaker() override { return false; }
    void SetNosRechargeModifier(float) override {}
    void SetNosTorqueModifier(float) override {}
    void SetNosThirdModifier(float) override {}
    void SetNoBrakes(uint8_t) override {}
};

} // namespace simtest
