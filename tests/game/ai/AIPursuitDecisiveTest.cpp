// The pursuit against a plain model of its rules: seeded random pursuits (several seeds, a few
// thousand ticks each, one pursuit after another) feed the real pursuit activity, made by the
// activity factory, and the model the same world each tick: which cops see the suspect and how
// long ago, where they are, how fast the suspect drives, whether it hides from cars or from
// helicopters, what it costs the state, cops that join, leave, are destroyed or damaged, cops that
// go inactive. After every tick and every join or leave the two must agree on the state, the meter
// (its value and every one of its fields), the fields the model keeps, the messages sent (type,
// size, port, payload, in order), the statistics reported (name, value, in order), the counted
// statistics, infractions, what the cop manager was told, and what each cop was told. The model
// draws its own copy of the simulation's generator in the order the rules draw (formation choice,
// then the balancing of kinds), so the generator must stay in step with the pursuit's.
// Every pursuit state and every message kind on every port must be reached by some seed.
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/AIPursuitMessages.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIPursuitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The world's stand-ins the test drives.

// A helicopter: a police vehicle of class "CHOPPER" that also answers as a helicopter AI.
struct DpHeliPart : IAIHelicopter {
    // The owner is the object table the part is entered in. DpHeli passes its own, so asking the
    // cop's object for a helicopter AI leads here.
    explicit DpHeliPart(UCOM::Object* owner) : IAIHelicopter(owner) {}
    void SetLift(float) override {}
    float GetLift() const override { return 0.0f; }
    void SetExtraValue(float) override {}
    float GetExtraValue() const override { return 0.0f; }
};
// The base is built before the part, so Table() is ready when heli enters itself. The collection
// name is the same one DpLevelOf compares with to mark helicopter kinds, and the two must stay
// equal.
struct DpHeli : putest::Cop {
    DpHeli() : putest::Cop("cop_hel_fed_01", true), heli(Table()) {}
    DpHeliPart heli;
};

// A cop's vehicle AI that keeps the pursuit it is given and, once the cop has been sent away,
// reports the flee goal.
struct DpVehicleAI : putest::PursuitVehicleAI {
    // The parameter shadows the member: duty(duty) stores the argument. The pointer is borrowed
    // from the cop's own car, which has to live at least as long as this AI.
    DpVehicleAI(UCOM::Object* owner, const putest::CopAI* duty) : putest::PursuitVehicleAI(owner), duty(duty) {}
    // The answer follows the real cop's count of flee orders, which the pursuit itself raises, not
    // the model's. DismissKind mirrors it with its test for a vehicle AI and flees above 0. No
    // code here lowers the count, so a cop that was sent away once goes on reporting the flee
    // goal.
    void GetGoalKey(uint32_t* key) const override
    {
        *key = duty->flees > 0 ? UCrc32::Constant("AIGoalFleePursuit") : 0u;
    }
    const putest::CopAI* duty;
};

// The suspect's record: hidden from cars and from helicopters as the test says.
struct DpPerp : IPerpetrator {
    explicit DpPerp(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return 1.0f; }
    void SetHeat(float) override {}
    void LockHeat(bool) override {}
    bool IsHiddenFromCars() const override { return fromCars; }
    bool IsHiddenFromHelicopter() const override { return fromHelis; }
    float GetLastHitTime() const override { return -1.0f; }
    float GetCooldown() const override { return 0.0f; }
    // DpRunSeed sets both from the scene before each tick. The pursuit reads them through the
    // interface and the model reads them directly, so both work from one value.
    bool fromCars = false, fromHelis = false;
};

// The suspect: a targetable car with the record; driven by a player (it has an entity) or not.
struct DpSuspect : aitest::CarOf<aitest::Body, coptest::Vehicle> {
    // The destructor takes back the address registered here. Suspects are made anew for each
    // pursuit, so an entry left behind would point at a dead object.
    explicit DpSuspect(bool player) : perp(Table()), player(player) { AITarget::RegisterTargetable(this); }
    ~DpSuspect() override { AITarget::UnregisterTargetable(this); }
    // A null entity is what makes the suspect a racer without a player.
    UCOM::Object* GetEntity() override { return player ? Table() : nullptr; }
    DpPerp perp;
    // Must equal DpSetup::player: the pursuit learns it through GetEntity, the model through its
    // setup.
    bool player;
};

struct DpRaceParameters : GRaceParameters {
    bool AllowsCops() override { return allowsCops; }
    // Both ends of the event's heat range answer 1; every other attribute answers 0.
    float GetFloatAttribute(uint32_t key) override
    {
        return key == AIPursuitKeys::kEventStartHeat || key == AIPursuitKeys::kEventMaxHeat ? 1.0f : 0.0f;
    }
    bool allowsCops = true;
};


// A small seeded generator of the test's own (the scenario must not share the simulation's).
struct DpRandom {
    // The added 1 keeps seed 0 from starting at state 0.
    explicit DpRandom(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        // The state advances by a fixed odd step, so it runs through all 64-bit values before it
        // repeats. The shifts and multiplications below mix only the returned copy.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, as many as a float's significand holds. Each result is therefore
    // exact and the largest is (2^24 - 1) / 2^24, still below 1.
    float Unit() { return float(Next() >> 40) / float(1ull << 24); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    // n must be above 0, since the remainder by zero is undefined. Callers that pick among the
    // pursuers check first that there are some.
    int Int(int n) { return int(Next() % uint64_t(n)); }
    // Unit() stays below 1, so p of 1 or more always hits and p of 0 or less never does. The
    // scenario passes rate * dt: at 0.4 per second a step of 1/60 hits with a chance of about
    // 0.0067, which keeps the rate per second the same for every step length.
    bool Chance(float p) { return Unit() < p; }
    uint64_t s;
};

// ---------------------------------------------------------------------------------------------
// The level values the model reads, straight from the records' description the test wrote.

struct DpKind {
    // The same key as a cop's vehicle.key, which is what typeCounts is kept by. BalanceKinds
    // matches the two.
    uint32_t key;
    int32_t count;
    bool heli;
};

// The values for one heat level, in the model's own copy. The pursuit reads the loaded records and
// the model reads the description they were written from, so a value read from the wrong place
// shows up as a disagreement.
struct DpLevel {
    float heliDelay = 0, spawnFirst = 0, spawnLater = 0, hideRate = 0, engage = 0, farCap = 0, cooldownDuration = 0,
          comboWindow = 0, bustSpeed = 0, backupDelay = 0, formationDuration = 0;
    int32_t backupThreshold = 0, waveSize = 0, cooldownKindLimit = 0;
    int32_t callOffLimit = 0, bustedValue = 0, cooldownCopLimit = 0;
    float callOffDecay = 0, keepRadius = 0, nearEvade = 0, farEvade = 0;
    std::vector<DpKind> kinds;                          // the kind table, in order
    std::vector<nrtools::DemoPursuitFormation> formations; // the formation table, in order
};

// The first four helpers search the description's lists, two by layout offset and two by attribute
// key. The first match wins and an entry that is not listed reads as 0.
DpLevel DpLevelOf(const nrtools::DemoPursuitLevelSpec& s)
{
    auto fixedFloat = [&](uint16_t at) {
        for (const auto& [o, v] : s.floats)
            if (o == at)
                return v;
        return 0.0f;
    };
    auto fixedInt = [&](uint16_t at) {
        for (const auto& [o, v] : s.ints)
            if (o == at)
                return v;
        return 0;
    };
    auto keyedFloat = [&](uint32_t key) {
        for (const auto& [k, v] : s.keyedFloats)
            if (k == key)
                return v;
        return 0.0f;
    };
    auto keyedInt = [&](uint32_t key) {
        for (const auto& [k, v] : s.keyedInts)
            if (k == key)
                return v;
        return 0;
    };
    using L = AIPursuitLevelLayout;
    DpLevel l;
    l.heliDelay = fixedFloat(L::kHeliDelay);
    l.spawnFirst = fixedFloat(L::kSpawnDelayFirst);
    l.spawnLater = fixedFloat(L::kSpawnDelayLater);
    l.hideRate = fixedFloat(L::kHideRate);
    l.engage = fixedFloat(L::kEngageRadius);
    l.farCap = fixedFloat(L::kFarEvadeCap);
    l.cooldownDuration = fixedFloat(L::kCooldownDuration);
    l.comboWindow = fixedFloat(L::kComboWindow);
    l.bustSpeed = fixedFloat(L::kBustSpeedLimit);
    l.backupDelay = fixedFloat(L::kBackupDelay);
    l.backupThreshold = fixedInt(L::kBackupThreshold);
    l.waveSize = fixedInt(L::kWaveSize);
    l.formationDuration = fixedFloat(L::kFormationDuration);
    l.cooldownKindLimit = fixedInt(L::kCooldownKindLimit);
    // Helicopter kinds: the helicopter's collection (no kind in these records is based on it).
    for (const auto& k : s.kinds)
        l.kinds.push_back(DpKind{Attrib::StringToKey(k.vehicle), k.count, std::string(k.vehicle) == "cop_hel_fed_01"});
    // The order of the table matters: the weighted choice in Tick walks it from the front.
    l.formations = s.formations;
    l.callOffLimit = keyedInt(AIPursuitKeys::kCallOffLimit);
    l.bustedValue = keyedInt(AIPursuitKeys::kBustedMessageValue);
    l.cooldownCopLimit = keyedInt(AIPursuitKeys::kCooldownCopLimit);
    l.callOffDecay = keyedFloat(AIPursuitKeys::kCallOffDecay);
    l.keepRadius = keyedFloat(AIPursuitKeys::kCooldownKeepRadius);
    l.nearEvade = keyedFloat(AIPursuitKeys::kNearEvade);
    l.farEvade = keyedFloat(AIPursuitKeys::kFarEvade);
    return l;
}

// ---------------------------------------------------------------------------------------------
// The model of the bust/evade meter.

struct DpMeterIn {
    // unseen can be negative: a pursuit starts at -5 and a reset puts it at -2. hidden grows at
    // the level's hide rate, so it need not equal real seconds.
    float dt, unseen, hidden;
    bool over, inCooldown, seen;
    // closest is 100000 when no active, undestroyed cop takes part, which counts as far away in
    // every test of the meter.
    float closest, speed;
    bool raceStatus, allowsPolice, cooldownAllowed;
    int raceType;
    // Borrowed from the model's list of levels for the length of one step.
    const DpLevel* level;
};
// What a step asks of the pursuit. Step changes only the meter's own fields, and RunMeter turns
// these flags into states, messages and orders. enter needs the pursuit to be out of cooldown,
// escaped and resume need it to be in cooldown.
struct DpMeterOut {
    bool resetUnseen = false, enter = false, resume = false, escaped = false, busted = false;
};

struct DpMeter {
    // Set once the arrest is complete and never cleared by the meter. From then on bustTime can
    // only grow.
    bool held = false;
    // evadeLevel stays between -1 (lost) and 0.5 (nearly caught). cooldownProgress is 0 outside a
    // cooldown and between 0.05 and 1 within one.
    float bustTime = 0, cooldownProgress = 0, evadeLevel = 0, confirmTime = 0, timeLeft = 0, hiddenFullTime = 0;

    static float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

    // Folds the three quantities into one number from -1 (getting away) to 1 (arrested). An arrest
    // in progress comes first, then a cooldown, then the evade level.
    float Value(bool disallowed) const
    {
        // The arrest fills in five seconds and closes the gap between evadeLevel and 1. With
        // evadeLevel 0.2 and bustTime 2.5, b is 0.5 and the value is 0.2 + 0.8 * 0.5 = 0.6.
        const float b = std::min(bustTime / 5.0f, 1.0f);
        float v;
        // Traces of arrest time up to 0.03 do not show. The 0.001 that Step leaves where police
        // are not allowed therefore reads as the plain evadeLevel, 0.
        if (bustTime > 0.03f)
            v = evadeLevel + (1.0f - evadeLevel) * b;
        else if (cooldownProgress >= 0.05f)
            v = -1.0f;
        else
            v = evadeLevel;
        // Where cooldown is not allowed the value stops just short of -1. Step relies on it: its
        // test against -0.998 recognises this capped value.
        if (disallowed && v <= -1.0f)
            v = -0.999f;
        return v;
    }

    // One step of the meter. The order counts: arrest time first, then the time towards an escape,
    // then the level for how long the suspect has been out of sight, and last the time left. T is
    // taken before hiddenFullTime changes, so a change made in this step shows in T only from the
    // next one.
    DpMeterOut Step(const DpMeterIn& in)
    {
        DpMeterOut out;
        const DpLevel& L = *in.level;
        const float dt = in.dt;
        const bool disallowed = in.raceStatus && !in.cooldownAllowed;
        const int t = in.raceType;
        // Race types -1 and 3 go on to the normal rules even where police are not allowed. For the
        // listed types the step ends here and leaves confirmTime, timeLeft and hiddenFullTime as
        // they were.
        if (in.raceStatus && !in.allowsPolice && (t == 0 || t == 1 || t == 2 || t == 4 || t == 5)) {
            out.resetUnseen = true;
            cooldownProgress = 0;
            bustTime = 0.001f;
            evadeLevel = 0;
            return out;
        }
        // The default is to fill, and a held arrest always does.
        float s = dt;
        if (!held) {
            // The arrest drains twice as fast as it fills: 4 seconds' worth is gone after 2. It
            // fills only while the suspect counts as seen, the pursuit is not over, the speed is
            // at most bustSpeed and the nearest cop is within 15.
            if (!in.seen || in.over)
                s = -2 * dt;
            else if (in.speed > L.bustSpeed || in.closest > 15.0f)
                s = -2 * dt;
        }
        bustTime = std::max(0.0f, bustTime + s);
        // held guards this test, so busted is reported in exactly one step. Five seconds must be
        // exceeded, not just reached.
        if (!held && !in.over && bustTime > 5.0f) {
            held = true;
            out.busted = true;
        }
        // The time that counts towards an escape. Hiding adds to it, and hiddenFullTime takes off
        // the time spent at the capped value where cooldown is not allowed. Unseen for 20 with 6
        // hidden and nothing to take off gives 26.
        const float T = in.unseen + in.hidden - hiddenFullTime;
        // The time since the last change into or out of cooldown. Both changes need more than 2.5
        // seconds of it, which stops the pursuit flickering between them when sight comes and
        // goes.
        confirmTime += dt;
        // Clearing confirmTime every step keeps it from passing 2.5, so no cooldown can begin. The
        // time spent at the bottom is saved up in hiddenFullTime so that it does not count in T.
        if (disallowed) {
            confirmTime = 0;
            if (Value(true) < -0.998f)
                hiddenFullTime += dt;
        }
        // At 0 a cop sees the suspect right now; below 0 the grace at the start or after a reset
        // is still running. Either way the deduction starts afresh.
        if (in.unseen <= 0)
            hiddenFullTime = 0;
        // The same seven seconds at which Tick stops counting the suspect as seen.
        if (in.unseen > 7.0f) {
            evadeLevel = -1;
            // With T at 26 and a cooldownDuration of 40 this is 0.65. Outside a cooldown it is set
            // back to 0 just below, so the bar starts only in the step after the pursuit has
            // changed state.
            cooldownProgress = T / L.cooldownDuration;
            if (!in.inCooldown) {
                if (confirmTime > 2.5f) {
                    out.enter = true;
                    confirmTime = 0;
                }
                cooldownProgress = 0;
            } else {
                // The floor keeps Value on its cooldown branch, which starts at 0.05.
                if (cooldownProgress < 0.05f)
                    cooldownProgress = 0.05f;
                // The escape comes when T reaches the whole cooldown duration. T already contains
                // the seven seconds before the cooldown began.
                if (cooldownProgress >= 1.0f) {
                    out.escaped = true;
                    cooldownProgress = 1.0f;
                }
            }
        } else {
            if (in.unseen > 0.29f) {
                // Slides from about -0.52 at 0.29 seconds to -1 at 7, where the branch above takes
                // over without a jump. At 3.5 seconds it is -0.5 - 0.25 = -0.75.
                evadeLevel = Clamp(-0.5f - in.unseen * 0.5f / 7.0f, -1.0f, -0.5f);
            } else {
                // Seen within the last 0.29 seconds: 0 unless distance or speed says otherwise.
                evadeLevel = 0;
                const float d = in.closest, nearE = L.nearEvade, farE = L.farEvade;
                if (d > farE)
                    evadeLevel = Clamp(-0.1f - 0.4f * (d - farE) / (std::max(farE + 0.1f, L.farCap) - farE), -0.5f, -0.1f);
                // The nearest cop is close and the suspect not too fast. If nearE were greater
                // than farE both tests could hold, and this later one would decide.
                if (d < nearE && in.speed <= 31.291908f) {
                    // At least 15.1, so the divisor u - 15 below is never 0.
                    const float u = std::max(nearE, 15.1f);
                    // Closeness: 0 at u, 1 at 15 or nearer.
                    const float a = Clamp((u - d) / (u - 15.0f), 0.0f, 1.0f);
                    // Slowness: 1 at bustSpeed or below, 0 from 27.777779 upwards. Between that
                    // and the 31.291908 of the test above only the distance still raises the
                    // level.
                    const float w = Clamp((27.777779f - in.speed) / (27.777779f - L.bustSpeed), 0.0f, 1.0f);
                    // Speed weighs 0.7 and distance 0.3, and the result lies between 0.1 and 0.5.
                    // With both at 0.5 it is 0.5 * 0.4 + 0.1 = 0.3; a crawling suspect with a cop
                    // at 15 gives 0.5.
                    evadeLevel = (0.7f * w + 0.3f * a) * 0.4f + 0.1f;
                }
            }
            if (in.inCooldown) {
                // Unseen for seven seconds or less during a cooldown, the progress shrinks by 7
                // percent a step, whatever the step's length, and stays at 0.05 or more until the
                // cooldown is left.
                cooldownProgress = std::max(0.05f, cooldownProgress * 0.93f);
                // Only now is the cooldown left. Clearing hiddenFullTime gives the next loss of
                // sight a fresh count.
                if (confirmTime > 2.5f) {
                    out.resume = true;
                    confirmTime = 0;
                    hiddenFullTime = 0;
                }
            } else {
                cooldownProgress = 0;
            }
        }
        // A held arrest or an ended pursuit shows no cooldown, whatever the branches above worked
        // out.
        if (held || in.over)
            cooldownProgress = 0;
        // Capped at the duration less seven, because a cooldown starts only after seven seconds
        // unseen. With a duration of 40, T at 26 leaves 14 and T at 3 leaves 33 instead of 37.
        timeLeft = std::min(std::max(0.0f, L.cooldownDuration - T), L.cooldownDuration - 7.0f);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// One cop as the test drives it, and what the model expects it to have been told.

enum DpCopKind { DpCar, DpHeavySuv, DpHelicopter, DpSupport };

// The first half is input that the test invents and gives to both sides. The second half is
// written by the model alone and compared with what the pursuit did to the real cop.
struct DpCop {
    // Declared before vehicleAI so that it is destroyed after it: the AI is built on the car's
    // object table and points into the car's own ai.
    std::unique_ptr<putest::Cop> car;
    std::unique_ptr<putest::PursuitVehicleAI> vehicleAI;
    DpCopKind kind = DpCar;
    // Index into AIPursuit::kCopKindNames. A helicopter is built from its own collection and does
    // not use it.
    int carKind = 0; // index into the five cop kinds
    bool sees = false;
    // Starts high so that a cop that has not seen the suspect cannot pull the pursuit's unseenTime
    // down.
    float sinceSeen = 99.0f;
    // dir is the angle around the suspect, jitter the cop's place between the scene's nearest and
    // farthest distance, from 0 to 1.
    float dir = 0.0f, jitter = 1.0f, height = 0.0f;
    bool attached = false;
    // What the model says the pursuit told it.
    bool near = false;
    // Running totals, not flags. An ended pursuit repeats its flee order each tick, and the
    // repeats must match too.
    int flees = 0, disengages = 0, resumes = 0;
    // The same bits that DpRunSeed puts in the vehicle before the join. A player's arrest clears
    // them.
    uint32_t lights = 0xF000u;
};

// size covers the header as well, so a message without payload has 16, one with 4 bytes 20 and one
// with 8 bytes 24.
struct DpMsg {
    uint32_t type, port, size;
    std::vector<uint8_t> payload; // the bytes after the 16-byte header
    bool operator==(const DpMsg& o) const
    {
        return type == o.type && port == o.port && size == o.size && payload == o.payload;
    }
};

// Copies the raw memory, so T must have no padding, whose bytes would be arbitrary. The uses here
// are a float and pairs of 4-byte fields.
template <class T>
std::vector<uint8_t> DpBytes(const T& v)
{
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The race fields count only with raceStatus set: each rule that reads allowsPolice,
// cooldownAllowed or raceType tests it first. Race type -1 is in no list.
struct DpSetup {
    bool player = false, online = false;
    bool raceStatus = false, allowsPolice = true, cooldownAllowed = true;
    int raceType = -1;
    bool eventRunning = false; // a game status in an event
};

// ---------------------------------------------------------------------------------------------
// The model of one pursuit.

class DpModel {
public:
    // Keeps references to the description and to the cops, so both must outlive the model. The
    // cops are shared on purpose: the test writes their positions and sight, the model writes its
    // expectations into the same entries.
    DpModel(const DpSetup& setup, const nrtools::DemoPursuitSpec& spec, std::vector<DpCop>& cops)
        : S(setup), spec(spec), cops(cops)
    {
        for (const auto& l : spec.levels)
            levels.push_back(DpLevelOf(l));
        for (const auto& c : spec.statisticCosts)
            prices[c.name] = c.cost;
        // Kept in the order of the five names, because the bounty's multipliers are looked up by
        // the same index.
        for (int i = 0; i < 5; ++i)
            copKinds[i] = Attrib::StringToKey(AIPursuit::kCopKindNames[i]);
        // The pursuit starts: it says so at once.
        countsStats = !(S.eventRunning && S.raceStatus && !S.allowsPolice);
        // The level must be chosen before the wave values are read from it. Heat is still 1 here,
        // and SetHeat moves both along later.
        SelectLevel();
        wave = L().waveSize;
        waveThreshold = L().backupThreshold;
        // An immediate message: the activity sends it while it is being made, so it is in the
        // inbox before the first queue is emptied.
        SendNow(MPursuitStarted::kType, AIPursuitPorts::kGameplay, 16, {});
    }

    const DpLevel& L() const { return levels[size_t(levelIndex)]; }
    void SelectLevel()
    {
        // Heat rounds down to a level and is held within the list: 0.5 takes the first level, 11
        // the last one if there are eleven or fewer.
        const int n = int(levels.size());
        levelIndex = std::clamp(int(std::floor(heat)), 0, n - 1);
    }

    // From outside: the heat is fixed.
    void SetHeat(float h)
    {
        const int before = int(heat);
        heat = h;
        // Only a new whole number counts. From 1.2 to 1.9 nothing happens, while from 1 to 0.5 the
        // level and the wave are taken anew. waveUsed is left alone either way.
        if (int(heat) != before) {
            SelectLevel();
            wave = L().waveSize;
            waveThreshold = L().backupThreshold;
        }
    }

    void SuspectJoins(const DpSuspect& s)
    {
        lastSeen = s.body.position;
        targetValid = true;
        // Only a player has infractions and pursuit statistics to start afresh.
        if (S.player) {
            ++clears;
            ++resets;
        }
    }
    void SuspectLeaves()
    {
        // From here Tick does nothing and IsFinished answers true.
        targetValid = false;
        LiveCounts();
    }

    void Join(int i)
    {
        // The order of the steps is the rule under test. Messages and statistics are compared in
        // sequence, so moving one of them makes the lists disagree even with the same contents.
        DpCop& c = cops[size_t(i)];
        const bool heli = c.kind == DpHelicopter, support = c.kind == DpSupport;
        if (heli) {
            // Read before the cop is added below: the flag is 1 only for a helicopter that joins a
            // pursuit with no cops in it.
            const uint8_t flag[4] = {uint8_t(pursuers.empty() ? 1 : 0), 0, 0, 0};
            Queue(MHeliJoinedPursuit::kType, AIPursuitPorts::kGameplay, 20, std::vector<uint8_t>(flag, flag + 4));
        }
        pursuers.push_back(i);
        c.attached = true;
        // Uses the count before this cop is added, so the first three joins outside a cooldown set
        // the short first delay and the fourth sets the later one.
        spawnTimer = copsJoined < 3 && state != IPursuit::Cooldown ? L().spawnFirst : L().spawnLater;
        ++copsJoined;
        if (support) {
            ++supportJoined;
        } else if (heli) {
            ++helisJoined;
        } else {
            ++carsJoined;
        }
        Stat(AIPursuitStats::kTotalCops, float(copsJoined));
        // A support vehicle is told to resume as it joins, and it is tracked apart because it uses
        // up no place in a wave.
        if (support) {
            ++c.resumes;
            ++supportActive;
        }
        // Counted by the vehicle's key. The order in which kinds first join is the order in which
        // BalanceKinds goes through them, and so the order of its draws.
        CountKind(c.car->vehicle.key, 1);
        LiveCounts();
    }

    void Leave(int i, bool destroyed)
    {
        DpCop& c = cops[size_t(i)];
        // Comes before the removal, so the messages and statistics about the destroyed cop precede
        // the new live counts.
        if (destroyed)
            CopDestroyed(c);
        // A helicopter that goes, destroyed or not, restarts the wait for the next one.
        if (c.kind == DpHelicopter)
            heliTimer = L().heliDelay;
        auto at = std::find(pursuers.begin(), pursuers.end(), i);
        if (at != pursuers.end()) {
            pursuers.erase(at);
            c.attached = false;
            if (c.kind == DpSupport) {
                supportActive = std::max(0, supportActive - 1);
            } else if (c.near && countsStats) {
                // Only a cop that once came within the engage radius uses up part of the wave. One
                // that leaves without getting near costs nothing.
                ++waveUsed;
            }
            ++c.disengages;
            CountKind(c.car->vehicle.key, -1);
        }
        // Reported even if the cop was not among the pursuers.
        LiveCounts();
    }

    void Damaged(int i)
    {
        // Where statistics do not count, damage leaves no trace at all, not even in the cost.
        // AddCost and TrafficHit have no such condition.
        if (!countsStats)
            return;
        ++copsDamaged;
        if (cops[size_t(i)].kind == DpHeavySuv)
            ++heavySuvsDamaged;
        increments.push_back(AIPursuitStats::kCopsDamaged);
    }
    void AddCost(int32_t c)
    {
        costTotal += c;
        ++costCount;
    }
    // Only counted. CostToState multiplies by the price when it is asked.
    void TrafficHit() { ++trafficCarsHit; }

    int32_t CostToState() const
    {
        // A name without a price counts as 0.
        auto price = [&](const char* name) {
            auto it = prices.find(name);
            return it != prices.end() ? it->second : 0;
        };
        // Added up in 64 bits and narrowed once at the end, so no product overflows on the way.
        // The bounty is part of the cost: a bounty of 3900 and two damaged cops at a price of 500
        // make 4900. Road blocks and props stay at 0 in this model.
        int64_t total = bounty;
        total += int64_t(helisJoined) * price("pursuit_heli_spawn");
        total += int64_t(roadBlocksDeployed) * price("pursuit_roadblock_deployed");
        total += int64_t(copsDamaged) * price("pursuit_cop_damaged");
        total += int64_t(trafficCarsHit) * price("pursuit_traffic_car_hit");
        total += int64_t(propsDeployed) * price("pursuit_spike_strip_deployed");
        total += int64_t(carsJoined) * price("pursuit_cop_car_deployed");
        total += int64_t(supportJoined) * price("pursuit_support_vehicle_deployed");
        total += costTotal;
        return int32_t(total);
    }

    float MeterValue() const
    {
        // Before a call-off the live meter is shown. From a call-off on it is no longer stepped,
        // and finalMeter takes its place.
        if (!callOffStarted)
            return meter.Value(CooldownDisallowed());
        const float v = finalMeter;
        if (v > 0)
            return v;
        // Doubled so that the shown value reaches -1 exactly where finalMeter reaches -0.5 and the
        // cooldown begins. A finalMeter of -0.3 shows as -0.6.
        if (v > -0.5f)
            return 2 * v;
        return -1.0f;
    }
    float CooldownTimeLeft() const
    {
        if (!callOffStarted)
            return meter.timeLeft;
        // Equals 2 * (finalMeter + 1) * callOffDecay, which is callOffDecay at the start of the
        // cooldown (-0.5) and 0 at the escape (-1).
        return (2 * (finalMeter + 0.5f) + 1) * L().callOffDecay;
    }
    bool IsFinished() const
    {
        if (!targetValid || state == IPursuit::Escaped)
            return true;
        // An arrest, or an end without a call-off, is finished only when the last cop has left. A
        // called-off pursuit without cops goes on until its countdown reaches the escape.
        if (pursuers.empty() && (meter.held || (over && !callOffStarted)))
            return true;
        return false; // no player racer with a finish reason in these worlds
    }

    // One update of `dt` with the suspect `s` as the test placed it.
    void Tick(float dt, const DpSuspect& s)
    {
        // Without a target no timer runs and no random number is drawn.
        if (!targetValid)
            return;
        const bVector3 at = s.body.position;
        // 1-2: whether statistics count; the first wave.
        countsStats = !(S.eventRunning && S.raceStatus && !S.allowsPolice);
        // The constructor has already filled the wave, so this acts only for a level whose wave
        // size is 0.
        if (wave == 0) {
            wave = L().waveSize;
            waveThreshold = L().backupThreshold;
            waveUsed = 0;
        }
        // 4: timers.
        formationTimer -= dt;
        spawnTimer -= dt;
        heliTimer -= dt;
        comboTimer -= dt;
        // Starts at 1 and stops falling once it is below 0. The balancing of kinds therefore waits
        // about a second and then runs every tick.
        if (missionDelay >= 0)
            missionDelay -= dt;
        // 5: the suspect has no tyres to spike. 6: speech is not loaded, so the choice is allowed.
        // 7: the formation choice (no road block here); the formation update's attack is the
        // pursuit's own (`attackTime`, not modelled).
        if (formationTimer <= 0 && attackTime < 0 && !meter.held && !over && !L().formations.empty()) {
            // The first formation with the level's own duration stands unless the weighted choice
            // finds another.
            float duration = L().formationDuration;
            int index = 0;
            // Every second pick is weighted. The picks in between take index 0 and draw no number
            // for the choice, so a wrong parity would put the generators out of step.
            if (formationPicks % 2 == 1) {
                float total = 0;
                for (const auto& e : L().formations)
                    total += e.weight;
                // r is a point along the weights laid end to end. With weights 1 and 3 and a draw
                // of 0.5, r is 2: not below 1, so 1 is taken off, and the remaining 1 is below 3
                // and picks the second entry.
                float r = Draw(1.0f) * total;
                for (const auto& e : L().formations) {
                    if (r < e.weight) {
                        index = e.index;
                        duration = e.duration;
                        break;
                    }
                    r -= e.weight;
                }
            }
            ++formationPicks;
            formationIndex = index;
            // One draw for each pick, after the one for the choice, adds up to 3 seconds. Swapping
            // the two would give each the other's number.
            formationTimer = duration + Draw(3.0f);
        }
        // 8: the balancing of kinds, once the mission delay has run out (a mission status exists).
        if (missionDelay <= 0)
            BalanceKinds(s);
        // 9: sight and distances.
        unseenTime += dt;
        // Stays at 100000 if no cop counts in this tick.
        float nearest = 100000.0f;
        copsInRange = 0;
        for (int i : pursuers) {
            DpCop& c = cops[size_t(i)];
            // Inactive and destroyed cops neither see nor count as near, though they stay among
            // the pursuers.
            if (!c.car->vehicle.active || c.car->damage.destroyed)
                continue;
            // The time grew by dt first and is lowered here to the freshest sighting. A cop that
            // sees the suspect now brings it to 0, and the grace below 0 is left untouched.
            unseenTime = std::min(unseenTime, c.sinceSeen);
            const bVector3 p = c.car->body.position;
            const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            nearest = std::min(nearest, d);
            if (d < L().engage) {
                // Support vehicles do not count towards the wave but can still be marked as near.
                if (c.kind != DpSupport)
                    ++copsInRange;
                // The mark is never taken back. Leave reads it to decide whether the cop used up
                // part of the wave.
                if (state != IPursuit::Cooldown)
                    c.near = true;
            }
        }
        // 10: waves.
        int remaining = wave - waveUsed;
        // A wave always has at least one place left. With 4 of 4 used it grows to 5, and if 3 cops
        // are in range the next test adds 2 more, making 7.
        if (remaining < 1) {
            wave += 1;
            remaining += 1;
        }
        if (copsInRange > remaining)
            wave += copsInRange - remaining;
        // remaining is still the value from before the growth for cops in range. With wave 4, 3
        // used and a threshold of 1 it is 1, and backup is called. Only a chase can call it; in a
        // cooldown nothing happens here.
        if (wave != 0 && state == IPursuit::Pursuing && remaining <= waveThreshold) {
            state = IPursuit::AwaitingBackup;
            backupTimer = L().backupDelay;
        }
        // 11: no road block.
        closestDistance = nearest;
        // 12: backup arrives.
        if (!meter.held && seen && !over && state == IPursuit::AwaitingBackup && backupTimer <= 0) {
            // The condition reads seen as the previous tick left it, since sight is settled only
            // in step 17. The timer too is lowered after this test, in step 14, so backup arrives
            // in the tick after it has run out.
            state = IPursuit::Pursuing;
            wave = L().waveSize;
            waveThreshold = L().backupThreshold;
            waveUsed = 0;
        }
        // 13: length.
        if (state != IPursuit::Cooldown && countsStats) {
            // A cooldown adds nothing to the length. The statistic is reported on every tick that
            // counts.
            pursuitLength += dt;
            Stat(AIPursuitStats::kPursuitLength, pursuitLength);
        }
        // 14: waiting for backup.
        if (state == IPursuit::AwaitingBackup && !meter.held && seen && !over)
            backupTimer = std::max(0.0f, backupTimer - dt);
        // 15: call-off.
        if (CostToState() >= L().callOffLimit && !callOffStarted) {
            // callOffStarted lets this happen once, though the cost stays above the limit
            // afterwards.
            over = true;
            callOffStarted = true;
            // The countdown starts from what the meter shows now, so a suspect who was already
            // evading gets away sooner.
            finalMeter = meter.Value(CooldownDisallowed());
            // The end itself does not depend on the heat, only the message does. Cases with heat
            // 0.5 or 11 would be called off without one.
            if (heat >= 1 && heat <= 10) {
                const uint8_t flag[4] = {1, 0, 0, 0};
                SendNow(MNotifyPursuitCalloff::kType, AIPursuitPorts::kCalledOff, 20, std::vector<uint8_t>(flag, flag + 4));
            }
        }
        if (callOffStarted) {
            // Falls by 1 in callOffDecay seconds, from this very tick. With a decay of 10 and a
            // start at 0.2 the cooldown comes after 7 seconds and the escape after 12.
            finalMeter -= dt / L().callOffDecay;
            if (state != IPursuit::Escaped) {
                // Tested first so that a countdown starting at -1 goes straight to the escape
                // without passing through the cooldown.
                if (finalMeter <= -1)
                    state = IPursuit::Escaped;
                else if (finalMeter <= -0.5f && state != IPursuit::Cooldown)
                    state = IPursuit::Cooldown;
            }
        }
        // 16: an ended pursuit sends its cops away.
        if (over)
            for (int i : pursuers) {
                // Repeated every tick while the pursuit is over, so the cops' flee counts keep
                // rising.
                DpCop& c = cops[size_t(i)];
                if (c.car->vehicle.active && !c.car->damage.destroyed)
                    ++c.flees;
            }
        // 17: seen, hidden.
        seen = unseenTime < 7;
        // Being seen wipes the hidden time and keeps lastSeen on the suspect. After seven seconds
        // without sight lastSeen stands still, and the cooldown measures from it.
        if (seen) {
            hiddenTime = 0;
            lastSeen = at;
        } else if (s.perp.fromCars || s.perp.fromHelis) {
            hiddenTime += L().hideRate * dt;
        }
        // 18: the meter.
        if (!callOffStarted)
            RunMeter(dt, s);
        // 19: the cooldown trim: the manager (which refuses here) is asked once with the cars' class.
        if (state == IPursuit::Cooldown && int(pursuers.size()) > L().cooldownCopLimit) {
            // The state may have turned to cooldown just above, in RunMeter. The first pursuer
            // that is no helicopter gives its class, one request a tick, and the pursuers do not
            // change because the manager refuses.
            for (int i : pursuers)
                if (cops[size_t(i)].kind != DpHelicopter) {
                    dismissKeys.push_back(cops[size_t(i)].car->vehicle.vehicleClass);
                    break;
                }
        }
    }

    // The kinds wanted now: helicopter kinds at their listed counts, the others sharing the
    // allowance in proportion to their counts, rounded; kinds that get 0 are not wanted.
    std::vector<std::pair<uint32_t, int64_t>> WantedKinds() const
    {
        // Helicopters stay out of the sum because they do not share the allowance.
        int64_t sum = 0;
        for (const DpKind& k : L().kinds)
            if (!k.heli)
                sum += k.count;
        // A pursuit of a racer without a player may want at most 3 cars; for a player there is in
        // effect no limit.
        const int64_t cap = S.player ? 2147483645 : 3; // the manager knows of no other live pursuit
        int64_t allowed = state == IPursuit::Cooldown ? std::min<int64_t>(cap, L().cooldownKindLimit)
                                                      : std::min({cap, std::max<int64_t>(wave - waveUsed, 0), sum});
        std::vector<std::pair<uint32_t, int64_t>> wanted;
        for (const DpKind& k : L().kinds) {
            int64_t w = k.count;
            if (!k.heli) {
                // Both the allowance and the sum shrink after each kind, so rounding errors even
                // out and the last kind gets what is left. Counts 2, 1, 1 with 3 allowed: 1.5
                // rounds to 2, then 1 of 2 gives 0.5, which rounds to 1, then 0. The test on sum
                // avoids a division by 0.
                w = sum > 0 ? std::lround(double(allowed) * double(k.count) / double(sum)) : 0;
                allowed -= w;
                sum -= k.count;
            }
            if (w > 0)
                wanted.emplace_back(k.key, w);
        }
        return wanted;
    }

    // Every kind listed in the counts takes part, one whose cars have all left too: a kind short
    // of cars lowers the running total b. A surplus a is kept with the chance b/(a + b): never
    // while the kinds before are short by more than it (the ratio is above 1), never kept when
    // they are short by exactly it (a + b = 0).
    void BalanceKinds(const DpSuspect& s)
    {
        const auto wanted = WantedKinds();
        int64_t b = 0;
        const auto counts = typeCounts;
        for (const auto& [kind, present] : counts) {
            int64_t want = 0;
            for (const auto& [key, n] : wanted)
                if (key == kind)
                    want = n;
            // Positive for a surplus, negative for a shortage.
            const int64_t a = present - want;
            if (a > 0) {
                // For the first kind with a surplus and nothing carried over, b is 0 and so is
                // keep: a car is always sent away. With a and b both 1 keep is 0.5. With a at 1
                // and b at -3 it is 1.5, which no draw reaches.
                const float keep = a + b == 0 ? -INFINITY : float(b) / float(a + b);
                // The draw is made for every surplus, even where keep already settles the matter.
                // Leaving it out would shift all later draws.
                if (Draw(1.0f) >= keep) {
                    // At most two cars of one kind in a tick. After the first dismissal the
                    // remaining kinds wait for the next tick and draw nothing.
                    DismissKind(kind, int(std::min<int64_t>(a, 2)), s);
                    break;
                }
            }
            b += a;
        }
        // No support request is ever served in these worlds: none is active to end.
    }

    // Picks the two best cars of the kind to send away, the farthest with a bonus for those that
    // do not see the suspect. Cars already fleeing and cars that see are counted over all kinds,
    // because both limits hold for the whole pursuit.
    void DismissKind(uint32_t kind, int n, const DpSuspect& s)
    {
        int fleeing = 0, seeing = 0;
        struct Pick {
            int cop = -1;
            float score = 0;
            bool sees = false;
        } best[2];
        const bVector3 at = s.body.position;
        for (int i : pursuers) {
            DpCop& c = cops[size_t(i)];
            if (c.kind == DpHelicopter || c.kind == DpSupport || c.car->damage.destroyed)
                continue;
            // Fleeing is known only through a vehicle AI's goal. A cop without one is not counted
            // here, even after a flee order, and can be picked again.
            if (c.vehicleAI != nullptr && c.flees > 0) { // its vehicle AI flees
                ++fleeing;
                continue;
            }
            const bool sees = c.sinceSeen <= 0;
            seeing += sees ? 1 : 0;
            if (c.car->vehicle.key != kind)
                continue;
            const bVector3 p = c.car->body.position;
            const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
            // A cop that does not see the suspect counts as 40 farther away. To pass the limit
            // below it must be more than 100 away, a seeing one more than 140.
            const float score = std::sqrt(dx * dx + dy * dy + dz * dz) + (sees ? 0.0f : 40.0f);
            if (!(score > 140.0f))
                continue;
            // A tie keeps the cop that joined earlier in front; the former best moves down to
            // second place.
            if (best[0].cop < 0 || score > best[0].score) {
                best[1] = best[0];
                best[0] = Pick{i, score, sees};
            } else if (best[1].cop < 0 || score > best[1].score) {
                best[1] = Pick{i, score, sees};
            }
        }
        // Holds seeing by reference, so the second pick is judged after the first has gone. With
        // three seeing cops the first may leave and the second must stay, which keeps two pairs of
        // eyes on the suspect.
        auto sendAway = [&](const Pick& pick) {
            if (pick.cop < 0)
                return;
            if (pick.sees) {
                if (seeing <= 2) {
                    ++keptSeeing;
                    return;
                }
                --seeing;
                ++sentSeeing;
            }
            ++cops[size_t(pick.cop)].flees;
            ++balanced;
        };
        // Cars already fleeing count against n. With n at 2 and one fleeing only the best pick
        // goes; with n at 1 the second pick never does.
        if (fleeing < n)
            sendAway(best[0]);
        if (fleeing < n - 1)
            sendAway(best[1]);
    }

    void RunMeter(float dt, const DpSuspect& s)
    {
        // The values are given in the order of DpMeterIn's members, so a member inserted there
        // must be inserted here at the same place.
        DpMeterIn in{dt, unseenTime, hiddenTime, over, state == IPursuit::Cooldown, seen, closestDistance,
                     s.vehicle.speed, S.raceStatus, S.allowsPolice, S.cooldownAllowed, S.raceType, &L()};
        const DpMeterOut r = meter.Step(in);
        // The next tick counts on from -2, so sight has to be missing for nine seconds before the
        // suspect counts as lost.
        if (r.resetUnseen)
            unseenTime = -2;
        // The message is queued and arrives after the tick. The wait for the next spawn is
        // shortened to the later delay if it was longer, and the call for backup is dropped.
        if (r.enter) {
            state = IPursuit::Cooldown;
            Queue(MEnterCooldown::kType, AIPursuitPorts::kGameplay, 16, {});
            spawnTimer = std::min(spawnTimer, L().spawnLater);
            backupTimer = 0;
            inCooldown = true;
            if (S.player)
                infractions.emplace_back(64u, 0.0f);
            // Measured from where the suspect was last seen, not from where it is. All pursuers
            // are asked, helicopters, inactive and destroyed cops included.
            for (int i : pursuers) {
                DpCop& c = cops[size_t(i)];
                const bVector3 p = c.car->body.position;
                const float dx = p.x - lastSeen.x, dy = p.y - lastSeen.y, dz = p.z - lastSeen.z;
                if (std::sqrt(dx * dx + dy * dy + dz * dz) > L().keepRadius)
                    ++c.flees;
            }
        }
        if (r.resume) {
            state = IPursuit::Pursuing;
            inCooldown = false;
        }
        if (r.escaped) {
            state = IPursuit::Escaped;
            if (S.player)
                cooldowns.push_back(true);
        }
        // In an online game the meter still holds the arrest, but the state does not change and
        // nothing is sent here.
        if (r.busted && !S.online) {
            state = IPursuit::Busted;
            struct {
                uint32_t who;
                int32_t level;
            } payload{s.GetHandle(), L().bustedValue};
            // For a racer without a player the arrest ends the pursuit, so from the next tick step
            // 16 sends the cops away. For a player it stays open, and the active cops are told to
            // stop with their lights off.
            if (!S.player) {
                over = true;
                ++ended;
                Queue(MPerpBusted::kType, AIPursuitPorts::kRacerBusted, 24, DpBytes(payload));
            } else {
                for (int i : pursuers) {
                    DpCop& c = cops[size_t(i)];
                    if (!c.car->vehicle.active || c.car->damage.destroyed)
                        continue;
                    c.lights &= ~0xF000u;
                    // DpCheck looks for the matching goal on the real cop and then empties the
                    // list.
                    stopShort.push_back(i);
                }
                Queue(MPerpBusted::kType, AIPursuitPorts::kGameplay, 24, DpBytes(payload));
            }
        }
        // Rests on held, not on the state, so it also runs in an online game. It starts in the
        // tick of the arrest, and toNIS lets the message go out once, after more than 3 seconds.
        if (meter.held && S.player) {
            bustedTime += dt;
            if (bustedTime > 3.0f && !toNIS) {
                toNIS = true;
                struct {
                    uint32_t who;
                    int32_t level;
                } payload{s.GetHandle(), L().bustedValue};
                Queue(MPerpBusted::kType, AIPursuitPorts::kNIS, 24, DpBytes(payload));
            }
        }
    }

    // After an action, the queued messages arrive behind the immediate ones.
    void Delivered()
    {
        // To be called after the real event queue has been drained and before the check. Immediate
        // messages are already in arrivals, so the queued ones land behind them as in the inbox.
        arrivals.insert(arrivals.end(), queued.begin(), queued.end());
        queued.clear();
    }

    // Attach the model's generator to the simulation's as it stands now.
    void SyncRandom() { rng = Sim::GetRandom(); }

    // ---- the model's fields ----
    const DpSetup S;
    const nrtools::DemoPursuitSpec& spec;
    // Not a copy: the cops' entries carry the input from the test and the model's expectations
    // back.
    std::vector<DpCop>& cops;
    std::vector<DpLevel> levels;
    std::map<std::string, int32_t> prices;
    uint32_t copKinds[5] = {};
    int levelIndex = 0;
    float heat = 1.0f;
    bool targetValid = false;
    // Indices into cops, in the order of joining. They stay valid because a pursuit only ever
    // appends to that list.
    std::vector<int> pursuers;
    IPursuit::State state = IPursuit::Pursuing;
    bool countsStats = true, over = false, callOffStarted = false, inCooldown = false, seen = true, toNIS = false;
    // With unseenTime at -5 a suspect that no cop has seen yet has twelve seconds before counting
    // as lost.
    float finalMeter = 0, unseenTime = -5, hiddenTime = 0, closestDistance = 100000.0f, pursuitLength = 0;
    float spawnTimer = 0, heliTimer = 10, comboTimer = 0, backupTimer = 0, missionDelay = 1, bustedTime = 0;
    bVector3 lastSeen{0, 0, 0};
    int32_t copsInRange = 0, wave = 0, waveThreshold = 0, waveUsed = 0;
    int32_t comboCount = 1, lastBounty = 0, bounty = 0;
    uint32_t lastCopKind = 0;
    int32_t copsJoined = 0, carsJoined = 0, helisJoined = 0, supportJoined = 0, supportActive = 0;
    int32_t copsDestroyed = 0, heavySuvsDestroyed = 0, copsDamaged = 0, heavySuvsDamaged = 0;
    int32_t trafficCarsHit = 0, costTotal = 0, costCount = 0, roadBlocksDeployed = 0, propsDeployed = 0;
    DpMeter meter;
    // attackTime is copied from the pursuit before each tick of the model. It is the one field
    // taken over and not worked out here.
    float formationTimer = 0, attackTime = -1;
    int32_t formationPicks = 0, formationIndex = 0;
    // In the order in which kinds first joined. A kind that falls to 0 keeps its entry and still
    // takes part in the balancing.
    std::vector<std::pair<uint32_t, int32_t>> typeCounts;
    // Held by value, so drawing from it leaves the simulation's generator where it is.
    SimRandom rng;
    int balanced = 0, sentSeeing = 0, keptSeeing = 0; // the balancing's cops sent away; of those seeing, sent and kept
    // What the world is expected to have heard.
    std::vector<DpMsg> arrivals, queued;
    // Grows for the whole pursuit; the test's cursor remembers how much has been compared.
    std::vector<std::pair<std::string, float>> stats;
    std::vector<std::string> increments;
    std::vector<std::pair<uint32_t, float>> infractions;
    std::vector<bool> cooldowns;
    std::vector<uint32_t> dismissKeys;
    std::vector<int> stopShort; // cops told to stop short (the player's arrest)
    int ended = 0, clears = 0, resets = 0;

private:
    bool CooldownDisallowed() const { return S.raceStatus && !S.cooldownAllowed; }
    // Goes straight to arrivals, ahead of anything queued in the same action.
    void SendNow(uint32_t type, uint32_t port, uint32_t size, std::vector<uint8_t> payload)
    {
        arrivals.push_back(DpMsg{type, port, size, std::move(payload)});
    }
    void Queue(uint32_t type, uint32_t port, uint32_t size, std::vector<uint8_t> payload)
    {
        queued.push_back(DpMsg{type, port, size, std::move(payload)});
    }
    void Stat(const char* name, float v) { stats.emplace_back(name, v); }
    // A uniform draw in [0, range) from the model's copy of the simulation's generator.
    float Draw(float range) { return float(rng.Next16()) * range / 65536.0f; }
    void CountKind(uint32_t kind, int32_t delta)
    {
        for (auto& [k, n] : typeCounts)
            if (k == kind) {
                // Never below 0, and the entry is kept so that the order of the kinds does not
                // change.
                n = std::max(0, n + delta);
                return;
            }
        // A removal for a kind that was never counted adds nothing.
        if (delta > 0)
            typeCounts.emplace_back(kind, delta);
    }

    void LiveCounts()
    {
        if (!countsStats)
            return;
        // Everything that is no helicopter counts as a car, support vehicles too. Both numbers are
        // reported each time, cars first, even if neither has changed.
        int carsNow = 0, helisNow = 0;
        for (int i : pursuers)
            (cops[size_t(i)].kind == DpHelicopter ? helisNow : carsNow) += 1;
        Stat(AIPursuitStats::kCopsInPursuit, float(carsNow));
        Stat(AIPursuitStats::kHelisInPursuit, float(helisNow));
    }

    void CopDestroyed(DpCop& c)
    {
        struct {
            uint32_t who;
            int32_t param;
        } unspawn{c.car->GetHandle(), -666};
        // Sent before the test on statistics, so a destroyed cop is unspawned in every setup.
        SendNow(MUnspawnCop::kType, AIPursuitPorts::kSoundAI, 24, DpBytes(unspawn));
        if (!countsStats)
            return;
        auto it = prices.find("pursuit_cop_destroyed");
        // The price list decides the bounty; 3000 stands in if it has no entry.
        int32_t mine = it != prices.end() ? it->second : 3000;
        // Only a cop with a vehicle AI gets the multiplier of its kind, sets lastCopKind and moves
        // the combo on.
        if (c.vehicleAI != nullptr) {
            lastCopKind = c.car->vehicle.key;
            // The bounty multipliers by kind, in tenths: 3000 x 1.3 is 3900.
            static const int64_t tenths[5] = {10, 11, 12, 13, 14};
            for (int k = 0; k < 5; ++k)
                if (copKinds[k] == lastCopKind)
                    mine = int32_t(int64_t(mine) * tenths[k] / 10);
            // Another cop destroyed while the window is open raises the combo, up to 3; otherwise
            // it starts again at 1. It is only tracked and does not change the bounty here.
            comboCount = comboTimer > 0 ? std::min(comboCount + 1, 3) : 1;
            comboTimer = L().comboWindow;
        }
        lastBounty = mine;
        bounty += mine;
        copsDestroyed += 1;
        // The payload is the bounty of this cop as a float, not the total, and goes out twice, to
        // the front end first.
        const float amount = float(mine);
        Queue(MBountyPointUp::kType, AIPursuitPorts::kFrontEnd, 20, DpBytes(amount));
        Queue(MBountyPointUp::kType, AIPursuitPorts::kGameplay, 20, DpBytes(amount));
        if (c.kind == DpHeavySuv) {
            ++heavySuvsDestroyed;
            Stat(AIPursuitStats::kRhinosDestroyed, float(heavySuvsDestroyed));
        }
        Stat(AIPursuitStats::kCopsDestroyed, float(copsDestroyed));
    }
};

// ---------------------------------------------------------------------------------------------
// The comparison.

bool DpNear(float a, float b) { return std::fabs(a - b) <= 1e-4f + 1e-5f * std::fabs(b); }

struct DpCompare {
    std::ostringstream out;
    int problems = 0;
    template <class A, class B>
    void Eq(const char* what, const A& real, const B& model)
    {
        // Needs only an == and a stream operator from the types. Differences are collected, not
        // stopped at, so a failure shows everything that has drifted apart.
        if (!(real == model)) {
            ++problems;
            out << "  " << what << ": pursuit " << real << ", model " << model << "\n";
        }
    }
    // The allowance grows with the model's value: about 0.0001 near 0 and about 1 at 100000. A NaN
    // on either side fails the comparison and is reported.
    void Close(const char* what, float real, float model)
    {
        if (!DpNear(real, model)) {
            ++problems;
            out << "  " << what << ": pursuit " << real << ", model " << model << "\n";
        }
    }
};

std::string DpDescribe(const DpMsg& m)
{
    std::ostringstream s;
    // Type and port are in hex, size and payload bytes in decimal.
    s << "{type " << std::hex << m.type << " port " << m.port << std::dec << " size " << m.size << " payload";
    for (uint8_t b : m.payload)
        s << ' ' << int(b);
    s << "}";
    return s.str();
}

// How far the messages and statistics have been compared. Those lists grow during a pursuit, so
// each check looks only at the new part, and a new pursuit needs a new cursor because the lists
// are emptied.
struct DpCursor {
    size_t msgs = 0, stats = 0, increments = 0, infractions = 0, cooldowns = 0, dismiss = 0, ended = 0;
};

// Compares everything; describes the differences in `c`.
void DpCheck(DpCompare& c, const AIPursuit& p, DpModel& m, putest::PursuitWorld& world, DpCursor& cur,
             std::vector<DpCop>& cops)
{
    // A view of the pursuit's own fields, read after each action when both sides are at rest.
    const AIPursuit::Fields& f = p.Data();
    c.Eq("state", int(f.state), int(m.state));
    c.Eq("heat", f.heat, m.heat);
    c.Eq("countsStats", f.countsStats, m.countsStats);
    c.Eq("over", f.over, m.over);
    c.Eq("callOffStarted", f.callOffStarted, m.callOffStarted);
    c.Close("finalMeter", f.finalMeter, m.finalMeter);
    c.Eq("inCooldown", f.inCooldown, m.inCooldown);
    c.Eq("seen", f.seen, m.seen);
    c.Close("unseenTime", f.unseenTime, m.unseenTime);
    c.Close("hiddenTime", f.hiddenTime, m.hiddenTime);
    c.Close("lastSeen.x", f.lastSeen.x, m.lastSeen.x);
    c.Close("lastSeen.z", f.lastSeen.z, m.lastSeen.z);
    c.Eq("copsInRange", f.copsInRange, m.copsInRange);
    c.Close("closestDistance", f.closestDistance, m.closestDistance);
    c.Close("pursuitLength", f.pursuitLength, m.pursuitLength);
    c.Eq("wave", f.wave, m.wave);
    c.Eq("waveThreshold", f.waveThreshold, m.waveThreshold);
    c.Eq("waveUsed", f.waveUsed, m.waveUsed);
    c.Close("backupTimer", f.backupTimer, m.backupTimer);
    c.Close("spawnTimer", f.spawnTimer, m.spawnTimer);
    c.Close("heliTimer", f.heliTimer, m.heliTimer);
    c.Close("comboTimer", f.comboTimer, m.comboTimer);
    c.Close("missionDelay", f.missionDelay, m.missionDelay);
    c.Close("bustedTime", f.bustedTime, m.bustedTime);
    c.Eq("comboCount", f.comboCount, m.comboCount);
    c.Eq("lastBounty", f.lastBounty, m.lastBounty);
    c.Eq("bounty", f.bounty, m.bounty);
    c.Eq("lastCopKind", f.lastCopKind, m.lastCopKind);
    c.Eq("copsJoined", f.copsJoined, m.copsJoined);
    c.Eq("carsJoined", f.carsJoined, m.carsJoined);
    c.Eq("helisJoined", f.helisJoined, m.helisJoined);
    c.Eq("supportJoined", f.supportJoined, m.supportJoined);
    c.Eq("supportActive", f.supportActive, m.supportActive);
    c.Eq("copsDestroyed", f.copsDestroyed, m.copsDestroyed);
    c.Eq("heavySuvsDestroyed", f.heavySuvsDestroyed, m.heavySuvsDestroyed);
    c.Eq("copsDamaged", f.copsDamaged, m.copsDamaged);
    c.Eq("heavySuvsDamaged", f.heavySuvsDamaged, m.heavySuvsDamaged);
    c.Eq("trafficCarsHit", f.trafficCarsHit, m.trafficCarsHit);
    c.Eq("costTotal", f.costTotal, m.costTotal);
    c.Eq("costCount", f.costCount, m.costCount);
    c.Eq("pursuers", f.pursuers.size(), m.pursuers.size());
    c.Close("formationTimer", f.formationTimer, m.formationTimer);
    c.Eq("formationPicks", f.formationPicks, m.formationPicks);
    c.Eq("formationIndex", f.formationIndex, m.formationIndex);
    c.Eq("typeCounts", f.typeCounts.size(), m.typeCounts.size());
    // Runs to the shorter length; the sizes were compared just before.
    for (size_t i = 0; i < std::min(f.typeCounts.size(), m.typeCounts.size()); ++i) {
        c.Eq("typeCounts kind", f.typeCounts[i].first, m.typeCounts[i].first);
        c.Eq("typeCounts count", f.typeCounts[i].second, m.typeCounts[i].second);
    }
    // The draws: as many as the model made, leaving the generator where the model's copy is.
    c.Eq("random draws", Sim::GetRandom().calls, m.rng.calls);
    c.Eq("random seed", Sim::GetRandom().seed, m.rng.seed);
    // The meter.
    c.Eq("meter.held", f.meter.held, m.meter.held);
    c.Close("meter.bustTime", f.meter.bustTime, m.meter.bustTime);
    c.Close("meter.cooldownProgress", f.meter.cooldownProgress, m.meter.cooldownProgress);
    c.Close("meter.evadeLevel", f.meter.evadeLevel, m.meter.evadeLevel);
    c.Close("meter.confirmTime", f.meter.confirmTime, m.meter.confirmTime);
    c.Close("meter.timeLeft", f.meter.timeLeft, m.meter.timeLeft);
    c.Close("meter.hiddenFullTime", f.meter.hiddenFullTime, m.meter.hiddenFullTime);
    // The values from here on are computed on request, so they test the accessors on top of the
    // fields they rest on.
    c.Close("GetMeterValue", p.GetMeterValue(), m.MeterValue());
    c.Close("GetCooldownTimeLeft", p.GetCooldownTimeLeft(), m.CooldownTimeLeft());
    c.Eq("CostToState", p.CostToState(), m.CostToState());
    c.Eq("IsFinished", p.IsFinished(), m.IsFinished());
    const IPursuit::Statistics st = p.GetStatistics();
    c.Eq("Statistics.bounty", st.bounty, m.bounty);
    c.Eq("Statistics.copsDeployed", st.copsDeployed, m.carsJoined);
    c.Eq("Statistics.copsDisabled", st.copsDisabled, m.copsDestroyed);
    c.Eq("Statistics.costToState", st.costToState, m.CostToState());
    c.Eq("Statistics.active", st.active, !m.over);
    // Messages, in order.
    const auto& got = world.inbox->got;
    // Runs until both lists are used up, so a message too many and a message too few are each
    // described and not just counted.
    for (; cur.msgs < got.size() || cur.msgs < m.arrivals.size(); ++cur.msgs) {
        if (cur.msgs >= got.size()) {
            ++c.problems;
            c.out << "  message missing: " << DpDescribe(m.arrivals[cur.msgs]) << "\n";
            continue;
        }
        const auto& g = got[cur.msgs];
        // Skips the 16-byte header, which DpMsg does not hold. The min keeps a message shorter
        // than that from running past its end; it then has an empty payload.
        DpMsg real{g.type, g.port, g.size, std::vector<uint8_t>(g.bytes.begin() + std::min<size_t>(16, g.bytes.size()), g.bytes.end())};
        if (cur.msgs >= m.arrivals.size()) {
            ++c.problems;
            c.out << "  message unexpected: " << DpDescribe(real) << "\n";
            continue;
        }
        if (!(real == m.arrivals[cur.msgs])) {
            ++c.problems;
            c.out << "  message " << cur.msgs << ": pursuit " << DpDescribe(real) << ", model "
                  << DpDescribe(m.arrivals[cur.msgs]) << "\n";
        }
    }
    cur.msgs = std::max(got.size(), m.arrivals.size());
    // Statistics, in order.
    const auto& stats = world.gameplay.stats;
    for (; cur.stats < stats.size() || cur.stats < m.stats.size(); ++cur.stats) {
        // The placeholder differs from every real name, so a list that is shorter than the other
        // always shows as a mismatch.
        std::string r = cur.stats < stats.size() ? stats[cur.stats].first : "(none)";
        std::string e = cur.stats < m.stats.size() ? m.stats[cur.stats].first : "(none)";
        const float rv = cur.stats < stats.size() ? stats[cur.stats].second : -1.0f;
        const float ev = cur.stats < m.stats.size() ? m.stats[cur.stats].second : -1.0f;
        if (r != e || !DpNear(rv, ev)) {
            ++c.problems;
            c.out << "  statistic " << cur.stats << ": pursuit " << r << "=" << rv << ", model " << e << "=" << ev << "\n";
        }
    }
    c.Eq("increments", world.gameplay.increments.size(), m.increments.size());
    c.Eq("infractions", world.gameplay.infractions.size(), m.infractions.size());
    for (size_t i = 0; i < std::min(world.gameplay.infractions.size(), m.infractions.size()); ++i)
        c.Eq("infraction kind", world.gameplay.infractions[i].first, m.infractions[i].first);
    c.Eq("infraction clears", world.gameplay.clears, m.clears);
    c.Eq("pursuit stat resets", world.gameplay.resets, m.resets);
    c.Eq("manager: pursuits ended", int(world.cops.ended.size()), m.ended);
    c.Eq("manager: cooldowns started", world.cops.cooldowns.size(), m.cooldowns.size());
    c.Eq("manager: dismiss requests", world.cops.dismissKeys.size(), m.dismissKeys.size());
    if (world.cops.dismissKeys.size() == m.dismissKeys.size() && !m.dismissKeys.empty())
        c.Eq("manager: dismiss class", world.cops.dismissKeys.back(), m.dismissKeys.back());
    // The cops.
    for (size_t i = 0; i < cops.size(); ++i) {
        // Covers cops that have left as well. They stay in the list, so an order given to one
        // after it has gone is noticed.
        DpCop& cop = cops[i];
        const putest::CopAI& ai = cop.car->ai;
        if (ai.near != cop.near || ai.flees != cop.flees || ai.disengages != cop.disengages ||
            ai.resumes != cop.resumes || cop.car->vehicle.lights != cop.lights) {
            ++c.problems;
            c.out << "  cop " << i << " (near, flees, disengages, resumes, lights): pursuit " << ai.near << ' ' << ai.flees
                  << ' ' << ai.disengages << ' ' << ai.resumes << ' ' << cop.car->vehicle.lights << ", model " << cop.near
                  << ' ' << cop.flees << ' ' << cop.disengages << ' ' << cop.resumes << ' ' << cop.lights << "\n";
        }
    }
    // A player's arrest: every cop told to stop short has the goal and started it.
    for (int i : m.stopShort) {
        const putest::CopAI& ai = cops[size_t(i)].car->ai;
        if (ai.goal != UCrc32::Constant("AIGoalStopShort") || ai.applied < 1) {
            ++c.problems;
            c.out << "  cop " << i << " was not told to stop short\n";
        }
    }
    // Emptied so that each arrest is looked at once, in the check after it happened.
    m.stopShort.clear();
}

// ---------------------------------------------------------------------------------------------
// The seeded scenario.

struct DpCase {
    // Seeds the scenario's own generator once for all the pursuits of the case.
    uint32_t seed;
    float heat;
    DpSetup setup;
    bool formations;   // the demo's formation table (else none)
    float costRate;    // cost additions per second
    int32_t costMax;   // largest addition
    // Shared by all pursuits of the seed, not for each of them.
    int ticks;
    float churn = 1.0f; // scales the rates of joins and leaves
};

// What the seeds reached, over all of them.
struct DpReached {
    // Filled from the real pursuit, not from the model, and shared by all seeds: what one case
    // cannot reach another may.
    std::set<int> states;
    std::set<std::pair<int, int>> transitions; // (from, to)
    std::set<std::pair<uint32_t, uint32_t>> messages; // (type, port)
    int balanced = 0, sentSeeing = 0, keptSeeing = 0;   // the balancing's cops sent away; seeing ones sent, kept
};

// The scene the test plays for a while: who sees the suspect, how far the cops are, how fast the
// suspect drives and whether it hides.
struct DpScene {
    int sight = 0; // 0 all see, 1 one sees, 2 none
    float lo = 20, hi = 60;
    float speedLo = 5, speedHi = 20;
    bool hideCars = false, hideHelis = false;
    // At 0 the next tick draws a new scene.
    float left = 0;
};

DpScene DpNextScene(DpRandom& r)
{
    DpScene s;
    // One scene in six is an arrest, two are a loss of sight and three an ordinary chase.
    const int kind = r.Int(6);
    if (kind == 0) { // an arrest in the making: everyone sees, close and slow
        // Distances below the meter's 15 and low speeds let the arrest fill. It needs five seconds
        // and the scene lasts 3 to 9, so some arrests complete and others break off.
        s.sight = 0, s.lo = 3, s.hi = 14, s.speedLo = 0, s.speedHi = 3.5f, s.left = r.Range(3, 9);
    } else if (kind == 1 || kind == 2) { // lost: nobody sees, far, maybe hiding
        // Lasting 4 to 45 seconds, some losses end before the suspect counts as lost, some in the
        // cooldown and some in an escape.
        s.sight = 2, s.lo = 60, s.hi = 400, s.speedLo = 10, s.speedHi = 45;
        s.hideCars = r.Chance(0.5f), s.hideHelis = r.Chance(0.4f), s.left = r.Range(4, 45);
    } else { // a chase at any distance and speed
        s.sight = r.Int(2);
        // The bands lie on different sides of the meter's limits for distance, the last one across
        // several of them.
        const float bands[5][2] = {{3, 14}, {15, 30}, {30, 120}, {120, 300}, {5, 200}};
        const int b = r.Int(5);
        s.lo = bands[b][0], s.hi = bands[b][1];
        const float speeds[3][2] = {{0, 3.9f}, {5, 28}, {28, 45}};
        const int v = r.Int(3);
        s.speedLo = speeds[v][0], s.speedHi = speeds[v][1];
        s.hideCars = r.Chance(0.2f), s.left = r.Range(1, 10);
    }
    return s;
}

// Runs one seed: pursuits one after the other until the ticks are spent. False on the first
// disagreement (described in `why`).
bool DpRunSeed(const DpCase& k, DpReached& reached, std::string* why)
{
    // The model keeps a reference to this description, so it is changed only here, before the
    // world and the model are built from it.
    nrtools::DemoPursuitSpec spec = nrtools::DemoPursuit();
    if (!k.formations)
        for (auto& l : spec.levels)
            l.formations.clear();
    putest::PursuitWorld world(spec);
    if (!world.loaded) {
        *why = "the records did not load";
        return false;
    }
    ai_standins::RecordingMissionStatus mission;
    world.gameplay.mission = &mission;
    world.online.active = k.setup.online;
    putest::RaceStatus race;
    DpRaceParameters parameters;
    putest::GameStatus game;
    // Without a race status the pointer stays unset, which is a case of its own for the pursuit.
    if (k.setup.raceStatus) {
        parameters.allowsCops = k.setup.allowsPolice;
        race.parameters = &parameters;
        race.cooldownAllowed = k.setup.cooldownAllowed;
        race.raceType = k.setup.raceType;
        world.gameplay.race = &race;
    }
    if (k.setup.eventRunning) {
        game.eventMode = 1;
        world.gameplay.game = &game;
    }
    DpRandom r(k.seed);
    // A mixture of step lengths, so rules that depend on dt are tested with more than one.
    const float dts[3] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 20.0f};
    int tick = 0;
    int episode = 0;
    while (tick < k.ticks) {
        ++episode;
        // A fresh world record for this pursuit.
        world.inbox = std::make_unique<putest::Inbox>();
        // The model starts with empty lists, so the world's records have to be empty as well, and
        // before the activity is made: it sends its first message at once.
        world.gameplay.stats.clear();
        world.gameplay.increments.clear();
        world.gameplay.infractions.clear();
        world.gameplay.clears = world.gameplay.resets = 0;
        world.cops.ended.clear();
        world.cops.cooldowns.clear();
        world.cops.dismissKeys.clear();

        // Cops are never erased during a pursuit, since the model's indices and the checks on cops
        // that have left depend on them.
        std::vector<DpCop> cops;
        cops.reserve(256);
        auto suspect = std::make_unique<DpSuspect>(k.setup.player);
        suspect->vehicle.active = true;
        suspect->body.position = bVector3{r.Range(-500, 500), 0.0f, r.Range(-500, 500)};

        // Made through the factory by the hash of the class name, as the game's own activities are
        // asked for.
        Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AIPursuit::kClassName), Sim::Param{});
        if (activity == nullptr) {
            *why = "the activity factory made no pursuit";
            return false;
        }
        std::unique_ptr<AIPursuit> p(static_cast<AIPursuit*>(activity));
        DpModel m(k.setup, spec, cops);
        // Both sides get the heat before the suspect attaches, so the level and the wave agree
        // from the first check.
        p->SetHeat(k.heat);
        m.SetHeat(k.heat);
        if (!p->Attach(static_cast<IAttachable*>(suspect.get()))) {
            *why = "the suspect did not attach";
            return false;
        }
        m.SuspectJoins(*suspect);
        // The real queue is delivered first, then the model's. This order is kept after each
        // action below.
        aitest::Events::Drain();
        m.Delivered();
        // The start's draws (escalation time, heat rise) are not modelled; from here on every draw is.
        m.SyncRandom();
        DpCursor cur;
        int lastState = int(p->Data().state);
        // Compares the two sides and notes which state, change of state and messages the pursuit
        // has reached. It does so even when the comparison fails, and it returns false to end the
        // seed.
        auto check = [&](const char* after) {
            DpCompare c;
            DpCheck(c, *p, m, world, cur, cops);
            for (const auto& g : world.inbox->got)
                reached.messages.insert({g.type, g.port});
            const int now = int(p->Data().state);
            reached.states.insert(now);
            if (now != lastState)
                reached.transitions.insert({lastState, now});
            lastState = now;
            if (c.problems == 0)
                return true;
            std::ostringstream s;
            s << "seed " << k.seed << ", pursuit " << episode << ", tick " << tick << ", after " << after << " (task "
              << p->Data().task << ", target " << (p->GetAITarget() != nullptr && p->GetAITarget()->IsValid()) << "):\n"
              << c.out.str();
            *why = s.str();
            return false;
        };
        if (!check("the start"))
            return false;

        DpScene scene = DpNextScene(r);
        float endIn = -1.0f; // counting down once the pursuit is decided
        // Between 600 and 2399 ticks, unless the pursuit ends first or the seed's ticks run out.
        const int episodeTicks = 600 + r.Int(1800);
        for (int n = 0; n < episodeTicks && tick < k.ticks; ++n, ++tick) {
            const float dt = dts[r.Int(3)];
            // The scene.
            scene.left -= dt;
            if (scene.left <= 0)
                scene = DpNextScene(r);
            // A new speed within the scene's range each tick; the position follows along x only.
            const float speed = r.Range(scene.speedLo, scene.speedHi);
            suspect->vehicle.speed = speed;
            suspect->body.position.x += speed * dt;
            suspect->perp.fromCars = scene.hideCars;
            suspect->perp.fromHelis = scene.hideHelis;
            // Joins.
            if (m.pursuers.size() < 8 && r.Chance(0.4f * k.churn * dt)) {
                DpCop c;
                // Of 20 joins on average 12 are cars, 2 heavy SUVs, 3 helicopters and 3 support
                // vehicles.
                const int what = r.Int(20);
                c.kind = what < 12 ? DpCar : what < 14 ? DpHeavySuv : what < 17 ? DpHelicopter : DpSupport;
                c.carKind = c.kind == DpHeavySuv ? 4 : r.Int(5);
                if (c.kind == DpHelicopter)
                    c.car = std::make_unique<DpHeli>();
                else
                    c.car = std::make_unique<putest::Cop>(AIPursuit::kCopKindNames[c.carKind]);
                if (c.kind == DpHeavySuv)
                    c.car->vehicle.model = "copsuv";
                // The support goal is what makes this cop a support vehicle, so it has to be set
                // before AddCop.
                if (c.kind == DpSupport)
                    c.car->ai.supportGoal = UCrc32::HashString("AIGoalRam");
                // About four in ten cops have no vehicle AI, which reaches the rules that treat
                // them differently: the plain bounty and the flee goal that cannot be seen.
                if (r.Chance(0.6f)) {
                    c.vehicleAI = std::make_unique<DpVehicleAI>(c.car->Table(), &c.car->ai);
                    c.car->vehicle.ai = c.vehicleAI.get();
                }
                c.car->vehicle.lights = 0xF000u;
                c.dir = r.Range(0, 6.2831853f);
                c.jitter = r.Range(0.0f, 1.0f);
                c.height = c.kind == DpHelicopter ? r.Range(20, 60) : r.Range(-1, 1);
                cops.push_back(std::move(c));
                const int i = int(cops.size() - 1);
                DpCop& cop = cops.back();
                cop.car->body.position = suspect->body.position + bVector3{300.0f, cop.height, 0.0f};
                // Taken before the join, because the check below wants exactly one more.
                const int pursuitsBefore = cop.car->ai.pursuits;
                p->AddCop(&cop.car->vehicle);
                m.Join(i);
                aitest::Events::Drain();
                m.Delivered();
                if (cop.car->ai.pursuits != pursuitsBefore + 1 || cop.car->ai.pursuedTarget != p->GetAITarget()) {
                    *why = "seed " + std::to_string(k.seed) + ": a joining cop was not put on the chase";
                    return false;
                }
                if (cop.vehicleAI != nullptr && cop.vehicleAI->pursuit != static_cast<IPursuit*>(p.get())) {
                    *why = "seed " + std::to_string(k.seed) + ": a joining cop's AI was not given the pursuit";
                    return false;
                }
                if (!check("a join"))
                    return false;
            }
            // Leaves (destroyed or not).
            if (!m.pursuers.empty() && r.Chance(0.15f * k.churn * dt)) {
                const int i = m.pursuers[size_t(r.Int(int(m.pursuers.size())))];
                const bool destroyed = r.Chance(0.5f);
                // Set before the cop is detached, so that the pursuit finds it destroyed when it
                // lets it go.
                cops[size_t(i)].car->damage.destroyed = destroyed;
                p->Detach(static_cast<UCOM::IUnknown*>(&cops[size_t(i)].car->vehicle));
                m.Leave(i, destroyed);
                aitest::Events::Drain();
                m.Delivered();
                if (!check(destroyed ? "a destroyed cop" : "a leave"))
                    return false;
            }
            // Damage, costs, traffic, cops going quiet.
            if (!m.pursuers.empty() && r.Chance(0.2f * dt)) {
                const int i = m.pursuers[size_t(r.Int(int(m.pursuers.size())))];
                p->CountCopDamaged(cops[size_t(i)].car.get());
                m.Damaged(i);
            }
            if (r.Chance(k.costRate * dt)) {
                // At least 1 and at most costMax. The cases with large amounts are the ones that
                // can reach the call-off limit.
                const int32_t c = 1 + r.Int(k.costMax);
                p->AddCostToState(c);
                m.AddCost(c);
            }
            if (r.Chance(0.1f * dt)) {
                p->CountTrafficHit();
                m.TrafficHit();
            }
            if (!m.pursuers.empty() && r.Chance(0.05f * dt)) {
                DpCop& c = cops[size_t(m.pursuers[size_t(r.Int(int(m.pursuers.size())))])];
                // Flips, so a cop that went quiet can come back later.
                c.car->vehicle.active = !c.car->vehicle.active;
            }
            // Where the cops are and what they see.
            const int seer = m.pursuers.empty() ? -1 : m.pursuers[size_t(r.Int(int(m.pursuers.size())))];
            for (int i : m.pursuers) {
                DpCop& c = cops[size_t(i)];
                c.sees = scene.sight == 0 || (scene.sight == 1 && i == seer);
                // The same number goes to the real cop below, and the model reads it from this
                // entry.
                c.sinceSeen = c.sees ? 0.0f : c.sinceSeen + dt;
                c.car->ai.sinceSeen = c.sinceSeen;
                const float d = scene.lo + (scene.hi - scene.lo) * c.jitter;
                // Helicopters keep their full height above the suspect, the others half of a small
                // offset. The true distance is therefore a little more than d.
                const float h = c.kind == DpHelicopter ? c.height : c.height * 0.5f;
                c.car->body.position = suspect->body.position + bVector3{d * std::cos(c.dir), h, d * std::sin(c.dir)};
                c.dir += r.Range(-0.05f, 0.05f);
            }
            // The suspect slips away now and then, ending the pursuit.
            if (r.Chance(0.003f * dt)) {
                // The model is told only after the pursuit has let its suspect go, as with every
                // other action here.
                p->Detach(static_cast<IAttachable*>(suspect.get()));
                m.SuspectLeaves();
                aitest::Events::Drain();
                m.Delivered();
                if (!check("the suspect left"))
                    return false;
                break;
            }
            // The tick.
            p->OnTask(p->Data().task, dt);
            // Copied between the pursuit's tick and the model's, because the model's formation
            // choice depends on it.
            m.attackTime = p->Data().attackTime;
            m.Tick(dt, *suspect);
            aitest::Events::Drain();
            m.Delivered();
            if (!check("a tick"))
                return false;
            // The cop manager ends a finished pursuit; an arrest or call-off plays on a little first.
            if (m.IsFinished())
                break;
            // Six seconds leave time for the message that follows a player's arrest after 3, and
            // for the cops to be sent away.
            if (endIn < 0 && (m.meter.held || m.over))
                endIn = 6.0f;
            if (endIn >= 0 && (endIn -= dt) < 0)
                break;
        }
        reached.balanced += m.balanced;
        reached.sentSeeing += m.sentSeeing;
        reached.keptSeeing += m.keptSeeing;
        // The pursuit goes first, while its cops and suspect still exist. The new inbox then takes
        // whatever its end sends, and the queue is drained before the objects go.
        p.reset();
        world.inbox = std::make_unique<putest::Inbox>();
        aitest::Events::Drain();
        cops.clear();
        suspect.reset();
        // No simulation loop runs here: free the task nodes of the objects gone.
        Sim::PurgeAllRemovedTasks();
    }
    return true;
}

// Heat 0.5 and 11 test the ends of the level list, 33 and 987 an online game, and 66 a race
// without cooldown. Case 77 is an event that refuses police, so the meter is reset each tick and
// statistics do not count. Cases 44, 55 and 88 add the large costs. Where churn is not given it is
// 1.
const DpCase kDpCases[] = {
    // seed, heat, {player, online, race status, allows police, cooldown allowed, race type, event},
    // formations, cost rate, cost max, ticks
    {11, 1.0f, {false, false, false, true, true, -1, false}, true, 0.1f, 5000, 5000, 3.0f},
    {22, 2.0f, {true, false, false, true, true, -1, false}, true, 0.1f, 5000, 5000},
    {33, 3.0f, {false, true, false, true, true, -1, false}, true, 0.1f, 5000, 5000},
    {44, 1.0f, {false, false, false, true, true, -1, false}, true, 0.3f, 90000, 5000, 3.0f},
    {55, 11.0f, {true, false, false, true, true, -1, false}, false, 0.3f, 200000, 5000},
    {66, 2.0f, {false, false, true, true, false, -1, false}, true, 0.1f, 5000, 5000},
    {77, 1.0f, {true, false, true, false, true, 1, true}, true, 0.1f, 5000, 2500},
    {88, 4.0f, {true, false, false, true, true, -1, false}, true, 0.2f, 90000, 5000},
    {99, 5.0f, {false, false, false, true, true, -1, false}, false, 0.1f, 5000, 5000, 3.0f},
    {123, 0.5f, {true, false, false, true, true, -1, false}, true, 0.1f, 5000, 5000},
    {321, 1.0f, {false, false, false, true, true, -1, false}, true, 0.1f, 5000, 5000, 6.0f},
    {654, 2.0f, {true, false, false, true, true, -1, false}, false, 0.1f, 5000, 5000, 4.0f},
    {987, 3.0f, {true, true, false, true, true, -1, false}, true, 0.1f, 5000, 5000},
};

} // namespace

TEST(AIPursuitDecisive, SeededPursuitsAgreeWithThePlainModelTickByTick)
{
    // One record for all the seeds, read only after the last has run.
    DpReached reached;
    for (const DpCase& k : kDpCases) {
        SCOPED_TRACE(k.seed);
        std::string why;
        // An expectation that does not stop the test, so the other seeds still run after one
        // disagrees.
        EXPECT_TRUE(DpRunSeed(k, reached, &why)) << why;
    }
    // Every state and every message kind on every port it goes to was reached by some seed.
    const char* names[] = {"Pursuing", "AwaitingBackup", "Cooldown", "Busted", "Escaped"};
    // Relies on the states having the values 0 to 4 in the order of the names.
    for (int s = 0; s < 5; ++s)
        EXPECT_TRUE(reached.states.count(s)) << "no seed reached " << names[s];
    // And the ways between them: backup called and arrived, cooldown entered from either, left
    // again and ended in an escape, arrests from the chase.
    const std::pair<int, int> ways[] = {
        {IPursuit::Pursuing, IPursuit::AwaitingBackup}, {IPursuit::AwaitingBackup, IPursuit::Pursuing},
        {IPursuit::Pursuing, IPursuit::Cooldown},       {IPursuit::AwaitingBackup, IPursuit::Cooldown},
        {IPursuit::Cooldown, IPursuit::Pursuing},       {IPursuit::Cooldown, IPursuit::Escaped},
        {IPursuit::Pursuing, IPursuit::Busted},
    };
    for (const auto& w : ways)
        EXPECT_TRUE(reached.transitions.count(w)) << "no seed went from " << names[w.first] << " to " << names[w.second];
    // Type and port together: the arrest goes to three ports and the bounty to two, and each must
    // have been reached.
    const std::pair<uint32_t, uint32_t> kinds[] = {
        {MPursuitStarted::kType, AIPursuitPorts::kGameplay},
        {MEnterCooldown::kType, AIPursuitPorts::kGameplay},
        {MNotifyPursuitCalloff::kType, AIPursuitPorts::kCalledOff},
        {MHeliJoinedPursuit::kType, AIPursuitPorts::kGameplay},
        {MPerpBusted::kType, AIPursuitPorts::kRacerBusted},
        {MPerpBusted::kType, AIPursuitPorts::kGameplay},
        {MPerpBusted::kType, AIPursuitPorts::kNIS},
        {MUnspawnCop::kType, AIPursuitPorts::kSoundAI},
        {MBountyPointUp::kType, AIPursuitPorts::kFrontEnd},
        {MBountyPointUp::kType, AIPursuitPorts::kGameplay},
    };
    // These show that the balancing was really at work. Without them the two sides could agree
    // simply because no cop was ever sent away.
    EXPECT_GT(reached.balanced, 0) << "no seed had the balancing send a cop away";
    EXPECT_GT(reached.sentSeeing, 0) << "no seed had the balancing send away a cop that sees the suspect";
    EXPECT_GT(reached.keptSeeing, 0) << "no seed had the balancing keep a cop because few see the suspect";
    for (const auto& kp : kinds)
        EXPECT_TRUE(reached.messages.count(kp)) << "no seed sent message type " << std::hex << kp.first << " to port "
                                                << kp.second;
}
