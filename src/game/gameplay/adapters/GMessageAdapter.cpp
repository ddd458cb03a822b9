/*
 * Relays messages between the Frontend, Adapter and Gameplay ports, with the handling chosen by
 * the mode: offline, online or disconnected. SetMode unregisters the two adapters it does not want
 * and then registers the third, whose handlers read a message, ask GAdapterServices for game state
 * and post a follow-up, mostly to Gameplay. The offline adapter answers flow steps at once, while
 * the online one tells the peers and keeps the awaited step in mPending until a message on
 * Gameplay clears it. If the online adapter is deactivated with a step pending, it posts the
 * awaited message itself, so the flow can go on without the peers.
 */
#include "game/gameplay/adapters/GMessageAdapter.h"

#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/script/ScriptMessages.h"

#include <cstring>

namespace Msg = GameCore::Lua::Messages;

namespace {

// A handler that passes a type on must listen on one port and post to another: OnExitRound takes
// MNotifyExitRound from Adapter and posts it to Gameplay. If it listened on Gameplay too, it would
// receive its own post and repeat it without end.
constexpr uint32_t kAdapterGameplayPort = UCrc32::Constant("Gameplay");
constexpr uint32_t kAdapterPort = UCrc32::Constant("Adapter");
constexpr uint32_t kAdapterFrontendPort = UCrc32::Constant("Frontend");

// Asked for anew by each handler instead of being cached, so services set with Install are used
// from the next message on.
GAdapterServices& AdapterServices() { return GAdapterServices::Get(); }

// A typed view of a delivered message; null when the message is shorter than the type's record.
template <class T>
const T* AdapterPayload(const Pellian::Message& message)
{
    // The size includes the header, so a message built by PostEmpty fails this test for a type
    // that has fields of its own. A longer message passes and its surplus bytes are ignored.
    if (message.size < sizeof(T))
        return nullptr;
    // The cast needs the record to begin with its Pellian::Message part, so that both share one
    // address.
    return reinterpret_cast<const T*>(&message);
}

// For records that keep their message part in a member named header. MNotifyPlayerBusted is passed
// to Post directly instead, as its pointer converts to Pellian::Message*.
template <class T>
void AdapterPost(T& record, uint32_t port)
{
    AdapterServices().Post(&record.header, port);
}

// Handle fields of the base handlers (the same in all three classes) and where each class's own
// handlers begin.
enum AdapterBaseField : int {
    // Indexes into mHandles, where 0 means not registered. The base uses slots 0 to 8, so the
    // derived enums begin at 9; they may reuse the same numbers because each adapter object has
    // its own array.
    kFieldHubEventStart,
    kFieldExitArbitration,
    kFieldExitRound,
    kFieldEscapeSafe,
    kFieldEscaped,
    kFieldEscapeRequest,
    kFieldPreRaceSynch,
    kFieldLoadingComplete,
    kFieldFlowReadyForOutro,
    // A new base slot goes above this line; the derived enums then move up by themselves.
    kFieldFirstOwn,
};

constexpr float kAdapterHurryUpSeconds = 30.0f;
// Compared with fReason for equality, unlike the escape flag below, which is tested as a bit.
constexpr int kAdapterReasonHurryUp = 6;
constexpr int kAdapterPhaseEventLoading = 3;
constexpr int kAdapterPhaseRacing = 6;
constexpr int kAdapterPeerRaceStateReady = 8;
// A bit of fReason: 12 (8 + 4) has it set, 6 (4 + 2) does not.
constexpr uint32_t kAdapterEscapeForceFlag = 8;
constexpr uint32_t kAdapterEscapeGameMode = 5;

} // namespace

// ---- registration ----

template <class T, int N>
void GIMessageAdapter::RegisterAll(T* self, const Registration<T> (&table)[N], uint32_t* handles)
{
    for (const Registration<T>& entry : table) {
        uint32_t& handle = handles[entry.field];
        // A filled slot is skipped, so activating an adapter twice does not register its handlers
        // twice, which would handle each message two times.
        if (handle != 0)
            continue;
        // Every message of the type reaches the adapter, whatever its first payload word.
        handle = Pellian::Handler::Register(Pellian::Handler::ForMember(self, entry.operation, entry.type, 0, true),
                                            entry.port);
    }
}

void GIMessageAdapter::RemoveAll(uint32_t* handles, int count)
{
    // Walks the whole array, used or not. On an adapter that is not active all slots are 0, so the
    // call does nothing.
    for (int i = 0; i < count; ++i) {
        if (handles[i] != 0) {
            Pellian::System::RemoveHandler(handles[i], -1);
            // Zeroing lets a later RegisterAll fill the slot again and keeps a second removal from
            // using the old handle.
            handles[i] = 0;
        }
    }
}

void GIMessageAdapter::PostEmpty(uint32_t type, uint32_t port)
{
    // The message is only a header, and its size says so; a receiver that expects fields gets null
    // from AdapterPayload.
    Pellian::Message message{type, 0, uint32_t(sizeof(Pellian::Message)), 0};
    AdapterServices().Post(&message, port);
}

bool GIMessageAdapter::IsActive() const
{
    // One filled slot is enough. The extra handles of the online adapter are not looked at.
    for (uint32_t handle : mHandles)
        if (handle != 0)
            return true;
    return false;
}

// ---- the adapters and the mode ----

void GIMessageAdapter::CreateAll()
{
    // Makes only the adapters that do not exist yet, so a repeated call keeps the current ones and
    // their registrations.
    if (sOffline == nullptr)
        sOffline = new GOfflineMessageAdapter();
    if (sOnline == nullptr)
        sOnline = new GOnlineMessageAdapter();
    if (sDisconnect == nullptr)
        sDisconnect = new GDisconnectMessageAdapter();
}

void GIMessageAdapter::DestroyAll()
{
    // The handlers are bound to the adapter objects, so they must be removed before the deletes
    // below; otherwise a later message would call into freed memory.
    if (sOffline != nullptr)
        sOffline->Deactivate();
    if (sDisconnect != nullptr)
        sDisconnect->Deactivate();
    if (sOnline != nullptr) {
        // Leaves without completing a step for a flow that is being torn down as well.
        sOnline->mPending = GOnlineMessageAdapter::kPendingNone;
        // With nothing pending this posts no flow message, but it still discards the queued peer
        // messages.
        sOnline->Deactivate();
    }
    delete sOffline;
    delete sOnline;
    delete sDisconnect;
    sOffline = nullptr;
    sOnline = nullptr;
    sDisconnect = nullptr;
    sMode = kModeNone;
    sEscapeSafe = false;
}

// The mode is read as bits with a fixed priority: offline wins over online, and online over
// disconnected. With none of the three bits set, only sMode changes and the adapters stay as they
// are.
void GIMessageAdapter::SetMode(uint32_t mode)
{
    sMode = mode;
    GIMessageAdapter* activate = nullptr;
    GIMessageAdapter* first = nullptr;
    GIMessageAdapter* second = nullptr;
    if ((mode & kModeOffline) != 0) {
        first = sOnline, second = sDisconnect, activate = sOffline;
    } else if ((mode & kModeOnline) != 0) {
        first = sOffline, second = sDisconnect, activate = sOnline;
    } else if ((mode & kModeDisconnected) != 0) {
        first = sOffline, second = sOnline, activate = sDisconnect;
    } else {
        return;
    }
    // Both other adapters are deactivated before the wanted one is activated. They register the
    // same base types on the same ports, so two active at once would each forward the same
    // message. A null pointer is an adapter that does not exist at this moment.
    if (first != nullptr)
        first->Deactivate();
    if (second != nullptr)
        second->Deactivate();
    // Setting the current mode again changes no registration, because Activate skips the slots
    // already filled.
    if (activate != nullptr)
        activate->Activate();
}

bool GIMessageAdapter::IsSafeToLeave()
{
    // The flag holds the last value received with MNotifyEscapeSafe and decides alone when true.
    // When it is false, play state 1 together with a free player still permits leaving.
    if (sEscapeSafe)
        return true;
    GAdapterServices& services = AdapterServices();
    return services.HasGameStatus() && services.GetPlayState() == 1 && services.IsPlayerFree();
}

// ---- the base ----

void GIMessageAdapter::Activate()
{
    // MNotifyEscaped appears twice on purpose: on Gameplay it reports that the escape happened
    // (OnEscaped), on Adapter it asks for one (OnEscapeRequest). The port alone tells the two
    // apart, so each needs its own slot.
    static const Registration<GIMessageAdapter> kBase[] = {
        {Msg::MHubEventStart::kType, kAdapterFrontendPort, &GIMessageAdapter::OnHubEventStart, kFieldHubEventStart},
        {Msg::MNotifyExitArbitration::kType, kAdapterPort, &GIMessageAdapter::OnExitArbitration, kFieldExitArbitration},
        {Msg::MNotifyExitRound::kType, kAdapterPort, &GIMessageAdapter::OnExitRound, kFieldExitRound},
        {Msg::MNotifyEscapeSafe::kType, kAdapterGameplayPort, &GIMessageAdapter::OnEscapeSafe, kFieldEscapeSafe},
        {Msg::MNotifyEscaped::kType, kAdapterGameplayPort, &GIMessageAdapter::OnEscaped, kFieldEscaped},
        {Msg::MNotifyEscaped::kType, kAdapterPort, &GIMessageAdapter::OnEscapeRequest, kFieldEscapeRequest},
        {Msg::MPreRaceSynch::kType, kAdapterPort, &GIMessageAdapter::OnPreRaceSynch, kFieldPreRaceSynch},
        {Msg::MLoadingComplete::kType, kAdapterPort, &GIMessageAdapter::OnLoadingComplete, kFieldLoadingComplete},
        {Msg::MFlowReadyForOutro::kType, kAdapterPort, &GIMessageAdapter::OnFlowReadyForOutro,
         kFieldFlowReadyForOutro},
    };
    RegisterAll(this, kBase, mHandles);
}

// Clears all kHandleCount slots, so the handlers a derived Activate placed in the same array go
// too.
void GIMessageAdapter::Deactivate() { RemoveAll(mHandles, kHandleCount); }

void GIMessageAdapter::OnHubEventStart(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MHubEventStart>(message);
    GAdapterServices& services = AdapterServices();
    if (m == nullptr || !services.HasCurrentHub() || !services.HubCanOpenWorldMap())
        return;
    // An index outside the hub's event list selects nothing and starts nothing.
    const int32_t index = int32_t(m->fEventIndex);
    // With 4 events in the hub, indexes 0 to 3 pass. An fEventIndex of 0xFFFFFFFF becomes -1 in
    // the signed copy and is refused by the first test.
    if (index < 0 || index >= services.HubEventCount())
        return;
    services.HubSelectEvent(index);
    // The wait is switched on, and one frame is run with it on, before the start message is
    // queued. Among these handlers it is switched off again by OnPreRaceSynch, or by the online
    // adapter when it leaves with that step pending.
    if (services.HasGameStatus()) {
        services.SetPreRaceWait(true);
        services.ServiceBlockingFrame();
    }
    Msg::MHubEventStart out;
    out.fEventIndex = m->fEventIndex;
    AdapterPost(out, kAdapterGameplayPort);
}

// Moves the message from Adapter to Gameplay as a bare header, as the next three handlers do;
// nothing of the incoming record beyond its type is passed on. The disconnect adapter depends on
// this relay, since it posts its own exit to Adapter.
void GIMessageAdapter::OnExitArbitration(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MNotifyExitArbitration::kType, kAdapterGameplayPort);
}

void GIMessageAdapter::OnExitRound(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MNotifyExitRound::kType, kAdapterGameplayPort);
}

void GIMessageAdapter::OnLoadingComplete(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MLoadingComplete::kType, kAdapterGameplayPort);
}

void GIMessageAdapter::OnFlowReadyForOutro(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MFlowReadyForOutro::kType, kAdapterGameplayPort);
}

void GIMessageAdapter::OnPreRaceSynch(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    // Ends the wait begun in OnHubEventStart before the synch message is queued for Gameplay.
    if (services.HasGameStatus())
        services.SetPreRaceWait(false);
    PostEmpty(Msg::MPreRaceSynch::kType, kAdapterGameplayPort);
}

void GIMessageAdapter::OnEscapeSafe(const Pellian::Message& message)
{
    // A message that is too short leaves the previous value in place instead of resetting it.
    if (const auto* m = AdapterPayload<Msg::MNotifyEscapeSafe>(message))
        sEscapeSafe = m->fIsSafe != 0;
}

void GIMessageAdapter::OnEscaped(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    // The leaving mark is set before the peer game is shut down, and only online with a room. The
    // shutdown itself is requested in every mode.
    if (IsOnlineMode() && services.HasGameRoom())
        services.SetRoomLeaving(true);
    services.ShutdownPeerGame();
}

void GIMessageAdapter::OnEscapeRequest(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MNotifyEscaped>(message);
    if (m == nullptr)
        return;
    const uint32_t flags = uint32_t(m->fReason);
    // Offline, a request needs the force bit: reason 8 goes on, reason 4 is dropped. Online, any
    // reason goes on.
    if ((flags & kAdapterEscapeForceFlag) == 0 && !IsOnlineMode())
        return;
    GAdapterServices& services = AdapterServices();
    // All three conditions must hold for the game-mode change to be left out. The room's leaving
    // mark below is reset in either case.
    const bool idleOffline =
        services.HasOnlineStatusRecord() && services.OnlineStatusByteIfIdle() != 0 && sMode == kModeOffline;
    if (!idleOffline)
        services.QueueGameModeChange(kAdapterEscapeGameMode);
    if (services.HasGameRoom())
        services.SetRoomLeaving(false);
}

void GIMessageAdapter::OnRacerFinished(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MNotifyRacerFinished>(message);
    if (m == nullptr || m->fReason == 0)
        return;
    GAdapterServices& services = AdapterServices();
    // A vehicle that is no racer of the running race finishes nothing.
    GAdapterRacer racer;
    const bool known = services.FindRacer(m->fRacer, &racer);
    // Without a race status the message still goes on to the finish check, although no racer was
    // found. With one, an unknown vehicle stops here.
    if (!known && services.HasRaceStatus())
        return;
    if (IsOnlineMode() || services.CountPlayers() > 1) {
        // The 30-second timer needs a known human racer and reason 6, besides online mode or a
        // second player. It does not replace the finish check below: one message can lead to both
        // posts.
        if (known && m->fReason == kAdapterReasonHurryUp && racer.human) {
            Msg::MStartHurryUpTimer hurry;
            hurry.fCountdownTime = kAdapterHurryUpSeconds;
            hurry.fIsFinishTimer = 1;
            AdapterPost(hurry, kAdapterGameplayPort);
        }
    }
    // While the race status blocks the finish, nothing is posted or remembered here; the next
    // MNotifyRacerFinished makes the check again.
    if (!services.RaceFinishBlocked()) {
        Msg::MNotifyRaceFinished finished;
        finished.fFinishType = 0;
        AdapterPost(finished, kAdapterGameplayPort);
    }
}

// ---- offline ----

namespace {
enum AdapterOfflineField : int {
    kOfflineHubEntered = kFieldFirstOwn,
    kOfflineFrontendCarChanged,
    kOfflineHubCarChanged,
    kOfflineHubEventChanged,
    kOfflineHubEventChangedLocal,
    kOfflineActivityStateChanged,
    kOfflineRequestPickUp,
    kOfflineRequestPickUpPoint,
    kOfflineRequestDropOff,
    kOfflineRequestDropOffPoint,
    kOfflinePlayerBusted,
    kOfflineArbitrationEntered,
    kOfflineRacerFinished,
    kOfflineRaceStateEnter,
    kOfflineEventReady,
    kOfflineFieldEnd,
};
// The 15 own slots after the base's 9 put kOfflineFieldEnd at 24. With a smaller kHandleCount,
// RegisterAll would write past the end of mHandles.
static_assert(kOfflineFieldEnd <= GIMessageAdapter::kHandleCount);
} // namespace

void GOfflineMessageAdapter::Activate()
{
    using A = GOfflineMessageAdapter;
    using R = Registration<A>;
    // MHubCarChanged and MHubEventChanged are each taken on two ports by different handlers, so
    // the port in a row matters as much as the type. Base messages such as MLoadingComplete are
    // not repeated here.
    static const R kOwn[] = {
        {Msg::MHubEntered::kType, kAdapterFrontendPort, &A::OnHubEntered, kOfflineHubEntered},
        {Msg::MHubCarChanged::kType, kAdapterFrontendPort, &A::OnFrontendCarChanged, kOfflineFrontendCarChanged},
        {Msg::MHubCarChanged::kType, kAdapterGameplayPort, &A::OnHubCarChanged, kOfflineHubCarChanged},
        {Msg::MHubEventChanged::kType, kAdapterFrontendPort, &A::OnHubEventChanged, kOfflineHubEventChanged},
        {Msg::MHubEventChanged::kType, kAdapterGameplayPort, &A::OnHubEventChangedLocal, kOfflineHubEventChangedLocal},
        {Msg::MHubActivityStateChanged::kType, kAdapterFrontendPort, &A::OnHubActivityStateChanged,
         kOfflineActivityStateChanged},
        {Msg::MRequestPickUp::kType, kAdapterPort, &A::OnRequestPickUp, kOfflineRequestPickUp},
        {Msg::MRequestPickUpPoint::kType, kAdapterPort, &A::OnRequestPickUpPoint, kOfflineRequestPickUpPoint},
        {Msg::MRequestDropOff::kType, kAdapterPort, &A::OnRequestDropOff, kOfflineRequestDropOff},
        {Msg::MRequestDropOffPoint::kType, kAdapterPort, &A::OnRequestDropOffPoint, kOfflineRequestDropOffPoint},
        {MNotifyPlayerBusted::kType, kAdapterPort, &A::OnPlayerBusted, kOfflinePlayerBusted},
        {Msg::MNotifyArbitrationEntered::kType, kAdapterGameplayPort, &A::OnArbitrationEntered,
         kOfflineArbitrationEntered},
        {Msg::MNotifyRacerFinished::kType, kAdapterPort, &A::OnRacerFinished, kOfflineRacerFinished},
        {Msg::MRaceStateEnter::kType, kAdapterGameplayPort, &A::OnRaceStateEnter, kOfflineRaceStateEnter},
        {Msg::MNotifyEventReady::kType, kAdapterGameplayPort, &A::OnEventReady, kOfflineEventReady},
    };
    GIMessageAdapter::Activate();
    RegisterAll(this, kOwn, mHandles);
}

void GOfflineMessageAdapter::OnHubEventChanged(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MHubEventChanged>(message);
    if (m == nullptr)
        return;
    // The acknowledgement is queued ahead of the copy. The copy then comes back to this adapter on
    // Gameplay, where OnHubEventChangedLocal answers it with MHubEventLoad.
    PostEmpty(Msg::MHubEventChangedAcknowledge::kType, kAdapterGameplayPort);
    Msg::MHubEventChanged copy = *m;
    AdapterPost(copy, kAdapterGameplayPort);
}

// The load message carries no event index; that travels only in the MHubEventChanged that triggers
// this handler.
void GOfflineMessageAdapter::OnHubEventChangedLocal(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MHubEventLoad::kType, kAdapterGameplayPort);
}

// There are no peers to wait for, so entering arbitration is answered at once with the message
// that leaves it.
void GOfflineMessageAdapter::OnArbitrationEntered(const Pellian::Message& message)
{
    (void)message;
    PostEmpty(Msg::MNotifyExitArbitration::kType, kAdapterGameplayPort);
}

// Shared by the offline and disconnect adapters. With 3 rounds the last index is 2: at round 1 the
// event advances and round 2 is loaded, at round 2 it exits. With a count of 0, last is -1 and the
// event exits too.
void GIMessageAdapter::PostNextRoundOrExit(bool endEvent)
{
    GAdapterServices& services = AdapterServices();
    const int round = services.EventRoundIndex();
    const int last = services.EventRoundCount() - 1;
    // Runs even when endEvent is set, so an event ended early at round 0 of 3 leaves with its
    // index advanced to 1.
    if (round < last)
        services.AdvanceEventRound();
    if (endEvent || round >= last) {
        PostEmpty(Msg::MNotifyExitEvent::kType, kAdapterGameplayPort);
    } else {
        Msg::MNotifyLoadRound load;
        // Uses the index read before the advance, so round + 1 names the round just advanced to.
        // Reading the index again here and adding 1 would skip a round.
        load.fRoundIndex = uint32_t(round + 1);
        load.fHandicap = 0.0f;
        AdapterPost(load, kAdapterGameplayPort);
    }
}

void GOfflineMessageAdapter::OnEventReady(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MNotifyEventReady>(message);
    if (m == nullptr || !AdapterServices().HasCurrentHub())
        return;
    // A destroyed vehicle ends the event even if rounds remain.
    PostNextRoundOrExit(m->fVehicleDestroyed != 0);
}

void GOfflineMessageAdapter::PostPickUpOrDropOff(const Pellian::Message& message, uint32_t notifyType)
{
    // Drop-off requests are read through the pick-up type as well, so both request records must
    // keep fElement in the same place.
    const auto* m = AdapterPayload<Msg::MRequestPickUp>(message);
    GAdapterOpponent opponent;
    // The element is looked up as a vehicle handle, and only a vehicle driven by a local human
    // gets an answer; requests for computer-driven ones are dropped.
    if (m == nullptr || !AdapterServices().FindOpponentByVehicle(m->fElement, &opponent) || !opponent.localHuman)
        return;
    // MNotifyPickUp and MNotifyDropOff share one layout: the racer key.
    Msg::MNotifyPickUp notify;
    // Overwrites the pick-up type set by the record, which is what turns the same record into a
    // drop-off notification.
    notify.header.type = notifyType;
    notify.fOpponentId = opponent.racerKey;
    AdapterPost(notify, kAdapterGameplayPort);
    // Frontend gets the notification as well as Gameplay, unlike the point notifications below.
    AdapterPost(notify, kAdapterFrontendPort);
}

void GOfflineMessageAdapter::OnRequestPickUp(const Pellian::Message& message)
{
    PostPickUpOrDropOff(message, Msg::MNotifyPickUp::kType);
}

void GOfflineMessageAdapter::OnRequestDropOff(const Pellian::Message& message)
{
    PostPickUpOrDropOff(message, Msg::MNotifyDropOff::kType);
}

void GOfflineMessageAdapter::OnRequestPickUpPoint(const Pellian::Message& message)
{
    // A point request names no vehicle, so no opponent is looked up and the index is passed on
    // unchecked against any list.
    if (const auto* m = AdapterPayload<Msg::MRequestPickUpPoint>(message)) {
        Msg::MNotifyPickUpPoint notify;
        notify.fPointIndex = m->fPointIndex;
        AdapterPost(notify, kAdapterGameplayPort);
    }
}

void GOfflineMessageAdapter::OnRequestDropOffPoint(const Pellian::Message& message)
{
    if (const auto* m = AdapterPayload<Msg::MRequestDropOffPoint>(message)) {
        Msg::MNotifyDropOffPoint notify;
        notify.fPointIndex = m->fPointIndex;
        AdapterPost(notify, kAdapterGameplayPort);
    }
}

void GOfflineMessageAdapter::OnPlayerBusted(const Pellian::Message& message)
{
    if (const auto* m = AdapterPayload<MNotifyPlayerBusted>(message)) {
        // The request's flag is not passed on.
        MNotifyPlayerBusted notify(m->fRacerKey, false);
        AdapterServices().Post(&notify, kAdapterGameplayPort);
    }
}

// ---- online ----

namespace {
enum AdapterOnlineField : int {
    kOnlineHubEntered = kFieldFirstOwn,
    kOnlineHubLoadRoom,
    kOnlineFrontendCarChanged,
    kOnlineHubCarChanged,
    kOnlineHubEventChanged,
    kOnlineActivityStateChanged,
    kOnlineRequestPickUp,
    kOnlineRequestPickUpPoint,
    kOnlineRequestDropOff,
    kOnlineRequestDropOffPoint,
    kOnlinePlayerBusted,
    kOnlineArbitrationEntered,
    kOnlineRacerFinished,
    kOnlineRaceStateEnter,
    kOnlineEventReady,
    kOnlineCarHeavenUnloaded,
    kOnlineLoadEventReceived,
    kOnlineFieldEnd,
};
// The end is 26 here, the largest of the three adapters, so this check also covers the disconnect
// slots, which stop at 10.
static_assert(kOnlineFieldEnd <= GIMessageAdapter::kHandleCount);
} // namespace

void GOnlineMessageAdapter::Activate()
{
    using A = GOnlineMessageAdapter;
    using R = Registration<A>;
    // MHubEntered is taken on Gameplay here but on Frontend offline. MPreRaceSynch and
    // MLoadingComplete on the Adapter port are not listed because the base table registers them.
    static const R kOwn[] = {
        {Msg::MHubEntered::kType, kAdapterGameplayPort, &A::OnHubEntered, kOnlineHubEntered},
        {Msg::MHubLoadRoom::kType, kAdapterGameplayPort, &A::OnHubLoadRoom, kOnlineHubLoadRoom},
        {Msg::MHubCarChanged::kType, kAdapterFrontendPort, &A::OnFrontendCarChanged, kOnlineFrontendCarChanged},
        {Msg::MHubCarChanged::kType, kAdapterGameplayPort, &A::OnHubCarChanged, kOnlineHubCarChanged},
        {Msg::MHubEventChanged::kType, kAdapterFrontendPort, &A::OnHubEventChanged, kOnlineHubEventChanged},
        {Msg::MHubActivityStateChanged::kType, kAdapterFrontendPort, &A::OnHubActivityStateChanged,
         kOnlineActivityStateChanged},
        {Msg::MRequestPickUp::kType, kAdapterPort, &A::OnRequestPickUp, kOnlineRequestPickUp},
        {Msg::MRequestPickUpPoint::kType, kAdapterPort, &A::OnRequestPickUpPoint, kOnlineRequestPickUpPoint},
        {Msg::MRequestDropOff::kType, kAdapterPort, &A::OnRequestDropOff, kOnlineRequestDropOff},
        {Msg::MRequestDropOffPoint::kType, kAdapterPort, &A::OnRequestDropOffPoint, kOnlineRequestDropOffPoint},
        {MNotifyPlayerBusted::kType, kAdapterPort, &A::OnPlayerBusted, kOnlinePlayerBusted},
        {Msg::MNotifyArbitrationEntered::kType, kAdapterGameplayPort, &A::OnArbitrationEntered,
         kOnlineArbitrationEntered},
        {Msg::MNotifyRacerFinished::kType, kAdapterPort, &A::OnRacerFinished, kOnlineRacerFinished},
        {Msg::MRaceStateEnter::kType, kAdapterGameplayPort, &A::OnRaceStateEnter, kOnlineRaceStateEnter},
        {Msg::MNotifyEventReady::kType, kAdapterGameplayPort, &A::OnEventReady, kOnlineEventReady},
        {Msg::MCarHeavenUnloaded::kType, kAdapterGameplayPort, &A::OnCarHeavenUnloaded, kOnlineCarHeavenUnloaded},
        {Msg::MOnlineLoadEventReceived::kType, kAdapterGameplayPort, &A::OnLoadEventReceived,
         kOnlineLoadEventReceived},
    };
    // These are the messages that the pending steps wait for, observed on Gameplay, where they
    // arrive when a step completes. Their last column indexes mExtraHandles, not mHandles, so that
    // array needs at least 5 slots.
    static const R kPendingClears[] = {
        {Msg::MNotifyLoadRound::kType, kAdapterGameplayPort, &A::ClearPending, 0},
        {Msg::MLoadingComplete::kType, kAdapterGameplayPort, &A::ClearPending, 1},
        {Msg::MPreRaceSynch::kType, kAdapterGameplayPort, &A::ClearPending, 2},
        {Msg::MNotifyExitEvent::kType, kAdapterGameplayPort, &A::ClearPending, 3},
        {Msg::MNotifyExitArbitration::kType, kAdapterGameplayPort, &A::ClearPending, 4},
    };
    GIMessageAdapter::Activate();
    RegisterAll(this, kOwn, mHandles);
    RegisterAll(this, kPendingClears, mExtraHandles);
}

void GOnlineMessageAdapter::Deactivate()
{
    GAdapterServices& services = AdapterServices();
    services.DiscardPeerMessages();
    // The clearing handlers go before the posts below, so this adapter does not react to the
    // messages it queues here itself.
    RemoveAll(mExtraHandles, kExtraHandleCount);
    // The flow waits for this notification; the peers will not send it any more.
    switch (mPending) {
    case kPendingLoadRound:
        if (services.HasEvent()) {
            Msg::MNotifyLoadRound load;
            // Loads the current round index, not the next one, and does not advance the event.
            // Without an event there is no index to send, so nothing is posted.
            load.fRoundIndex = uint32_t(services.EventRoundIndex());
            load.fHandicap = 0.0f;
            AdapterPost(load, kAdapterGameplayPort);
        }
        break;
    case kPendingLoadingComplete:
        PostEmpty(Msg::MLoadingComplete::kType, kAdapterGameplayPort);
        break;
    case kPendingPreRaceSynch:
        // Posting straight to Gameplay bypasses the base OnPreRaceSynch, so the wait must be
        // switched off here as well; the online phase is then moved on to racing.
        services.SetPreRaceWait(false);
        PostEmpty(Msg::MPreRaceSynch::kType, kAdapterGameplayPort);
        services.SetOnlinePhase(kAdapterPhaseRacing);
        break;
    case kPendingExitEvent:
        PostEmpty(Msg::MNotifyExitEvent::kType, kAdapterGameplayPort);
        break;
    case kPendingArbitration:
        PostEmpty(Msg::MNotifyExitArbitration::kType, kAdapterGameplayPort);
        break;
    default:
        break;
    }
    // Reset so that a second Deactivate does not post the same step again.
    mPending = kPendingNone;
    GIMessageAdapter::Deactivate();
}

void GOnlineMessageAdapter::OnHubCarChanged(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MHubCarChanged>(message);
    if (m == nullptr)
        return;
    GAdapterServices& services = AdapterServices();
    uint32_t keys[24];
    const int count = services.LocalHumanRacerKeys(m->fPlayerIndex, keys, 24);
    // The second bound keeps the loop inside the 24-entry array even if the returned count is
    // larger.
    for (int i = 0; i < count && i < 24; ++i) {
        // The car is set on this machine before the peers are told, once for each local human
        // racer that matches the player index.
        services.SetOpponentCar(keys[i], m->fCarHandle);
        GAdapterPeerMessage peer;
        peer.kind = GAdapterPeerMessage::kPlayerCarData;
        peer.a = int32_t(keys[i]);
        peer.b = int32_t(m->fCarHandle);
        services.SendPeer(peer);
    }
}

void GOnlineMessageAdapter::OnHubEventChanged(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MHubEventChanged>(message);
    GAdapterServices& services = AdapterServices();
    // The settings go to peers only, so without a game room there is nobody to send them to.
    // Nothing is posted to Gameplay here, unlike offline.
    if (m == nullptr || !services.HasGameRoom())
        return;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kEventSettings;
    peer.a = int32_t(m->fEventIndex);
    peer.b = m->fMinPlayers;
    peer.flags[0] = m->fCollisions;
    peer.flags[1] = m->fPublic;
    peer.flags[2] = m->fGameRanked;
    services.SendPeer(peer);
}

void GOnlineMessageAdapter::OnArbitrationEntered(const Pellian::Message& message)
{
    (void)message;
    // The results arbitration waits for the peers as the event-flow steps do.
    mPending = kPendingArbitration;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kReadyForArbitration;
    AdapterServices().SendPeer(peer);
}

void GOnlineMessageAdapter::OnHubEntered(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    uint32_t keys[24];
    // The -1 asks for the local humans of all players, so a machine with two of them sends two
    // kEnterHub messages, one per racer key.
    const int count = services.LocalHumanRacerKeys(-1, keys, 24);
    for (int i = 0; i < count && i < 24; ++i) {
        if (!services.HasGameRoom())
            continue;
        GAdapterPeerMessage peer;
        peer.kind = GAdapterPeerMessage::kEnterHub;
        peer.a = int32_t(keys[i]);
        services.SendPeer(peer);
    }
}

void GOnlineMessageAdapter::OnRacerFinished(const Pellian::Message& message)
{
    // The local handling, with the hurry-up timer and the finish check, comes first and runs even
    // when the tests below stop the peer message.
    GIMessageAdapter::OnRacerFinished(message);
    const auto* m = AdapterPayload<Msg::MNotifyRacerFinished>(message);
    if (m == nullptr || m->fReason == 0 || !IsOnlineMode())
        return;
    GAdapterRacer racer;
    // Only a local opponent is reported, so each machine sends results just for the racers it
    // drives. A missing result block means no message, since the block pointer would be null.
    if (!AdapterServices().FindRacer(m->fRacer, &racer) || !racer.localOpponent || racer.results == nullptr)
        return;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kRacerFinished;
    peer.a = int32_t(racer.opponentKey);
    // The block is lent for the duration of SendPeer and not owned by the message, so it must stay
    // valid until that call returns.
    peer.block = racer.results;
    peer.blockSize = 120;
    AdapterServices().SendPeer(peer);
}

void GOnlineMessageAdapter::OnEventReady(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kEventReady;
    services.SendPeer(peer);
    // The loading phase takes precedence and means that a round load is awaited. Otherwise the
    // exit is awaited only in the last round, such as index 2 of 3; in an earlier round mPending
    // keeps its value.
    if (services.GetOnlinePhase() == kAdapterPhaseEventLoading)
        mPending = kPendingLoadRound;
    else if (services.EventRoundIndex() == services.EventRoundCount() - 1)
        mPending = kPendingExitEvent;
}

void GOnlineMessageAdapter::OnPreRaceSynch(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    // Noted before the peers are told, so a later deactivation knows which step to complete. This
    // handler leaves the pre-race wait on and posts nothing to Gameplay.
    mPending = kPendingPreRaceSynch;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kRacerReady;
    peer.a = int32_t(services.LocalRacerKey());
    services.SendPeer(peer);
    // The race state belongs to the peer game, so it is set only while one is active.
    if (services.HasActivePeerGame())
        services.SetPeerRaceState(kAdapterPeerRaceStateReady);
}

void GOnlineMessageAdapter::OnLoadingComplete(const Pellian::Message& message)
{
    (void)message;
    // Nothing goes to Gameplay from here: MLoadingComplete must arrive there by another way, or
    // Deactivate posts it if the online mode ends first.
    mPending = kPendingLoadingComplete;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::kRoundLoaded;
    AdapterServices().SendPeer(peer);
}

// Reads both request kinds through the pick-up type, like the offline version, but sends for any
// opponent found, human or computer-driven. The kind must be a GAdapterPeerMessage value, because
// the cast does not check it.
void GOnlineMessageAdapter::SendOpponentRequest(const Pellian::Message& message, uint32_t kind)
{
    const auto* m = AdapterPayload<Msg::MRequestPickUp>(message);
    GAdapterOpponent opponent;
    if (m == nullptr || !AdapterServices().FindOpponentByVehicle(m->fElement, &opponent))
        return;
    GAdapterPeerMessage peer;
    peer.kind = GAdapterPeerMessage::Kind(kind);
    peer.a = int32_t(opponent.racerKey);
    AdapterServices().SendPeer(peer);
}

void GOnlineMessageAdapter::OnRequestPickUp(const Pellian::Message& message)
{
    SendOpponentRequest(message, GAdapterPeerMessage::kNotifyPickUp);
}

void GOnlineMessageAdapter::OnRequestDropOff(const Pellian::Message& message)
{
    SendOpponentRequest(message, GAdapterPeerMessage::kNotifyDropOff);
}

void GOnlineMessageAdapter::OnRequestPickUpPoint(const Pellian::Message& message)
{
    if (const auto* m = AdapterPayload<Msg::MRequestPickUpPoint>(message)) {
        GAdapterPeerMessage peer;
        peer.kind = GAdapterPeerMessage::kNotifyPickUpPoint;
        // The point index travels in the field that holds a racer key for vehicle requests; the
        // receiver tells them apart by the kind.
        peer.a = m->fPointIndex;
        AdapterServices().SendPeer(peer);
    }
}

void GOnlineMessageAdapter::OnRequestDropOffPoint(const Pellian::Message& message)
{
    if (const auto* m = AdapterPayload<Msg::MRequestDropOffPoint>(message)) {
        GAdapterPeerMessage peer;
        peer.kind = GAdapterPeerMessage::kNotifyDropOffPoint;
        peer.a = m->fPointIndex;
        AdapterServices().SendPeer(peer);
    }
}

void GOnlineMessageAdapter::OnPlayerBusted(const Pellian::Message& message)
{
    if (const auto* m = AdapterPayload<MNotifyPlayerBusted>(message)) {
        GAdapterPeerMessage peer;
        peer.kind = GAdapterPeerMessage::kNotifyPlayerBusted;
        peer.a = int32_t(m->fRacerKey);
        // Any nonzero flag is sent as 1. Here the flag reaches the peers, while the offline
        // handler posts false.
        peer.b = m->fBusted != 0 ? 1 : 0;
        AdapterServices().SendPeer(peer);
    }
}

void GOnlineMessageAdapter::OnCarHeavenUnloaded(const Pellian::Message& message)
{
    (void)message;
    // Second half of the start that OnLoadEventReceived begins with its unload request: once the
    // unload is reported, the event selected in the hub is started. The message goes straight to
    // Gameplay, so OnHubEventStart takes no part.
    Msg::MHubEventStart start;
    start.fEventIndex = uint32_t(AdapterServices().HubSelectedEventIndex());
    AdapterPost(start, kAdapterGameplayPort);
}

void GOnlineMessageAdapter::OnLoadEventReceived(const Pellian::Message& message)
{
    (void)message;
    GAdapterServices& services = AdapterServices();
    // Marks the room as leaving before the unload is requested. The event itself starts later, in
    // OnCarHeavenUnloaded.
    services.SetRoomLeaving(true);
    PostEmpty(Msg::MRequestCarHeavenUnload::kType, kAdapterGameplayPort);
}

// Any of the five messages in kPendingClears ends up here and clears whatever step is pending,
// without comparing the two. After that, Deactivate has no step left to complete.
void GOnlineMessageAdapter::ClearPending(const Pellian::Message& message)
{
    (void)message;
    mPending = kPendingNone;
}

// ---- disconnected ----

namespace {
enum AdapterDisconnectField : int {
    kDisconnectArbitrationEntered = kFieldFirstOwn,
    kDisconnectEventReady,
};
} // namespace

void GDisconnectMessageAdapter::Activate()
{
    using A = GDisconnectMessageAdapter;
    using R = Registration<A>;
    // Only two flow steps need an answer of their own without peers; the rest is left to the base
    // handlers.
    static const R kOwn[] = {
        {Msg::MNotifyArbitrationEntered::kType, kAdapterGameplayPort, &A::OnArbitrationEntered,
         kDisconnectArbitrationEntered},
        {Msg::MNotifyEventReady::kType, kAdapterGameplayPort, &A::OnEventReady, kDisconnectEventReady},
    };
    GIMessageAdapter::Activate();
    RegisterAll(this, kOwn, mHandles);
}

void GDisconnectMessageAdapter::OnArbitrationEntered(const Pellian::Message& message)
{
    (void)message;
    // Posted to Adapter, not Gameplay: the base OnExitArbitration picks it up there and relays it,
    // so Gameplay gets the same message as offline, one hop later.
    PostEmpty(Msg::MNotifyExitArbitration::kType, kAdapterPort);
}

void GDisconnectMessageAdapter::OnEventReady(const Pellian::Message& message)
{
    const auto* m = AdapterPayload<Msg::MNotifyEventReady>(message);
    GAdapterServices& services = AdapterServices();
    if (m == nullptr || !services.HasEvent())
        return;
    // The phase decides which round comes next. At index 1 of 3, the loading phase loads round 1
    // again, while any other phase advances and loads round 2.
    if (services.GetOnlinePhase() == kAdapterPhaseEventLoading) {
        // The peers had moved the event on to its next round: that round is loaded again.
        Msg::MNotifyLoadRound load;
        load.fRoundIndex = uint32_t(services.EventRoundIndex());
        load.fHandicap = 0.0f;
        AdapterPost(load, kAdapterGameplayPort);
        // Falling through to PostNextRoundOrExit would advance the event a second time and queue
        // another load or an exit.
        return;
    }
    // Outside the event-loading phase no peer will move the event on: it goes on locally, as
    // offline, so the flow is not left waiting for a notification that never comes.
    PostNextRoundOrExit(m->fVehicleDestroyed != 0);
}
