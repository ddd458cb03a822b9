#pragma once
// The views of the race being driven that the gameplay layer hands the data layer's live values
// and result commands: a vehicle of the world (its own interfaces), a racer record (GRacerInfo)
// and the race status (GRaceStatus). Each view is a thin wrapper made again on every question, so
// nothing here outlives the objects it describes.
#include "game/gameplay/public/GameplayDataViews.h"

#include <array>

class IVehicle;
class IRacerInfo;
class IPursuit;

// A vehicle AI's pursuit behind the data layer's pursuit view. Counter 2 is the police cars taken
// out; 1 the cops that joined, 3 and 4 the road blocks and spike strips dodged, 5 the bounty.
// The pursuer list is not offered (the pursuit keeps no list the data layer could walk).
class DataLinkPursuit final : public DALPursuitView {
public:
    // The cooldown length the data layer reports is the pursuit attribute float 51 minus 7.
    static constexpr float kCooldownAttributeOffset = 7.0f;

    void Bind(const IPursuit* pursuit) { mPursuit = pursuit; }
    const IPursuit* Pursuit() const { return mPursuit; }

    float MeterValue() const override;
    float CooldownAttribute() const override;
    float CooldownTimer() const override;
    uint32_t CostToState() const override;
    int32_t Counter(int n) const override;
    bool ActiveByte() const override;

private:
    const IPursuit* mPursuit = nullptr;
};

// A vehicle of the world behind the data layer's vehicle view.
class DataLinkVehicle final : public DALLiveVehicle {
public:
    void Bind(IVehicle* vehicle) { mVehicle = vehicle; }
    IVehicle* Vehicle() const { return mVehicle; }

    bool Has(uint32_t interfaces) const override;
    int32_t Id() const override;
    float Speed() const override;
    bool IsHeld() const override;
    uint32_t VehicleKey() const override;
    bool IsWrecked() const override;
    void Position(float* xyz) const override;
    bool IsActive() const override;
    float EngineSpeed() const override;
    float EngineFullScale() const override;
    float NitrousAmount() const override;
    bool HasNitrous() const override;
    int32_t Gear() const override;
    bool EngineBlown() const override;
    float Damage() const override;
    bool AIPursuitState() const override;
    DALPursuitView* Pursuit() const override;

private:
    IVehicle* mVehicle = nullptr;
    mutable DataLinkPursuit mPursuit;
};

// A racer record behind the data layer's racer view.
class DataLinkRacer final : public DALRacerView {
public:
    void Bind(IRacerInfo* racer);
    IRacerInfo* Racer() const { return mRacer; }

    const DALLiveVehicle* Simable() const override;
    float RaceSeconds() const override;
    int32_t FinishingPosition() const override;
    float Progress() const override;
    int32_t CompletedLaps() const override;
    bool Finished() const override;
    float TopSpeed() const override;
    float DistanceTravelled() const override;
    const char* Name() const override;
    bool HasFlags(uint32_t flags) const override;
    uint32_t OpponentKey() const override;
    bool HasOpponentRecord() const override;
    bool IsHuman() const override;
    int32_t TeamNumber() const override;

private:
    IRacerInfo* mRacer = nullptr;
    DataLinkVehicle mVehicle;
};

// The race status behind the data layer's race status view.
class DataLinkRaceStatus final : public DALRaceStatusView {
public:
    static constexpr int kMaxRacers = 32;

    int32_t RacerCount() const override;
    const DALRacerView* Racer(int32_t index) const override;
    const DALRacerView* RacerOf(const DALLiveVehicle* simable) const override;
    int32_t RaceType() const override;
    float MasterTime() const override;
    bool HasTimeLimit() const override;
    float RemainingTime() const override;
    float LapTime(int32_t lap, int32_t racer) const override;
    int32_t PositionOnLap(int32_t lap, int32_t racer) const override;
    float TimeBehindFastest(int32_t racer) const override;
    float BestLap(int32_t racer) const override;
    bool IsAnimating(int32_t racer) const override;
    bool HasEventParameters() const override;

private:
    mutable std::array<DataLinkRacer, kMaxRacers> mRacers;
};
