#pragma once
// What the live values (racer, vehicle and pursuit values and the HUD commands) read of the race
// being driven: the player's vehicles and their interfaces, the vehicle lists, the race status with
// its racer records, the game status and the player's pursuit. The data layer links neither the
// gameplay, the vehicles nor the AI, so it reaches them through Seam<IDALLiveWorld>; each method
// below is the neutral answer used while nothing is installed (no vehicle, no race, no pursuit).
// The owners are the gameplay layer (race status, racer records, game status), the vehicle
// behaviours (a vehicle's interfaces, by slot), the world simulation (the vehicle lists) and the
// vehicle AI (the pursuit).
#include "game/engine/Seam.h"

#include <cstdint>

class DALPursuitView;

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

class IDALLiveWorld {
public:
    static constexpr const char* kSubsystem = "race, vehicles and pursuit (live values)";
    virtual ~IDALLiveWorld() = default;

    // The player vehicle list (the first entry is the player's car).
    virtual int32_t PlayerVehicleCount() { return 0; }
    virtual DALLiveVehicle* PlayerVehicle(int32_t index) { (void)index; return nullptr; }
    // The world's vehicle lists (list 1 and list 2).
    virtual int32_t VehicleListCount(int32_t list) { (void)list; return 0; }
    virtual const DALLiveVehicle* VehicleListEntry(int32_t list, int32_t index) { (void)list, (void)index; return nullptr; }
    // The race status; null when there is none.
    virtual const DALRaceStatusView* RaceStatus() { return nullptr; }
    // The game status (IGameStatus) and its racer records.
    virtual bool HasGameStatus() { return false; }
    virtual const DALRacerView* GameStatusRacer(int32_t index) { (void)index; return nullptr; }
    // The current game room's nitrous setting (online: the active game's room, both flags).
    virtual bool RoomAllowsNitrous(bool online) { (void)online; return true; }
    // The statistics listener (GStatsListener) hears the speed the tachometer shows.
    virtual void ReportSpeed(float metresPerSecond) { (void)metresPerSecond; }
};

// The first player vehicle whose id equals `id`; null when none.
DALLiveVehicle* DALFindPlayerVehicle(int32_t id);
