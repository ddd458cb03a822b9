#pragma once
// The gameplay layer's objects as the data layer's values and commands read them: an event of the
// race database, the race-now offer, the vehicles of the race with their interfaces, the racer
// records, the race status and the player's pursuit, what the result commands read of an ended
// event, and the race parameters' facts the challenge values and the world map read. Reached through Seam<IGameplay>; every view answers its neutral value (no vehicle, no
// racer, no pursuit) for what its object does not have. Each view is made again on every question,
// so none outlives the object it describes.
#include <cstdint>

class DALPursuitView;

// One event as the event values see it (the race database's parameters of an event or mission).
struct DALEventInfo {
    static constexpr int kNameCapacity = 64;
    bool isMission = false;
    int32_t raceType = -1;       // GRaceParameters::GetRaceType (0..11); -1 for a mission
    int32_t eventKind = 0;       // GRaceParameters::GetEventKind (2 = challenge)
    bool lapped = false;
    int32_t numLaps = 0;
    float totalLength = 0.0f;    // metres, laps included
    bool hasFloat1971712065 = false;
    float float1971712065 = 0.0f;
    bool flag1788505947 = false;
    bool flag239599203 = false;
    bool flag957933705 = false;
    int32_t value8 = 0;
    int32_t value14 = -1;
    uint32_t value28 = 0;
    char value28Text[kNameCapacity] = {}; // value 28 as the text the "_LC" name key is made of
    char name[kNameCapacity] = {}; // value 7: the event's (or mission's) name
};

// What the race-now manager offers the player.
struct DALOfferedEvent {
    enum Kind : int32_t { kNone = 0, kMission = 1, kRace = 2, kShowroom = 3 };
    int32_t kind = kNone;
    int32_t raceType = 0;
    uint32_t value28 = 0;
    char showroomName[64] = {};
};

// One vehicle in the world and the interfaces its simulation object offers. A getter of an
// interface the vehicle does not have answers its neutral value; callers test Has first.
class DALLiveVehicle {
public:
    enum Interface : uint32_t {
        kIVehicle = 1u << 0,
        kIEngine = 1u << 1,
        kITransmission = 1u << 2,
        kIInductable = 1u << 3,
        kIRaceEngine = 1u << 4,
        kIEngineDamage = 1u << 5,
        kIInput = 1u << 6,
        kIPerpetrator = 1u << 7,
        kIHumanAI = 1u << 8,
        kIInputPlayer = 1u << 9,
        kIChassis = 1u << 10,
        kIDamageable = 1u << 11,
        kIRigidBody = 1u << 12,
        kIVehicleAI = 1u << 13,
    };
    virtual ~DALLiveVehicle() = default;

    // True when the vehicle has every interface of `interfaces`.
    virtual bool Has(uint32_t interfaces) const { (void)interfaces; return false; }
    virtual int32_t Id() const { return -1; }            // IVehicle slot 7
    virtual int32_t ListKind() const { return 0; }       // the vehicle list's kind (3: a damageable target)

    // ---- IVehicle ----
    virtual float Speed() const { return 0.0f; }         // slot 47, m/s (signed)
    virtual bool IsHeld() const { return false; }        // slot 9: held at the start line
    virtual uint32_t VehicleKey() const { return 0; }    // slot 27
    virtual int32_t Slot29() const { return 0; }
    virtual int32_t Slot40() const { return 0; }
    virtual bool IsWrecked() const { return false; }     // slot 42
    virtual bool Slot59() const { return false; }
    virtual float SpeedBreakerAmount() const { return 0.0f; } // the vehicle's slot 22
    virtual int32_t FirstSlotState() const { return 0; } // state of the first entry of its per-slot list
    virtual int32_t RenderConnectionFlag() const { return 0; }
    virtual int32_t TextureInfoHandle() const { return 0; }
    // The vehicle's map marker: position and its two integer values; false without a marker.
    virtual bool MapMarker(float* x, float* y, int32_t* value1, int32_t* value2) const
    {
        (void)x, (void)y, (void)value1, (void)value2;
        return false;
    }
    virtual bool SpecialState() const { return false; }  // the state an online P2P racer's vehicle reports
    virtual void Position(float* xyz) const { xyz[0] = xyz[1] = xyz[2] = 0.0f; } // IRigidBody
    // Police vehicles of a pursuer list.
    virtual bool IsActive() const { return false; }
    virtual bool IsDisabled() const { return false; }

    // ---- IEngine ----
    virtual float EngineSpeed() const { return 0.0f; }        // slot 1
    virtual float EngineSlot3() const { return 0.0f; }
    virtual float EngineFullScale() const { return 0.0f; }    // slot 4
    virtual float NitrousAmount() const { return 0.0f; }      // slot 9
    virtual void SetNitrousOn(bool on) { (void)on; }          // slot 10
    virtual bool HasNitrous() const { return false; }         // slot 14
    virtual int32_t NitrousEngageable() const { return 0; }   // slot 15
    // ---- ITransmission ----
    virtual int32_t Gear() const { return 0; }                // slot 1
    virtual int32_t TransmissionSlot2() const { return 0; }
    virtual int32_t IsShifting() const { return 0; }          // slot 5
    virtual int32_t TransmissionSlot13() const { return 0; }
    virtual int32_t ShownGear() const { return 0; }           // slot 14
    // ---- IInductable ----
    virtual bool InductionOn() const { return false; }        // slot 1
    virtual float InductionValue() const { return 0.0f; }     // slot 3
    // ---- IRaceEngine: the launch window, false when the engine gives none ----
    virtual bool LaunchWindow(float* start, float* width) const { (void)start, (void)width; return false; }
    // ---- the rest ----
    virtual bool EngineBlown() const { return false; }        // IEngineDamage slot 1
    virtual bool InputSlot20() const { return false; }        // IInput slot 20 (input enabled)
    virtual float DriverInputSlot4() const { return 0.0f; }   // IInput slot 4 of the driver
    virtual float Heat() const { return 0.0f; }               // IPerpetrator slot 1
    virtual bool WrongWay() const { return false; }           // IHumanAI slot 8
    virtual bool InputPlayerSlot2() const { return false; }
    virtual float Damage() const { return 0.0f; }             // IDamageable slot 5
    // ---- vehicle AI (IVehicle slot 55) ----
    virtual bool AIPursuitState() const { return false; }     // AI slot 93
    virtual DALPursuitView* Pursuit() const { return nullptr; } // AI slot 48
};

// One racer record (GRacerInfo).
class DALRacerView {
public:
    virtual ~DALRacerView() = default;
    // The racer's simulation object (GetSimable); null when it is gone.
    virtual const DALLiveVehicle* Simable() const { return nullptr; }
    virtual float RaceSeconds() const { return 0.0f; }   // GRaceTimer::GetSeconds
    virtual int32_t FinishingPosition() const { return 0; }
    virtual float Progress() const { return 0.0f; }      // laps as a fraction
    virtual int32_t CompletedLaps() const { return 0; }
    virtual int32_t CheckpointCounter() const { return 0; }
    virtual bool Finished() const { return false; }
    virtual float TopSpeed() const { return 0.0f; }      // m/s
    virtual float OnlineSpeed() const { return 0.0f; }   // m/s
    virtual float DistanceTravelled() const { return 0.0f; }
    virtual float SplitTime(int index) const { (void)index; return 0.0f; }         // 0..3
    virtual int32_t SplitPosition(int index) const { (void)index; return 0; }      // 0..3
    virtual float NinthSplitFloat() const { return 0.0f; }
    virtual float DistanceValue() const { return 0.0f; }
    virtual float ObserverDistance() const { return 0.0f; } // kept by the OutRun and highway-battle observers
    virtual float FloatValue3() const { return 0.0f; }
    virtual float FloatValue4() const { return 0.0f; }
    virtual int32_t Counter5() const { return 0; }
    virtual int32_t Counter6() const { return 0; }
    virtual const char* Name() const { return ""; }
    virtual bool HasFlags(uint32_t flags) const { (void)flags; return false; }
    // The opponent key (0: keyless) and whether the racer has an opponent record.
    virtual uint32_t OpponentKey() const { return 0; }
    virtual bool HasOpponentRecord() const { return false; }
    virtual bool IsHuman() const { return false; }
    virtual int32_t TeamNumber() const { return 0; }
    virtual int32_t FlagWord() const { return 0; }
    virtual int32_t PendingByte() const { return 0; }
};

// The race status (IRaceStatus) and its racer records, by slot.
class DALRaceStatusView {
public:
    virtual ~DALRaceStatusView() = default;
    virtual int32_t RacerCount() const { return 0; }
    virtual const DALRacerView* Racer(int32_t index) const { (void)index; return nullptr; }
    // GetRacerInfo of a simulation object; null when it has no record.
    virtual const DALRacerView* RacerOf(const DALLiveVehicle* simable) const { (void)simable; return nullptr; }
    virtual int32_t RaceType() const { return -1; }        // 2: checkpoint race
    virtual int32_t Slot5() const { return 0; }            // 3: a career race
    virtual float MasterTime() const { return 0.0f; }      // slot 36
    virtual bool HasTimeLimit() const { return false; }    // slot 38
    virtual float RemainingTime() const { return 0.0f; }   // slot 39
    virtual float LapTime(int32_t lap, int32_t racer) const { (void)lap, (void)racer; return 0.0f; } // slot 42
    virtual int32_t PositionOnLap(int32_t lap, int32_t racer) const { (void)lap, (void)racer; return 0; } // slot 45
    virtual float TimeBehindFastest(int32_t racer) const { (void)racer; return 0.0f; } // slot 47
    virtual float BestLap(int32_t racer) const { (void)racer; return 0.0f; }           // slot 48
    virtual bool OnlineTimed() const { return false; }     // slot 55
    virtual float SplitValue(int32_t racer, int32_t index) const { (void)racer, (void)index; return 0.0f; } // slot 133
    virtual float MeterFactor(const DALRacerView* racer) const { (void)racer; return 1.0f; } // slot 147
    virtual bool IsAnimating(int32_t racer) const { (void)racer; return false; } // GRacerInfo::GetIsAnimating
    // The event parameters and their distance value.
    virtual bool HasEventParameters() const { return false; }
    virtual float EventDistance() const { return 0.0f; }
};

// The player's pursuit (AIPursuit).
class DALPursuitView {
public:
    virtual ~DALPursuitView() = default;
    virtual float MeterValue() const { return 0.0f; }       // > 0 bust side, < 0 evade side
    virtual bool MeterHeld() const { return false; }        // PursuitMeter::IsHeld
    virtual float Float1() const { return 0.0f; }
    virtual float Float2() const { return 0.0f; }
    virtual float CooldownAttribute() const { return 0.0f; } // pursuit attribute float 51
    virtual float CooldownTimer() const { return 0.0f; }
    virtual uint32_t CostToState() const { return 0; }
    virtual float LostSightTimer() const { return 0.0f; }
    virtual int32_t Counter(int n) const { (void)n; return 0; } // counters 1 to 6
    virtual bool ActiveByte() const { return false; }
    virtual bool SecondByte() const { return false; }
    // The pursuer list: police vehicles chasing the player, and the one left out of the search.
    virtual int32_t PursuerCount() const { return 0; }
    virtual const DALLiveVehicle* Pursuer(int32_t index) const { (void)index; return nullptr; }
    virtual const DALLiveVehicle* ExcludedVehicle() const { return nullptr; }
};

// The event parameters of the race status (its slot 8).
struct DALResultEvent {
    const char* name = "";       // slot 7
    uint32_t key = 0;            // slot 8
    float dominationTime = 0.0f; // slot 30
    int32_t timeValue = 0;       // the integer time value (a challenge's time limit)
    float target = 0.0f;         // the target float (a challenge's target)
};

// One opponent of the opponent manager, as the match result sees it.
struct DALResultOpponent {
    const char* name = "";
    int32_t team = 0;            // 1 or 2
    int32_t state = 0;           // 4: gone
    bool localHuman = false;     // has GILocalHumanOpponent
    float legScore[2] = {};      // the cops-and-robbers statistics' scores for legs 0 and 1
    bool hasCarName = false;     // a preset ride or a player car record gives its car
    uint32_t carNameKey = 0;     // display-name key of that car
};

// One racer of a cops-and-robbers leg.
struct DALResultLegRacer {
    const char* name = "";
    float score = 0.0f;          // its leg score
    int32_t team = 0;
    bool localPlayer = false;
};

// The racer record of the local human opponent in a cops-and-robbers leg.
struct DALResultLocalRacer {
    int32_t firstCounter = 0;    // reported as "nob"
    int32_t secondCounter = 0;   // reported as "nod"
    float topSpeed = 0.0f;       // m/s
};

// What the challenge values read of a challenge event's race parameters beyond the race database's
// event facts.
struct DALChallengeEvent {
    const char* targetName = "";     // the target name attribute
    bool hasPresetCar = false;       // the race parameters name a preset car
    uint32_t presetVehicleKey = 0;   // that preset's vehicle key
    uint32_t carKey = 0;             // the event's car key
    float attribute1318068637 = 0.0f;
};

// What the world-map screens read of an event's race parameters beyond the race database's event
// facts.
struct DALWorldMapEvent {
    float timeAttribute = 0.0f;   // float attribute 0x8AF21A27
    int32_t value31 = 0;          // a language key
    int32_t value32 = -1;
};
