#pragma once
// Drafting (slipstreaming). Every drafting car keeps a cone-shaped zone behind itself; a car inside
// another's zone is pulled toward it and earns a draft amount for the HUD, sound and scoring. Each
// car keeps one record per other drafter, found by that car's handle. The physics tick's
// drafting pass moves every zone, then updates every car's records from every other car and sums
// its amount; the driving chassis applies the force in its own tick.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstddef>
#include <vector>

// A cone whose apex (the origin) sits ahead of the car and which opens backward along `axis`.
struct DraftZone {
    bVector3 origin{0, 0, 0};
    float length = 35.0f;        // m, the far end
    float width = 0.22f;         // rad, the full opening angle
    bVector3 axis{0, 0, 0};      // unit, pointing backward from the car
    bVector3 right{0, 0, 0};     // unit, up × axis
    float nearEnd = 10.0f;       // m, the zone starts here
    float sideDistance = 10.0f;  // m
    float sideValue = 0.0157f;   // rad
    float endMargin = 0.5f;      // m
    float endValue = 0.0157f;    // rad
    float closeSpan = 2.0f;      // m
    float closeValue = 1.4f;     // rad
    float pullValue = 0.7f;      // rad
    float originOffset = 10.0f;  // m ahead of the car (the close zone stores it negative)

    // Distance from the origin and signed angle off the axis (negative to the left of it).
    void Locate(const bVector3& p, float* distance, float* angle) const;
    bool Contains(const bVector3& p) const;
    // 0 on the axis, 1 at the edge or outside.
    float LateralFactor(const bVector3& p) const;
    // 0 at the apex, 1 at the far end or outside.
    float DistanceFactor(const bVector3& p) const;
    // How far inside (positive, to the nearest edge) or outside (to the zone) the point lies.
    float DistanceToZone(const bVector3& p) const;
    // The push on a car at a point inside: its size (an angle whose sine scales the pull) and its
    // direction.
    void Push(const bVector3& p, float* value, bVector3* direction) const;

    // The same rules for a point already located (distance d, signed angle a).
    bool ContainsAt(float d, float a) const;
    float LateralFactorAt(float d, float a) const;
    float DistanceFactorAt(float d, float a) const;
    float DistanceToZoneAt(float d, float a) const;
};

// The two zones of a car and how they follow it.
struct DraftZones {
    DraftZone draft;
    DraftZone close;
    DraftZones();
    // Moves both zones behind a car at `position` with this velocity, forward and up axes.
    void Update(const bVector3& position, const bVector3& velocity, const bVector3& forward, const bVector3& up);
};
// The draft zone's length at a speed: 35 m up to 1 m/s, growing to 70 m at 70 m/s.
float DraftZoneLength(float speed);

// What a car knows of its drafting behind another.
struct DraftRecord {
    bool inside = false;
    float entryTime = 0.0f;      // when the current run began
    float draftTime = 0.0f;      // s, 0..kMaxDraftTime
    HSIMABLE other = 0;
    float otherSpeed = 0.0f;
    float lateralFactor = 1.0f;
    float distanceFactor = 1.0f;
    float contribution = 0.0f;   // this record's share of the draft amount

    // How far inside (positive, to the nearest edge) or outside (to the zone) of the other's zone
    // this car was at the update (1000 m before any). The pass needs it for no decision, so it is
    // worked out on reading from what the update kept: the distance from the zone's apex, the
    // cosine of the angle off its axis (the arc cosine is taken only here) and the zone's shape
    // at the time.
    float DistanceToZone() const;
    float zoneDistance = 1000.0f;
    float zoneCosine = -1.0f;
    float zoneLength = 35.0f, zoneWidth = 0.22f, zoneNearEnd = 10.0f;
};
constexpr float kMaxDraftTime = 5.0f;

// One car's drafting bookkeeping. The records are kept in rising order of the other car's handle.
class DraftState {
public:
    // Updates the record for `other` whose zone is `otherZone`: whether this car at `position` is
    // inside it (and the other car active), the factors, and the draft time. `now` stamps entries.
    void UpdateRecord(HSIMABLE other, const DraftZone& otherZone, float otherSpeed, bool otherActive,
                      const bVector3& position, float dt, float now);
    // Sums the contributions of the records inside a zone into the draft amount (0..1).
    float ComputeAmount();
    float GetAmount() const { return amount; }
    bool IsDrafting() const { return amount > 0.0f; }
    // 0 for a car without a record.
    float GetDraftTime(HSIMABLE other) const;
    float GetContribution(HSIMABLE other) const;
    // The record for `other` (null for none); it stays in place until the next update or Forget.
    const DraftRecord* Find(HSIMABLE other) const;
    int CountRecords() const { return int(records.size()); }
    // The pull toward the best car ahead: among the records inside, the other car's zone (found
    // by `zoneOf`, skipped when null) gives the push at `position`; the largest wins.
    template <class ZoneOf>
    bVector3 ComputeForce(const bVector3& position, float gas, float mass, ZoneOf zoneOf) const
    {
        float best = 0.0f;
        bVector3 force{0, 0, 0};
        for (const DraftRecord& r : records) {
            if (!r.inside)
                continue;
            const DraftZone* zone = zoneOf(r.other);
            if (zone == nullptr)
                continue;
            ConsiderPush(*zone, r, position, gas, mass, &best, &force);
        }
        return force;
    }
    void Clear();
    // Drops the record of a car that has gone.
    void Forget(HSIMABLE other);

private:
    static void ConsiderPush(const DraftZone& zone, const DraftRecord& r, const bVector3& position, float gas,
                             float mass, float* best, bVector3* force);
    // The index of the record for `other`, inserted fresh (and `known` false) when there is none.
    std::size_t FindOrInsert(HSIMABLE other, bool* known);
    // The first record whose handle is not below `other`.
    std::vector<DraftRecord>::iterator LowerBound(HSIMABLE other);
    std::vector<DraftRecord>::const_iterator LowerBound(HSIMABLE other) const;
    std::vector<DraftRecord> records;
    std::size_t nextHint = 0; // where UpdateRecord looks first
    float amount = 0.0f;
};
