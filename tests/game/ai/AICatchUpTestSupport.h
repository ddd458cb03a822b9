#pragma once
// Stand-ins for the skill and catch-up tests: the race status with its racers, parameters and
// settings, the mission status with its encounter records and constraints, gameplay (the status
// objects and the difficulty curves), the AI system's encounter names, a car (simable, vehicle,
// vehicle AI) that may join the humans' list, and a vault "db" holding catch-up collections.
#include "demo/DemoPursuitData.h"
#include "formats/VaultWriter.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace cu_test {

struct CuRacer final : IRacerInfo {
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    float GetPctComplete() override { return pct; }
    float GetSkill() override { return skill; }
    float GetOpponentGap() override { return gap; }
    float pct = 0.0f, skill = 0.0f, gap = 0.0f;
};

struct CuRaceParameters final : GRaceParameters {
    float GetTimeLimit() override { return timeLimit; }
    float timeLimit = 0.0f;
};

struct CuRaceStatus final : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable* racer) override
    {
        for (const auto& [simable, info] : racers)
            if (simable == racer)
                return info;
        return nullptr;
    }
    int GetRaceType() const override { return raceType; }
    float GetRaceTime() const override { return raceTime; }
    GRaceParameters* GetRaceParameters() override { return parameters; }
    const GRaceSettings* GetRaceSettings() const override { return settings; }
    float GetRaceLength() const override { return length; }
    float GetDifficultyBias() const override { return bias; }
    bool HasTimeLimit() const override { return timeLimited; }
    float GetTimeRemaining() const override { return remaining; }

    int raceType = 0;
    float raceTime = 0.0f, length = 0.0f, bias = 0.0f, remaining = 0.0f;
    bool timeLimited = false;
    GRaceParameters* parameters = nullptr;
    const GRaceSettings* settings = nullptr;
    std::vector<std::pair<ISimable*, IRacerInfo*>> racers;
};

struct CuMissionStatus final : IMissionStatus {
    // The record of the name, else the default record.
    const GMissionDifficulty* GetEncounterRecord(const char* name) const override
    {
        askedNames.push_back(name != nullptr ? name : "(null)");
        for (const auto& [recordName, record] : records)
            if (name != nullptr && recordName == name)
                return &record;
        return hasDefault ? &defaultRecord : nullptr;
    }
    struct Constraint {
        bool applies = false;
        float current = 0.0f, goal = 0.0f;
    };
    bool GetConstraint(int index, float* current, float* goal) const override
    {
        if (index < 0 || index >= 4)
            return false;
        *current = constraints[index].current;
        *goal = constraints[index].goal;
        return constraints[index].applies;
    }
    bool hasDefault = false;
    GMissionDifficulty defaultRecord{};
    std::vector<std::pair<std::string, GMissionDifficulty>> records;
    Constraint constraints[4];
    mutable std::vector<std::string> askedNames;
};

// Gameplay: the status objects, and the two difficulty curves as lines k = a + b x (the answers
// are clamped as the gameplay data clamps them: to 0..1).
struct CuGameplay final : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* MissionStatus() override { return mission; }
    float DifficultyCurveValue(bool positiveBias, float skill) override
    {
        asked.push_back({positiveBias, skill});
        const float* line = positiveBias ? positiveLine : otherLine;
        const float v = line[0] + line[1] * skill;
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    IRaceStatus* race = nullptr;
    IMissionStatus* mission = nullptr;
    float positiveLine[2] = {0.5f, 0.25f};
    float otherLine[2] = {0.2f, 0.5f};
    std::vector<std::pair<bool, float>> asked;
};

struct CuAISystem final : IAISystem {
    bool HasEncounterManager() override { return hasManager; }
    const char* GetEncounterName(IVehicle* vehicle) override
    {
        for (const auto& [v, name] : names)
            if (v == vehicle)
                return name;
        return nullptr;
    }
    bool hasManager = false;
    std::vector<std::pair<IVehicle*, const char*>> names;
};

struct CuSimable final : simtest::RegisteredSimable {
    explicit CuSimable(UCOM::Object* owner) : simtest::RegisteredSimable(owner) {}
    UCOM::Object* GetEntity() override { return entity; }
    UCOM::Object* entity = nullptr;
};

struct CuVehicle final : simtest::QuietVehicle {
    CuVehicle(UCOM::Object* owner, ISimable* simable) : simtest::QuietVehicle(owner, simable) {}
    IVehicleAI* GetVehicleAI() override { return ai; }
    bVector3 GetPosition() const override { return position; }
    bool IsHeld() const override { return held; }
    int GetDriverClass() const override { return driverClass; }
    bool GetPerformanceRating(float* out) const override
    {
        for (int k = 0; k < 3; ++k)
            out[k] = ratings[k];
        return rated;
    }
    IVehicleAI* ai = nullptr;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bool held = false;
    int driverClass = IVehicle::kDriverRacer;
    bool rated = false;
    float ratings[3] = {0.0f, 0.0f, 0.0f};
};

struct CuVehicleAI final : IVehicleAI {
    explicit CuVehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
};

// A car with an AI; a human car (the player's) joins the humans' list while it lives and is
// driven by an entity.
class CuCar {
public:
    explicit CuCar(bool human = false) : fHuman(human)
    {
        vehicle.ai = &ai;
        if (human) {
            vehicle.driverClass = IVehicle::kDriverHuman;
            simable.entity = &entity;
            VehicleList::Add(VEHICLE_LIST_HUMANS, &vehicle);
        }
    }
    ~CuCar()
    {
        if (fHuman)
            VehicleList::Remove(VEHICLE_LIST_HUMANS, &vehicle);
    }
    CuCar(const CuCar&) = delete;
    CuCar& operator=(const CuCar&) = delete;

    UCOM::Object table{4};
    UCOM::Object entity{1};
    CuSimable simable{&table};
    CuVehicle vehicle{&table, &simable};
    CuVehicleAI ai{&table};

private:
    bool fHuman;
};

// The vault "db" with the catch-up class and the given collections, loaded while it lives.
class CuVault : public attribtest::OwnDatabaseScope {
public:
    explicit CuVault(const std::vector<nrtools::DemoCatchUpSpec>& specs)
    {
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 64,
                      {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12},
                       {"Curve", nrtools::VaultWriter::kStoredCurveSize},
                       {"AxlePairCurve", 2 * nrtools::VaultWriter::kStoredCurveSize}});
        nrtools::AddDemoCatchUp(w, specs);
        Load(nrtools::WriteVaultPack({{"db", w.Build()}}));
    }
};

} // namespace cu_test
