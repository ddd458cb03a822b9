#include "game/online/OnlineServices.h"

#include "game/online/CheatingCounterMeasures.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineNews.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineStats.h"
#include "game/online/RVarRank.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/QvMessenger.h"

namespace {
bool gOnlineServicesStarted = false;
}

void OnlineServices::Start()
{
    if (gOnlineServicesStarted)
        return;
    gOnlineServicesStarted = true;
    BuildAchievementDefinitions();
    Telemetry::Create();
    AchievementManager::Create();
    RVarLBReporter::Create();
    InstallOnlineStatSender();
    OnlineStatsSync::Create();
    OnlineWebCash::Create();
    OnlineServerVariables::Create();
    CheatingCounterMeasures::Create();
    CreateQvMessenger();
    CreateInvitationManager();
}

bool OnlineServices::Started() { return gOnlineServicesStarted; }

void OnlineServices::Stop()
{
    if (!gOnlineServicesStarted)
        return;
    gOnlineServicesStarted = false;
    FailPendingStatSends();
    DestroyInvitationManager();
    DestroyQvMessenger();
    CheatingCounterMeasures::Destroy();
    OnlineServerVariables::Destroy();
    OnlineWebCash::Destroy();
    OnlineStatsSync::Destroy();
    RemoveOnlineStatSender();
    AchievementManager::Destroy();
    RVarLBReporter::Destroy();
    OnlineNews::Destroy();
    Telemetry::Destroy();
}

void OnlineServices::OnLoggedIn()
{
    OnlineClientLoggedIn();
    OnlineNews::Create();
    if (AchievementManager* achievements = GetAchievementManager())
        achievements->RequestSync();
}

int GetActiveGamePlayerCount()
{
    ActiveGame* game = GetActiveGame();
    return game != nullptr ? game->PlayerCount() : 0;
}
