// The application's game data between the peers of a game: broadcasts over the players' links,
// sends to the host, and the host's relay between players that have no link of their own (a
// relay request from the sender, relayed data to the target).
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace Vorn {

static_assert(GameManagerHostedGame::kMaxGameData + 9 <= uint32_t(GmPeerLink::kMaxData),
              "a relay message (id, pid, blob length, data) fits one link packet");

int32_t GameManagerHostedGame::SendRaw(GmPeerLink* link, const void* data, uint32_t length, uint32_t flags)
{
    if (link == nullptr || data == nullptr || length == 0 || length > kMaxGameData)
        return -1;
    return link->SendData(data, int(length), false, (flags & kDataUnreliable) == 0, (flags & kDataUnsafe) == 0) == 0
               ? 0
               : -1;
}

int32_t GameManagerHostedGame::BroadcastGameData(const void* data, uint32_t length, uint32_t flags)
{
    int32_t result = 0;
    for (GameManagerPlayer* p : m_players)
        if (p != m_localPlayer && p->GetJoinState() == GameManagerPlayer::kJoined)
            result |= SendRaw(p->GetLink(), data, length, flags);
    return result;
}

int32_t GameManagerHostedGame::SendGameDataToHost(const void* data, uint32_t length, uint32_t flags)
{
    if (m_isHost != 0)
        return -1;
    return SendRaw(m_hostLink, data, length, flags);
}

int32_t GameManagerHostedGame::SendGameDataToPlayer(int32_t pid, const void* data, uint32_t length, uint32_t flags)
{
    GameManagerPlayer* target = FindPlayer(pid);
    if (target == nullptr || target == m_localPlayer || data == nullptr || length == 0 || length > kMaxGameData)
        return -1;
    if (m_isHost != 0)
        return SendRaw(target->GetLink(), data, length, flags);
    if (target == m_hostPlayer)
        return SendRaw(m_hostLink, data, length, flags);
    // A mesh link of our own to that player carries it directly.
    if (GmPeerLink* mesh = target->GetLink())
        if (mesh->GetState() == GmPeerLink::kConnected)
            return SendRaw(mesh, data, length, flags);
    // No link of our own to that player: the host passes it on.
    GmMessage m(GmMsgRelayRequest);
    m.WriteInt32(pid);
    m.WriteBlob(data, length);
    if (m.Error() != 0)
        return -1;
    if ((flags & kDataUnreliable) != 0)
        return m_hostLink != nullptr && m_hostLink->SendData(m.Bytes(), int(m.Length()), true, false, true) == 0 ? 0
                                                                                                                 : -1;
    return SendToHost(m.Bytes(), m.Length());
}

int32_t GameManagerHostedGame::SendGameDataToAll(const void* data, uint32_t length, uint32_t flags)
{
    if (m_isHost != 0)
        return BroadcastGameData(data, length, flags);
    int32_t result = SendGameDataToHost(data, length, flags);
    for (GameManagerPlayer* p : m_players)
        if (p != m_localPlayer && p != m_hostPlayer && p->GetJoinState() == GameManagerPlayer::kJoined)
            result |= SendGameDataToPlayer(p->GetPid(), data, length, flags);
    return result;
}

const GameLinkStats* GameManagerHostedGame::GetHostLinkStatistics() const
{
    return m_isHost == 0 && m_hostLink != nullptr ? m_hostLink->GetStatistics() : nullptr;
}

void GameManagerHostedGame::OnRelayRequest(GameManagerPlayer* sender, GmStreamReader& reader)
{
    int32_t targetPid = 0;
    uint8_t data[kGmRelayMaxBytes];
    uint32_t length = 0;
    reader.ReadInt32(targetPid);
    reader.ReadBlob(data, length, sizeof(data));
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    // Only a joined player relays, and only to another player of the game.
    GameManagerPlayer* target = FindPlayer(targetPid);
    if (sender->GetJoinState() != GameManagerPlayer::kJoined || target == nullptr || target == sender ||
        length == 0 || length > kMaxGameData) {
        Logf("GM: Relay from player %i to player %i refused.\n", int(sender->GetPid()), int(targetPid));
        return;
    }
    if (target == m_localPlayer) {
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnGameData, int32_t(sender->GetPid()),
                    static_cast<const void*>(data), length, uint32_t(0));
        return;
    }
    GmMessage m(GmMsgRelayedData);
    m.WriteInt32(sender->GetPid());
    m.WriteBlob(data, length);
    if (m.Error() == 0)
        SendToPlayer(target, m.Bytes(), m.Length());
}

void GameManagerHostedGame::OnRelayedData(GmStreamReader& reader)
{
    int32_t sourcePid = 0;
    uint8_t data[kGmRelayMaxBytes];
    uint32_t length = 0;
    reader.ReadInt32(sourcePid);
    reader.ReadBlob(data, length, sizeof(data));
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnGameData, sourcePid, static_cast<const void*>(data),
                length, uint32_t(0));
}

} // namespace Vorn
