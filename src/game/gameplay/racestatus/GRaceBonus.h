#pragma once
// The race bonus of a race type (the adaptive-bonus family): the race status owns the one made for
// the event's race type and forwards the race's events to it. Factories are registered per race
// type and searched newest first; a factory may decline (answer null).
//
// The adaptive bonus is the game's adaptive difficulty: one value in [-1, 1] kept by the data
// layer (value 6000) that rises when the player wins easily and falls when the player loses,
// restarts or is eliminated. Each race bonus reads the value once when it is made and adjusts it
// at most once per race, by the rules and the "adaptivedifficulty" tuning of its race type.
#include "game/core/math/bVector.h"

#include <cstdint>

class ISimable;
class IEventParameters;
class GRaceStatus;
class GRacerInfo;

class GRaceBonus {
public:
    virtual ~GRaceBonus() = default;
    // A racer's vehicle finished.
    virtual int OnRacerFinished(ISimable* vehicle) = 0;
    // The race restarts (the end of the race bonus).
    virtual int OnRestart() = 0;
    // A race event concerning `object` (a knock-out, a vehicle hit).
    virtual int OnRaceEvent(ISimable* object) = 0;
    // The adaptive value.
    virtual float GetValue() const = 0;
    // The adaptive value as the bonus read it when the race was made: the race's difficulty,
    // which the bonus's one adjustment leaves for the next race.
    virtual float GetStartValue() const = 0;
};

using GRaceBonusFactory = GRaceBonus* (*)(int raceType, IEventParameters* parameters);

namespace GRaceBonusRegistry {
// At most 16 factories; further ones are ignored (false).
bool Register(int raceType, GRaceBonusFactory factory);
// Newest first: the first bonus a factory of `raceType` makes; null when none does.
GRaceBonus* Create(int raceType, IEventParameters* parameters);
// Forgets every factory (tests).
void Clear();
// Registers the four adaptive bonuses (done once at start-up; again after Clear).
void RegisterAdaptiveBonuses();
} // namespace GRaceBonusRegistry

// The tuning of one race type: the floats of its "adaptivedifficulty" collection (0 when missing).
struct GAdaptiveTuning {
    float WinBonus = 0.0f;
    float LossBonus = 0.0f;
    float LossBonusMin = 0.0f;
    float EliminationBonus = 0.0f;
    float RestartBonus = 0.0f;
    float RestartBonusMin = 0.0f;
    float WinLateBonus = 0.0f;
    float LossLateBonus = 0.0f;
    float WinDistMin = 0.0f;
    float WinDistMax = 0.0f;
    float LossDistMin = 0.0f;
    float LossDistMax = 0.0f;
    float EliminationDistMin = 0.0f;
    float EliminationDistMax = 0.0f;
    float RestartDistMin = 0.0f;
    float RestartDistMax = 0.0f;
    float TimeMargin = 0.0f;
    float DefaultTargetTime = 0.0f;
};

// The five curves of the class data of "adaptivedifficulty", by number: the AI's difficulty
// factor by a racer's skill for a positive value and for a value of 0 or below; the career race
// set-up's catch-up by the adaptive value; the shares of a rise and of a fall that are applied,
// by career progress.
inline constexpr int kAIPositiveBiasCurve = 1;
inline constexpr int kAINegativeBiasCurve = 2;
inline constexpr int kCareerCatchUpCurve = 3;
inline constexpr int kRiseShareCurve = 4;
inline constexpr int kFallShareCurve = 5;

// What the adaptive bonus reaches of the rest of the game. Tests install a recording set.
class GAdaptiveBonusServices {
public:
    virtual ~GAdaptiveBonusServices() = default;
    // The data layer's adaptive value (6000); 0 when the layer does not answer.
    virtual float ReadValue();
    virtual void WriteValue(float value);
    // The tuning of the "adaptivedifficulty" collection `collection`.
    virtual GAdaptiveTuning ReadTuning(const char* collection);
    // Curve `curve` (1 to 5) of the class's static data at `x`, clamped; 0 without the curve.
    virtual float CurveValue(int curve, float x);
    // The career object's current level and level count; false without the career object.
    virtual bool CareerLevels(int* current, int* count);
    // The position of a racer's vehicle.
    virtual bVector3 RacerPosition(GRacerInfo& racer);
    // The distance a racer has covered in the race (metres).
    virtual float DistanceCovered(GRacerInfo& racer);
    // The racer record of the first local player (null without one).
    virtual GRacerInfo* PlayerRacer(GRaceStatus& race);
    // The outcome query of an object handed to OnRaceEvent: true when the object is the local
    // player's vehicle (the player was eliminated), false for an opponent's.
    virtual bool OutcomeOf(ISimable* object);

    static GAdaptiveBonusServices& Get();
    // Null restores the default set.
    static void Install(GAdaptiveBonusServices* services);
};

// The common part of the four kinds: the tuning, the adaptive value and the applied flag.
class GAdaptiveBonus : public GRaceBonus {
public:
    explicit GAdaptiveBonus(const char* collection);
    float GetValue() const override { return mValue; }
    float GetStartValue() const override { return mStartValue; }
    bool IsApplied() const { return mApplied; }
    const GAdaptiveTuning& Tuning() const { return mTuning; }

protected:
    // Moves the value toward `x` by the career-progress curves, clamps it to [-1, 1], stores it
    // and writes it to the data layer; nothing when x equals the value.
    void Adapt(float x);
    // Sets the applied flag and adapts when `x` differs from the value; 1 when it did.
    int Apply(float x);
    // The race the bonus belongs to (null when none runs).
    static GRaceStatus* Race();
    // Racer 0 and racer 1: the duel distance, the distance share of the player.
    static float DuelDistance(GRaceStatus& race);
    static float DistanceShare(GRaceStatus& race);

    GAdaptiveTuning mTuning;
    float mValue = 0.0f;
    float mStartValue = 0.0f;
    bool mApplied = false;
};

// Circuit and point-to-point races share their rules; each reads its own collection.
class GCircuitRaceBonus : public GAdaptiveBonus {
public:
    GCircuitRaceBonus() : GAdaptiveBonus("circuit") {}
    int OnRacerFinished(ISimable* vehicle) override;
    int OnRestart() override;
    int OnRaceEvent(ISimable* object) override;

protected:
    explicit GCircuitRaceBonus(const char* collection) : GAdaptiveBonus(collection) {}
};

class GP2PRaceBonus : public GCircuitRaceBonus {
public:
    GP2PRaceBonus() : GCircuitRaceBonus("sprint") {}
};

// Outrun and highway battle are duels of two racers: the first to finish decides, the player's
// win and loss values differing by kind.
class GDuelRaceBonus : public GAdaptiveBonus {
public:
    using GAdaptiveBonus::GAdaptiveBonus;
    int OnRacerFinished(ISimable* vehicle) override;

protected:
    virtual float WinValue(GRaceStatus& race) const = 0;
    virtual float LossValue(GRaceStatus& race) const = 0;
};

class GOutrunRaceBonus : public GDuelRaceBonus {
public:
    GOutrunRaceBonus() : GDuelRaceBonus("outrun") {}
    int OnRestart() override;
    int OnRaceEvent(ISimable* object) override;
    // The event's time limit (0 without a race).
    float GetTimeLimit() const;

private:
    float WinValue(GRaceStatus& race) const override;
    float LossValue(GRaceStatus& race) const override;
};

class GHighWayBattleBonus : public GDuelRaceBonus {
public:
    GHighWayBattleBonus() : GDuelRaceBonus("highwaybattle") {}
    int OnRestart() override;
    int OnRaceEvent(ISimable* object) override;
    // The target time T and the time cap C of the event.
    float TargetTime() const;
    float TimeCap() const;

private:
    float Margin() const;
    float WinValue(GRaceStatus& race) const override;
    float LossValue(GRaceStatus& race) const override;
};
