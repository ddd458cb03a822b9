#pragma once
// A perpetrator's skill and its catch-up (the rubber band toward the player). The skill says how
// well the AI drives (0 worst, 1 best): a human driver is 1, a racer takes its race record's skill
// shaped by the race's difficulty, a mission car its encounter record's. The catch-up then moves
// it from moment to moment by how far the car trails or leads the player: a tracker samples that
// distance once a second, and its latest value, its integral and its slope give a bias (-1..1)
// that the catch-up curves turn into this think's skill change.
#include "game/ai/AIFramework.h"
#include "game/core/attrib/Instance.h"

#include <cstdint>

class IVehicle;

// A running average over a ring buffer of at most kMaxWindow values: it keeps the count (up to
// the window), the write position, the sum and the mean.
class AIRunningAverage {
public:
    static constexpr int kMaxWindow = 16;
    explicit AIRunningAverage(uint8_t window);
    // The count grows up to the window; the sum takes the value in place of the one it overwrites.
    void Add(float value);
    uint8_t GetWindow() const { return fWindow; }
    uint8_t GetCount() const { return fCount; }
    float GetSum() const { return fSum; }
    float GetMean() const { return fMean; }

private:
    uint8_t fWindow;
    uint8_t fCount = 0;
    uint8_t fPosition = 0;
    float fSum = 0.0f;
    float fMean = 0.0f;
    float fBuffer[kMaxWindow] = {};
};

// The distance samples of a catch-up: the time steps, the trapezoid areas and the slopes of the
// samples, each over its own window (10, 10 and 5), with a scale of 1 and the last two values.
class AIDistanceTracker {
public:
    AIDistanceTracker();
    // Adds the sample `value` taken `timeStep` seconds after the previous one.
    void AddSample(float value, float timeStep);
    // The area sum times the area count over (scale x time sum); 0 before the first sample.
    float GetIntegral() const;
    float GetSlope() const { return fSlopes.GetMean(); }
    float GetLatest() const { return fLatest; }
    float GetPrevious() const { return fPrevious; }
    const AIRunningAverage& GetTimes() const { return fTimes; }
    const AIRunningAverage& GetAreas() const { return fAreas; }
    const AIRunningAverage& GetSlopes() const { return fSlopes; }

private:
    AIRunningAverage fTimes;
    AIRunningAverage fAreas;
    AIRunningAverage fSlopes;
    float fScale = 1.0f;
    float fLatest = 0.0f;
    float fPrevious = 0.0f;
};

// A perpetrator's catch-up record: its attributes (the catch-up class, bound to the collection the
// race or mission names), the results of the last update and the distance history.
class AICatchUpRecord {
public:
    // The catch-up attribute class.
    static constexpr uint32_t kClassKey = 0x883B51BDu;
    // `sampleTimer`: the start of the sampling clock (a random value in [0, 1), so that the cars
    // sample on different thinks).
    explicit AICatchUpRecord(float sampleTimer);

    // One think's update of `vehicle` (the perpetrator's own) with the skill it refreshed just
    // before: adjustedSkill and surplus are rewritten, the results hold the bias and the change.
    void Update(IVehicle* vehicle, float dt, AISkill& skill);

    const AICatchUp& GetResults() const { return fResults; }
    const AIDistanceTracker& GetTracker() const { return fTracker; }
    // The bound collection's key (0 while unbound).
    uint32_t GetCollectionKey() const { return fAttributes.GetCollectionKey(); }
    bool IsBound() const { return fAttributes.GetCollection() != nullptr; }
    float GetSampleTimer() const { return fSampleTimer; }

private:
    void Bind(uint32_t collectionKey);

    Attrib::Instance fAttributes;
    AICatchUp fResults;
    AIDistanceTracker fTracker;
    float fSampleTimer;
};

// The skill refresh of a perpetrator's vehicle: 1 for a human driver; a racer's record skill moved
// by the race's difficulty bias; a mission car's encounter skill; else 0. adjustedSkill = skill,
// surplus = 0.
void AIRefreshSkill(IVehicle* vehicle, AISkill& skill);
