/*
 * Gives the vehicle AI under test its answers from public fields the test fills in, and keeps a
 * text log in each object that the test can search afterwards. RecordingGameplay is the way to the
 * race, mission and game status: it hands out whichever pointers the test stored in it, null until
 * then, and owns none of them. Setters and other commands only write to the log, so they never
 * change what a later query answers. Nothing here empties a log, so a count covers the object's
 * whole life unless the test clears the lines itself.
 */
#pragma once
// Recording stand-ins for the neighbours the vehicle AI asks: gameplay (the race, mission and game
// status and the cop level's car), the render world's zones, the cameras (the active camera) and
// traffic centres, and the police-radio speech. Each records every call with its arguments as a
// line of text and answers from values the test sets. Install them with ScopedSeam.
#include "game/camera/public/ICameras.h"
#include "game/camera/ITrafficCenter.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"
#include "game/speech/public/ISpeech.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace ai_standins {

// Eight upper-case digits, padded with zeros: 255 becomes "0x000000FF". An expected log line has
// to spell keys the same way.
inline std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}
// %g keeps six significant digits and drops trailing zeros: 20.0f logs as "20" and 1234567.0f as
// "1.23457e+06". Values that differ only beyond the sixth digit therefore log the same text.
inline std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// The calls one stand-in heard, in order.
struct Calls {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    // Compares whole lines, arguments included: "FindInstance x" does not count a logged
    // "FindInstance x 1".
    size_t Count(const std::string& line) const
    {
        size_t n = 0;
        for (const std::string& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }
};

// The race status: its race type, race state and racers by simable (null for none).
class RecordingRaceStatus final : public IRaceStatus {
public:
    IRacerInfo* GetRacerInfo(ISimable* racer) override
    {
        // The racer asked for is not part of the line, so the log tells how often this was asked
        // but not for whom.
        calls.Add("GetRacerInfo");
        // The first pair for a simable wins; a second entry for the same one is never reached.
        for (const auto& [simable, info] : racers)
            if (simable == racer)
                return info;
        return nullptr;
    }
    int NotifyRaceBonus(int mode, ISimable*) override
    {
        calls.Add("NotifyRaceBonus " + std::to_string(mode));
        return 0;
    }
    void Abandon() override { calls.Add("Abandon"); }
    int GetRaceType() const override
    {
        calls.Add("GetRaceType");
        return raceType;
    }
    int GetRaceState() const override
    {
        calls.Add("GetRaceState");
        return raceState;
    }
    GRaceParameters* GetRaceParameters() override
    {
        calls.Add("GetRaceParameters");
        return parameters;
    }
    const GRaceSettings* GetRaceSettings() const override
    {
        calls.Add("GetRaceSettings");
        return settings;
    }
    // The master timer: the test advances it (not recorded, it is read every think).
    float GetRaceTime() const override { return raceTime; }
    float raceTime = 0.0f;
    int raceType = -1;
    int raceState = 0;
    GRaceParameters* parameters = nullptr;
    const GRaceSettings* settings = nullptr;
    std::vector<std::pair<ISimable*, IRacerInfo*>> racers;
    // Mutable because the const getters record their calls too.
    mutable Calls calls;
};

class RecordingMissionStatus final : public IMissionStatus {
public:
    uint32_t FindChildKey(const char* name, int kind) override
    {
        calls.Add(std::string("FindChildKey ") + name + " " + std::to_string(kind));
        // The same key answers whatever name and kind were asked; only the log tells the requests
        // apart.
        return missionObject;
    }
    IEventParameters* GetEventParameters() override
    {
        calls.Add("GetEventParameters");
        return mission;
    }
    // The record passed in is neither logged nor stored, so GetEncounterRecord goes on answering
    // from `records` and `defaultRecord`.
    void SetDifficulty(const char* name, const GMissionDifficulty*) override
    {
        calls.Add(std::string("SetDifficulty ") + name);
    }
    void SetMissionLeg(const char* name) override { calls.Add(std::string("SetMissionLeg ") + name); }
    void SetConstraintActive(const char* name, bool on) override
    {
        calls.Add(std::string("SetConstraintActive ") + name + (on ? " on" : " off"));
    }
    void EngageGpsToInstance(const char* target) override { calls.Add(std::string("EngageGpsToInstance ") + target); }
    void EngageGpsToObject(ISimable*) override { calls.Add("EngageGpsToObject"); }
    void DisengageGps() override { calls.Add("DisengageGps"); }
    void SetMinimapTarget(const char* target) override { calls.Add(std::string("SetMinimapTarget ") + target); }
    void ClearMinimapTarget() override { calls.Add("ClearMinimapTarget"); }
    GRuntimeInstance* FindInstance(const char* name, bool alsoTriggers) override
    {
        // The trailing 1 or 0 is alsoTriggers, so a search with triggers and one without are
        // different lines to Count.
        calls.Add(std::string("FindInstance ") + name + (alsoTriggers ? " 1" : " 0"));
        return location;
    }
    const char* GetCharacterDisplayName(uint32_t key) override
    {
        calls.Add("GetCharacterDisplayName " + Hex(key));
        return nullptr;
    }
    // The record stored for the name, else the default record (null while `hasRecords` is false).
    const GMissionDifficulty* GetEncounterRecord(const char* name) const override
    {
        // A null name is allowed here and is logged as "(null)", since a std::string must not be
        // built from a null pointer.
        calls.Add(std::string("GetEncounterRecord ") + (name != nullptr ? name : "(null)"));
        // Checked before the lookup: with `hasRecords` false even a name that has a stored record
        // gets null.
        if (!hasRecords)
            return nullptr;
        if (name != nullptr)
            for (const auto& [recordName, record] : records)
                if (recordName == name)
                    return &record;
        // Both answers point into this object, so they are valid only as long as it lives.
        return &defaultRecord;
    }
    uint32_t missionObject = 0;
    GRuntimeInstance* location = nullptr;
    IEventParameters* mission = nullptr;
    bool hasRecords = true;
    GMissionDifficulty defaultRecord{};
    // Fill this before the code under test asks: adding an entry can move the others in memory and
    // leave pointers already handed out dangling.
    std::vector<std::pair<std::string, GMissionDifficulty>> records;
    mutable Calls calls;
};

class RecordingGameStatus final : public IGameStatus {
public:
    void EndActivity() override { calls.Add("EndActivity"); }
    void BeginActivity() override { calls.Add("BeginActivity"); }
    void SetRestarting(int r) override { calls.Add("SetRestarting " + std::to_string(r)); }
    bool IsRestarting() const override
    {
        calls.Add("IsRestarting");
        return restarting;
    }
    void OnMissionLoaded() override { calls.Add("OnMissionLoaded"); }
    void SetTrafficDensity(uint32_t d) override { calls.Add("SetTrafficDensity " + std::to_string(d)); }
    void SetMissionTrafficPattern(uint32_t k) override { calls.Add("SetMissionTrafficPattern " + Hex(k)); }
    void ClearMissionTrafficPattern() override { calls.Add("ClearMissionTrafficPattern"); }
    uint32_t GetHighwayPattern() const override
    {
        calls.Add("GetHighwayPattern");
        return highwayPattern;
    }
    uint32_t GetHighwayCount() const override
    {
        calls.Add("GetHighwayCount");
        return highwayCount;
    }
    // Logged only: GetHighwayPattern still answers the `highwayPattern` the test set, and the
    // count and the two clears below behave alike.
    void SetHighwayPattern(uint32_t k) override { calls.Add("SetHighwayPattern " + Hex(k)); }
    void SetHighwayCount(uint32_t n) override { calls.Add("SetHighwayCount " + std::to_string(n)); }
    void ClearHighwayPattern() override { calls.Add("ClearHighwayPattern"); }
    void ClearHighwayCount() override { calls.Add("ClearHighwayCount"); }
    int GetEventMode() override
    {
        calls.Add("GetEventMode");
        return eventMode;
    }
    bool restarting = false;
    uint32_t highwayPattern = 0;
    uint32_t highwayCount = 0;
    int eventMode = 0;
    mutable Calls calls;
};

// Gameplay: which status objects exist now, and the vehicle collections that count as the cop
// level's car.
class RecordingGameplay final : public IGameplay {
public:
    IRaceStatus* RaceStatus() override
    {
        calls.Add("RaceStatus");
        return raceStatus;
    }
    IMissionStatus* MissionStatus() override
    {
        calls.Add("MissionStatus");
        return missionStatus;
    }
    IGameStatus* GameStatus() override
    {
        calls.Add("GameStatus");
        return gameStatus;
    }
    bool IsCopLevelCar(uint32_t vehicleKey) override
    {
        calls.Add("IsCopLevelCar " + Hex(vehicleKey));
        // Matches on the exact key; with the set empty, as it starts, no vehicle counts.
        return copLevelCars.count(vehicleKey) != 0;
    }
    void ReportStat(const char* name, float value) override { calls.Add(std::string("ReportStat ") + name + " " + Num(value)); }
    IRaceStatus* raceStatus = nullptr;
    IMissionStatus* missionStatus = nullptr;
    IGameStatus* gameStatus = nullptr;
    std::set<uint32_t> copLevelCars;
    Calls calls;
};

// The render world's zones: axis-aligned boxes in the map plane (z, -x), in the order given.
class RecordingRenderWorld final : public IRenderWorld {
public:
    struct Zone {
        // The address of this member is what FindZone returns and later recognises as `previous`.
        WorldZone zone;
        float minX, minY, maxX, maxY; // map coordinates
    };
    // Walks the matching zones one call at a time: pass null for the first, then the zone just
    // returned. If A, B and C all match, null gives A, A gives B, B gives C and C gives null. The
    // point must already be in map coordinates: world x 10, z 50 is asked as 50, -10.
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override
    {
        calls.Add("FindZone " + Num(x) + " " + Num(y) + " " + std::to_string(type) + (previous ? " after" : ""));
        bool past = previous == nullptr;
        for (const Zone& z : zones) {
            if (!past) {
                // Finds `previous` by address and skips it as well, so the search resumes at the
                // zone after it. A pointer that is not in the list never matches, and the answer
                // is null.
                past = &z.zone == previous;
                continue;
            }
            // The edges are inclusive, so a point on the border shared by two zones lies in both.
            // A box whose minimum exceeds its maximum matches nothing.
            if (z.zone.type == type && x >= z.minX && x <= z.maxX && y >= z.minY && y <= z.maxY)
                return &z.zone;
        }
        return nullptr;
    }
    // Keep the list unchanged during a walk: growing it can move the zones, and the `previous`
    // held by the caller would no longer be found.
    std::vector<Zone> zones;
    Calls calls;
};

// The active camera.
class RecordingCameras final : public ICameras {
public:
    bool GetActiveCamera(bVector3* position, bVector3* forward) override
    {
        calls.Add("GetActiveCamera");
        // Without an active camera the caller's position and forward are left untouched, so only
        // the return value tells whether they were filled.
        if (!active)
            return false;
        *position = cameraPosition;
        *forward = cameraForward;
        return true;
    }
    // Off at first: a test that needs a camera has to switch it on, whereas the traffic centre
    // below follows from the start.
    bool active = false;
    bVector3 cameraPosition{0.0f, 0.0f, 0.0f};
    bVector3 cameraForward{0.0f, 0.0f, 1.0f};
    Calls calls;
};

// A traffic centre following a body at a settable place (none while `following` is false).
class RecordingTrafficCenter final : public ITrafficCenter {
public:
    bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) override
    {
        calls.Add("GetTrafficCenter");
        // As with the camera, the matrix and velocity are written only when the answer is true.
        if (!following)
            return false;
        *matrix = bodyMatrix;
        *velocity = bodyVelocity;
        return true;
    }
    bool following = true;
    bMatrix4 bodyMatrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 bodyVelocity{0.0f, 0.0f, 0.0f};
    Calls calls;
};

// The police-radio speech.
class RecordingSpeech final : public ISpeech {
public:
    // Does not touch `state`: GetSoundAIState changes its answer only when the test sets it.
    void SetRequestedFlow(int flow) override { calls.Add("SetRequestedFlow " + std::to_string(flow)); }
    void OnNisStart() override { calls.Add("OnNisStart"); }
    void ResetFlows() override { calls.Add("ResetFlows"); }
    int GetSoundAIState() override
    {
        calls.Add("GetSoundAIState");
        return state;
    }
    bool IsSpeechLoaded() override
    {
        calls.Add("IsSpeechLoaded");
        return loaded;
    }
    void PlayMoment(uint32_t momentKey, uint32_t lineIndex, bool flag) override
    {
        // Key in hex, index in decimal, then the flag: key 31, index 2 and true log "PlayMoment
        // 0x0000001F 2 on".
        calls.Add("PlayMoment " + Hex(momentKey) + " " + std::to_string(lineIndex) + (flag ? " on" : " off"));
    }
    int state = 0;
    bool loaded = false;
    Calls calls;
};

} // namespace ai_standins
