#pragma once
// Stand-ins for the police-vehicle tests: a vehicle that keeps its light bits and off-world flag,
// a perpetrator record, a car carrying one, a pursuit answering its sight ranges, cooldown and
// suspect from fields, a cop manager, a world whose segment casts are recorded and answered from
// fields, a local player, and the heat attribute class the offence rolls read.
#include "game/ai/public/AIInterfaces.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/world/public/IWorld.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/TestAttributeDatabase.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <cstdint>
#include <vector>

namespace coptest {

// Keeps its light bits and answers whether it is off the loaded world.
struct Vehicle : aitest::Vehicle {
    using aitest::Vehicle::Vehicle;
    void SetLightFlags(uint32_t mask) override { lights |= mask; }
    void ClearLightFlags(uint32_t mask) override { lights &= ~mask; }
    bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
    bool IsOffSurface() const override { return offWorld; }
    uint32_t lights = 0;
    bool offWorld = false;
};

struct Perpetrator : IPerpetrator {
    explicit Perpetrator(UCOM::Object* owner) : IPerpetrator(owner) {}
    float GetHeat() const override { return heat; }
    void SetHeat(float h) override { heat = h; }
    void LockHeat(bool) override {}
    bool IsHiddenFromCars() const override { return hidden; }
    float GetLastHitTime() const override { return lastHit; }
    float GetCooldown() const override { return cooldown; }
    float heat = 1.0f;
    bool hidden = false;
    float lastHit = -1.0f;
    float cooldown = 0.0f;
};

using Car = aitest::CarOf<aitest::Body, Vehicle>;

// A car whose object also carries a perpetrator record.
struct PerpCar : Car {
    PerpCar() : perpetrator(Table()) {}
    Perpetrator perpetrator;
};

// A pursuit: its level's sight ranges while `hasLevel`, its cooldown state and meter confirm time,
// and its suspect.
struct Pursuit : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
    ISimable* GetTarget() const override { return suspect; }
    float GetMeterConfirmTime() const override { return confirmTime; }
    bool IsInCooldown() const override { return cooldown; }
    bool GetSightRanges(float* nearRange, float* farRange) const override
    {
        if (!hasLevel)
            return false;
        *nearRange = sightNear;
        *farRange = sightFar;
        return true;
    }
    ISimable* suspect = nullptr;
    bool cooldown = false;
    float confirmTime = 0.0f;
    bool hasLevel = false;
    float sightNear = 0.0f, sightFar = 0.0f;
};

// Whether a pursuit may start; installed for the scope.
struct CopMgr : ICopMgr {
    CopMgr() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~CopMgr() override { ICopMgr::SetInstance(previous); }
    CopMgr(const CopMgr&) = delete;
    CopMgr& operator=(const CopMgr&) = delete;
    bool CanStartPursuit() override
    {
        ++asks;
        return canStart;
    }
    ICopMgr* previous;
    bool canStart = false;
    int asks = 0;
};

// Records each segment cast; hits (with the kind and body given) while `hits` is set.
struct SightWorld : IWorld {
    struct Cast {
        int kind;
        bVector3 from, to;
    };
    bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        casts.push_back(Cast{kind, from, to});
        if (!hits)
            return false;
        hit->kind = hitKind;
        hit->body = hitBody;
        hit->distance = 1.0f;
        return true;
    }
    std::vector<Cast> casts;
    bool hits = false;
    int hitKind = 1;
    IRigidBody* hitBody = nullptr;
};

// A local player driving `simable`, listed as the first local player while it lives.
struct LocalPlayer : simtest::QuietPlayer {
    explicit LocalPlayer(ISimable* simable) : simtest::QuietPlayer(nullptr), simable(simable)
    {
        PlayerList::Add(PLAYER_ALL, this);
        PlayerList::Add(PLAYER_LOCAL, this);
    }
    ~LocalPlayer() override { PlayerList::RemoveEverywhere(this); }
    LocalPlayer(const LocalPlayer&) = delete;
    LocalPlayer& operator=(const LocalPlayer&) = delete;
    ISimable* GetSimable() override { return simable; }
    ISimable* simable;
};

// The heat class with its "default" collection: the check interval and the three chance arrays
// (up to 8 levels each).
class HeatData {
public:
    static constexpr uint16_t kIntervalAt = 0, kSightingAt = 4, kSpeedingAt = 44, kCooldownAt = 84;
    static constexpr uint16_t kLevels = 8;
    HeatData(float interval, const std::vector<float>& sighting, const std::vector<float>& speeding,
             const std::vector<float>& cooldown)
    {
        db.AddClass(kHeatClass, {{kIntervalKey, kIntervalAt},
                                 {kSightingKey, kSightingAt, kLevels},
                                 {kSpeedingKey, kSpeedingAt, kLevels},
                                 {kCooldownKey, kCooldownAt, kLevels}});
        collection = db.AddCollection(kHeatClass, kHeatDefault);
        if (collection == nullptr)
            return;
        TestAttributeDatabase::SetValue(collection, kIntervalAt, interval);
        TestAttributeDatabase::SetArray(collection, kSightingAt, sighting);
        TestAttributeDatabase::SetArray(collection, kSpeedingAt, speeding);
        TestAttributeDatabase::SetArray(collection, kCooldownAt, cooldown);
    }
    static constexpr uint32_t kHeatClass = 0x0DE179B5u, kHeatDefault = 0xEEC2271Au;
    static constexpr uint32_t kIntervalKey = 0x76824269u, kSightingKey = 0xFBCB42B2u, kSpeedingKey = 0x00E24801u,
                              kCooldownKey = 0xA60BC171u;
    TestAttributeDatabase db;
    Attrib::Collection* collection = nullptr;
};

} // namespace coptest
