/*
 * Carries out the online requests of the screens: matchmaking, leaving a race, room settings, the
 * player list, profile statistics and the terms of service. The commands check that the online
 * layer is in the right state and otherwise do nothing. The first groups finish within Execute().
 * Statistics and terms arrive later: the statistics command starts a retriever, which reports back
 * through OnRetrieved or OnRetrieveFailed, and the terms come back through a listener.
 */
#include "game/data/commands/OnlineCommands.h"

#include "game/data/dal/DALNeighbours.h"
#include "game/frontend/public/IFrontEnd.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace DALOnlineMatchmakingCommands {

void MatchmakingCommand::Execute()
{
    IOnline& online = Seam<IOnline>::Get();
    if (!online.IsOnlineLoggedIn() || !online.HasMatchmakingManager())
        return;
    online.MatchmakingStateCall(mSlot, mHasArg, 1);
}

uint32_t MatchmakingErrorKey(int32_t code)
{
    static constexpr uint32_t kKeys[13] = {0x1A014D25u, 0x2D37DBAAu, 0x403ECFD1u, 0x371A67E6u, 0xE87941EFu,
                                           0x28AC6CE4u, 0x66F6457Eu, 0x5A2B3C05u, 0x4E2DE705u, 0u,
                                           0xC323D734u, 0x994144F0u, 0x66F6453Cu};
    // The unsigned cast folds negative codes into the upper range test: -1 becomes 4294967295 and
    // gets the general key. Code 9 has no fixed key, so its 0 in the table is never returned and
    // the online layer supplies one.
    const uint32_t index = static_cast<uint32_t>(code);
    if (index >= 13)
        return 0xA900F925u;
    if (index == 9)
        return Seam<IOnline>::Get().MatchmakingKeyForCode9();
    return kKeys[index];
}

const char* GetMatchmakingErrorText(int32_t code)
{
    return FELocalize(MatchmakingErrorKey(code));
}

} // namespace DALOnlineMatchmakingCommands

namespace DALOnlineCommands {

void LeaveOnlineRaceCommand::Execute()
{
    IOnline& online = Seam<IOnline>::Get();
    if (!online.HasActiveGame() || !online.HasTransport())
        return;
    online.LeaveGameRoom();
    online.PostMessage(kMessagePort, kNotifyEscaped, kNotifyEscapedSize, 0, 2);
}

void UpdateGameSettingsCommand::Execute()
{
    IOnline& online = Seam<IOnline>::Get();
    if (!online.HasActiveGame())
        return;
    const char* local = online.LocalUserName();
    const char* owner = online.RoomOwnerName();
    // Only the owner of the room may change its settings. A missing name on either side counts as
    // not being the owner, and also keeps strcmp away from null.
    if (local == nullptr || owner == nullptr || std::strcmp(local, owner) != 0)
        return;
    online.UpdateGameSettings(settings, valueB, valueA, flag);
}

void GetOnlinePlayersInfoCommand::Execute()
{
    // Reset before the checks, so that an early return leaves an empty list and not the players of
    // an earlier run.
    playerCount = 0;
    IOnline& online = Seam<IOnline>::Get();
    if (!online.HasActiveGame() || !online.HasTransport())
        return;
    const int32_t count = online.PlayerCount();
    const char* host = online.HostName();
    for (int32_t i = 0; i < count && playerCount < kMaxPlayers; ++i) {
        DALOnlinePlayer player;
        if (!online.Player(i, &player))
            continue;
        // Filled by playerCount and not by `i`, so a player that cannot be read leaves no gap. If
        // player 1 of 0 to 2 fails, players 0 and 2 land in entries 0 and 1. The entry is cleared
        // first because the array is reused between runs.
        OnlinePlayerInfo& info = players[playerCount];
        info = OnlinePlayerInfo{};
        const char* tag = player.clanTag != nullptr ? player.clanTag : "";
        const char* name = player.name != nullptr ? player.name : "";
        char display[OnlinePlayerInfo::kNameCapacity] = {};
        // A tag needs at least two characters to be shown. snprintf cuts a name that is too long
        // and still ends it with a NUL.
        if (std::strlen(tag) > 1)
            std::snprintf(display, sizeof(display), "<%s>%s", tag, name);
        else
            std::snprintf(display, sizeof(display), "%s", name);
        std::memcpy(info.displayName, display, sizeof(display));
        info.isHost = host != nullptr && player.userName != nullptr && std::strcmp(player.userName, host) == 0 ? 1 : 0;
        info.playerId = player.playerId;
        info.voip = player.voip;
        info.playerFlag = player.flag;
        info.ping = player.ping;
        DALOnlineOpponent opponent;
        // Without a known opponent the three fields keep their defaults from the reset above. Only
        // a readiness of exactly 2 counts as ready.
        if (online.OpponentOf(player.key, &opponent)) {
            info.opponentValue = opponent.value;
            info.opponentState = opponent.state;
            info.opponentReady = opponent.readiness == 2 ? 1 : 0;
        }
        ++playerCount;
    }
}

} // namespace DALOnlineCommands

namespace DALOnlineStats {

namespace {

// The statistics of the profile, in request order, and the field each fills.
struct UserStatRow {
    int32_t statistic;
    float GetUserStatsCommand::*field;
};

// Both the request and the copying walk this table, so a statistic added here is asked for and
// stored alike. kStatistics must grow with it, as it sizes the table and the retriever.
const UserStatRow kUserStatRows[GetUserStatsCommand::kStatistics] = {
    {66, &GetUserStatsCommand::careerCompletion},   {57, &GetUserStatsCommand::highestCareerLevel},
    {13, &GetUserStatsCommand::rankedRaces},        {14, &GetUserStatsCommand::rankedWins},
    {72, &GetUserStatsCommand::rankedWinPercentage}, {73, &GetUserStatsCommand::bestRankedWinStreak},
    {36, &GetUserStatsCommand::highestCareerCash},  {12, &GetUserStatsCommand::achievementsUnlocked},
    {67, &GetUserStatsCommand::disconnectPercentage},
};

// "%08X_%s" of the statistic's key with an empty suffix; its default through `otherwise`.
bool StatisticName(int32_t statistic, char (&name)[16], float* otherwise)
{
    uint32_t key = 0;
    *otherwise = 0.0f;
    if (!Seam<IOnline>::Get().Statistic(statistic, &key, otherwise))
        return false;
    // Key 0x1A gives "0000001A_": always nine characters and the NUL, which fits the 16 bytes.
    std::snprintf(name, sizeof(name), "%08X_%s", key, "");
    return true;
}

} // namespace

RVarRetrieverCommand::~RVarRetrieverCommand()
{
    // The online layer made the retriever, so it is handed back there and not deleted here.
    if (retriever != nullptr)
        Seam<IOnline>::Get().DestroyRetriever(retriever);
    retriever = nullptr;
}

void RVarRetrieverCommand::Cancel()
{
    if (retriever != nullptr)
        retriever->Cancel();
    // Set after the retriever is told to stop; a failure report arriving later sees this status
    // and keeps it instead of turning it into a failure.
    status = kDLCommandCancelled;
}

void RVarRetrieverCommand::RunCallback()
{
    if (mCallback)
        mCallback(*this);
}

void RVarRetrieverCommand::OnRetrieved()
{
    if (retriever != nullptr)
        RunCallback();
}

void RVarRetrieverCommand::OnRetrieveFailed()
{
    if (status != kDLCommandCancelled)
        status = kDLCommandFailed;
    RunCallback();
}

void GetUserStatsCommand::Execute()
{
    // A second call while a request is under way is ignored, so the same statistics are not added
    // twice.
    if (status == kDLCommandWaiting)
        return;
    status = kDLCommandWaiting;
    IOnline& online = Seam<IOnline>::Get();
    // The retriever is made on the first run and kept for later ones; the destructor releases it.
    if (retriever == nullptr)
        retriever = online.CreateRetriever(kStatistics, this, userId, 1);
    if (retriever == nullptr) {
        // No retrieval can be made: the request has failed, and the screen hears so.
        status = kDLCommandFailed;
        RunCallback();
        return;
    }
    for (const UserStatRow& row : kUserStatRows) {
        char name[16];
        float otherwise = 0.0f;
        if (StatisticName(row.statistic, name, &otherwise))
            retriever->AddRequest(name);
    }
    // Started only after all names are added.
    retriever->Start();
}

void GetUserStatsCommand::CopyValues()
{
    // The retriever must exist; both callers check that first. A statistic the online layer does
    // not know gets 0, and one without a retrieved value is read with its own default.
    for (const UserStatRow& row : kUserStatRows) {
        char name[16];
        float otherwise = 0.0f;
        float value = otherwise;
        if (StatisticName(row.statistic, name, &otherwise))
            value = retriever->Value(name, otherwise);
        this->*row.field = value;
    }
}

void GetUserStatsCommand::OnRetrieved()
{
    if (retriever == nullptr)
        return;
    CopyValues();
    // Negative values, such as a default of -1, are shown as 0 after a successful retrieval. The
    // failure path keeps them as they are.
    for (const UserStatRow& row : kUserStatRows)
        if (this->*row.field < 0.0f)
            this->*row.field = 0.0f;
    RunCallback();
}

void GetUserStatsCommand::OnRetrieveFailed()
{
    if (status != kDLCommandCancelled)
        status = kDLCommandFailed;
    if (retriever != nullptr)
        CopyValues();
    RunCallback();
}

bool GetUserStatsCommand::IsLocalUser() const
{
    IOnline& online = Seam<IOnline>::Get();
    // An id of 0 means no user and never matches, even if the local id is also 0.
    return online.HasOnlineDB() && userId != 0 && userId == online.LocalUserId();
}

} // namespace DALOnlineStats

OnlineDB& OnlineDB::Instance()
{
    static OnlineDB db;
    return db;
}

int32_t OnlineDB::RequestTermsOfService(IOnlineTermsListener* newListener)
{
    IOnline& online = Seam<IOnline>::Get();
    if (!online.HasServiceHub() || !online.HasAccountService())
        return 0;
    // The listener is stored before sending, so it is already in place whenever the answer comes.
    listener = newListener;
    uint8_t packet[kRequestBytes] = {};
    const int32_t length = online.BuildTermsOfServiceRequest(packet, kRequestBytes);
    if (length < 0 || length > kRequestBytes)
        return 0;
    // The callback holds a bare `this`, so this object must live until the answer arrives. The
    // return value tells only whether the request was sent.
    const bool sent = online.SendTransaction(packet, length, kTimeoutMs,
                                             [this](const DALOnlineAnswer& answer) { OnTermsAnswer(answer); });
    return sent ? 1 : 0;
}

void OnlineDB::OnTermsAnswer(const DALOnlineAnswer& answer)
{
    IOnlineTermsListener* target = listener;
    if (answer.IsError()) {
        if (target != nullptr)
            target->OnTermsOfServiceFailed();
        return;
    }
    version[0] = '\0';
    // A field that cannot be read becomes an empty string, and the last byte is forced to NUL so
    // that the text always ends inside its buffer.
    if (!answer.ReadField("version", version, kVersionBytes))
        version[0] = '\0';
    version[kVersionBytes - 1] = '\0';
    // With nothrow, a failed allocation gives null and is reported to the listener as a failure
    // instead of throwing.
    std::unique_ptr<char[]> terms(new (std::nothrow) char[kTermsBytes]);
    if (terms == nullptr) {
        if (target != nullptr)
            target->OnTermsOfServiceFailed();
        listener = nullptr;
        return;
    }
    terms[0] = '\0';
    if (!answer.ReadField("tos", terms.get(), kTermsBytes))
        terms[0] = '\0';
    terms[kTermsBytes - 1] = '\0';
    // The text belongs to this function and is freed when it returns, so a listener that wants to
    // keep it must copy it during the call.
    if (target != nullptr)
        target->OnTermsOfService(terms.get());
    listener = nullptr;
}
