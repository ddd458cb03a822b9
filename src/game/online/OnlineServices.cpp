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
#include "game/online/OnlineHub.h"
#include "game/online/OnlineTransport.h"
#include "game/gameplay/logic/GLogicLeaves.h"
#include "packages/vorn/messaging/ExtensibleMessageService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace {
bool gOnlineServicesStarted = false;
// The messenger whose mailboxes a login fetched (a new messenger is fetched at its first login).
const QvMessenger* gFetchedMessenger = nullptr;
int gMailboxFetches = 0;

// The career's alerts go to the friends list while the online services run; everything else the
// career's leaves ask for stays the gameplay's own.
class OnlineCareerLeafServices final : public GLogicLeafServices {
public:
    bool OnlineServicesExist() override { return OnlineServices::Started(); }
    void SendAlertToFriends(uint32_t alertId) override { AlertAllFriends(int32_t(alertId)); }
};
OnlineCareerLeafServices gCareerLeafServices;

// Both mailboxes emptied and fetched whole (their records arrive silently: the first fetch tells
// no listener), then the message service is told to deliver new messages as they come, with only
// octet-stream attachments; its answer is not waited for.
void FetchMessengerMailboxes(QvMessenger& messenger)
{
    for (QvMessengerMailbox* box : {&messenger.Inbox(), &messenger.Outbox()}) {
        box->Clear();
        box->Fetch(nullptr, 0);
    }
    auto* service =
        OnlineHubService<Vorn::ExtensibleMessageService>(Vorn::ServiceHubImpl::kExtensibleMessageSlot);
    Vorn::TransactorImpl* transactor = service != nullptr ? service->GetTransactor() : nullptr;
    if (transactor == nullptr)
        return;
    const char* const attachmentTypes[] = {"application/octet-stream"};
    Vorn::FieldPacket packet;
    service->EncodeModifySettings(packet, nullptr, 0, attachmentTypes, 1, true);
    transactor->Nonblock(packet, Vorn::TxnFunctor(), nullptr, QvMessengerMailbox::kTimeoutMs);
}
} // namespace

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
    CreateInvitationManager();
    GLogicLeafServices::Install(&gCareerLeafServices);
}

bool OnlineServices::Started() { return gOnlineServicesStarted; }

void OnlineServices::Stop()
{
    if (!gOnlineServicesStarted)
        return;
    gOnlineServicesStarted = false;
    if (&GLogicLeafServices::Get() == &gCareerLeafServices)
        GLogicLeafServices::Install(nullptr);
    gFetchedMessenger = nullptr;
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
    // The messenger is made at the first login, when the client's association, presence and
    // message services exist for it to listen to; later logins keep it.
    if (QvMessenger* messenger = CreateQvMessenger(); messenger != gFetchedMessenger) {
        gFetchedMessenger = messenger;
        ++gMailboxFetches;
        FetchMessengerMailboxes(*messenger);
    }
    if (AchievementManager* achievements = GetAchievementManager())
        achievements->RequestSync();
}

void OnlineServices::ClientStopping()
{
    gFetchedMessenger = nullptr;
    DestroyQvMessenger();
}

int OnlineServices::MailboxFetches() { return gMailboxFetches; }

void SendActiveGameRaceTelemetry(const ActiveGame& game)
{
    RaceTelemetryFigures figures;
    figures.roomValue = int32_t(game.roomValueA); // clamped to 0..9 by the report
    // The figures count the statistics from 1.
    for (int i = 1; i < 8; ++i)
        figures.stats[i] = int32_t(game.raceStats[i - 1]);
    IOnlinePeerGame* peer = game.PeerGame();
    const int32_t local = peer != nullptr ? peer->LocalPlayer() : -1;
    const int count = game.PlayerCount();
    for (int i = 0; i < count; ++i)
        if (const OnlineGamePlayer* player = game.PlayerAtPosition(i); player != nullptr && player->peer != local)
            ++figures.remotePlayers;
    SendRaceTelemetry(figures);
}

int GetActiveGamePlayerCount()
{
    ActiveGame* game = GetActiveGame();
    return game != nullptr ? game->PlayerCount() : 0;
}
