/*
 * Builds cars, players, HUDs and models whose parts all attach to one UCOM object and report calls
 * to the shared log. Constructors enter the car, player or model in global handle tables and
 * lists, and destructors take it out again, so these objects must live for as long as an event may
 * look them up. A player is linked to its car and HUD by raw pointers, so both are created before
 * it. Most setters log without changing state, and getters return what the test stored in the
 * fields.
 */
#pragma once
// Recording stand-ins for the subsystems the camera, HUD, scene, music, damage and world-object
// events reach. Every call is written to one shared log as text ("CameraAI::TryCopCam(car)"), so a
// test compares the calls an event made with the calls it expects. Cars, players, HUDs and models
// are UCOM objects built from recording interfaces; the global services are installed by the
// fixture and removed when it ends. Messages sent to ports are logged by recording handlers. The
// log is RecordingLog.h.
#include "../RecordingLog.h"
#include "../events/EventTestSupport.h"
#include "../events/SimableStandIn.h"

#include "game/engine/events/catalogue/EventCatalogue.h"
#include "game/engine/events/records/EventCreation.h"
#include "game/engine/events/records/EventRecordBuilder.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

#include <gtest/gtest.h>

#include <functional>

namespace sw {

using recording::Calls;
using recording::Hex;
using recording::Key;
using recording::Log;
using recording::Str;
using recording::V3;
using recording::V4;

// Attribute collections are opaque to the events: tests hand out fake addresses with names.
inline std::map<const void*, std::string>& CollectionNames()
{
    // A static inside an inline function is one table for the whole program, so names given in one
    // source file are found from another.
    static std::map<const void*, std::string> names;
    return names;
}
inline const Attrib::Collection* FakeCollection(const char* name)
{
    static std::map<std::string, std::unique_ptr<int>> store;
    // A new name gets an empty slot here, and a known name gets its old one. Two calls with
    // "smoke" therefore return the same address, which lets tests compare collections by pointer.
    auto& slot = store[name];
    if (!slot)
        slot = std::make_unique<int>(0);
    // The slot must be filled before this line, because its address is the key that NameOf
    // searches for.
    CollectionNames()[slot.get()] = name;
    // The address really belongs to an int. It serves only as an identity and must not be
    // dereferenced as a collection.
    return reinterpret_cast<const Attrib::Collection*>(slot.get());
}
// Gives "null" for a null pointer, the registered name for a fake collection and "?" for an
// address that FakeCollection did not hand out.
inline std::string NameOf(const void* collection)
{
    if (collection == nullptr)
        return "null";
    auto it = CollectionNames().find(collection);
    return it != CollectionNames().end() ? it->second : "?";
}

// ---- a car ----

struct Car;

// Keeps a pointer back to its car, so that the body is looked up there at each call instead of
// being stored twice.
struct RecSimable : ISimable {
    RecSimable(Car* car, UCOM::Object* owner, const char* name) : ISimable(owner), car(car), name(name) {}
    HSIMABLE GetHandle() const override { return handle; }
    IRigidBody* GetRigidBody() override;
    UCOM::Object* GetEntity() override { return nullptr; }
    IPlayer* GetPlayer() override { return player; }
    // Derived from the player pointer, which the Player constructor fills in; a car without a
    // player reports false.
    bool IsPlayer() const override { return player != nullptr; }
    uint32_t GetWorldID() const override { return worldId; }
    HCAUSE GetCause() const override { return cause; }
    // Returns the number of entries written, not the number that exist. With three attachments and
    // capacity 2 it writes two and returns 2; with capacity 0 it leaves `out` untouched.
    int GetAttachments(ISimable** out, int capacity) override
    {
        int n = 0;
        for (ISimable* a : attachments)
            if (n < capacity)
                out[n++] = a;
        return n;
    }
    void ProcessStimulus(uint32_t s) override { Log("ISimable::ProcessStimulus(%s,%s)", name, Hex(s).c_str()); }
    int GetSimableType() const override { return simableType; }
    // The address of the field is returned, so a value that the test changes later is seen through
    // a pointer fetched earlier.
    const uint32_t* GetAttributeRef() const override { return &attributeRef; }
    void Kill() override { Log("ISimable::Kill(%s)", name); }
    Car* car;
    // Only the pointer is kept, here and in the other parts, so the text must outlive the object.
    // A string literal does.
    const char* name;
    HSIMABLE handle = 0;
    IPlayer* player = nullptr;
    uint32_t worldId = 0;
    HCAUSE cause = 0;
    std::vector<ISimable*> attachments;
    int simableType = 1;
    uint32_t attributeRef = 0xA77;
};

// The methods that change lights, flashing, control or wakefulness are logged. The stop flag,
// behaviour and speed methods do nothing, so calls to them go unnoticed by a log comparison.
struct RecVehicle : IVehicle {
    RecVehicle(UCOM::Object* owner, ISimable* simable, const char* name) : IVehicle(owner), simable(simable), name(name) {}
    ISimable* GetSimable() override { return simable; }
    bool IsLoading() const override { return false; }
    void SetStopFlags(uint32_t) override {}
    void ClearStopFlags(uint32_t) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void OverrideBehavior(uint32_t, uint32_t) override {}
    void RemoveBehaviorOverride(uint32_t) override {}
    void CommitBehaviors() override {}
    float GetSpeed() const override { return 0; }
    void SetSpeed(float) override {}
    void SetDriverSubclass(uint32_t) override {}
    uint32_t GetVehicleClass() const override { return vehicleClass; }
    void SetLightBits(uint32_t b) override { Log("IVehicle::SetLightBits(%s,0x%X)", name, b); }
    void ClearLightBits(uint32_t b) override { Log("IVehicle::ClearLightBits(%s,0x%X)", name, b); }
    void SetNISControlled(bool c) override { Log("IVehicle::SetNISControlled(%s,%d)", name, c ? 1 : 0); }
    void SetFlashPattern(const Attrib::Collection* p) override
    {
        Log("IVehicle::SetFlashPattern(%s,%s)", name, NameOf(p).c_str());
    }
    void Wake() override { Log("IVehicle::Wake(%s)", name); }
    const Attrib::Collection* GetAttributeCollection(uint32_t key) const override
    {
        // A single key has an attribute, and its collection shows up in the log as "tyre-effect".
        // Other keys give null.
        return key == 0xD42E792F ? FakeCollection("tyre-effect") : nullptr;
    }
    ISimable* simable;
    const char* name;
    uint32_t vehicleClass = 0;
};

struct RecRigidBody : IRigidBody {
    RecRigidBody(UCOM::Object* owner, const char* name) : IRigidBody(owner), name(name) {}
    float GetMass() const override { return mass; }
    const bVector3* GetPosition() const override { return &position; }
    // The position is really stored and not logged, so a test checks it through the field. The
    // velocity setters do the reverse: they log, and GetLinearVelocity still returns the old
    // value.
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3& v) override { Log("IRigidBody::SetLinearVelocity(%s,%s)", name, V3(v).c_str()); }
    void SetAngularVelocity(const bVector3& v) override { Log("IRigidBody::SetAngularVelocity(%s,%s)", name, V3(v).c_str()); }
    void ApplyImpulseAtPoint(const bVector3& a, const bVector3& b, const bVector3& c) override
    {
        Log("IRigidBody::ApplyImpulseAtPoint(%s,%s,%s,%s)", name, V3(a).c_str(), V3(b).c_str(), V3(c).c_str());
    }
    void AddForce(const bVector3& f) override { Log("IRigidBody::AddForce(%s,%s)", name, V3(f).c_str()); }
    // The body is not turned: local vectors keep their axes; with translate the position is added.
    void LocalToWorld(bVector3* v, bool translate) const override
    {
        // The vector is changed in place. With the body at (10,0,0), local (1,2,3) becomes
        // (11,2,3) when translating and stays (1,2,3) otherwise, as a direction should.
        if (translate)
            *v = *v + position;
    }
    const char* name;
    float mass = 1000.0f;
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
};

struct RecDamageable : IDamageable {
    RecDamageable(UCOM::Object* owner, const char* name) : IDamageable(owner), name(name) {}
    void AddShock(float a) override { Log("IDamageable::AddShock(%s,%g)", name, a); }
    void Repair() override { Log("IDamageable::Repair(%s)", name); }
    void Destroy() override { Log("IDamageable::Destroy(%s)", name); }
    const char* name;
};

// The setters do not feed the queries: a light logged as broken still reads as intact. Light masks
// are printed in hexadecimal and window numbers in decimal, which expected text has to follow.
struct RecDamageableVehicle : IDamageableVehicle {
    RecDamageableVehicle(UCOM::Object* owner, const char* name) : IDamageableVehicle(owner), name(name) {}
    bool IsLightBroken(uint32_t) const override { return false; }
    void SetLightBroken(uint32_t b, bool s) override { Log("IDamageableVehicle::SetLightBroken(%s,0x%X,%d)", name, b, s); }
    bool IsLightDamaged(uint32_t) const override { return false; }
    void SetLightDamaged(uint32_t b, bool s) override { Log("IDamageableVehicle::SetLightDamaged(%s,0x%X,%d)", name, b, s); }
    bool IsWindowBroken(uint32_t) const override { return false; }
    void SetWindowBroken(uint32_t m, bool s) override { Log("IDamageableVehicle::SetWindowBroken(%s,%u,%d)", name, m, s); }
    bool IsWindowDamaged(uint32_t) const override { return false; }
    void SetWindowDamaged(uint32_t m, bool s) override { Log("IDamageableVehicle::SetWindowDamaged(%s,%u,%d)", name, m, s); }
    void SetToughnessOverride(float v) override { Log("IDamageableVehicle::SetToughnessOverride(%s,%g)", name, v); }
    void EnableDamage(bool e) override { Log("IDamageableVehicle::EnableDamage(%s,%d)", name, e); }
    void LoadAttachments() override { Log("IDamageableVehicle::LoadAttachments(%s)", name); }
    void UnloadAttachments() override { Log("IDamageableVehicle::UnloadAttachments(%s)", name); }
    const char* name;
};

struct RecNISEngine : INISCarEngine {
    RecNISEngine(UCOM::Object* owner, const char* name) : INISCarEngine(owner), name(name) {}
    void SetNitrous(bool on) override { Log("INISCarEngine::SetNitrous(%s,%d)", name, on ? 1 : 0); }
    const char* name;
};

// Suspending and resuming are not counted or paired here; whether they balance can be told only
// from the order of the log lines.
struct RecCollisionBody : ICollisionBody {
    RecCollisionBody(UCOM::Object* owner, const char* name) : ICollisionBody(owner), name(name) {}
    void SuspendModeling() override { Log("ICollisionBody::SuspendModeling(%s)", name); }
    void ResumeModeling() override { Log("ICollisionBody::ResumeModeling(%s)", name); }
    void SetGeometryFlag(uint32_t k, bool s) override
    {
        Log("ICollisionBody::SetGeometryFlag(%s,%s,%d)", name, Hex(k).c_str(), s ? 1 : 0);
    }
    const char* name;
};

struct RecChassis : IChassis {
    RecChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int wheel) const override
    {
        // One table serves every chassis. Wheels 0 to 3 lie at x of 1 or -1 and z of 2 or -2, so
        // wheel 2 is at (1,0,-2). An index such as -1 or 4 gives null.
        static bVector3 wheels[4] = {{1, 0, 2}, {-1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
        return (wheel >= 0 && wheel < 4) ? &wheels[wheel] : nullptr;
    }
    void MatchSpeed(float, bool) override {}
};

struct RecThreat : IThreatTracker {
    void SetFixedThreat(float) override {}
};
struct RecVehicleAI : IVehicleAI {
    RecVehicleAI(UCOM::Object* owner, const char* name) : IVehicleAI(owner), name(name) {}
    // Clearing hasTracker makes the AI report no tracker, which lets a test take that path without
    // removing the whole AI interface.
    IThreatTracker* GetThreatTracker() override { return hasTracker ? &threat : nullptr; }
    void SetLostPart(bool s) override { Log("IVehicleAI::SetLostPart(%s,%d)", name, s ? 1 : 0); }
    // The line is logged under IThreatTracker although the call arrives on the vehicle AI, so
    // expected text must use that name.
    void RecruitOnce() override { Log("IThreatTracker::Recruit(%s)", name); }
    const char* name;
    RecThreat threat;
    bool hasTracker = true;
};
// Overrides nothing and logs nothing: like RecBoundable, it is there so that the car has an
// interface of this type.
struct RecDynamics : IDynamicsEntity {
    RecDynamics(UCOM::Object* owner) : IDynamicsEntity(owner) {}
};
struct RecBoundable : CollisionGeometry::IBoundable {
    RecBoundable(UCOM::Object* owner) : CollisionGeometry::IBoundable(owner) {}
};

// A car with every interface; a test removes one by resetting its pointer.
struct Car {
    // Declared first so that it is built before the parts that receive its address and destroyed
    // after them.
    UCOM::Object object;
    const char* name;
    std::unique_ptr<RecSimable> simable;
    std::unique_ptr<RecVehicle> vehicle;
    std::unique_ptr<RecRigidBody> body;
    std::unique_ptr<RecDamageable> damageable;
    std::unique_ptr<RecDamageableVehicle> damageableVehicle;
    std::unique_ptr<RecNISEngine> nisEngine;
    std::unique_ptr<RecCollisionBody> collision;
    std::unique_ptr<RecChassis> chassis;
    std::unique_ptr<RecVehicleAI> ai;
    std::unique_ptr<RecDynamics> dynamics;
    std::unique_ptr<RecBoundable> boundable;

    explicit Car(const char* name, uint32_t worldId, bool inVehicleList = true) : name(name)
    {
        // The simable must exist before the vehicle, which stores its raw pointer in the next
        // step.
        simable = std::make_unique<RecSimable>(this, &object, name);
        vehicle = std::make_unique<RecVehicle>(&object, simable.get(), name);
        body = std::make_unique<RecRigidBody>(&object, name);
        damageable = std::make_unique<RecDamageable>(&object, name);
        damageableVehicle = std::make_unique<RecDamageableVehicle>(&object, name);
        nisEngine = std::make_unique<RecNISEngine>(&object, name);
        collision = std::make_unique<RecCollisionBody>(&object, name);
        chassis = std::make_unique<RecChassis>(&object);
        ai = std::make_unique<RecVehicleAI>(&object, name);
        dynamics = std::make_unique<RecDynamics>(&object);
        boundable = std::make_unique<RecBoundable>(&object);
        simable->worldId = worldId;
        // Registration gives the handle by which events refer to the car. The destructor reads it
        // back through `simable`, so that pointer must still be set when the car ends, even if a
        // test resets other parts.
        simable->handle = UCOM::RegisterSimable(simable.get());
        // With inVehicleList false the car has a handle but is absent from VEHICLE_ALL.
        if (inVehicleList)
            VehicleList::Add(VEHICLE_ALL, vehicle.get());
    }
    ~Car()
    {
        // The destructor body runs before the members are destroyed, so the global tables drop
        // their raw pointers while the simable and vehicle still exist.
        UCOM::UnregisterSimable(simable->handle);
        // Removing from every list also covers VEHICLE_PLAYERS, where a local Player may have
        // added this vehicle.
        VehicleList::RemoveEverywhere(vehicle.get());
    }
    HSIMABLE Handle() const { return simable->handle; }
};

// Defined after Car because it reads a member of it. A test that resets the car's body gets null
// from here as well.
inline IRigidBody* RecSimable::GetRigidBody() { return car->body.get(); }

// ---- a HUD and a player ----

struct RecGenericMessage : IGenericMessage {
    RecGenericMessage(UCOM::Object* owner, const char* name) : IGenericMessage(owner), name(name) {}
    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
              uint32_t timed, uint32_t timer, uint32_t reserved, uint32_t sound) override
    {
        // The text is put in quotes so that commas inside it cannot be confused with those between
        // the arguments.
        Log("IGenericMessage::Show(%s,\"%s\",%u,%s,%u,%u,%u,%u,%u,%u,%u)", name, Str(text), style, Hex(icon).c_str(),
            mode, list, priority, timed, timer, reserved, sound);
        // Showing a message succeeds in every case, so a test cannot use this class to act out a
        // refusal.
        return true;
    }
    void HideLooping(uint32_t list, uint32_t priority) override
    {
        Log("IGenericMessage::HideLooping(%s,%u,%u)", name, list, priority);
    }
    const char* name;
};
// No name is logged here, so the fades of two HUDs give identical lines, unlike their messages.
struct RecFade : IFadeToBlack {
    RecFade(UCOM::Object* owner) : IFadeToBlack(owner) {}
    void FadeIn() override { Log("IFadeToBlack::FadeIn"); }
    void FadeOut() override { Log("IFadeToBlack::FadeOut"); }
};
struct RecHud : IHud {
    RecHud(UCOM::Object* owner) : IHud(owner) {}
    void EnableInputQueue() override {}
    void Update(float) override {}
    void Show(bool) override {}
    void SetSpeedBreakerDisplay(bool) override {}
    // A null player prints as -9, to set it apart from a player whose index is 0.
    void Refresh(IPlayer* p) override { Log("IHud::Refresh(%d)", p ? p->GetPlayerIndex() : -9); }
    void FadeOff() override {}
    bool IsShowing() const override { return true; }
};
struct Hud {
    // Must stay ahead of the parts below, whose initializers take its address.
    UCOM::Object object;
    RecGenericMessage message;
    RecFade fade{&object};
    RecHud hud{&object};
    explicit Hud(const char* name) : message(&object, name) {}
};

struct RecPlayer : simtest::QuietPlayer {
    RecPlayer(UCOM::Object* owner) : simtest::QuietPlayer(owner) {}
    ISimable* GetSimable() override { return simable; }
    bool IsLocal() const override { return local; }
    int GetPlayerIndex() const override { return index; }
    // Returns the HUD's UCOM object, not one of its interfaces; the caller has to ask that object
    // for the message, fade or HUD part.
    UCOM::Object* GetHud() override { return hud; }
    ISimable* simable = nullptr;
    bool local = true;
    int index = 0;
    UCOM::Object* hud = nullptr;
};

// A player driving `car` (when given), local or remote, with a HUD (when given).
struct Player {
    UCOM::Object object;
    RecPlayer player{&object};
    Player(int index, Car* car, bool local, Hud* hud)
    {
        player.index = index;
        player.local = local;
        // The HUD is stored by address and is not owned, so it has to outlive its use through this
        // player.
        player.hud = hud != nullptr ? &hud->object : nullptr;
        if (car != nullptr) {
            player.simable = car->simable.get();
            // Links both ways: the player knows its simable, and from here on the car's IsPlayer
            // is true.
            car->simable->player = &player;
        }
        PlayerList::Add(PLAYER_ALL, &player);
        // Each player is in PLAYER_ALL and in exactly one of the other two lists. Index 1 with a
        // car and local false goes into PLAYER_ALL and PLAYER_REMOTE, and its car is not added to
        // VEHICLE_PLAYERS.
        PlayerList::Add(local ? PLAYER_LOCAL : PLAYER_REMOTE, &player);
        if (car != nullptr && local)
            VehicleList::Add(VEHICLE_PLAYERS, car->vehicle.get());
    }
    // Only the player leaves its lists. The car's vehicle stays in VEHICLE_PLAYERS until the car
    // itself is destroyed.
    ~Player() { PlayerList::RemoveEverywhere(&player); }
};

// ---- a model ----

struct RecModel : IModel {
    RecModel(UCOM::Object* owner, const char* name) : IModel(owner), name(name) {}
    uint32_t GetWorldID() const override { return worldId; }
    UCOM::Object* GetModelOwner() const override { return modelOwner; }
    bool IsHidden() const override { return hidden; }
    // Logs the call but does not set `hidden`, so IsHidden keeps the answer chosen by the test.
    void Hide() override { Log("IModel::Hide(%s)", name); }
    // The six velocity components differ from one another, so a swapped axis, or linear taken for
    // angular, shows in the results.
    void GetLinearVelocity(bVector3* out) const override { *out = bVector3{1, 2, 3}; }
    void GetAngularVelocity(bVector3* out) const override { *out = bVector3{4, 5, 6}; }
    void GetTransform(bMatrix4* out) const override { *out = transform; }
    const AttachPoints* GetAttachPoints() const override { return attachPoints; }
    // Hands out a writable pointer to the field, so a caller can change the key and a test can
    // read the new value from `key`.
    uint32_t* GetKey() override { return &key; }
    const DetachedPart* GetDetachedPart(uint32_t) const override
    {
        // The model's own address stands for "a part was found". It is not a DetachedPart, so
        // callers may test it for null or pass it on but must not read through it.
        return detached ? reinterpret_cast<const DetachedPart*>(this) : nullptr;
    }
    UCOM::Object* CreatePartObject(uint32_t p, uint32_t f, uint32_t a) override
    {
        Log("IModel::CreatePartObject(%s,%s,%s)", Hex(p).c_str(), Hex(f).c_str(), Hex(a).c_str());
        // The creation is logged first and then gives null unless the test has set partObject, so
        // by default it acts as a failure.
        return partObject;
    }
    void HidePart(uint32_t k) override { Log("IModel::HidePart(%s,%s)", name, Hex(k).c_str()); }
    void HideAltPart(uint32_t k) override { Log("IModel::HideAltPart(%s,%s)", name, Hex(k).c_str()); }
    // The part key is ignored: one flag answers for all parts, and hasAltPart does the same for
    // the alternative ones.
    bool HasPart(uint32_t) const override { return hasPart; }
    bool HasAltPart(uint32_t) const override { return hasAltPart; }
    void AttachEffect(uint32_t id, const Attrib::Collection* c, const bVector3& p, const bVector3& d, bool local) override
    {
        Log("IModel::AttachEffect(%s,%s,%s,%s,%d)", Hex(id).c_str(), NameOf(c).c_str(), V3(p).c_str(), V3(d).c_str(),
            local ? 1 : 0);
    }
    void StopEffect(uint32_t id) override { Log("IModel::StopEffect(%s,%s)", name, Hex(id).c_str()); }
    void StopAllEffects() override { Log("IModel::StopAllEffects(%s)", name); }
    EventSequencer::IEngine* GetEngine() const override { return nullptr; }
    const char* name;
    uint32_t worldId = 77;
    UCOM::Object* modelOwner = nullptr;
    bool hidden = false;
    // The axes are those of the identity and the last row is the position, so the model stands
    // unrotated at (10,20,30).
    bMatrix4 transform{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
    const AttachPoints* attachPoints = nullptr;
    uint32_t key = 0x5EED;
    bool detached = false;
    UCOM::Object* partObject = nullptr;
    bool hasPart = true;
    bool hasAltPart = false;
};

struct RecScenery : ISceneryModel {
    RecScenery(UCOM::Object* owner) : ISceneryModel(owner) {}
    // Reports that there is no matrix and leaves the output untouched, so the caller must not read
    // it after this result.
    bool GetWorldMatrix(bMatrix4*) const override { return false; }
    void Reset() override { Log("ISceneryModel::Reset"); }
    uint32_t GetAnimationKey() const override { return 0xFFFFFFFFu; }
    void Wake() override { Log("ISceneryModel::Wake"); }
    int32_t GetSmackCount() const override { return 0; }
    int32_t GetSmackValue() const override { return 9; }
    bool HasSmackValue() const override { return true; }
};

struct Model {
    UCOM::Object object;
    RecModel model;
    std::unique_ptr<RecScenery> scenery; // added by tests that need the scenery interface
    HMODEL handle = 0;
    // The model is registered in the body, once the member is fully built; the destructor takes it
    // out before the member goes away.
    explicit Model(const char* name) : model(&object, name) { handle = UCOM::RegisterModel(&model); }
    ~Model() { UCOM::UnregisterModel(handle); }
};

} // namespace sw
