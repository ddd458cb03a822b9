#pragma once
// Stand-ins for the pursuit tests: the demo's pursuit records (or a variant) loaded as the vault
// "db", a suspect car with a perpetrator record and tyres, police cars and helicopters with a
// recording pursuit AI and a damage state, a recording cop manager, gameplay that records the
// statistics and infractions it hears, an online layer, and an inbox that keeps every message a
// pursuit sends by type, size and port.
#include "demo/DemoAttributes.h"
#include "demo/DemoPursuitData.h"
#include "formats/VaultWriter.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitMessages.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIPortInbox.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace putest {

// A vault "db" holding the cost class and the pursuit records of `spec`.
inline std::vector<uint8_t> PursuitPack(const nrtools::DemoPursuitSpec& spec)
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}};
    for (const auto& t : nrtools::DemoPursuitTypes())
        types.push_back(t);
    w.AddDatabase(16, 64, types);
    nrtools::AddDemoCostToState(w);
    nrtools::AddDemoPursuitRecords(w, spec);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// What the pursuit tells gameplay: statistics (name, value) and counted ones, infractions, the
// per-pursuit resets; the race, mission and game status the test sets.
struct Gameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IMissionStatus* MissionStatus() override { return mission; }
    IGameStatus* GameStatus() override { return game; }
    void ReportStat(const char* name, float value) override { stats.emplace_back(name, value); }
    void IncrementStat(const char* name) override { increments.emplace_back(name); }
    void ReportInfraction(uint32_t kind, float value) override { infractions.emplace_back(kind, value); }
    void ClearInfractions() override { ++clears; }
    void ResetPursuitStats() override { ++resets; }
    float GetCareerThreatValue() override { return career; }
    // The last value reported under `name` (-1 when none), and how often it was reported.
    float Last(const std::string& name) const
    {
        for (auto it = stats.rbegin(); it != stats.rend(); ++it)
            if (it->first == name)
                return it->second;
        return -1.0f;
    }
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const auto& s : stats)
            n += s.first == name ? 1 : 0;
        return n;
    }
    IRaceStatus* race = nullptr;
    IMissionStatus* mission = nullptr;
    IGameStatus* game = nullptr;
    float career = 0.0f;
    std::vector<std::pair<std::string, float>> stats;
    std::vector<std::string> increments;
    std::vector<std::pair<uint32_t, float>> infractions;
    int clears = 0, resets = 0;
};

struct Online : IOnline {
    bool IsGameActive() override { return active; }
    bool active = false;
};

struct GameStatus : IGameStatus {
    int GetEventMode() override { return eventMode; }
    int eventMode = 0;
};

struct RaceStatus : IRaceStatus {
    GRaceParameters* GetRaceParameters() override { return parameters; }
    bool AllowsPursuitCooldown() const override { return cooldownAllowed; }
    int GetRaceType() const override { return raceType; }
    GRaceParameters* parameters = nullptr;
    bool cooldownAllowed = true;
    int raceType = -1;
};

// The cop manager: records the ended pursuits, cooldown starts and dismiss requests; a dismiss
// answers `dismisses` (and detaches the request's last pursuer when `detaches`).
struct CopMgr : ICopMgr {
    CopMgr() : previous(ICopMgr::Instance()) { ICopMgr::SetInstance(this); }
    ~CopMgr() override { ICopMgr::SetInstance(previous); }
    CopMgr(const CopMgr&) = delete;
    CopMgr& operator=(const CopMgr&) = delete;
    void OnPursuitEnded(IPursuit* p) override { ended.push_back(p); }
    void StartCooldown(bool escaped) override { cooldowns.push_back(escaped); }
    bool DismissFarCop(IPursuit*, uint32_t classKey) override
    {
        dismissKeys.push_back(classKey);
        return dismisses;
    }
    ICopMgr* previous;
    std::vector<IPursuit*> ended;
    std::vector<bool> cooldowns;
    std::vector<uint32_t> dismissKeys;
    bool dismisses = false;
};

// A police car's pursuit duties as the pursuit gives them.
struct CopAI : IPursuitAI {
    explicit CopAI(UCOM::Object* owner) : IPursuitAI(owner) {}
    void StartFlee() override { ++flees; }
    void StartPursuit(const AITarget* target, ISimable*) override { pursuedTarget = target, ++pursuits; }
    void ApplyPursuitGoal() override { ++applied; }
    void Disengage() override { ++disengages; }
    bool ResumeSupportGoal() override { return ++resumes, supportGoal != 0; }
    void SetPursuitGoal(uint32_t key) override { goal = key; }
    uint32_t GetPursuitGoal() const override { return goal; }
    float GetTimeSinceTargetSeen() const override { return sinceSeen; }
    uint32_t GetSupportGoal() const override { return supportGoal; }
    void SetSupportGoal(uint32_t key) override { supportGoal = key; }
    void SetNearTarget() override { near = true; }
    bool IsNearTarget() const override { return near; }
    int flees = 0, pursuits = 0, applied = 0, disengages = 0, resumes = 0;
    const AITarget* pursuedTarget = nullptr;
    uint32_t goal = 0, supportGoal = 0;
    float sinceSeen = 99.0f;
    bool near = false;
};

struct Damage : IDamageable {
    explicit Damage(UCOM::Object* owner) : IDamageable(owner) {}
    bool IsDestroyed() const override { return destroyed; }
    void Destroy() override { destroyed = true; }
    bool destroyed = false;
};

// A vehicle that names its attribute collection and model.
struct CopVehicle : coptest::Vehicle {
    using coptest::Vehicle::Vehicle;
    uint32_t GetVehicleKey() const override { return key; }
    const char* GetModelName() const override { return model; }
    uint32_t key = 0;
    const char* model = "";
};

// A police car (or, with the class "CHOPPER", a helicopter): active, at `position`.
struct Cop : aitest::CarOf<aitest::Body, CopVehicle> {
    explicit Cop(const char* vehicleName = "cop_car_mid_05", bool heli = false)
        : ai(Table()), damage(Table())
    {
        vehicle.active = true;
        vehicle.key = Attrib::StringToKey(vehicleName);
        if (heli)
            vehicle.vehicleClass = UCrc32::HashString("CHOPPER");
        else
            vehicle.vehicleClass = UCrc32::HashString("CAR");
    }
    CopAI ai;
    Damage damage;
};

// A vehicle AI that keeps the pursuit it is given.
struct PursuitVehicleAI : IVehicleAI {
    explicit PursuitVehicleAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    IPursuit* GetPursuit() override { return pursuit; }
    void SetPursuit(IPursuit* p) override { pursuit = p; }
    IPursuit* pursuit = nullptr;
};

struct Tyres : ISpikeable {
    explicit Tyres(UCOM::Object* owner) : ISpikeable(owner) {}
    int CountBlownTires() const override { return blown; }
    int blown = 0;
};

// The suspect: a perpetrator with tyres, listed as targetable while it lives.
struct Suspect : coptest::PerpCar {
    Suspect() : tyres(Table()) { AITarget::RegisterTargetable(this); }
    ~Suspect() override { AITarget::UnregisterTargetable(this); }
    Tyres tyres;
};

// Every message of the pursuit's types on the pursuit's ports, in arrival order.
struct Inbox : aitest::PortInbox {
    Inbox()
        : PortInbox({MPursuitStarted::kType, MEnterCooldown::kType, MNotifyPursuitCalloff::kType, MPerpBusted::kType,
                     MUnspawnCop::kType, MBountyPointUp::kType, MHeliJoinedPursuit::kType},
                    {AIPursuitPorts::kGameplay, AIPursuitPorts::kFrontEnd, AIPursuitPorts::kCalledOff,
                     AIPursuitPorts::kRacerBusted, AIPursuitPorts::kNIS, AIPursuitPorts::kSoundAI})
    {
    }
};

// The world a pursuit runs in: the events, the records, gameplay, the online layer, the cop
// manager and the message inbox; pursuits made here are deleted at the end.
class PursuitWorld {
public:
    explicit PursuitWorld(const nrtools::DemoPursuitSpec& spec = nrtools::DemoPursuit())
        : gameplaySeam(&gameplay), onlineSeam(&online)
    {
        pack = PursuitPack(spec);
        loaded = Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) != nullptr;
        EXPECT_TRUE(loaded) << Attrib::GetLastVaultError();
        Sim::GetRandom().seed = 1234;
    }
    ~PursuitWorld()
    {
        for (AIPursuit* p : pursuits)
            delete p;
        pursuits.clear();
        inbox.reset();
        if (loaded) {
            EXPECT_TRUE(attribtest::UnloadDbVault());
        }
    }
    PursuitWorld(const PursuitWorld&) = delete;
    PursuitWorld& operator=(const PursuitWorld&) = delete;

    // A pursuit of `suspect` (null: none yet).
    AIPursuit* Make(Suspect* suspect = nullptr)
    {
        AIPursuit* p = AIPursuit::Create();
        if (p == nullptr)
            return nullptr;
        pursuits.push_back(p);
        if (suspect != nullptr) {
            EXPECT_TRUE(p->Attach(static_cast<IAttachable*>(suspect)));
        }
        return p;
    }
    void Delete(AIPursuit* p)
    {
        std::erase(pursuits, p);
        delete p;
    }
    // `seconds` of updates at 1/60 s.
    static void Run(AIPursuit* p, float seconds, float dt = 1.0f / 60.0f)
    {
        for (int n = 0; n < int(seconds / dt + 0.5f); ++n)
            p->OnTask(p->Data().task, dt);
        aitest::Events::Drain();
    }

    aitest::Events events;
    std::unique_ptr<Inbox> inbox = std::make_unique<Inbox>();
    Gameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam;
    Online online;
    ScopedSeam<IOnline> onlineSeam;
    CopMgr cops;
    std::vector<uint8_t> pack;
    bool loaded = false;
    std::vector<AIPursuit*> pursuits;
};

} // namespace putest
