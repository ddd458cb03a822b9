// The full mesh of a peer game: the players' own links to each other (the lower id listens, the
// higher connects, both under the connection id of the higher id), their reports to the host
// (messages 11 and 12), the host's check of the mesh before a join completes and the mesh-join
// announcement (message 8).
#include <algorithm>
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/gamelink/GmLinkHost.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmHello.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/lobby/PeerAddress.h"

namespace Vorn {

void GameManagerHostedGame::OpenMeshLink(GameManagerPlayer* peer)
{
    if (peer == nullptr || peer == m_localPlayer || peer == m_hostPlayer || peer->HasLink() ||
        peer->GetPid() == m_localPid)
        return;
    GmLinkHost* host = m_owner->LinkHost();
    if (host == nullptr)
        return;
    char name[kGmConnIdRoom];
    GmMakeConnId(m_lobbyId, m_gameId, std::max(m_localPid, peer->GetPid()), name);
    const uint16_t port = m_gameType == 0 ? 6001 : m_gameType == 1 ? 6002 : 0;
    GmPeerLink* link =
        host->CreatePeerLink(name, port, port, m_owner->LocalFirewallType(), peer, m_ekey, m_unsafeDeliveries != 0);
    if (link == nullptr)
        return;
    GmPeerLink::Callbacks c;
    c.connected = &GameManagerHostedGame::OnMeshLinkConnected;
    c.closed = &GameManagerHostedGame::OnPlayerLinkClosed;
    c.inactivity = &GameManagerHostedGame::OnPlayerLinkInactive;
    c.received = &GameManagerHostedGame::OnPlayerLinkData;
    c.user = peer;
    link->SetCallbacks(c);
    peer->SetLink(link);
    // A joined peer's data is taken at once once this side has joined itself.
    if (peer->GetJoinState() == GameManagerPlayer::kJoined && m_state == kActive)
        link->SetReadyForData(true);
    // The player with the lower id listens for the other.
    const bool listen = peer->GetPid() >= m_localPid;
    Logf("GM: Opening mesh link to player %i (%s).\n", int(peer->GetPid()), listen ? "listening" : "connecting");
    link->Connect(listen, peer->GetAddress(), peer->GetUserId());
}

void GameManagerHostedGame::OnMeshLinkConnected(void* user, int result)
{
    auto* peer = static_cast<GameManagerPlayer*>(user);
    GameManagerHostedGame* game = peer->GetGame();
    GmPeerLink* link = peer->GetLink();
    if (result != 0 || link == nullptr)
        return;
    // The peer's address as the link reached it.
    if (const PeerAddress* reached = link->GetPeerAddress())
        peer->SetAddress(reached);
    if (game->m_isHost != 0)
        return;
    GmMessage up(GmMsgConnectionUp, peer->GetPid());
    if (game->SendToHost(up.Bytes(), up.Length()) == 0)
        Logf("GM: Peer Mesh connection sent to host for player %d\n", int(peer->GetPid()));
    else
        Logf("GM: Error Sending Peer Mesh connection to host for player %d\n", int(peer->GetPid()));
}

void GameManagerHostedGame::OnMeshLinkLost(GameManagerPlayer* peer)
{
    // A player tells the host and lets the link go; the peer stays in the game until the host
    // says otherwise.
    peer->SetLost(-1);
    if (IsMigrating())
        return;
    GmMessage down(GmMsgConnectionDown, peer->GetPid());
    SendToHost(down.Bytes(), down.Length());
    peer->DropLink();
}

void GameManagerHostedGame::OnConnectionChange(GameManagerPlayer* sender, GmStreamReader& reader, bool up)
{
    int32_t peer = 0;
    reader.ReadInt32(peer);
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    if (sender == nullptr || FindPlayer(sender->GetPid()) != sender) {
        Logf("GM: OnConnectionChangeReceived: Already booted player.\n");
        return;
    }
    if (FindPlayer(peer) == nullptr || peer == sender->GetPid())
        return; // a report about nobody of this game
    m_mesh.Report(sender->GetPid(), peer, up);
    if (up)
        Logf("GM: Connection established from %i to %i.\n", int(peer), int(sender->GetPid()));
    else
        Logf("GM: Connection lost from %i to %i.\n", int(peer), int(sender->GetPid()));
    CheckMesh();
}

void GameManagerHostedGame::CheckMesh()
{
    if (m_isHost == 0 || m_meshMode == 0 || m_errorState != kNoError)
        return;
    std::vector<int32_t, StlAllocator<int32_t>> ids;
    ids.reserve(m_players.size());
    for (const GameManagerPlayer* p : m_players)
        ids.push_back(p->GetPid());
    const int32_t hostId = m_hostPlayer != nullptr ? m_hostPlayer->GetPid() : -1;
    // Each completion or removal changes the list: start again after it (every pass settles one
    // player, so the walk ends).
    for (size_t k = 0; k < m_players.size(); ++k) {
        GameManagerPlayer* p = m_players[k];
        if (p->GetJoinState() != GameManagerPlayer::kMeshPending)
            continue;
        const GmMeshTable::Verdict verdict = m_mesh.Check(p->GetPid(), ids.data(), int(ids.size()), hostId, m_meshMode);
        if (verdict == GmMeshTable::kPending)
            continue;
        if (verdict == GmMeshTable::kFailed) {
            RemovePlayer(p, 2, true); // checks the mesh again itself
            return;
        }
        MarkJoined(p);
        if (p->GetPlayerType() == 1 && m_observersExpected > 0)
            --m_observersExpected;
        RefreshLobbySizes();
        RefreshLobbySizes();
        GmMessage mesh(GmMsgMeshJoin, p->GetPid());
        BroadcastToPlayers(mesh.Bytes(), mesh.Length(), true);
        Logf("GM: Sent join mesh announcement for player %i.\n", int(p->GetPid()));
        SendJoinComplete(p);
        if (m_state == kActive)
            GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerJoined, p);
    }
}

void GameManagerHostedGame::OnMeshJoin(GmStreamReader& reader)
{
    int32_t pid = 0;
    reader.ReadInt32(pid);
    if (reader.Error() != 0) {
        Logf("Packet encoding error! errorCode: %d\n", int(reader.Error()));
        return;
    }
    Logf("GM: Received full mesh for player %i.\n", int(pid));
    GameManagerPlayer* player = FindPlayer(pid);
    if (pid == m_localPid || player == nullptr || player == m_localPlayer)
        return;
    MarkJoined(player);
    if (m_state == kActive)
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnPlayerJoined, player);
}

} // namespace Vorn
