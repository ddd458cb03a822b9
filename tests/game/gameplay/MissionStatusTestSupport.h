/*
 * Builds one small mission from records in memory and replaces the status's surroundings with a
 * recorder, so that tests can drive a real GMissionStatus and compare what it asks for. SetUp
 * loads the records, installs the services and makes the instances; the test then calls Begin,
 * which creates the status and starts the event. Requests come back as text lines that Take hands
 * out and clears, while stimuli gather in a list of their own. The answers the status receives
 * come from plain fields that a test sets beforehand. TearDown destroys the status before the
 * services are withdrawn.
 */
#pragma once
// What the mission-status and mission-leg tests share: recording mission services (stimuli, route
// guidance, messages, the player, the police, the screen and the HUD), mission parameters the
// services hand out, and a fixture over the activity fixture whose records form one mission: a
// mission activity with its own constraints, two legs whose names overlap, a marker, a trigger
// and records that are neither legs nor constraints.
#include "game/core/UCrc32.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/missions/GMissionConstraint.h"
#include "game/gameplay/missions/GMissionLeg.h"
#include "game/gameplay/missions/GMissionListener.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/missions/GMissionStatusServices.h"
#include "game/script/PostOffice.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GActivityTestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mstest {

using gbtest::Key;
using nrtools::GameplayRecord;

// The mission's parameters: the collection key, the start place and the attributes.
struct MsParameters : GRaceParameters {
    uint32_t GetCollectionKey() override { return key; }
    bVector3 GetStartPosition() override { return start; }
    bVector3 GetStartDirection() override { return direction; }
    Attrib::Gen::gameplay* GetAttributes() override { return attributes; }
    // The services search by this field directly, so a derived type may override GetCollectionKey
    // and still be found under this key.
    uint32_t key = 0;
    bVector3 start{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    // Borrowed: a test that points this to a local has to clear it before that local goes out of
    // scope.
    Attrib::Gen::gameplay* attributes = nullptr;
};

// One stimulus handed to an activity's engine.
struct MsStimulus {
    uint32_t activity;
    uint32_t hash;
    int kind;
    // Compares all three fields, so comparing two lists checks the order, the receiver and the
    // kind at once.
    bool operator==(const MsStimulus& o) const { return activity == o.activity && hash == o.hash && kind == o.kind; }
};

struct MsServices : GMissionStatusServices {
    // Only noted down, like SendNow below: nothing is delivered, so a test sees that a message was
    // sent but not its effect.
    void Post(Pellian::Message* message, uint32_t port) override { Record("Post", message, port); }
    void SendNow(Pellian::Message* message, uint32_t port) override { Record("SendNow", message, port); }
    float GetSimTime() override { return now; }
    void ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind) override
    {
        (void)time;
        // The time is left out of the entry, so comparisons do not depend on it. A null activity
        // is noted as key 0.
        stimuli.push_back({activity != nullptr ? activity->GetKey() : 0, stimulus, kind});
    }
    void ToggleCopCam(int value) override { Log("ToggleCopCam " + std::to_string(value)); }
    IEventParameters* FindMissionParameters(uint32_t key) override
    {
        // The first entry with the key wins. A miss gives null, which leaves the status without
        // parameters.
        for (MsParameters* p : parameters)
            if (p->key == key)
                return p;
        return nullptr;
    }
    bool HasGps() override { return gps; }
    void EngageGpsToObject(ISimable* object, float radius, bool flag1, bool flag2) override
    {
        // Kept apart from the line because the text can't identify the object. Both flags are
        // printed without a space between them, so radius 35 with both set reads "35 11".
        gpsObject = object;
        Log("GpsObject " + Num(radius) + " " + std::to_string(flag1) + std::to_string(flag2));
    }
    void EngageGpsToPoint(const bVector3& point, float radius, bool flag1, bool flag2) override
    {
        Log("GpsPoint " + Num(point.x) + "," + Num(point.y) + "," + Num(point.z) + " " + Num(radius) + " " +
            std::to_string(flag1) + std::to_string(flag2));
    }
    void DisengageGps() override { Log("DisengageGps"); }
    ISimable* GetPlayerObject() override { return player; }
    bool IsPlayerRenderPending() override { return renderPending; }
    HSIMABLE GetFirstPlayerVehicle() override { return playerVehicle; }
    void PlaceOnGround(ISimable* object, const bVector3& p, const bVector3& d) override
    {
        (void)object;
        Log("PlaceOnGround " + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + " " + Num(d.x) + "," + Num(d.y) + "," +
            Num(d.z));
    }
    void ResetPlayerMissionSettings() override { Log("ResetPlayerMissionSettings"); }
    void SetVehicleDamageable(HSIMABLE vehicle, bool on) override
    {
        Log("SetVehicleDamageable " + std::to_string(vehicle) + " " + std::to_string(on));
    }
    void EndAllPursuits() override { Log("EndAllPursuits"); }
    void SetCopSpawnHold(bool hold) override { Log("SetCopSpawnHold " + std::to_string(hold)); }
    bool FindEncounterVehicle(uint32_t nameHash, HSIMABLE* handle) override
    {
        // On a miss the handle is left as the caller had it, so only the return value tells
        // whether the vehicle is known.
        for (const auto& [hash, h] : encounters)
            if (hash == nameHash) {
                *handle = h;
                return true;
            }
        return false;
    }
    void StartVisualEffect(int effect, float intensity, bool flag) override
    {
        Log("VisualEffect " + std::to_string(effect) + " " + Num(intensity) + " " + std::to_string(flag));
    }
    void HoldRendering(int frames) override { Log("HoldRendering " + std::to_string(frames)); }
    void StartUiTimer(int a, int b) override { Log("UiTimer " + std::to_string(a) + " " + std::to_string(b)); }
    void StartUiTimerAlternate(float seconds, int b) override
    {
        Log("UiTimerAlternate " + Num(seconds) + " " + std::to_string(b));
    }
    void ResetFollowCamera(HSIMABLE vehicle) override { Log("ResetFollowCamera " + std::to_string(vehicle)); }
    void ResetHudMissionDisplay() override { Log("ResetHudMissionDisplay"); }

    static std::string Num(float v)
    {
        char b[32];
        // %g drops trailing zeros, so 35.0 becomes "35" and 1.5 stays "1.5"; the expected lines in
        // the tests are written that way.
        std::snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    void Log(const std::string& line) { calls.push_back(line); }
    // "<how> <type name key hex> <port hex> <size> <filter word> <first payload word>".
    void Record(const char* how, Pellian::Message* message, uint32_t port)
    {
        uint32_t word = 0;
        // The payload begins after the 16 header bytes, and a word can be read only if the message
        // is at least 20 bytes long. A message of 16 bytes is logged with 0 instead of reading
        // past its end.
        if (message->size >= 20)
            std::memcpy(&word, reinterpret_cast<const uint8_t*>(message) + 16, 4);
        char b[96];
        std::snprintf(b, sizeof b, "%s %08X %08X %u %u %u", how, message->type, port, message->size, message->filter, word);
        Log(b);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        // The swap leaves the log empty, so the next Take returns only what was called since this
        // one.
        out.swap(calls);
        return out;
    }

    // Stays fixed unless a test changes it; Update in the tests does not move this clock.
    float now = 5.0f;
    bool gps = true;
    bool renderPending = false;
    ISimable* player = nullptr;
    ISimable* gpsObject = nullptr;
    // 0 stands for no player vehicle.
    HSIMABLE playerVehicle = 0;
    // Borrowed pointers: each entry must live as long as a status may search the list.
    std::vector<MsParameters*> parameters;
    std::vector<std::pair<uint32_t, HSIMABLE>> encounters;
    std::vector<MsStimulus> stimuli;
    std::vector<std::string> calls;
};

inline std::string MsHex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The mission data set. The mission "m/mission" lists, in order: its timer "MissionTimer", a
// template constraint, the legs "Leg_Alpha_Beta" (its timer, bounty goal and marker) and
// "Leg_Alpha_Gamma" (its timer "Checkpoint_Gate_02"), the marker "HomeMarker", the trigger "HomeGate",
// a plain state record "HomeState" and a constraint record that has no instance.
class MissionFixture : public gbtest::GbGameplayFixture {
protected:
    static GameplayRecord Named(const std::string& name, const std::string& parent, uint8_t kind, const std::string& shown,
                                bool isTemplate = false)
    {
        GameplayRecord r = Record(name, parent, kind, isTemplate);
        // A record without a shown name carries no "Name" text at all, rather than one with
        // nothing in it.
        if (!shown.empty())
            r.texts.push_back({"Name", shown});
        return r;
    }
    static GameplayRecord Timer(const std::string& name, const std::string& shown, float limit)
    {
        // The parent named here is one of the templates MissionRecords adds, and 7 is the record
        // kind that all the constraints in this set share.
        GameplayRecord r = Named(name, "time_limit", 7, shown);
        r.floats.push_back({"TimeLimit", limit});
        r.texts.push_back({"ConstraintStimulus", "TimeUp"});
        return r;
    }
    static GameplayRecord Bounty(const std::string& name, const std::string& shown, int32_t target)
    {
        GameplayRecord r = Named(name, "bounty_goal", 7, shown);
        // Stored as an integer, although the progress query reports it as a float: 1000 comes back
        // as 1000.0.
        r.ints.push_back({"BountyPointsNeeded", target});
        return r;
    }

    static std::vector<GameplayRecord> MissionRecords()
    {
        std::vector<GameplayRecord> r;
        // The templates go in ahead of the mission's own records that name them as parents.
        r.push_back(Named("mission_leg", "activity", 1, "", true));
        for (const char* kind : {"time_limit", "bounty_goal", "damage_limit", "distance_range_enter"})
            r.push_back(Named(kind, "mission_constraint", 7, "", true));

        GameplayRecord mission = Named("m/mission", "activity", 1, "MainMission");
        mission.ints.push_back({"MissionType", 7});
        // The order matters: the legs are made in this sequence, and "m/leg_ab" before "m/leg_a"
        // is what makes a text found in both names select the first. Reordering them would change
        // which leg the tests expect.
        mission.children = {"m/timer", "m/template_timer", "m/leg_ab", "m/leg_a", "m/home", "m/gate", "m/state",
                            "m/orphan"};
        r.push_back(mission);
        r.push_back(Timer("m/timer", "MissionTimer", 30.0f));
        GameplayRecord templ = Timer("m/template_timer", "TemplateTimer", 9.0f);
        // Timer has no parameter for this. SetUp still makes an instance of the record, so the
        // tests can show that it is the template mark that keeps it from being armed.
        templ.isTemplate = true;
        r.push_back(templ);

        GameplayRecord legAB = Named("m/leg_ab", "mission_leg", 1, "Leg_Alpha_Beta");
        legAB.children = {"m/ab_timer", "m/ab_bounty", "m/ab_marker", "m/ab_damage"};
        r.push_back(legAB);
        r.push_back(Timer("m/ab_timer", "LegTimer", 20.0f));
        r.push_back(Bounty("m/ab_bounty", "LegBounty", 1000));
        r.push_back(Named("m/ab_marker", "marker", 5, "DropMarker"));
        GameplayRecord damage = Named("m/ab_damage", "damage_limit", 7, "LegDamage");
        // No test registers an encounter vehicle of this name, so the damage constraint has a
        // limit but no vehicle.
        damage.texts.push_back({"AIOpponentName", "nobody_here"});
        damage.floats.push_back({"VisualDamageLimit", 0.5f});
        r.push_back(damage);

        GameplayRecord legA = Named("m/leg_a", "mission_leg", 1, "Leg_Alpha_Gamma");
        legA.children = {"m/a_gate"};
        r.push_back(legA);
        r.push_back(Timer("m/a_gate", "Checkpoint_Gate_02", 10.0f));

        GameplayRecord home = Named("m/home", "marker", 5, "HomeMarker");
        home.vectors.push_back({"Position", {1.0f, 2.0f, 3.0f}});
        r.push_back(home);
        // The name shares its beginning with "HomeMarker", which lets the look-up tests show how a
        // marker and a trigger compete for the text "home".
        r.push_back(Named("m/gate", "trigger", 6, "HomeGate"));
        r.push_back(Named("m/state", "state", 3, "HomeState"));
        // SetUp makes no instance for this one, so it can be found as a record but not as a
        // constraint.
        r.push_back(Timer("m/orphan", "OrphanTimer", 1.0f));
        return r;
    }

    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        // If loading fails, SetUp stops here and the test body is skipped. TearDown still runs,
        // and its reset does nothing on the null status.
        ASSERT_TRUE(LoadRecords(MissionRecords()));
        // Installed before any status exists, because a status reaches everything outside the
        // mission through this object.
        GMissionStatus::SetServices(&services);
        mission = Make<GActivity>(Key("m/mission"));
        legAB = Make<GActivity>(Key("m/leg_ab"));
        legA = Make<GActivity>(Key("m/leg_a"));
        for (const char* c : {"m/timer", "m/template_timer", "m/ab_timer", "m/ab_bounty", "m/ab_damage", "m/a_gate"})
            constraints.push_back(Make<GMissionConstraint>(Key(c)));
        home = Make<GMarker>(Key("m/home"));
        dropMarker = Make<GMarker>(Key("m/ab_marker"));
        gate = Make<GTrigger>(Key("m/gate"));
        // The same key as the mission activity's, which is how BeginEvent finds these parameters
        // through the services.
        parameters.key = Key("m/mission");
        services.parameters.push_back(&parameters);
    }
    void TearDown() override
    {
        // The status goes first: its destructor still calls the services and disarms constraints,
        // so both have to exist at that point.
        status.reset();
        GMissionStatus::SetServices(nullptr);
        GbGameplayFixture::TearDown();
    }

    // Null for a name without an instance. Most tests use the result at once, so the name has to
    // be one of the six that SetUp makes.
    GMissionConstraint* Constraint(const char* name) const
    {
        for (GMissionConstraint* c : constraints)
            if (c->GetKey() == Key(name))
                return c;
        return nullptr;
    }
    // A begun mission status.
    GMissionStatus& Begin()
    {
        // The assignment builds the new status before it deletes the old one, so a second call in
        // one test would have two alive for a moment.
        status = std::make_unique<GMissionStatus>();
        status->BeginEvent(mission);
        return *status;
    }
    // Sends a message of the type with an optional payload word at once on the gameplay port.
    static void SendGameplay(uint32_t type, uint32_t size = 16, uint32_t word = 0)
    {
        // Five payload words make 36 bytes with the header, the largest size the tests send. A
        // larger size would claim bytes beyond the struct.
        struct {
            Pellian::Message header;
            uint32_t words[5];
        } m{{type, 0, size, 0}, {word, 0, 0, 0, 0}};
        // Uses the real port and not the recorder, so the message reaches the handlers the status
        // registered before this call returns.
        Pellian::PortMessage::SendNow(&m.header, GameCore::Lua::PostOffice::kGameplayPort);
    }

    MsServices services;
    MsParameters parameters;
    GActivity* mission = nullptr;
    GActivity* legAB = nullptr;
    GActivity* legA = nullptr;
    std::vector<GMissionConstraint*> constraints;
    GMarker* home = nullptr;
    GMarker* dropMarker = nullptr;
    GTrigger* gate = nullptr;
    // Null until Begin; TearDown or the test itself destroys it.
    std::unique_ptr<GMissionStatus> status;
};

} // namespace mstest
