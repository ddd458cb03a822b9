// Friends-only admission: the friend test against the local user's friends list, and the host's
// poll of its players when the test fails on the host.
#include "packages/vorn/associations/AssociationManager.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmAdmission.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {

namespace {

void LogBadQuery(int32_t error) { Logf("Packet encoding error! errorCode: %d\n", int(error)); }

} // namespace

bool GameManagerHostedGame::PassesFriendTest(int64_t userId, bool onHost) const
{
    const int32_t friendsBits = onHost ? (kGmAdmitFriendsOfHost | 0x01) : kGmAdmitFriendsOfHost;
    if ((m_flags & friendsBits) != 0 && !IsLan()) {
        ServiceHubImpl* hub = m_owner->Hub();
        auto* associations = hub != nullptr
                                 ? static_cast<AssociationManager*>(hub->GetManager(ServiceHubImpl::kAssociationManager))
                                 : nullptr;
        const AssociationList* friends = associations != nullptr ? associations->GetFriendsList() : nullptr;
        if (friends != nullptr && friends->Contains(Owner(userId, Owner::kTypeUser)))
            return true;
    }
    // The title's own lists (flag 0x08) belong to a manager this client does not have: no list
    // knows the user.
    return false;
}

bool GameManagerHostedGame::RequestPassesFriendTest(const JoinRequestRecord& request) const
{
    if (!PassesFriendTest(request.uid, true))
        return false;
    for (int i = 0; i < request.groupCount; ++i)
        if (!PassesFriendTest(request.GroupMember(i), true))
            return false;
    return true;
}

void GameManagerHostedGame::StartJoinPoll(GameManagerPlayer* requester)
{
    GmMessage query(GmMsgJoinQuery);
    query.WriteInt64(requester->GetUserId());
    std::vector<int32_t, StlAllocator<int32_t>> polled;
    for (size_t i = 0; i < m_players.size(); ++i) {
        GameManagerPlayer* p = m_players[i];
        if (p == nullptr) {
            Logf("Not as many people to query as we thought: Total:%d i:%d", int(m_players.size()), int(i));
            break;
        }
        if (p == requester || p->IsLocal() || p->GetUserId() == m_owner->LocalUserId())
            continue;
        if (p->GetJoinState() <= GameManagerPlayer::kConfirmed)
            continue;
        SendToPlayer(p, query.Bytes(), query.Length());
        polled.push_back(p->GetPid());
    }
    const GmJoinPoll::Outcome outcome =
        requester->JoinPoll().Start(requester->GetUserId(), polled.data(), int(polled.size()), GetTimer()->Now());
    if (outcome == GmJoinPoll::kRefused) // nobody to ask
        AnswerJoinRequest(requester->GetPid(), false, kGmRefuseNotFriend);
}

void GameManagerHostedGame::OnJoinQuery(GmStreamReader& reader)
{
    int64_t userId = 0;
    reader.ReadInt64(userId);
    if (reader.Error() != 0) {
        LogBadQuery(reader.Error());
        return;
    }
    GmMessage answer(GmMsgJoinQueryResult);
    answer.WriteInt64(userId);
    answer.WriteUInt8(PassesFriendTest(userId, false) ? 1 : 0);
    SendToHost(answer.Bytes(), answer.Length());
}

void GameManagerHostedGame::OnJoinQueryResult(GameManagerPlayer* sender, GmStreamReader& reader)
{
    int64_t userId = 0;
    uint8_t isFriend = 0;
    reader.ReadInt64(userId);
    reader.ReadUInt8(isFriend);
    if (reader.Error() != 0) {
        LogBadQuery(reader.Error());
        return;
    }
    GameManagerPlayer* requester = nullptr;
    for (GameManagerPlayer* p : m_players)
        if (p->JoinPoll().Active() && p->JoinPoll().RequesterUserId() == userId)
            requester = p;
    if (requester == nullptr) {
        Logf("OnPlayerJoinQueryResultReceived, user id '%d' is invalid. From UID:%d\n", int(userId),
             int(sender->GetUserId()));
        return;
    }
    switch (requester->JoinPoll().Answer(sender->GetPid(), isFriend == 1)) {
    case GmJoinPoll::kAccepted: AnswerJoinRequest(requester->GetPid(), true, 0); break;
    case GmJoinPoll::kRefused: AnswerJoinRequest(requester->GetPid(), false, kGmRefuseNotFriend); break;
    case GmJoinPoll::kIgnored: // a repeat, or a player that was never asked
        Logf("OnPlayerJoinQueryResultReceived, but the query already timed out. From UID:%d\n",
             int(sender->GetUserId()));
        break;
    case GmJoinPoll::kPending: break;
    }
}

void GameManagerHostedGame::ExpireJoinPolls(uint32_t now)
{
    if (m_started != 0 && m_joinInProgress == 0)
        return;
    // A refusal removes its player from the list: collect first, answer after.
    std::vector<int32_t, StlAllocator<int32_t>> refused;
    for (GameManagerPlayer* p : m_players)
        if (p->JoinPoll().Expire(now) == GmJoinPoll::kRefused)
            refused.push_back(p->GetPid());
    for (int32_t pid : refused)
        AnswerJoinRequest(pid, false, kGmRefuseNotFriend);
}

} // namespace Vorn
