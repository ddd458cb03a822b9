/*
 * Turns mode changes, pauses, screens, saves, and HUD and world resets into queued events that
 * call the game's services through Seam. What an event does in its constructor happens as soon as
 * it is made; what it does in its destructor waits until the queue destroys it. Some use both,
 * such as EQueueFEFlow, which raises a sound flag when made and clears it when it fires. Pause and
 * result screens share PauseRequest, and several events post further ones. The descriptor table at
 * the end publishes the classes to the catalogue.
 */
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/public/FEStateManager.h"

#include "game/core/string/bString.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/records/EventRecordBuilder.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/data/public/IData.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/public/IWorld.h"

#include <cstring>
#include <vector>

using namespace Catalogue;

namespace {
// Request kinds for PauseRequest. EQuitToFE and EShowResults carry their kind in the event instead
// of using one of these.
constexpr uint32_t kPauseMenu = 6;
constexpr uint32_t kPauseMessenger = 7;
constexpr uint32_t kPausePostMissionFlow = 11;
constexpr uint32_t kPauseMilestones = 14;
constexpr int kSoundFlagFrontEndFlow = 20;

// The front end takes the message (made with new), or null for none.
void PauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message = nullptr)
{
    Seam<IFrontEnd>::Get().OnPauseRequest(kind, flag, value, message);
}

} // namespace

// ---- game mode and logic state ----

EChangeGameMode::EChangeGameMode(uint32_t mode) : Event(sizeof(EChangeGameMode)), fGameMode(mode) {}
EChangeGameMode::~EChangeGameMode()
{
    Seam<IGameplay>::Get().SwitchToGameMode(fGameMode);
}
Event* EChangeGameMode::Create(const void* record, const DynamicData*)
{
    return Post<EChangeGameMode>(kQueue, RecordReader(record).U32());
}

EChangeState::~EChangeState()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // Both keys are resolved when the event fires, not when it is posted, so an owner or state
    // that cannot be found by then turns the change into no action.
    GRuntimeInstance* owner = gameplay.FindRuntimeInstance(fOwner);
    GRuntimeInstance* state = gameplay.FindRuntimeInstance(fState);
    if (owner != nullptr && state != nullptr)
        owner->SetState(state);
}

// ---- front-end flow, quitting, reloading ----

EQueueFEFlow::EQueueFEFlow(uint32_t key) : Event(sizeof(EQueueFEFlow)), fFlowKey(key)
{
    // The flag stays raised from the making of the event until its destructor clears it, so audio
    // can tell that a front-end flow is pending.
    Seam<IAudio>::Get().SetGameStateFlag(kSoundFlagFrontEndFlow, true, nullptr);
}
EQueueFEFlow::~EQueueFEFlow()
{
    Seam<IAudio>::Get().SetGameStateFlag(kSoundFlagFrontEndFlow, false, nullptr);
    // The camera scene is released and the running race abandoned before the flow is queued.
    // EQuitToFE keeps the same order ahead of its own request.
    Seam<ICameras>::Get().ReleaseCurrentScene();
    Seam<IGameplay>::Get().AbandonRunningRace();
    Seam<IFrontEnd>::Get().QueueFlow(fFlowKey, 1, 1, 0);
}

EQuitToFE::~EQuitToFE()
{
    // Set first, so that the quitting state is already in place while the scene is released and
    // the race abandoned.
    Seam<IGameplay>::Get().SetQuitting(true);
    Seam<ICameras>::Get().ReleaseCurrentScene();
    Seam<IGameplay>::Get().AbandonRunningRace();
    PauseRequest(fRequestKind, 1, 1);
}

EReloadGame::EReloadGame(uint32_t missionKey) : Event(sizeof(EReloadGame)), fMissionKey(missionKey)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    uint32_t start = 0;
    // The start value is stored when the event is made, ahead of the reload in the destructor. The
    // lookup comes last in the condition because it fills in start: outside gameplay mode, with
    // key 0 or with an unknown mission, the earlier start value is kept.
    if (GetGameFlowMode() == kGameFlowModeGameplay && missionKey != 0 &&
        gameplay.FindMissionParameters(missionKey, &start))
        gameplay.SetMissionStartValue(start);
}
EReloadGame::~EReloadGame()
{
    // The mode is tested again because it can change between posting and firing; outside gameplay
    // there is no track reload.
    if (GetGameFlowMode() != kGameFlowModeGameplay)
        return;
    // The garage is closed before the track is reloaded, not after.
    Seam<IGarage>::Get().CloseGarage();
    ReloadTrack();
}

// ---- pauses ----

EPause::~EPause() { PauseRequest(kPauseMenu, fPauseKind, fRequester); }

EMessengerPause::EMessengerPause(uint32_t value) : Event(sizeof(EMessengerPause)), fValue(value) {}
EMessengerPause::~EMessengerPause()
{
    // The pause is dropped only when both hold: a race is on and a peer is connected. A race
    // without a peer, or a peer without a race, still pauses.
    if (Seam<IGameplay>::Get().RaceStatus() != nullptr && Seam<IOnline>::Get().HasConnectedPeer())
        return;
    PauseRequest(kPauseMessenger, 0, fValue);
}

// ---- screens ----

EWorldMapOn::EWorldMapOn() : Event(sizeof(EWorldMapOn))
{
    // Opening takes two steps: the request goes out when the event is made, and the map is shown
    // when the event fires.
    Seam<IFrontEnd>::Get().RequestWorldMapOpen();
}
EWorldMapOn::~EWorldMapOn()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // The condition covers both tests: the map gets 2 when a race or a mission has a status, and 0
    // when neither has.
    Seam<IFrontEnd>::Get().ShowWorldMap(gameplay.RaceStatus() != nullptr || gameplay.MissionStatus() != nullptr ? 2 : 0);
}
Event* EWorldMapOn::Create(const void*, const DynamicData*) { return Post<EWorldMapOn>(kQueue); }

EShowResults::EShowResults(uint32_t kind) : Event(sizeof(EShowResults)), fRequestKind(kind) {}
EShowResults::~EShowResults()
{
    // A playing cinematic is ended first, so the results request is not made on top of it.
    EndPlayingCinematic();
    // The setting is read at firing time; any nonzero value sends 4, zero sends 0.
    PauseRequest(fRequestKind, 1, DataInt(kDataPostEventScreens) != 0 ? 4u : 0u);
}
Event* EShowResults::Create(const void* record, const DynamicData*)
{
    return Post<EShowResults>(kQueue, RecordReader(record).U32());
}

EShowPostMission::EShowPostMission(const char* text) : Event(sizeof(EShowPostMission)), fText(text)
{
    // All the work is done in the constructor, so the request reaches the front end as soon as the
    // event is made, without waiting for the queue.
    EndPlayingCinematic();
    // The message is the front end's once handed over.
    auto* message = new FE::FEPostMissionFlowMessage();
    // The type is the hash of the class name and the size that of the whole message; both have to
    // follow if the message class is renamed or replaced.
    message->type = UCrc32::Constant("FEPostMissionFlowMessage");
    message->size = sizeof *message;
    message->kind = 0;
    // The buffer always ends in a zero: a text of 512 characters or more is cut at 511.
    if (text != nullptr)
        bSafeStrCpy(message->text, text, int(sizeof message->text));
    PauseRequest(kPausePostMissionFlow, 1, 0, message);
}

EShowPostMissionFlow::EShowPostMissionFlow(const char* text, const char* movie)
    : Event(sizeof(EShowPostMissionFlow)), fText(CopyEventText(this, text)), fMovie(CopyEventText(this, movie))
{
}
EShowPostMissionFlow::~EShowPostMissionFlow()
{
    // A missing or empty movie name skips this step. Otherwise the movie event is created before
    // the post-mission message is sent.
    if (!IsEmptyText(fMovie)) {
        // EQueueMovie belongs to the music and movie catalogue: it is made from its own record.
        EventSys::EventRecordBuilder record(UCrc32::Constant("EQueueMovie"));
        record.Text(fMovie);
        std::vector<uint8_t> bytes = record.Build();
        EventSys::CreateFromRecord(bytes.data(), uint32_t(bytes.size()), DynamicData{});
    }
    // The new event copies the text into its message while it is being constructed. fText still
    // exists then, since this event's destructor body has not ended.
    Post<EShowPostMission>(kQueue, fText);
}
Event* EShowPostMissionFlow::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    // Two texts in a row: each read moves the reader on, so they are taken into locals one by one.
    // As call arguments they could be evaluated in either order, swapping text and movie.
    const char* text = r.Text();
    const char* movie = r.Text();
    return Post<EShowPostMissionFlow>(kQueue, text, movie);
}

EShowMissionSelectionSet::EShowMissionSelectionSet(const char* setName, uint32_t on)
    : Event(sizeof(EShowMissionSelectionSet)), fSetName(CopyEventText(this, setName)), fOn(on)
{
}
EShowMissionSelectionSet::~EShowMissionSelectionSet()
{
    IRenderWorld& render = Seam<IRenderWorld>::Get();
    // A missing name is hashed as an empty text, so bStringHash is not given null.
    const uint32_t hash = bStringHash(fSetName != nullptr ? fSetName : "");
    if (fOn != 0)
        render.EnableSceneryGroup(hash, 0);
    else
        render.DisableSceneryGroup(hash);
    // Runs after the scenery switch in both directions, so the road network is refreshed against
    // the new set of scenery.
    Seam<IWorld>::Get().RefreshRoadNetwork();
    // Gameplay gets the raw value and physics only on or off: with fOn 2 the group is enabled,
    // gameplay receives 2 and collision receives true.
    Seam<IGameplay>::Get().SetMissionSelectionFlag(fOn);
    Seam<IPhysics>::Get().SetMissionSelectionCollision(fOn != 0);
}
Event* EShowMissionSelectionSet::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* name = r.Text();
    uint32_t on = r.U32();
    return Post<EShowMissionSelectionSet>(kQueue, name, on);
}

EShowMilestones::EShowMilestones(uint32_t value) : Event(sizeof(EShowMilestones)), fValue(value)
{
    // Done while the event is being made; its destructor adds nothing.
    EndPlayingCinematic();
    PauseRequest(kPauseMilestones, 1, 0);
}
EShowMilestones::~EShowMilestones() = default;

EShowTotalledAnim::EShowTotalledAnim() : Event(sizeof(EShowTotalledAnim))
{
    // The flasher is an event of its own, posted from this constructor, so it is already made when
    // this one has been constructed.
    Post<ENISFlasherOn>(kQueue, uint8_t(0));
}
EShowTotalledAnim::~EShowTotalledAnim() = default;
Event* EShowTotalledAnim::Create(const void*, const DynamicData*) { return Post<EShowTotalledAnim>(kQueue); }

EDeleteChildManager::EDeleteChildManager(FEStateManager* manager) : Event(sizeof(EDeleteChildManager)), fManager(manager) {}
// The event owns the manager from posting on. A manager must be posted only once and not be used
// after the event fires; null is allowed, since deleting null does nothing.
EDeleteChildManager::~EDeleteChildManager() { delete fManager; }

// ---- autosave ----

EAutoSave::EAutoSave() : Event(sizeof(EAutoSave)) {}
EAutoSave::~EAutoSave()
{
    const int32_t enabled = DataInt(kDataAutosaveEnabled);
    // No save is asked for while the online status is nonzero or the autosave setting is 0.
    if (Seam<IOnline>::Get().GetStatus() != 0 || enabled == 0)
        return;
    IGameplay& game = Seam<IGameplay>::Get();
    // The first route that applies is taken and the others are left alone: an immediate save
    // record, then a deferred save, then one left to the front end. When none applies the autosave
    // is dropped, not retried.
    if (game.CareerSaveAllowed())
        game.RequestSaveRecord(true);
    else if (game.PlayerStateAllowsDeferredSave())
        game.SetDeferredSave(true);
    else if (game.FrontEndSaveOwnerExists())
        game.SetFrontEndSave(true);
}
Event* EAutoSave::Create(const void*, const DynamicData*) { return Post<EAutoSave>(kQueue); }

ECancelAutoSaveRequest::ECancelAutoSaveRequest() : Event(sizeof(ECancelAutoSaveRequest)) {}
ECancelAutoSaveRequest::~ECancelAutoSaveRequest()
{
    IGameplay& game = Seam<IGameplay>::Get();
    // EAutoSave may have used any of its three routes, so all of them are cleared. The front-end
    // flag is touched only while its owner exists, as when it was set.
    game.RequestSaveRecord(false);
    game.SetDeferredSave(false);
    if (game.FrontEndSaveOwnerExists())
        game.SetFrontEndSave(false);
}
Event* ECancelAutoSaveRequest::Create(const void*, const DynamicData*) { return Post<ECancelAutoSaveRequest>(kQueue); }

EServiceTeleports::EServiceTeleports() : Event(sizeof(EServiceTeleports)) {}
EServiceTeleports::~EServiceTeleports()
{
    Seam<IGameplay>::Get().ServiceTeleports();
}

// ---- HUDs ----

ERefreshHud::ERefreshHud() : Event(sizeof(ERefreshHud)) {}
ERefreshHud::~ERefreshHud()
{
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        // Players whose HUD does not offer this interface are passed over; the others each refresh
        // with their own player.
        if (IHud* hud = OnHud<IHud>(player))
            hud->Refresh(player);
    }
}
Event* ERefreshHud::Create(const void*, const DynamicData*) { return Post<ERefreshHud>(kQueue); }

ESetShouldDeleteHuds::ESetShouldDeleteHuds(uint8_t flag) : Event(sizeof(ESetShouldDeleteHuds)), fFlag(flag)
{
    // The HUDs are released while the event is being made, for every local player, not at firing
    // time.
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        player->ReleaseHud();
        // The call flips the state, so it is made only when the speed breaker is on. Without the
        // test it would switch it on for players who were not using it.
        if (player->IsSpeedBreakerOn())
            player->ToggleSpeedBreaker();
    }
}
ESetShouldDeleteHuds::~ESetShouldDeleteHuds() = default;

EHudFadeOff::EHudFadeOff(int32_t playerIndex) : Event(sizeof(EHudFadeOff)), fPlayerIndex(playerIndex) {}
EHudFadeOff::~EHudFadeOff()
{
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        // Compares the player's own index, not the position in the list, and goes on after a
        // match.
        if (player->GetPlayerIndex() != fPlayerIndex)
            continue;
        if (IHud* hud = OnHud<IHud>(player))
            hud->FadeOff();
    }
}

ELoadMinimapResources::ELoadMinimapResources() : Event(sizeof(ELoadMinimapResources)) {}
ELoadMinimapResources::~ELoadMinimapResources()
{
    Seam<IHudSystem>::Get().LoadMinimapResources();
}
Event* ELoadMinimapResources::Create(const void*, const DynamicData*) { return Post<ELoadMinimapResources>(kQueue); }

EMagicBlackCurtain::EMagicBlackCurtain() : Event(sizeof(EMagicBlackCurtain))
{
    // Starting and stopping the curtain both happen in the constructors, so the calls follow the
    // order in which the two events are made.
    Seam<IFrontEnd>::Get().StartBlackCurtain();
}
EMagicBlackCurtain::~EMagicBlackCurtain() = default;

EMagicBlackCurtainOff::EMagicBlackCurtainOff() : Event(sizeof(EMagicBlackCurtainOff))
{
    Seam<IFrontEnd>::Get().StopBlackCurtain();
}
EMagicBlackCurtainOff::~EMagicBlackCurtainOff() = default;

// ---- assets and world ----

ECommitAudioAssets::ECommitAudioAssets() : Event(sizeof(ECommitAudioAssets)) {}
ECommitAudioAssets::~ECommitAudioAssets()
{
    Seam<IAudio>::Get().ResetVehicleSoundFlags();
}

ECommitRenderAssets::ECommitRenderAssets() : Event(sizeof(ECommitRenderAssets)) {}
ECommitRenderAssets::~ECommitRenderAssets()
{
    Seam<ICarRender>::Get().CommitPendingCarRenderAssets();
}

EResetProps::EResetProps() : Event(sizeof(EResetProps)) {}
EResetProps::~EResetProps()
{
    // The render side is reset before the world's props.
    Seam<IRenderWorld>::Get().ResetWorldState();
    Seam<IWorld>::Get().ResetProps();
}
Event* EResetProps::Create(const void*, const DynamicData*) { return Post<EResetProps>(kQueue); }

EDynamicRegion::~EDynamicRegion()
{
    // The zones take a flat pair made of z and negated x; height is left out. A position of (10,
    // 2, 30) is passed as 30 and -10.
    Seam<IRenderWorld>::Get().SetDynamicRegionZones(fPosition.z, -fPosition.x, fOn != 0);
}
Event* EDynamicRegion::Create(const void* record, const DynamicData* context)
{
    // A context is required here, unlike in the other Create functions: the record holds only the
    // on value, while position, vectors and activator are read from the context.
    return Post<EDynamicRegion>(kQueue, RecordReader(record).U32(), context->position, context->vector1,
                                context->vector2, context->activator);
}

// ---- descriptors ----

namespace Catalogue {
namespace {

constexpr EventFieldDescriptor kGameModeFields[] = {Field(kFieldUInt32, "fGameMode")};
constexpr EventFieldDescriptor kShowResultsFields[] = {Field(kFieldUInt32, "fRequestKind")};
// The order is that of the reads in EShowPostMissionFlow::Create, text first and movie second.
constexpr EventFieldDescriptor kPostMissionFlowFields[] = {CopiedText("fText"), CopiedText("fMovie")};
constexpr EventFieldDescriptor kSelectionSetFields[] = {CopiedText("fSetName"), Field(kFieldUInt32, "fOn")};
// Only fOn is listed, because the event's other values come from the context and not from the
// record.
constexpr EventFieldDescriptor kDynamicRegionFields[] = {Field(kFieldUInt32, "fOn")};

} // namespace

// Entries with fields or marked as having none belong to classes with a Create function in this
// file, which a record can go through. The code entries are posted directly by code.
const EventSys::EventTypeDescriptor kGameFlowEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EChangeGameMode, kGameModeFields),
    NIGHTRUN_CODE_EVENT(EChangeState),
    NIGHTRUN_CODE_EVENT(EQueueFEFlow),
    NIGHTRUN_CODE_EVENT(EQuitToFE),
    NIGHTRUN_CODE_EVENT(EReloadGame),
    NIGHTRUN_CODE_EVENT(EPause),
    NIGHTRUN_CODE_EVENT(EMessengerPause),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EWorldMapOn),
    NIGHTRUN_DATA_EVENT(EShowResults, kShowResultsFields),
    NIGHTRUN_CODE_EVENT(EShowPostMission),
    NIGHTRUN_DATA_EVENT(EShowPostMissionFlow, kPostMissionFlowFields),
    NIGHTRUN_DATA_EVENT(EShowMissionSelectionSet, kSelectionSetFields),
    NIGHTRUN_CODE_EVENT(EShowMilestones),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EShowTotalledAnim),
    NIGHTRUN_CODE_EVENT(EDeleteChildManager),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EAutoSave),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ECancelAutoSaveRequest),
    NIGHTRUN_CODE_EVENT(EServiceTeleports),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ERefreshHud),
    NIGHTRUN_CODE_EVENT(ESetShouldDeleteHuds),
    NIGHTRUN_CODE_EVENT(EHudFadeOff),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ELoadMinimapResources),
    NIGHTRUN_CODE_EVENT(EMagicBlackCurtain),
    NIGHTRUN_CODE_EVENT(EMagicBlackCurtainOff),
    NIGHTRUN_CODE_EVENT(ECommitAudioAssets),
    NIGHTRUN_CODE_EVENT(ECommitRenderAssets),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EResetProps),
    NIGHTRUN_DATA_EVENT(EDynamicRegion, kDynamicRegionFields),
};
const uint32_t kGameFlowEventTypeCount = uint32_t(std::size(kGameFlowEventTypes));

} // namespace Catalogue
