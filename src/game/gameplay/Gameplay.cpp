#include "game/gameplay/Gameplay.h"

#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GEvent.h"
#include "game/gameplay/instances/GHandler.h"
#include "game/gameplay/instances/GRuntimeInstance.h"
#include "game/gameplay/manager/GManager.h"
#include "host/DebugOutput.h"

#include <cstdio>

void Gameplay::Install()
{
    static Gameplay gameplay;
    Seam<IGameplay>::Install(&gameplay);
}

void Gameplay::InitGameplay(const char* file) { GManager::Create(file); }

void Gameplay::LoadStreamingVaults()
{
    if (GManager* manager = GManager::Get())
        manager->AllocateLoadingBuffers();
}

std::string Gameplay::DescribeRun()
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return "gameplay: no gameplay manager was made";
    GVaultPacks& packs = manager->GetPacks();
    const GVaultPack* resident = packs.GetResidentPack();
    const GInstanceTable& table = manager->GetInstanceTable();
    const GObjectStateStore& store = manager->GetStateStore();
    int timers = 0;
    for (int i = 0; i < GManagerBase::kTimerCount; ++i)
        timers += manager->GetTimer(i).active ? 1 : 0;
    char text[512];
    if (manager->IsDataLoaded()) {
        std::snprintf(text, sizeof(text),
                      "gameplay: manager made from \"%s\" with %u pack(s) (resident \"%s\"), %u runtime instance(s) "
                      "in a table of %u entries; ",
                      manager->GetFileName(), packs.GetPackCount(),
                      resident != nullptr && resident->name != nullptr ? resident->name : "", table.GetCount(),
                      table.GetSize());
    } else {
        std::snprintf(text, sizeof(text), "gameplay: manager made without gameplay data (\"%s\" not loaded); ",
                      manager->GetFileName() != nullptr ? manager->GetFileName() : "");
    }
    std::string line = text;
    std::snprintf(text, sizeof(text),
                  "gameplay entered %u time(s), %u update(s), %u timer expiry(ies), %d of 8 timer(s) running; "
                  "object-state store %u saved and %u temporary span(s) in %u of %u bytes",
                  manager->GetEnterCount(), manager->GetUpdateCount(), manager->GetTimerExpiryCount(), timers,
                  store.Count(true), store.Count(false), store.BytesUsed(), store.Capacity());
    return line + text;
}

void Gameplay::ServiceFrame()
{
    if (GManager* manager = GManager::Get())
        manager->UpdateWarp();
}

bool Gameplay::BindLocalHumanOpponent(IPlayer* player)
{
    (void)player;
    static bool noted = false;
    if (!noted)
        host::DebugOutput("gameplay: the local player is bound to no opponent (no opponent manager yet)\n");
    noted = true;
    return true;
}

GRuntimeInstance* Gameplay::FindRuntimeInstance(uint32_t key)
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? manager->FindInstance(key) : nullptr;
}

GRuntimeInstance* Gameplay::FindRuntimeInstanceOfKind(uint32_t key, int kind)
{
    GRuntimeInstance* instance = FindRuntimeInstance(key);
    return instance != nullptr && instance->GetType() == kind ? instance : nullptr;
}

GRuntimeInstance* Gameplay::FindMarker(uint32_t key) { return GRuntimeInstance::FindMarker(key); }

void Gameplay::SetManagerPolicy(GameCore::IPolicy* policy)
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return;
    if (policy != nullptr)
        manager->CreateScriptRuntime(policy);
    else
        manager->DestroyScriptRuntime();
}

void Gameplay::StartManager()
{
    if (GManager* manager = GManager::Get())
        manager->EnterGameplay();
}

void Gameplay::UpdateManager(float dt)
{
    if (GManager* manager = GManager::Get())
        manager->Update(dt);
}

void Gameplay::StopManager()
{
    if (GManager* manager = GManager::Get())
        manager->ExitGameplay();
}

void Gameplay::DeleteManagerObject(const char* typeId)
{
    if (GManager* manager = GManager::Get(); manager != nullptr && typeId != nullptr)
        manager->RemoveService(UCrc32::HashString(typeId));
}

void Gameplay::SetTimer(const char* name, float seconds)
{
    if (GManager* manager = GManager::Get())
        manager->SetTimer(name, seconds);
}

void Gameplay::CreateCurrentEvent() { GEvent::Create(); }

void Gameplay::DeleteCurrentEvent() { GEvent::Destroy(); }

GEvent* Gameplay::CurrentHubEvent() { return GEvent::Get(); }

void Gameplay::UnloadHandlerCode() { GHandler::UnloadAll(); }

void Gameplay::SaveScriptStates(lua_State* L)
{
    (void)L;
    GActivity::SaveAllScriptStates(true);
}

void Gameplay::KillTimer(const char* name)
{
    if (GManager* manager = GManager::Get())
        manager->KillTimer(name);
}

bool Gameplay::AllowEngageEvents()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowEngageEvents();
}

bool Gameplay::AllowMenuGates()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowMenuGates();
}

bool Gameplay::AllowEngageSafehouse()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowEngageSafehouse();
}

void Gameplay::SetFreeRoamStartMarker(uint32_t markerKey)
{
    if (GManager* manager = GManager::Get())
        manager->SetStartOverride(markerKey);
}

void Gameplay::ResetMilestoneTracking()
{
    if (GManager* manager = GManager::Get())
        manager->GetStatTable().ResetTracking();
}

void Gameplay::ReportStat(const char* name, float value)
{
    if (GManager* manager = GManager::Get())
        manager->ReportStat(name, value);
}

void Gameplay::IncrementStat(const char* name)
{
    if (GManager* manager = GManager::Get())
        manager->IncrementStat(name);
}

float Gameplay::GetStat(const char* name)
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? manager->GetStat(name) : 0.0f;
}
