/*
 * Stands in for the engine around a race observer, so that a test can run one without vehicles,
 * roads or a HUD. A test fills the world tables, installs the object as the observer services and
 * runs the observer; the queries answer from those tables, and the commands are appended to lists
 * or stored per vehicle for the test to inspect. Lists keep the order and number of calls, while
 * the maps keep just the last value for a handle. Nothing is cleared automatically, so a test that
 * wants to see one step alone empties a list before it.
 */
#pragma once
// Recording observer services for the race-observer tests: every post is kept (and passed on to
// the real queued send when asked, so pumping queue 0 delivers it); bodies, AI poses, opponents,
// triggers and the clock are tables the test fills; the road is one straight segment along +x;
// flashers, sounds, stimuli, AI goals and targets, guidance and pursuit broadcasts are recorded.
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/observers/OutRunObserver.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace obstest {

// A message kept as raw bytes, so it can be read after the original is gone.
struct Posted {
    uint32_t type;
    uint32_t port;
    std::vector<uint8_t> bytes;
    // The bytes are reinterpreted without a check, so the caller must know the type, usually by
    // having filtered with Of. The reference points into this object and lasts no longer than it
    // does.
    template <class T>
    const T& As() const
    {
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

struct Flashed {
    std::string text;
    uint32_t style, icon, mode, list, priority;
};

// The default heading runs along the road's +x direction, so a car counts as driving forwards
// unless a test turns it.
struct AIPose {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 heading{1.0f, 0.0f, 0.0f};
};

class RecordingObserverServices : public GObserverServices {
public:
    // ---- what was done ----
    std::vector<Posted> posts;
    std::vector<std::string> stimuli;
    std::vector<Flashed> flashes;
    std::vector<std::string> sounds;
    std::map<HSIMABLE, uint32_t> goals;
    std::map<HSIMABLE, HSIMABLE> targets; // 0: cleared
    std::map<HSIMABLE, bool> paired;
    std::map<HSIMABLE, bool> pursuitBits;
    std::vector<HSIMABLE> gps; // engaged targets; 0 for a disengage
    std::vector<OLMSG_UpdatePursuit> pursuits;
    std::vector<std::string> toggles; // "toggle KEY icon" / "off KEY"
    std::vector<bool> camera;

    // ---- the world ----
    bool forward = false; // pass posts on to the real queued send
    float now = 1.0f;
    // Results for Random in the order they are drawn; once used up, every further draw is 0.
    std::vector<int> draws;
    size_t nextDraw = 0;
    std::map<HSIMABLE, GObserverBody> bodies;
    std::map<HSIMABLE, AIPose> ais;
    std::map<HSIMABLE, bool> exempt;
    std::map<HSIMABLE, bool> flaggedNav;
    std::vector<GObserverOpponent> opponents;
    HSIMABLE localVehicle = 0;
    GEvent* event = nullptr;
    float winningGap = 300.0f;
    float closeRatio = 0.0f;
    // The road: one straight segment from the origin along +x.
    uint16_t segmentLength = 65535;
    bool onRoad = true;
    // Trigger keys handed out by GetPointKeys; their positions come from triggers.
    std::vector<uint32_t> pickUps, dropOffs;
    std::map<uint32_t, bVector3> triggers;
    std::map<uint32_t, std::string> texts;
    // Counts the successful curve evaluations, which lets a test measure how finely a segment is
    // sampled.
    int evaluations = 0;

    // The copy is taken before forwarding, so it holds the message as the observer built it.
    // Without forward the message stops here and no handler runs.
    void Post(Pellian::Message* message, uint32_t port) override
    {
        Record(message, port);
        if (forward)
            Pellian::PortMessage::Send(message, port, 0);
    }
    void SendNow(Pellian::Message* message, uint32_t port) override
    {
        Record(message, port);
        if (forward)
            Pellian::PortMessage::SendNow(message, port);
    }
    float Now() override { return now; }
    int Random(int range) override
    {
        // A scripted value is wrapped into the range, so 7 with a range of 5 gives 2. A range of 0
        // or less returns 0 but still uses up a draw.
        const int d = nextDraw < draws.size() ? draws[nextDraw++] : 0;
        return range > 0 ? d % range : 0;
    }
    bool GetBody(HSIMABLE v, GObserverBody* out) override
    {
        auto it = bodies.find(v);
        // Handle 0 means no vehicle and has no body, even if a test put an entry there.
        if (v == 0 || it == bodies.end())
            return false;
        *out = it->second;
        return true;
    }
    bool HasVehicleAI(HSIMABLE v) override { return ais.count(v) != 0; }
    // The zero check matters while localVehicle is unset: otherwise handle 0 would pass as the
    // player.
    bool IsPlayerObject(HSIMABLE v) override { return v != 0 && v == localVehicle; }
    void ClearAITarget(HSIMABLE v) override { targets[v] = 0; }
    void SetAITarget(HSIMABLE v, HSIMABLE t) override { targets[v] = t; }
    void SetAIGoal(HSIMABLE v, uint32_t goal) override { goals[v] = goal; }
    bool GetAIPose(HSIMABLE v, bVector3* position, bVector3* heading) override
    {
        auto it = ais.find(v);
        if (it == ais.end())
            return false;
        *position = it->second.position;
        *heading = it->second.heading;
        return true;
    }
    bool GetNavigatorDirection(HSIMABLE v, bVector3* out) override
    {
        // Tested with count first, because indexing would insert a pose and HasVehicleAI would
        // then report an AI that no test added.
        if (!ais.count(v))
            return false;
        *out = ais[v].heading;
        return true;
    }
    bool IsNavigatorOnFlaggedSegment(HSIMABLE v, uint32_t) override { return flaggedNav.count(v) && flaggedNav[v]; }
    void SetNavigatorPaired(HSIMABLE v, bool on) override { paired[v] = on; }
    bool IsAIExempt(HSIMABLE v) override { return exempt.count(v) && exempt[v]; }
    void SetPursuitBits(HSIMABLE v, bool on) override { pursuitBits[v] = on; }
    // The position and direction are ignored: while onRoad is set, every car is on segment 7,
    // however far from it. Distance from the road is left for the observer to judge.
    bool FindRoadSegment(const bVector3&, const bVector3&, GObserverRoadSegment* out) override
    {
        if (!onRoad)
            return false;
        out->id = 7;
        out->length = segmentLength;
        return true;
    }
    bool EvaluateRoadSegment(int segment, float t, bVector3* point, bVector3* tangent) override
    {
        if (segment != 7)
            return false;
        ++evaluations;
        // Converts the segment's length units to metres, 65535 being 1000 m, so t from 0 to 1 runs
        // from the origin to the segment's end.
        const float length = float(double(segmentLength) * OutRunObserver::kSegmentLengthScale);
        *point = bVector3{t * length, 0.0f, 0.0f};
        *tangent = bVector3{1.0f, 0.0f, 0.0f};
        return true;
    }
    void EngageGps(HSIMABLE target) override { gps.push_back(target); }
    // Recorded in the same list as the engagements, so the order of switching on and off can be
    // compared in one go.
    void DisengageGps() override { gps.push_back(0); }
    void SendStimulus(const char* name) override { stimuli.emplace_back(name); }
    float GetWinningGap(IEventParameters*) override { return winningGap; }
    float ReadCloseToWinRatio() override { return closeRatio; }
    const char* Localize(uint32_t key) override
    {
        auto it = texts.find(key);
        if (it != texts.end())
            return it->second.c_str();
        // A key without a text is shown as eight hex digits. The buffer is reused by the next such
        // call on the same thread, so the result must be copied before then, as Flash does by
        // storing a string.
        static thread_local char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", key);
        return hex;
    }
    void Flash(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority) override
    {
        flashes.push_back(Flashed{text, style, icon, mode, list, priority});
    }
    void PlayUISound(const char* name) override { sounds.emplace_back(name); }
    void SetPlayerCameraMode(bool on) override { camera.push_back(on); }
    void SetVisualTreatmentIntensity(float) override {}
    std::vector<uint32_t> GetPointKeys(IEventParameters*, bool drop) override { return drop ? dropOffs : pickUps; }
    bool GetTriggerPosition(uint32_t key, bVector3* position) override
    {
        auto it = triggers.find(key);
        if (it == triggers.end())
            return false;
        *position = it->second;
        return true;
    }
    void ToggleTrigger(uint32_t key, bool icon) override
    {
        // Key 12 with the icon becomes "toggle 12 icon"; keys are written in decimal here, not in
        // hex as for texts.
        toggles.push_back("toggle " + std::to_string(key) + (icon ? " icon" : ""));
    }
    void DeactivateTrigger(uint32_t key) override { toggles.push_back("off " + std::to_string(key)); }
    std::vector<GObserverOpponent> GetOpponents() override { return opponents; }
    HSIMABLE GetLocalPlayerVehicle() override { return localVehicle; }
    GEvent* GetEvent() override { return event; }
    void SendPursuitUpdate(const OLMSG_UpdatePursuit& message) override { pursuits.push_back(message); }

    // A port of 0 matches every port. The result is a set of copies in posting order, unaffected
    // by later posts.
    std::vector<Posted> Of(uint32_t type, uint32_t port = 0) const
    {
        std::vector<Posted> out;
        for (const Posted& p : posts)
            if (p.type == type && (port == 0 || p.port == port))
                out.push_back(p);
        return out;
    }
    // Compares with the hex form that Localize falls back to, so it finds flashes whose key has no
    // entry in texts.
    bool HasFlash(uint32_t textKey) const
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", textKey);
        for (const auto& f : flashes)
            if (f.text == hex)
                return true;
        return false;
    }

private:
    void Record(Pellian::Message* message, uint32_t port)
    {
        Posted p{message->type, port, {}};
        // Copies as many bytes as the message header states, so the fields of the derived message
        // are kept too and not just the base part.
        p.bytes.assign(reinterpret_cast<const uint8_t*>(message), reinterpret_cast<const uint8_t*>(message) + message->size);
        posts.push_back(std::move(p));
    }
};

// A gameplay event object with rounds and participants the test sets.
class ObserverTestEvent : public GEvent {
public:
    // Writes the inherited round and participant fields directly, so no event data has to be
    // loaded. Rounds start at 0.
    ObserverTestEvent(int rounds, std::vector<uint32_t> participants)
    {
        mRoundCount = rounds;
        mCurrentRound = 0;
        mParticipants = std::move(participants);
    }
    void SetRound(int round) { mCurrentRound = round; }
};

} // namespace obstest
