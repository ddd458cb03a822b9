/*
 * Backs the gameplay view interfaces with public fields: a test assigns a field and the matching
 * getter returns it, with no simulation behind it and no field derived from another. The objects
 * form a graph of plain pointers, from the world to its vehicles and race status, from the status
 * to its racers, and from each racer to its vehicle. None of them owns what it points to, so the
 * test must keep every linked object alive while the world is in use. A scripted data interface at
 * the end supplies values that would otherwise come from other interfaces.
 */
#pragma once
// A race world that a test or a benchmark scripts field by field: vehicles, racer records, the
// race status, the game status and a pursuit, installed through Seam<IGameplay>. Nothing here
// is used by the program; it stands in for the gameplay, vehicle and AI layers.
#include "game/data/commands/DALRacerWorld.h"
#include "game/data/dal/DALInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Related fields must be set together by the test: giving an amount in nitrous, for example, does
// not make HasNitrous() true.
class DALScriptedVehicle : public DALLiveVehicle {
public:
    // The lowest 14 bits set, so a new vehicle passes Has() for any mask within them. Clear a bit
    // in interfaces to script a vehicle that lacks that interface.
    static constexpr uint32_t kAll = 0x3FFF;
    uint32_t interfaces = kAll;
    int32_t id = 0;
    // DALRacer's value 1008 accepts only kind 3, so a vehicle left at 0 is passed over or ends
    // that search.
    int32_t listKind = 0;
    float speed = 0.0f;
    bool held = false;
    uint32_t vehicleKey = 0;
    int32_t slot29 = 0, slot40 = 0;
    bool wrecked = false, slot59 = false;
    float speedBreaker = 0.0f;
    int32_t firstSlotState = 0, renderFlag = 0, textureHandle = 0;
    // Gates the marker fields below; they are not reported while this is false.
    bool hasMarker = false;
    float markerX = 0.0f, markerY = 0.0f;
    int32_t markerValue1 = 0, markerValue2 = 0;
    bool specialState = false;
    float position[3] = {};
    bool active = true, disabled = false;
    float engineSpeed = 0.0f, engineSlot3 = 0.0f, engineFullScale = 0.0f;
    float nitrous = 0.0f;
    // Starts true, so a test can tell that SetNitrousOn(false) was called.
    bool nitrousOn = true, hasNitrous = false;
    int32_t nitrousEngageable = 0;
    int32_t gear = 0, transmissionSlot2 = 0, shifting = 0, transmissionSlot13 = 0, shownGear = 0;
    bool inductionOn = false;
    float inductionValue = 0.0f;
    float windowStart = 0.0f, windowWidth = 0.0f;
    bool blown = false, inputSlot20 = true;
    float driverInput = 0.0f, heat = 0.0f;
    bool wrongWay = false, inputPlayerSlot2 = false;
    float damage = 0.0f;
    bool aiPursuitState = false;
    // Not owned. Null means that the vehicle has no pursuit, whatever aiPursuitState says.
    DALPursuitView* pursuit = nullptr;

    // All wanted bits must be present: with interfaces 0x5, a mask of 0x4 passes and 0x6 fails. An
    // empty mask passes.
    bool Has(uint32_t wanted) const override { return (interfaces & wanted) == wanted; }
    int32_t Id() const override { return id; }
    int32_t ListKind() const override { return listKind; }
    float Speed() const override { return speed; }
    bool IsHeld() const override { return held; }
    uint32_t VehicleKey() const override { return vehicleKey; }
    int32_t Slot29() const override { return slot29; }
    int32_t Slot40() const override { return slot40; }
    bool IsWrecked() const override { return wrecked; }
    bool Slot59() const override { return slot59; }
    float SpeedBreakerAmount() const override { return speedBreaker; }
    int32_t FirstSlotState() const override { return firstSlotState; }
    int32_t RenderConnectionFlag() const override { return renderFlag; }
    int32_t TextureInfoHandle() const override { return textureHandle; }
    bool MapMarker(float* x, float* y, int32_t* v1, int32_t* v2) const override
    {
        // Without a marker the four outputs are left untouched; with one, all four pointers are
        // written and must be valid.
        if (!hasMarker)
            return false;
        *x = markerX, *y = markerY, *v1 = markerValue1, *v2 = markerValue2;
        return true;
    }
    bool SpecialState() const override { return specialState; }
    // Writes three floats, so the caller's array must have room for them.
    void Position(float* xyz) const override { xyz[0] = position[0], xyz[1] = position[1], xyz[2] = position[2]; }
    bool IsActive() const override { return active; }
    bool IsDisabled() const override { return disabled; }
    float EngineSpeed() const override { return engineSpeed; }
    float EngineSlot3() const override { return engineSlot3; }
    float EngineFullScale() const override { return engineFullScale; }
    float NitrousAmount() const override { return nitrous; }
    // Changes the vehicle, unlike the const getters around it. No getter returns the flag, so a
    // test reads the field itself.
    void SetNitrousOn(bool on) override { nitrousOn = on; }
    bool HasNitrous() const override { return hasNitrous; }
    int32_t NitrousEngageable() const override { return nitrousEngageable; }
    int32_t Gear() const override { return gear; }
    int32_t TransmissionSlot2() const override { return transmissionSlot2; }
    int32_t IsShifting() const override { return shifting; }
    int32_t TransmissionSlot13() const override { return transmissionSlot13; }
    int32_t ShownGear() const override { return shownGear; }
    bool InductionOn() const override { return inductionOn; }
    float InductionValue() const override { return inductionValue; }
    // Succeeds even if nothing was scripted, giving a window that starts at 0 with width 0.
    bool LaunchWindow(float* start, float* width) const override
    {
        *start = windowStart, *width = windowWidth;
        return true;
    }
    bool EngineBlown() const override { return blown; }
    bool InputSlot20() const override { return inputSlot20; }
    float DriverInputSlot4() const override { return driverInput; }
    float Heat() const override { return heat; }
    bool WrongWay() const override { return wrongWay; }
    bool InputPlayerSlot2() const override { return inputPlayerSlot2; }
    float Damage() const override { return damage; }
    bool AIPursuitState() const override { return aiPursuitState; }
    DALPursuitView* Pursuit() const override { return pursuit; }
};

// One racer record. Link it to a vehicle through simable and add it to a race status's racers, or
// the selectors in DALRacer can't reach it.
class DALScriptedRacer : public DALRacerView {
public:
    const DALLiveVehicle* simable = nullptr;
    float raceSeconds = 0.0f;
    // Selectors 2 to 9 look for positions 1 to 8, so a racer left at 0 is not found by position.
    int32_t position = 0;
    float progress = 0.0f;
    int32_t completedLaps = 0, checkpoints = 0;
    bool finished = false;
    float topSpeed = 0.0f, onlineSpeed = 0.0f, travelled = 0.0f;
    // Four entries, matching the split indexes 0 to 3 that DALRacer accepts; a 0 here reads as a
    // split not yet set.
    float splits[4] = {};
    int32_t splitPositions[4] = {};
    float ninthSplit = 0.0f, distanceValue = 0.0f, observerDistance = 0.0f, float3 = 0.0f, float4 = 0.0f;
    int32_t counter5 = 0, counter6 = 0;
    std::string name;
    // Tested as whole masks: 0x02 alone does not satisfy 0x0A, while 0x20A satisfies both 0x20A
    // and 0x0A.
    uint32_t flags = 0;
    // Give each racer its own key. DALRacer::RacerIndex compares keys, so racers all left at 0
    // would all resolve to index 0.
    uint32_t opponentKey = 0;
    // With the record present by default, value 1043 answers 0 for a new racer; set it to false to
    // make that value fail.
    bool opponentRecord = true, human = false;
    int32_t team = 0, flagWord = 0, pending = 0;

    const DALLiveVehicle* Simable() const override { return simable; }
    float RaceSeconds() const override { return raceSeconds; }
    int32_t FinishingPosition() const override { return position; }
    float Progress() const override { return progress; }
    int32_t CompletedLaps() const override { return completedLaps; }
    int32_t CheckpointCounter() const override { return checkpoints; }
    bool Finished() const override { return finished; }
    float TopSpeed() const override { return topSpeed; }
    float OnlineSpeed() const override { return onlineSpeed; }
    float DistanceTravelled() const override { return travelled; }
    // An index outside 0 to 3 gives 0, the same as an unset split, and never reads past the array.
    float SplitTime(int i) const override { return i >= 0 && i < 4 ? splits[i] : 0.0f; }
    int32_t SplitPosition(int i) const override { return i >= 0 && i < 4 ? splitPositions[i] : 0; }
    float NinthSplitFloat() const override { return ninthSplit; }
    float DistanceValue() const override { return distanceValue; }
    float ObserverDistance() const override { return observerDistance; }
    float FloatValue3() const override { return float3; }
    float FloatValue4() const override { return float4; }
    int32_t Counter5() const override { return counter5; }
    int32_t Counter6() const override { return counter6; }
    // Never null, since it points into the string above; the pointer is good until name is changed
    // or the racer is destroyed.
    const char* Name() const override { return name.c_str(); }
    // Every flag of the mask is set.
    bool HasFlags(uint32_t mask) const override { return (flags & mask) == mask; }
    uint32_t OpponentKey() const override { return opponentKey; }
    bool HasOpponentRecord() const override { return opponentRecord; }
    bool IsHuman() const override { return human; }
    int32_t TeamNumber() const override { return team; }
    int32_t FlagWord() const override { return flagWord; }
    int32_t PendingByte() const override { return pending; }
};

// The per-lap and per-racer values are held once for the whole race, so a test that needs
// different answers for two racers must change the field between calls.
class DALScriptedRaceStatus : public DALRaceStatusView {
public:
    // Order matters: the position in this vector is the racer's index, and selector 1 starts from
    // the second entry. The racers are not owned.
    std::vector<DALScriptedRacer*> racers;
    int32_t raceType = 0, slot5 = 0;
    float masterTime = 0.0f;
    // Set this along with remaining; DALRacer uses the remaining time only when a limit is
    // reported.
    bool timeLimit = false;
    float remaining = 0.0f;
    float lapTime = 0.0f;
    int32_t positionOnLap = 0;
    float behindFastest = 0.0f, bestLap = 0.0f;
    bool onlineTimed = false;
    // A factor of 1 leaves a scaled meter unchanged, so only tests of the scaling need to set it.
    float splitValue = 0.0f, meterFactor = 1.0f;
    bool animating = false, eventParameters = false;
    float eventDistance = 0.0f;

    int32_t RacerCount() const override { return static_cast<int32_t>(racers.size()); }
    const DALRacerView* Racer(int32_t i) const override
    {
        // Out of range gives null, as an entry that is itself null would.
        return i >= 0 && i < RacerCount() ? racers[static_cast<size_t>(i)] : nullptr;
    }
    const DALRacerView* RacerOf(const DALLiveVehicle* simable) const override
    {
        // The null test matters because racers start with a null simable: without it, looking up a
        // null vehicle would return the first unlinked racer. Unlike Racer(), this loop needs
        // every entry to be non-null.
        for (const DALScriptedRacer* racer : racers)
            if (simable != nullptr && racer->simable == simable)
                return racer;
        return nullptr;
    }
    int32_t RaceType() const override { return raceType; }
    int32_t Slot5() const override { return slot5; }
    float MasterTime() const override { return masterTime; }
    bool HasTimeLimit() const override { return timeLimit; }
    float RemainingTime() const override { return remaining; }
    // Ignores both lap and racer, so every combination gives the same time.
    float LapTime(int32_t, int32_t) const override { return lapTime; }
    int32_t PositionOnLap(int32_t, int32_t) const override { return positionOnLap; }
    float TimeBehindFastest(int32_t) const override { return behindFastest; }
    float BestLap(int32_t) const override { return bestLap; }
    bool OnlineTimed() const override { return onlineTimed; }
    float SplitValue(int32_t, int32_t) const override { return splitValue; }
    float MeterFactor(const DALRacerView*) const override { return meterFactor; }
    bool IsAnimating(int32_t) const override { return animating; }
    bool HasEventParameters() const override { return eventParameters; }
    float EventDistance() const override { return eventDistance; }
};

// A pursuit becomes reachable once its address is stored in a vehicle's pursuit field.
class DALScriptedPursuit : public DALPursuitView {
public:
    float meter = 0.0f;
    bool held = false;
    float float1 = 0.0f, float2 = 0.0f, cooldownAttribute = 0.0f, cooldownTimer = 0.0f;
    uint32_t cost = 0;
    float lostSight = 0.0f;
    // Seven entries so that counters 1 to 6 can be used as direct indexes; entry 0 is never
    // returned.
    int32_t counters[7] = {};
    bool activeByte = true, secondByte = false;
    // Not owned, and returned in this order by index.
    std::vector<const DALLiveVehicle*> pursuers;
    const DALLiveVehicle* excluded = nullptr;

    float MeterValue() const override { return meter; }
    bool MeterHeld() const override { return held; }
    float Float1() const override { return float1; }
    float Float2() const override { return float2; }
    float CooldownAttribute() const override { return cooldownAttribute; }
    float CooldownTimer() const override { return cooldownTimer; }
    uint32_t CostToState() const override { return cost; }
    float LostSightTimer() const override { return lostSight; }
    // Checks the range before indexing; 0, 7 or a negative number gives 0, like a counter that was
    // not set.
    int32_t Counter(int n) const override { return n >= 1 && n <= 6 ? counters[n] : 0; }
    bool ActiveByte() const override { return activeByte; }
    bool SecondByte() const override { return secondByte; }
    int32_t PursuerCount() const override { return static_cast<int32_t>(pursuers.size()); }
    const DALLiveVehicle* Pursuer(int32_t i) const override
    {
        return i >= 0 && i < PursuerCount() ? pursuers[static_cast<size_t>(i)] : nullptr;
    }
    const DALLiveVehicle* ExcludedVehicle() const override { return excluded; }
};

// The race world's answers on top of `Base` (the gameplay layer's interface, or a test's scripted
// gameplay that answers the rest).
template <class Base = IGameplay>
class DALScriptedWorldOn : public Base {
public:
    // The first entry is the one that selector 0 treats as the player's vehicle; with no entries
    // that selector finds nobody.
    std::vector<DALLiveVehicle*> players;
    // Indexed by list number 0 to 2; DALRacer's value 1008 reads lists 1 and 2.
    std::vector<const DALLiveVehicle*> lists[3];
    // Null means no race, and DALRacer::SelectRacer then finds nobody.
    DALScriptedRaceStatus* status = nullptr;
    // Independent of status: DALRacer::IsAvailable needs this to be true as well as a race status
    // with the selected racer.
    bool gameStatus = false;
    // Separate from the racers in status. Value 1020 reads this list for event type 4, so a racer
    // needed in both places must be added to both.
    std::vector<const DALRacerView*> gameStatusRacers;
    bool roomNitrous = true;
    // Holds -1 until ReportSpeed() is called, then the latest speed in m/s.
    float reportedSpeed = -1.0f;

    int32_t PlayerVehicleCount() override { return static_cast<int32_t>(players.size()); }
    DALLiveVehicle* PlayerVehicle(int32_t i) override
    {
        return i >= 0 && i < PlayerVehicleCount() ? players[static_cast<size_t>(i)] : nullptr;
    }
    int32_t VehicleListCount(int32_t list) override
    {
        return list >= 0 && list < 3 ? static_cast<int32_t>(lists[list].size()) : 0;
    }
    const DALLiveVehicle* VehicleListEntry(int32_t list, int32_t i) override
    {
        // VehicleListCount() gives 0 for a bad list number, so the condition fails before lists is
        // indexed with it.
        return i >= 0 && i < VehicleListCount(list) ? lists[list][static_cast<size_t>(i)] : nullptr;
    }
    const DALRaceStatusView* LiveRaceStatus() override { return status; }
    bool HasGameStatus() override { return gameStatus; }
    const DALRacerView* GameStatusRacer(int32_t i) override
    {
        return i >= 0 && i < static_cast<int32_t>(gameStatusRacers.size()) ? gameStatusRacers[static_cast<size_t>(i)]
                                                                           : nullptr;
    }
    // The argument is ignored; both settings of it get the same scripted answer.
    bool RoomAllowsNitrous(bool) override { return roomNitrous; }
    void ReportSpeed(float metresPerSecond) override { reportedSpeed = metresPerSecond; }
};
using DALScriptedWorld = DALScriptedWorldOn<>;

// A data-access interface that answers the integer and float values a test gives it (for example
// the event values 3006, 3010 and 3023 in place of the event interface).
class DALScriptedValues : public DALInterface {
public:
    // The index tells the base class which interface this object stands in for.
    explicit DALScriptedValues(int32_t index) : DALInterface(index) {}
    // Keyed by value id. The three arguments of a request are ignored, so an id has one answer for
    // all of them.
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, float> floats;
    bool GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t) override
    {
        auto it = ints.find(id);
        // An id that was not scripted fails and leaves the output alone, which differs from
        // scripting a 0: without 3006, value 1034 returns the lap number with no cap, while a 3006
        // of 0 caps it at 0.
        if (it == ints.end() || out == nullptr)
            return false;
        *out = it->second;
        return true;
    }
    bool GetFloat(int32_t id, float* out, int32_t, int32_t, int32_t) override
    {
        // Looks in floats alone, so an id present only in ints fails here; there is no conversion
        // between the two maps.
        auto it = floats.find(id);
        if (it == floats.end() || out == nullptr)
            return false;
        *out = it->second;
        return true;
    }
};
