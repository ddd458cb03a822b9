// Host migration of a peer game: the host leaving or handing the game over (HXFR), a player
// losing its host (the wait, HLST, the host-lost processing), the reset of a game that lost its
// host, the lobby's host-transfer start (HTSN, answered with HTRS by the new host) and finish
// (HTFN), the new host's take-over and rejoin window, and the finish (message 22).
#include <cstring>

#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/gamemanager/GameManagerListener.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmText.h"
#include "packages/vorn/gamemanager/GmNotify.h"
#include "packages/vorn/gamemanager/GmVoiceRouter.h"
#include "packages/vorn/lobby/LobbyRecords.h"
#include "packages/vorn/lobby/LobbyService.h"
#include "packages/vorn/lobby/PeerAddress.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {

// ---- triggers ----

bool GameManagerHostedGame::LeaveAsHost(int32_t candidate)
{
    // A game that cannot migrate ends only when the host removes it from the lobby.
    if (m_migratable == 0 || m_state != kActive)
        return false;
    // An id that belongs to no player of this game counts as no candidate: given stays null and -1
    // goes to GmTransferCandidate, together with the host's own id.
    const GameManagerPlayer* given = candidate >= 0 ? FindPlayer(candidate) : nullptr;
    const int32_t hostId = m_localPlayer != nullptr ? m_localPlayer->GetPid() : -1;
    const int32_t pick =
        GmTransferCandidate(given != nullptr ? candidate : -1, hostId, given != nullptr && given->GetPlayerType() == 1);
    // Leaving kActive first means a second LeaveAsHost or TransferHost is turned away while this
    // one runs.
    m_state = kHandingOver;
    // Sent without waiting for a reply, because this side ends its own game a few steps further on
    // and would have nobody to take the answer.
    if (TransactorImpl* t = Transactor()) {
        FieldPacket p;
        LobbyService::EncodeHostTransfer(p, m_lobbyId, m_gameId, pick, false);
        t->Oneway(p);
    }
    // The local player goes out through the normal removal before Fail closes the game as left.
    // The true result tells the caller that the hand-over path was taken; false means nothing was
    // changed.
    if (m_localPlayer != nullptr)
        RemovePlayer(m_localPlayer, 0, true);
    Fail(kLeft, 0, 0);
    return true;
}

// Starts a hand-over in which the host stays as a player. A refusal is both returned and announced
// through OnHostTransferEnded; 0 only means the request went out, and its outcome arrives in
// OnTransferReply.
int32_t GameManagerHostedGame::TransferHost(int32_t pid)
{
    const GameManagerPlayer* target = FindPlayer(pid);
    // The checks run in order and the first refusal stands. Not being the host, or not being in
    // active play, gives the same code as a game that cannot migrate, whatever the target is.
    int32_t refused = m_isHost == 0 || m_state != kActive
                          ? kGmHandOverNotMigratable
                          : GmHandOverCheck(m_migratable != 0, target != nullptr && target->GetPlayerType() == 1);
    if (refused == 0 && (target == nullptr || target == m_localPlayer))
        refused = -617; // nobody of this game to hand it to
    TransactorImpl* t = Transactor();
    if (refused == 0 && t == nullptr)
        refused = TransactorImpl::kErrorWrongState;
    if (refused != 0) {
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostTransferEnded, refused);
        return refused;
    }
    // Set before sending, since OnTransferReply ignores a reply that finds the game in another
    // state.
    m_state = kHandingOver;
    FieldPacket p;
    LobbyService::EncodeHostTransfer(p, m_lobbyId, m_gameId, pid, true);
    const int sent = t->Nonblock(
        p, TxnFunctor::Bind<GameManagerHostedGame, &GameManagerHostedGame::OnTransferReply>(this), this,
        kRequestTimeoutMs);
    // The request never left, so no reply will come to undo the state: it goes back to kActive
    // here and the listeners get the send error.
    if (sent != 0) {
        m_state = kActive;
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostTransferEnded, int32_t(sent));
        return sent;
    }
    return 0;
}

void GameManagerHostedGame::OnTransferReply(FieldPacket* reply, void*, int)
{
    const int32_t error = reply->Error();
    // The lobby's transfer start may have come before this reply. It has then already moved the
    // game to kHostLost, and handling the reply as well would reset the game twice.
    if (m_errorState != kNoError || m_state != kHandingOver)
        return;
    // The lobby refused: the game goes on under the same host. On success no end is announced
    // here, because OnHostTransferStart does that with 0.
    if (error != 0) {
        m_state = kActive;
        GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostTransferEnded, MapGameManagerError(error));
        return;
    }
    // The old host stays as a player and waits for the new host.
    ResetForNewHost();
}

// Sorts a lost host link by the game's phase: a join fails, a migration ends only if the link to
// the new host was the one lost, and active play goes to the host-lost wait.
void GameManagerHostedGame::OnHostLinkLost()
{
    if (m_errorState != kNoError)
        return;
    if (IsJoining() || (m_state != kActive && !IsMigrating())) {
        Fail(kJoinFailed, -604, 0);
        return;
    }
    if (IsMigrating()) {
        // The link to the new host failed before the game was back: nobody is left to play with.
        if (m_state == kHostLost && m_hostLink != nullptr)
            Fail(kKicked, 0, 0);
        return;
    }
    // The wait decides, from the time and whether the game can migrate, if the loss is handled
    // now. A false result leaves the game as it is for the moment.
    if (m_hostLostWait.LinkLost(GetTimer()->Now(), m_migratable != 0))
        OnHostLost();
}

void GameManagerHostedGame::OnHostLost()
{
    if (IsMigrating() || m_errorState != kNoError)
        return;
    // Leave announcements already received still count; everything else from the host is dropped.
    std::vector<InboxEntry, StlAllocator<InboxEntry>> batch;
    // The batch is taken out of the inbox first, because handling a leave can end or reset the
    // game and so clear m_inbox while this loop is still walking.
    batch.swap(m_inbox);
    for (InboxEntry& e : batch) {
        if (m_errorState != kNoError || IsMigrating())
            break;
        // Sender -1 marks an entry from the host, and the first byte carries the message id. Other
        // entries are dropped with the batch.
        if (e.sender != -1 || GmMessageIdOf(e.bytes[0]) != GmMsgLeave)
            continue;
        GmStreamBuffer buffer(e.bytes, e.length);
        GmStreamReader reader(buffer);
        // Steps over the id byte just tested, so the reader stands at the first field.
        reader.Skip(1);
        OnLeaveAnnouncement(reader);
    }
    // Reached with the game still standing, so no received announcement ended it and the local
    // player's own leave has to.
    if (m_errorState == kNoError && !IsMigrating())
        QueueLocalLeave();
}

void GameManagerHostedGame::QueueLocalLeave()
{
    // As if the host had announced it: the next processing pass ends the game.
    m_inbox.clear();
    GmMessage leave(GmMsgLeave, m_localPid);
    leave.WriteInt8(0);
    // Queued under sender -1, the host's mark, so that it is processed like a real announcement
    // from the host.
    Enqueue(-1, leave.Bytes(), leave.Length());
}

// ---- the reset ----

void GameManagerHostedGame::ResetForNewHost()
{
    // Brings the game back to a state from which any player can become host: no links, slots, host
    // or queued messages, but with the player records kept. OnHostTransferStart uses kHostLost to
    // see that this has already run.
    m_state = kHostLost;
    ++m_resets;
    for (GameManagerPlayer* p : m_players) {
        p->DropLink();
        // Clears a removal noted for after the update; otherwise a player whose link broke with
        // the old host would be thrown out of the migrating game.
        p->SetLost(-1);
        p->SetJoinState(GameManagerPlayer::kConfirmed);
        p->SetSlots(-1, -1);
    }
    CloseHostLink();
    m_helloSent = 0;
    // Remembered before m_hostPlayer is cleared, since TakeOver and OnHostTransferFinish need the
    // id to drop the old host's record. With no host record the earlier id stays.
    if (m_hostPlayer != nullptr)
        m_lastHostId = m_hostPlayer->GetPid();
    m_hostPlayer = nullptr;
    m_rosterReceived = m_rosterExpected = 0;
    m_voiceActive = 0;
    m_voiceOffPending = 0;
    // Entries 2 and 3 count the places in use for player types 0 and 1. All slots were just given
    // up, so both start from zero; the capacities in entries 0 and 1 stay.
    m_counts[2] = m_counts[3] = 0;
    ResetTalkers();
    m_inbox.clear();
    m_backup.Clear();
    m_hostLostWait = GmHostLostWait();
    m_rejoin.Close();
    // Comes last, so the listeners find the game already reset.
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnMigrationReset);
}

// ---- the lobby's pushes ----

void GameManagerHostedGame::OnHostTransferStart(const HostTransferStart& record)
{
    // A join that is not complete has no place in the game to carry over, so it fails instead of
    // migrating.
    if (IsJoining()) {
        Fail(kJoinFailed, -605, 3);
        return;
    }
    // Read before the role changes below, so the last branch can tell the old host from an
    // ordinary player.
    const bool wasHost = m_isHost != 0;
    // After a hand-over by TransferHost the reply may have reset the game already. A second reset
    // would announce OnMigrationReset again.
    if (m_state != kHostLost)
        ResetForNewHost();
    // This side is the new host. It takes the role and the game's credentials now and reports its
    // ports to the lobby, but players are admitted only after the finish record leads to TakeOver.
    if (record.hpid == m_localPid && m_localPlayer != nullptr) {
        m_isHost = 1;
        m_hostPlayer = m_localPlayer;
        gm::CopyText(m_ugid, sizeof(m_ugid), record.ugid);
        gm::CopyText(m_secret, sizeof(m_secret), record.secret);
        if (TransactorImpl* t = Transactor()) {
            FieldPacket p(1024);
            LobbyService::EncodeHostTransferResponse(p, m_lobbyId, m_gameId, m_owner->GetGamePort(),
                                                     m_owner->GetPublicPort());
            t->Oneway(p);
        }
        m_owner->StartEcho(this);
        Logf("GM: Taking over game (%d, %d) as its new host.\n", int(m_lobbyId), int(m_gameId));
    } else if (wasHost) {
        // The old host becomes a plain player: the voice router and the mesh reports are the
        // host's work and go with the role.
        m_isHost = 0;
        VornDelete(m_voiceRouter);
        m_voiceRouter = nullptr;
        m_mesh = GmMeshTable(kMeshRows);
    }
    // Every side hears the 0, the new host and the other players included, not just the one that
    // asked for the transfer.
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnHostTransferEnded, int32_t(0));
    m_owner->OnHostChanged(this);
}

void GameManagerHostedGame::OnHostTransferFinish(const HostTransferFinish& record)
{
    if (IsJoining()) {
        Fail(kJoinFailed, -605, 3);
        return;
    }
    if (m_isHost != 0 && !IsMigrating()) {
        // A host that was never told of a transfer keeps its game as it is.
        Logf("GM: Host transfer finish for game (%d, %d) ignored: no transfer started.\n", int(m_lobbyId),
             int(m_gameId));
        return;
    }
    // The lobby may give the game a new id, and 0 means the old one stays. It is set before either
    // branch, so links made from here on use the new id.
    if (record.newGid != 0)
        m_gameId = record.newGid;
    if (m_isHost != 0) {
        TakeOver(record.keepHost);
        return;
    }
    if (!IsMigrating())
        ResetForNewHost(); // the old host's links go before the new one is reached
    // Read after the reset above, which is what fills m_lastHostId, and before the next line
    // replaces it. With old host 1, new host 4 and keepHost false, the record of player 1 is
    // deleted and m_lastHostId becomes 4.
    const int32_t oldHost = m_lastHostId;
    m_lastHostId = record.hpid;
    // The old host's record goes when the new host does not keep it.
    if (!record.keepHost && oldHost != m_localPid && oldHost != record.hpid)
        if (GameManagerPlayer* old = FindPlayer(oldHost))
            DeletePlayerRecord(old);
    const GameManagerPlayer* newHost = FindPlayer(record.hpid);
    // The user id in the player's own record is preferred; the one in the lobby's record serves
    // when the new host is unknown here or its id is 0.
    m_hostUid = newHost != nullptr && newHost->GetUserId() != 0 ? newHost->GetUserId() : record.hostUid;
    m_ticket[0] = 0;
    // The hello to the new host is taken without a ticket: its game is migrating.
    ConnectHostLink(record.peer);
}

// Drops a record on this side only, with no announcement. All references go before the delete: the
// list entry, the host and local pointers, the mesh reports and the talker slot. The player's
// destructor then closes its link.
void GameManagerHostedGame::DeletePlayerRecord(GameManagerPlayer* player)
{
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (*it == player) {
            m_players.erase(it);
            break;
        }
    }
    if (player == m_hostPlayer)
        m_hostPlayer = nullptr;
    if (player == m_localPlayer)
        m_localPlayer = nullptr;
    m_mesh.Forget(player->GetPid());
    RemoveTalker(player);
    VornDelete(player);
}

// ---- the new host ----

void GameManagerHostedGame::TakeOver(bool keepHost)
{
    // The new host starts with fresh attribute maps in place of those it held as a player.
    delete m_baseAttributes;
    delete m_detailedAttributes;
    m_baseAttributes = gm::MakeAttributeMap(GameManagerParameters::kGameBase);
    m_detailedAttributes = gm::MakeAttributeMap(GameManagerParameters::kGameDetailed);
    if (m_voiceMode != 0) {
        VornDelete(m_voiceRouter);
        m_voiceRouter = VornNew<GmVoiceRouter>(int(m_voiceMode), &GameManagerHostedGame::OnVoiceReceivers, this);
        if (m_voiceRouter != nullptr) {
            m_voiceRouter->Start();
            if (m_localPlayer != nullptr && VoiceAppliesTo(m_localPlayer->GetPlayerType()))
                m_voiceRouter->MakeTalker(m_localPlayer->GetPid());
        }
    }
    // Done before the walk below, so a host that does not stay gets no slot and is not waited for.
    if (!keepHost)
        if (GameManagerPlayer* old = FindPlayer(m_lastHostId))
            if (old != m_localPlayer)
                RemovePlayer(old, 0, false);
    m_observersExpected = 0;
    m_mesh = GmMeshTable(kMeshRows);
    ResetTalkers();
    // Every player is put back to approved and given slots anew. The local player is joined at
    // once; for the others a link is opened to listen for their return.
    for (size_t k = 0; k < m_players.size(); ++k) {
        GameManagerPlayer* p = m_players[k];
        // Counts the observers still to come. The local one is counted and taken off again below:
        // with three observers, the local player among them, the result is 2.
        if (p->GetPlayerType() == 1)
            ++m_observersExpected;
        p->SetJoinState(GameManagerPlayer::kApproved);
        AssignSlots(p);
        if (p == m_localPlayer) {
            MarkJoined(p);
            if (p->GetPlayerType() == 1 && m_observersExpected > 0)
                --m_observersExpected;
            RefreshLobbySizes();
        } else {
            ListenFor(p);
        }
    }
    const TitleParameters* tp = TitleParameters::Instance();
    // The title's own window length is used when its parameters are loaded, else the built-in
    // default.
    m_rejoin.Open(GetTimer()->Now(), tp != nullptr ? tp->GetGameManagerParameters().GetRejoinWindowMs() : kGmRejoinWindowMs);
    Logf("GM: New host waiting for %d players to rejoin.\n", int(m_players.size()) - 1);
}

void GameManagerHostedGame::RunRejoinWindow(uint32_t now)
{
    if (!IsMigrating() || !m_rejoin.IsOpen())
        return;
    // The local player is in both numbers, as TakeOver marked it joined and the list holds it.
    // With four records and two players back, Frame gets 3 of 4.
    int joined = 0;
    for (const GameManagerPlayer* p : m_players)
        joined += p->GetJoinState() == GameManagerPlayer::kJoined ? 1 : 0;
    if (m_rejoin.Frame(now, joined, int(m_players.size())) != GmRejoinWindow::kFinish)
        return;
    // The index moves on only past a player that stays. After a removal the next record has slid
    // into the same place: with players 1, 2, 3 and 2 missing, 3 is then found at index 1.
    for (size_t k = 0; k < m_players.size();) {
        GameManagerPlayer* p = m_players[k];
        if (p->GetJoinState() != GameManagerPlayer::kJoined) {
            RemovePlayer(p, 0, true);
            continue;
        }
        ++k;
    }
    m_observersExpected = 0;
    if (m_started != 0) {
        Logf("GM: 'restarting' game after host migration...\n");
        // StartGame ignores a game that is already started, so the flag is cleared for the restart
        // to go through.
        m_started = 0;
        StartGame(); // finishes the migration after message 18
        return;
    }
    FinishMigration();
}

void GameManagerHostedGame::FinishMigration()
{
    m_state = kActive;
    RefreshLobbySizes();
    // Removes whoever is still requested, approved or only hello-accepted (states 0 to 2);
    // confirmed and later states stay.
    for (size_t k = 0; k < m_players.size();) {
        GameManagerPlayer* p = m_players[k];
        if (p->GetJoinState() <= GameManagerPlayer::kHelloAccepted) {
            RemovePlayer(p, 1, false);
            continue;
        }
        ++k;
    }
    // The players do the same on receiving the finish message, in OnMigrationFinish, so talker
    // slots are closed up on both sides.
    CompactTalkers();
    Logf("GM: Sent host migration finish packet.\n");
    GmMessage finish(GmMsgMigrationFinish);
    BroadcastToPlayers(finish.Bytes(), finish.Length(), false);
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnMigrationFinished);
}

void GameManagerHostedGame::OnMigrationFinish()
{
    Logf("GM: Received host migration finish packet.\n");
    // Outside a migration the message changes nothing and the listeners are not told.
    if (!IsMigrating())
        return;
    CompactTalkers();
    m_state = kActive;
    GmNotifyAll(m_owner->Listeners(), &GameManagerListener::OnMigrationFinished);
}

} // namespace Vorn
