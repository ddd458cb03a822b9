/*
 * Fakes a car, a HUD and a player whose getters answer from plain fields a test fills in, while
 * most of their action methods only format a log line and leave those fields alone. Car and Hud
 * each hold a UCOM::Object and build their interfaces on its address. Player then joins them with
 * raw pointers and enters itself, and a local player's car, in the global lists. Build the car and
 * HUD before the player, and keep them alive for as long as its pointers are used. Log text is
 * compared literally, so changing a format string changes what tests must expect.
 */
#pragma once
// Recording stand-ins for every service the event catalogue reaches: each call is written to one
// shared log as text ("IVehicle::SetStopFlags(3)"), so a test compares the calls an event made with
// the calls it expects. Cars, players and HUDs are UCOM objects built from recording interfaces;
// the global services are installed by the World fixture and removed when it ends.
#include "../RecordingLog.h"

#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/SequencerInterfaces.h"

namespace rec {

using recording::Calls;
using recording::Key;
using recording::Log;
using recording::Str;
using recording::V3;

// ---- a car ----

struct Car;

// Holds a back pointer to its Car so the rigid body is looked up at call time. The entity and
// player stay null until a Player is constructed with this car.
struct RecSimable : ISimable {
    explicit RecSimable(Car* car, UCOM::Object* owner) : ISimable(owner), car(car) {}
    HSIMABLE GetHandle() const override { return handle; }
    IRigidBody* GetRigidBody() override;
    UCOM::Object* GetEntity() override { return entity; }
    IPlayer* GetPlayer() override { return player; }
    // Derived from the player pointer rather than stored, so it turns true as soon as Player's
    // constructor links itself in, for local and remote players alike.
    bool IsPlayer() const override { return player != nullptr; }
    uint32_t GetWorldID() const override { return worldId; }
    HCAUSE GetCause() const override { return 0; }
    // Reports no attachments and leaves the caller's array unwritten, so callers must go by the
    // returned count.
    int GetAttachments(ISimable**, int) override { return 0; }
    void ProcessStimulus(uint32_t s) override { Log("ISimable::ProcessStimulus(%08X)", s); }
    int GetSimableType() const override { return 1; }
    const uint32_t* GetAttributeRef() const override { return nullptr; }
    void Kill() override { Log("ISimable::Kill"); }
    Car* car;
    HSIMABLE handle = 0;
    UCOM::Object* entity = nullptr;
    IPlayer* player = nullptr;
    uint32_t worldId = 0;
};

struct RecVehicle : IVehicle {
    RecVehicle(UCOM::Object* owner, ISimable* simable) : IVehicle(owner), simable(simable) {}
    ISimable* GetSimable() override { return simable; }
    bool IsLoading() const override { return false; }
    // Stop flags are logged in decimal but light bits in hex: 16 gives "SetStopFlags(16)" here and
    // "SetLightBits(0x10)" below.
    void SetStopFlags(uint32_t bits) override { Log("IVehicle::SetStopFlags(%u)", bits); }
    void ClearStopFlags(uint32_t bits) override { Log("IVehicle::ClearStopFlags(%u)", bits); }
    IVehicleAI* GetVehicleAI() override { return ai; }
    // Both values are padded to eight uppercase hex digits, so a mechanic of 0x1F appears as
    // 0000001F in the expected text.
    void OverrideBehavior(uint32_t m, uint32_t b) override { Log("IVehicle::OverrideBehavior(%08X,%08X)", m, b); }
    void RemoveBehaviorOverride(uint32_t m) override { Log("IVehicle::RemoveBehaviorOverride(%08X)", m); }
    void CommitBehaviors() override { Log("IVehicle::CommitBehaviors"); }
    float GetSpeed() const override { return speed; }
    // Logs without storing, so GetSpeed keeps returning the value the test put in speed. %g drops
    // trailing zeros: 20.0f is logged as "20" and 0.5f as "0.5".
    void SetSpeed(float s) override { Log("IVehicle::SetSpeed(%g)", s); }
    void SetDriverSubclass(uint32_t s) override { Log("IVehicle::SetDriverSubclass(%u)", s); }
    uint32_t GetVehicleClass() const override { return 0; }
    void SetLightBits(uint32_t b) override { Log("IVehicle::SetLightBits(0x%X)", b); }
    void ClearLightBits(uint32_t b) override { Log("IVehicle::ClearLightBits(0x%X)", b); }
    void SetNISControlled(bool c) override { Log("IVehicle::SetNISControlled(%d)", c ? 1 : 0); }
    // The collection pointer is left out of the entry, so a test can see that a pattern was set
    // but not which one.
    void SetFlashPattern(const Attrib::Collection*) override { Log("IVehicle::SetFlashPattern"); }
    void Wake() override { Log("IVehicle::Wake"); }
    const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
    ISimable* simable;
    // Borrowed pointer to the AI that Car owns. A test that resets Car::ai must clear this as
    // well, or GetVehicleAI would return a dead object.
    IVehicleAI* ai = nullptr;
    float speed = 0.0f;
};

struct RecRigidBody : IRigidBody {
    using IRigidBody::IRigidBody;
    float GetMass() const override { return mass; }
    // Hands out the address of the live field, so a caller that keeps the pointer sees later
    // SetPosition changes.
    const bVector3* GetPosition() const override { return &position; }
    // Moves the body silently. Check the result through position, since no log entry is made.
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = dimensions; }
    // The reverse of SetPosition: the call is logged, but velocity keeps its preset value and
    // GetLinearVelocity does not reflect the new one.
    void SetLinearVelocity(const bVector3& v) override { Log("IRigidBody::SetLinearVelocity%s", V3(v).c_str()); }
    void SetAngularVelocity(const bVector3& v) override { Log("IRigidBody::SetAngularVelocity%s", V3(v).c_str()); }
    void ApplyImpulseAtPoint(const bVector3& a, const bVector3& b, const bVector3& c) override
    {
        Log("IRigidBody::ApplyImpulseAtPoint%s%s%s", V3(a).c_str(), V3(b).c_str(), V3(c).c_str());
    }
    void AddForce(const bVector3& f) override { Log("IRigidBody::AddForce%s", V3(f).c_str()); }
    // Rotates in place, so (1,2,3) becomes (3,2,-1). The translate flag is only logged; position
    // is not added even when it is true. The uneven turn lets a test tell a converted vector from
    // an unconverted one.
    void LocalToWorld(bVector3* v, bool translate) const override
    {
        // The body is turned a quarter turn about y: local x becomes world -z, local z world x.
        bVector3 in = *v;
        *v = bVector3{in.z, in.y, -in.x};
        Log("IRigidBody::LocalToWorld(%d)", translate ? 1 : 0);
    }
    float mass = 1.0f;
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 dimensions{1, 1, 2};
};

struct RecRBVehicle : IRBVehicle {
    using IRBVehicle::IRBVehicle;
    void SetSpeedBreakerMass(float v) override { Log("IRBVehicle::SetSpeedBreakerMass(%g)", v); }
    // Stores the flag as well as logging it, so code that reads ObjectCollisionsEnabled afterwards
    // sees the change.
    void EnableObjectCollisions(bool e) override
    {
        collisions = e;
        Log("IRBVehicle::EnableObjectCollisions(%d)", e ? 1 : 0);
    }
    bool ObjectCollisionsEnabled() const override { return collisions; }
    void SetTimedMode(int mode, float s) override { Log("IRBVehicle::SetTimedMode(%d,%g)", mode, s); }
    void SetSpeedBreakerImmunity(bool i) override { Log("IRBVehicle::SetSpeedBreakerImmunity(%d)", i ? 1 : 0); }
    bool collisions = true;
};

struct RecChassis : IChassis {
    using IChassis::IChassis;
    // Ignores the wheel index: every wheel shares one position, which a test sets through wheel.
    const bVector3* GetWheelPosition(int) const override { return &wheel; }
    void MatchSpeed(float s, bool f) override { Log("IChassis::MatchSpeed(%g,%d)", s, f ? 1 : 0); }
    bVector3 wheel{0, 0, 0};
};

struct RecEngine : IEngine {
    using IEngine::IEngine;
    void MatchSpeed(float s) override { Log("IEngine::MatchSpeed(%g)", s); }
    float GetNitrousLevel() const override { return nitrous; }
    bool HasNitrous() const override { return hasNitrous; }
    float nitrous = 0.0f;
    bool hasNitrous = true;
};

struct RecResetable : IResetable {
    using IResetable::IResetable;
    bool Reset(bool onlyIfNeeded) override
    {
        Log("IResetable::Reset(%d)", onlyIfNeeded ? 1 : 0);
        return true;
    }
};

struct RecDamageable : IDamageable {
    using IDamageable::IDamageable;
    void AddShock(float a) override { Log("IDamageable::AddShock(%g)", a); }
    void Repair() override { Log("IDamageable::Repair"); }
    void Destroy() override;
    bool destroyed = false;
    // Copy of the simable's handle, filled in by Car's constructor once registration has produced
    // it.
    HSIMABLE handle = 0;
};

struct RecThreat : IThreatTracker {
    void SetFixedThreat(float level) override { Log("IThreatTracker::SetFixedThreat(%g)", level); }
};

struct RecVehicleAI : IVehicleAI {
    using IVehicleAI::IVehicleAI;
    void ResetDriveToNav(int mode, bool f) override { Log("IVehicleAI::ResetDriveToNav(%d,%d)", mode, f ? 1 : 0); }
    // The tracker is a member of this object, so the result is non-null and valid for as long as
    // the AI lives.
    IThreatTracker* GetThreatTracker() override { return &threat; }
    void SetLostPart(bool s) override { Log("IVehicleAI::SetLostPart(%d)", s ? 1 : 0); }
    // The entry reads "IThreatTracker::Recruit", not this method's own name; expectations must use
    // that spelling.
    void RecruitOnce() override { Log("IThreatTracker::Recruit"); }
    RecThreat threat;
};

struct RecHumanAI : IHumanAI {
    using IHumanAI::IHumanAI;
    bool IsAIDriving() const override { return aiControlled; }
    // Only logs. IsAIDriving keeps answering from aiControlled, which the test sets itself.
    void SetAIDriving(bool on, bool traffic) override { Log("IHumanAI::SetAIDriving(%d,%d)", on ? 1 : 0, traffic ? 1 : 0); }
    bool aiControlled = false;
};

struct RecPursuitAI : IPursuitAI {
    using IPursuitAI::IPursuitAI;
    void StartRoadBlock() override { Log("IPursuitAI::StartRoadBlock"); }
    void StartPursuit(const AITarget* r, ISimable* t) override
    {
        // The record is reduced to "record" or "null", and the target to its handle, with 0 for a
        // null target. A call with no record and a target of handle 5 gives "(null,5)".
        Log("IPursuitAI::StartPursuit(%s,%u)", r ? "record" : "null", t ? t->GetHandle() : 0);
    }
    void Disengage() override { Log("IPursuitAI::Disengage"); }
};

// The who label goes into each entry so that several cars writing to the one log can be told
// apart.
struct RecAvoidable : IAvoidableAI {
    explicit RecAvoidable(UCOM::Object* owner, const char* who) : IAvoidableAI(owner), who(who) {}
    void SetAvoidable(bool a) override { Log("IAvoidableAI::SetAvoidable(%s,%d)", who, a ? 1 : 0); }
    // Kept as a bare pointer, so the text must outlive this object; a string literal does.
    const char* who;
};

struct RecInput : IInputPlayer {
    using IInputPlayer::IInputPlayer;
    void BlockInput(bool b) override { Log("IInputPlayer::BlockInput(%d)", b ? 1 : 0); }
};

struct RecPerpetrator : IPerpetrator {
    using IPerpetrator::IPerpetrator;
    float GetHeat() const override { return heat; }
    // Does not update heat, so GetHeat still returns the preset value after this call.
    void SetHeat(float h) override { Log("IPerpetrator::SetHeat(%g)", h); }
    void LockHeat(bool l) override { Log("IPerpetrator::LockHeat(%d)", l ? 1 : 0); }
    float heat = 1.0f;
};

struct RecTrafficAI : ITrafficAI {
    using ITrafficAI::ITrafficAI;
    // Deliberately leaves no entry: what matters to a caller here is whether the interface exists
    // on the car.
    void StartTraffic(float) override {}
};

// A car: every interface of the list is present unless a test removes it (reset the pointer).
struct Car {
    // Declared first so that it is constructed before, and destroyed after, the interfaces that
    // were given its address.
    UCOM::Object object;
    // Must not be reset by a test: the destructor, Handle and Player's constructor all dereference
    // it.
    std::unique_ptr<RecSimable> simable;
    std::unique_ptr<RecVehicle> vehicle;
    std::unique_ptr<RecRigidBody> body;
    std::unique_ptr<RecRBVehicle> rb;
    std::unique_ptr<RecChassis> chassis;
    std::unique_ptr<RecEngine> engine;
    std::unique_ptr<RecResetable> resetable;
    std::unique_ptr<RecDamageable> damageable;
    std::unique_ptr<RecVehicleAI> ai;
    std::unique_ptr<RecHumanAI> human;
    std::unique_ptr<RecPursuitAI> pursuit;
    std::unique_ptr<RecInput> input;
    std::unique_ptr<RecPerpetrator> perpetrator;
    // This and avoidable start out null, unlike the others. MakeTraffic fills this one, and a test
    // supplies avoidable itself because it needs a label.
    std::unique_ptr<RecTrafficAI> traffic;
    std::unique_ptr<RecAvoidable> avoidable;

    explicit Car(uint32_t worldId = 0)
    {
        simable = std::make_unique<RecSimable>(this, &object);
        // Needs the simable to exist already, because the vehicle stores its raw pointer and
        // returns it from GetSimable.
        vehicle = std::make_unique<RecVehicle>(&object, simable.get());
        body = std::make_unique<RecRigidBody>(&object);
        rb = std::make_unique<RecRBVehicle>(&object);
        chassis = std::make_unique<RecChassis>(&object);
        engine = std::make_unique<RecEngine>(&object);
        resetable = std::make_unique<RecResetable>(&object);
        damageable = std::make_unique<RecDamageable>(&object);
        ai = std::make_unique<RecVehicleAI>(&object);
        human = std::make_unique<RecHumanAI>(&object);
        pursuit = std::make_unique<RecPursuitAI>(&object);
        input = std::make_unique<RecInput>(&object);
        perpetrator = std::make_unique<RecPerpetrator>(&object);
        vehicle->ai = ai.get();
        simable->worldId = worldId;
        // Registration yields the handle, so it has to come before the copy into damageable. The
        // world ID is set first, so the simable is complete when it is registered.
        simable->handle = UCOM::RegisterSimable(simable.get());
        damageable->handle = simable->handle;
        VehicleList::Add(VEHICLE_ALL, vehicle.get());
    }
    ~Car()
    {
        // Runs before the members are destroyed, so the registry and lists drop their entries
        // while the simable and vehicle still exist. RemoveEverywhere also takes out the
        // VEHICLE_PLAYERS entry that a Player may have added.
        UCOM::UnregisterSimable(simable->handle);
        VehicleList::RemoveEverywhere(vehicle.get());
    }
    HSIMABLE Handle() const { return simable->handle; }
    void MakeTraffic() { traffic = std::make_unique<RecTrafficAI>(&object); }
};

// Defined here because Car must be a complete type before its body can be read. Once a test resets
// body, this returns null.
inline IRigidBody* RecSimable::GetRigidBody() { return car->body.get(); }

// ---- a HUD ----

struct RecHud : IHud {
    using IHud::IHud;
    void EnableInputQueue() override { Log("IHud::EnableInputQueue"); }
    // Not logged, so per-frame updates do not clutter the sequence a test compares.
    void Update(float) override {}
    void Show(bool show) override { Log("IHud::Show(%d)", show ? 1 : 0); }
    // The argument means "off", so a 1 in the log stands for a hidden display.
    void SetSpeedBreakerDisplay(bool off) override { Log("IHud::SetSpeedBreakerDisplay(%d)", off ? 1 : 0); }
    // A null player is logged as -9, which keeps it distinct from the default index 0. The time
    // extension and race over messages use the same marker.
    void Refresh(IPlayer* p) override { Log("IHud::Refresh(%d)", p ? p->GetPlayerIndex() : -9); }
    void FadeOff() override { Log("IHud::FadeOff"); }
    bool IsShowing() const override { return showing; }
    bool showing = true;
};
struct RecCountdown : ICountdown {
    using ICountdown::ICountdown;
    void Start(int v) override { Log("ICountdown::Start(%d)", v); }
};
struct RecTimeExtension : ITimeExtension {
    using ITimeExtension::ITimeExtension;
    void Show(IPlayer* p, float s) override { Log("ITimeExtension::Show(%d,%g)", p ? p->GetPlayerIndex() : -9, s); }
};
struct RecRaceOver : IRaceOverMessage {
    using IRaceOverMessage::IRaceOverMessage;
    void Show(IPlayer* p, int r) override { Log("IRaceOverMessage::Show(%d,%d)", p ? p->GetPlayerIndex() : -9, r); }
};
struct RecInfractions : IInfractions {
    using IInfractions::IInfractions;
    void Show(const char* t) override { Log("IInfractions::Show(%s)", Str(t)); }
};

// Flashers reach a HUD through its generic message element (the events post EFlasherGeneric).
struct RecGenericMessage : IGenericMessage {
    using IGenericMessage::IGenericMessage;
    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
              uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        // Logs the first six of the ten arguments; the last four are dropped, so a test cannot
        // detect a change in them.
        Log("IGenericMessage::Show(%s,%u,%08X,%u,%u,%u)", Str(text), style, icon, mode, list, priority);
        return true;
    }
    void HideLooping(uint32_t, uint32_t) override {}
};

struct Hud {
    // Comes first because the initializers below run in declaration order and pass its address on.
    UCOM::Object object;
    RecHud hud{&object};
    RecGenericMessage message{&object};
    RecCountdown countdown{&object};
    RecTimeExtension timeExtension{&object};
    RecRaceOver raceOver{&object};
    RecInfractions infractions{&object};
};

// ---- a player ----

struct RecPlayer : IPlayer {
    using IPlayer::IPlayer;
    ISimable* GetSimable() override { return simable; }
    bool IsLocal() const override { return local; }
    int GetPlayerIndex() const override { return index; }
    UCOM::Object* GetHud() override { return hud; }
    void ReleaseHud() override { Log("IPlayer::ReleaseHud(%d)", index); }
    bool IsSpeedBreakerOn() const override { return speedBreaker; }
    bool ToggleSpeedBreaker() override
    {
        // Logs the player index, not the new state. The flag then flips, so two calls leave
        // IsSpeedBreakerOn where it began.
        Log("IPlayer::ToggleSpeedBreaker(%d)", index);
        speedBreaker = !speedBreaker;
        return true;
    }
    void SetNosRechargeModifier(float v) override { Log("IPlayer::SetNosRechargeModifier(%g)", v); }
    void SetNosTorqueModifier(float v) override { Log("IPlayer::SetNosTorqueModifier(%g)", v); }
    void SetNosThirdModifier(float v) override { Log("IPlayer::SetNosThirdModifier(%g)", v); }
    void SetNoBrakes(uint8_t f) override { Log("IPlayer::SetNoBrakes(%u)", f); }
    ISimable* simable = nullptr;
    bool local = true;
    int index = 0;
    UCOM::Object* hud = nullptr;
    bool speedBreaker = false;
};

// A player object (entity) with its IPlayer; drives `car` when given (and becomes its player).
struct Player {
    UCOM::Object object;
    RecPlayer player{&object};
    // Index and local flag are set before the player enters the lists. A remote player's car is
    // linked to it but stays out of VEHICLE_PLAYERS. The car and HUD are borrowed, and either may
    // be null.
    Player(int index, Car* car, bool local = true, Hud* hud = nullptr)
    {
        player.index = index;
        player.local = local;
        player.hud = hud != nullptr ? &hud->object : nullptr;
        if (car != nullptr) {
            player.simable = car->simable.get();
            // Links the car back to this player, which makes its IsPlayer true and its GetEntity
            // return this player's object.
            car->simable->player = &player;
            car->simable->entity = &object;
        }
        PlayerList::Add(PLAYER_ALL, &player);
        // A player is in two lists: PLAYER_ALL and either the local or the remote one.
        PlayerList::Add(local ? PLAYER_LOCAL : PLAYER_REMOTE, &player);
        if (car != nullptr && local)
            VehicleList::Add(VEHICLE_PLAYERS, car->vehicle.get());
    }
    // Removes just the player; the car's entry in VEHICLE_PLAYERS remains until the Car itself is
    // destroyed.
    ~Player() { PlayerList::RemoveEverywhere(&player); }
};

} // namespace rec
