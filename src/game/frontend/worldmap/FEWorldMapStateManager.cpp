/*
 * Runs the world map from load to exit through queued stages and load callbacks. Start queues the
 * stages that reset the load state and make room; the load completions then drive OnLoadStep until
 * it pushes the district view. While browsing, the pad handlers push child flows and OnChildExited
 * brings the map back or leaves it. An exit request sets the state and calls RunExit, which
 * unloads and queues a final stage; that stage raises a done flag, and UpdateWithFrameTime turns
 * the flag into the leave to the parent.
 */
#include "game/frontend/worldmap/FEWorldMapStateManager.h"

#include "game/core/string/bStringHash.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/flow/GenericStages.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"

#include <cstdio>

namespace {

// The live map, not owned here. The constructor and StartInit set it through MakeCurrent, and the
// destructor clears it only if it still points at the map being destroyed.
FEWorldMapStateManager* gWorldMap = nullptr;

// The save unit's world-map operations reach the current map through this face: the create
// flow's after-create step and the new-game exit tell the map (argument 1) that career play is to
// start once it has exited; the getters read the mode and the state. The map has no operation for
// the second forwarder and keeps no text of its own for the text getter.
class WorldMapGlueFace final : public Qv::Memcard::IWorldMapFlow {
public:
    void OnForwardA(int32_t argument) override
    {
        // An argument of 0 is ignored, so this can set the mark but not clear it;
        // UpdateWithFrameTime clears it when it starts career play.
        if (gWorldMap != nullptr && argument != 0)
            gWorldMap->SetCareerStartPending();
    }
    void OnForwardB(int32_t) override {}
    const char* GetCurrentText() override { return nullptr; }
    bool GetModeFlag() override { return gWorldMap == nullptr || gWorldMap->mapState.careerMode; }
    int32_t* GetStateWord() override { return gWorldMap != nullptr ? gWorldMap->StateWord() : nullptr; }
};
WorldMapGlueFace gGlueFace;

// Keeps three things in step: the map pointer, the shared mapState and the save unit's face. They
// are set and cleared together so that none of them is left pointing into a destroyed map.
void MakeCurrent(FEWorldMapStateManager* map)
{
    gWorldMap = map;
    FE::FEWMSetCurrentFlow(map != nullptr ? &map->mapState : nullptr);
    Qv::Memcard::SetWorldMapFlow(map != nullptr ? &gGlueFace : nullptr);
}

// The hub's event start, laid out by the data layer's typed event record set-up.
FE::MHubEventStart HubEventStartOf(int32_t eventIndex)
{
    Qv::Memcard::TypedEventRecord record;
    Qv::Memcard::SetUpTypedEventRecord(record, uint32_t(eventIndex));
    FE::MHubEventStart message;
    // The fields are copied one by one, but both structs describe the same 20-byte message; the
    // check stops the build if one of them changes size alone.
    static_assert(sizeof message == sizeof record);
    message.type = record.typeHash;
    message.port = record.reserved0;
    message.size = record.size;
    message.filter = record.reserved1;
    message.eventIndex = int32_t(record.argument);
    return message;
}

void SendToFrontendPort(const FE::MHubEventStart& message)
{
    // Send takes a pointer to a non-const message, so it gets a local copy, which lives until this
    // function returns.
    FE::MHubEventStart copy = message;
    Pellian::PortMessage::Send(reinterpret_cast<Pellian::Message*>(&copy), FE::kFrontendPort, 0);
}

// Replaceable through SetHubEventSender. It is never null, since a null sender given there puts
// this default back, so the places that send call it without a test.
FEWorldMapStateManager::HubEventSender gSender = &SendToFrontendPort;

// Each visit has its own number; a stage or a load completion carries it and does nothing when
// the map it was made for is gone.
uint32_t gVisitCounter = 0;

// If map 7 is destroyed and map 8 is made while a load for 7 is still running, the late completion
// asks for visit 7, finds 8 current and gets null.
FEWorldMapStateManager* MapOfVisit(uintptr_t visit)
{
    FEWorldMapStateManager* map = FEWorldMapStateManager::Current();
    return map != nullptr && uintptr_t(map->Visit()) == visit ? map : nullptr;
}

// A stage that runs one operation of the visit's map when it begins.
class WorldMapCallStage final : public GameFlow::Stage {
public:
    WorldMapCallStage(const char* name, uint32_t visit, void (FEWorldMapStateManager::*begin)())
        : Stage(name, nullptr), mVisit(visit), mBegin(begin)
    {
    }
    void Begin() override
    {
        if (FEWorldMapStateManager* map = MapOfVisit(mVisit))
            (map->*mBegin)();
    }

private:
    uint32_t mVisit;
    void (FEWorldMapStateManager::*mBegin)();
};

void SpaceReady(uintptr_t visit, int32_t code)
{
    (void)code;
    if (FEWorldMapStateManager* map = MapOfVisit(visit))
        map->OnSpaceReady();
}

void LoadStepDone(uintptr_t context, int32_t code)
{
    // The context carries the visit in its low 32 bits and the step in the next 8.
    if (FEWorldMapStateManager* map = MapOfVisit(context & 0xFFFFFFFFu)) {
        (void)code;
        map->OnLoadStep(int32_t((context >> 32) & 0xFF));
    }
}

// Needs a 64-bit uintptr_t. Visit 7 and step 5 pack to 0x0000000500000007, which LoadStepDone
// splits back into 7 and 5.
uintptr_t StepContext(uint32_t visit, int32_t step)
{
    return uintptr_t(visit) | (uintptr_t(uint32_t(step) & 0xFF) << 32);
}

// A plain function for the pointer in mapState: it looks the map up when it is called and does
// nothing when there is none.
void OpenCurrentWorldViewAt(uint32_t eventKey)
{
    if (FEWorldMapStateManager* map = FEWorldMapStateManager::Current())
        map->OpenWorldViewAt(eventKey);
}

void ChopDone(uintptr_t visit, int32_t index)
{
    if (FEWorldMapStateManager* map = MapOfVisit(visit))
        map->OnChopLoaded(index);
}

} // namespace

// Turns the requested type into mode flags. Type 4 is type 3 that stays on the district view, and
// type 3 is the quick-race map with filter 3; both end as type 0. Type 1 becomes 2 when an event
// is running, else 0, and type 2 marks the map as opened in an event. The order of the tests
// matters, because 4 has to pass through the test for 3, and 1 through the test for 2.
FEWorldMapStateManager::FEWorldMapStateManager(int32_t type, bool eventRunning, int32_t runningRaceType)
{
    mapState.careerMode = true;
    mapState.inEvent = false;
    mapState.currentRaceType = -1;
    mapState.filter = 0;
    if (type == 4) {
        keepDistrictView = true;
        type = 3;
    }
    if (type == 3) {
        mapState.careerMode = false;
        mapState.filter = 3;
        type = 0;
    }
    if (type == 1)
        type = eventRunning ? 2 : 0;
    if (type == 2) {
        mapState.inEvent = true;
        mapState.currentRaceType = runningRaceType;
    }
    mType = type;
    mapState.openWorldViewAt = &OpenCurrentWorldViewAt;
    mVisit = ++gVisitCounter;
    MakeCurrent(this);
}

// Unload covers a map destroyed without having gone through RunExit; after RunExit it returns at
// once. The loading screen and the current pointers are left alone if a newer map has taken them
// over.
FEWorldMapStateManager::~FEWorldMapStateManager()
{
    Unload();
    if (gWorldMap == this) {
        FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(false);
        MakeCurrent(nullptr);
    }
}

FEWorldMapStateManager* FEWorldMapStateManager::Create(int32_t type)
{
    int32_t raceType = -1;
    const bool running = FE::WorldMapServices().RunningEvent(raceType);
    return new FEWorldMapStateManager(type, running, raceType);
}

FEWorldMapStateManager* FEWorldMapStateManager::Current()
{
    return gWorldMap;
}

void FEWorldMapStateManager::SetHubEventSender(HubEventSender sender)
{
    gSender = sender != nullptr ? sender : &SendToFrontendPort;
}

// Looked up on each call rather than stored, and null when the screen is not found, so callers
// have to test the result.
FE::FEWMDistrictViewScreen* FEWorldMapStateManager::District() const
{
    return static_cast<FE::FEWMDistrictViewScreen*>(
        FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId));
}

void FEWorldMapStateManager::Start()
{
    // An exit asked for before the flow started: leave without queuing a load.
    if (exitRequested) {
        ExitToParent();
        return;
    }
    FE::FEWMDistrictViewScreen::RegisterScreen();
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(true);
    // The stages are made in the order they are to run. StartInit must come before
    // MakeSpaceTSPool, because it works out the loadBudget that the latter asks room for.
    new GameFlow::FrameDelayStage(1, nullptr);
    new WorldMapCallStage("FEWorldMapStateManager_StartInit", mVisit, &FEWorldMapStateManager::StartInit);
    new GameFlow::FrameDelayStage(1, nullptr);
    new GameFlow::WaitForQueuedFiles(nullptr);
    new GameFlow::FrameDelayStage(1, nullptr);
    new GameFlow::GetSteadyTSPool(nullptr);
    new GameFlow::FrameDelayStage(1, nullptr);
    new WorldMapCallStage("FEWorldMapStateManager_MakeSpaceTSPool", mVisit, &FEWorldMapStateManager::MakeSpaceTSPool);
}

void FEWorldMapStateManager::StartInit()
{
    MakeCurrent(this);
    mapState.soundsEnabled = false; // until the map is entered
    SetState(kEntering);
    for (int32_t i = 0; i < kChopCount; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "WorldMapDistrictView_Chop%d", int(i));
        // The key is the hash of the numbered name, such as WorldMapDistrictView_Chop0 for the
        // first. The idle state tells Unload that there is nothing to release for this entry.
        chops[i] = Chop{bStringHashUpper(name), kChopIdle, false};
    }
    routesRequested = false;
    FE::IWorldMapContent& content = FE::WorldMapContent();
    // MakeSpaceTSPool asks for this much room before either bundle is read: the two file sizes
    // plus a fixed extra.
    loadBudget = content.FileSize(kTexturesBundle) + content.FileSize(kRoutesBundle) + kExtraBudget;
    content.BorrowStreamer("FEWorldMapStateManager");
}

void FEWorldMapStateManager::MakeSpaceTSPool()
{
    // Chosen before the textures are requested and not to be changed afterwards:
    // FeaturedTextureKeys works the keys out from this row both for the request and for the
    // release in Unload, so a change between the two would release the wrong textures.
    featuredRow = FE::ChooseFeaturedRow(FE::WorldMapServices().CareerLevel());
    mapState.featuredRow = featuredRow;
    FE::WorldMapContent().MakeSpace(loadBudget, &SpaceReady, mVisit);
}

void FEWorldMapStateManager::OnSpaceReady()
{
    // The exit may have begun while room was being made. Nothing may be requested after Unload,
    // because it does its releases once and would not come back for a later request.
    if (unloaded)
        return;
    FE::WorldMapContent().ReadBundle(kTexturesBundle, kBundlePriority, &LoadStepDone, StepContext(mVisit, 0));
}

void FEWorldMapStateManager::FeaturedTextureKeys(uint32_t keys[2]) const
{
    const FE::FEWMFeaturedRow& row = FE::FeaturedRow(featuredRow);
    keys[0] = bStringHashUpper(row.personTexture);
    keys[1] = bStringHashUpper(row.carTexture);
}

// The load sequence, one step for each completion: 0 when the textures bundle is in, 1 to load the
// background pack (entered directly from 0), 4 when the pack is done and 5 when the routes are in.
// Between 4 and 5 the chops arrive through OnChopLoaded, whose last arrival calls ReadRoutes.
// Other codes are ignored.
void FEWorldMapStateManager::OnLoadStep(int32_t code)
{
    if (unloaded)
        return;
    FE::IWorldMapContent& content = FE::WorldMapContent();
    switch (code) {
    case 0: {
        uint32_t keys[2];
        FeaturedTextureKeys(keys);
        content.RequestTextures(keys, 2);
        // Tells Unload to release the two textures; without the flag an early exit would release
        // keys that were never requested.
        mTexturesRequested = true;
        OnLoadStep(1);
        return;
    }
    case 1:
        // Set before LoadPack, so that it is already up should the completion run inside the call,
        // and so that Unload knows to wait for the pack.
        mPackRequested = true;
        content.LoadPack(kDistrictPack, &LoadStepDone, StepContext(mVisit, 4));
        return;
    case 4:
        content.WaitUntilStreamerIdle();
        if (!content.PackKnown(kDistrictPack)) {
            // No background pack: no chop is requested, and the map goes on without it rather
            // than waiting forever for chops that cannot come.
            ReadRoutes();
            return;
        }
        // Marked before the requests go out. A completion run inside RequestResource sets
        // kChopLoaded, and marking the chop afterwards would overwrite that, so OnChopLoaded would
        // never find the whole set loaded.
        for (int32_t i = 0; i < kChopCount; ++i) {
            chops[i].state = kChopRequested;
            chops[i].loaded = true;
        }
        // The test on unloaded stops the requests as soon as an exit has released the chops.
        for (int32_t i = 0; i < kChopCount && !unloaded; ++i)
            content.RequestResource(chops[i].key, kChopPriority, &ChopDone, mVisit, i);
        return;
    // The counts and the event list serve the log line alone. The step's real work is to push the
    // district view, whose entry is then handled in OnEnterComplete under kEntering.
    case 5: {
        int32_t chopsIn = 0;
        for (const Chop& chop : chops)
            chopsIn += chop.state == kChopLoaded;
        std::vector<FE::FEWMEvent> events;
        FE::WorldMapServices().HubEvents(events);
        int32_t placed = 0;
        for (const FE::FEWMEvent& e : events)
            placed += e.present && e.hasMapPoint;
        std::printf("front end: world map: textures, featured row %d, background pack %s, %d of %d chops, "
                    "%zu routes, %zu hub events (%d on the map); district view pushed\n",
                    int(featuredRow), content.PackKnown(kDistrictPack) ? "in" : "absent", int(chopsIn),
                    int(kChopCount), FERouteTable::Get().Count(), events.size(), int(placed));
        PushScreenWithState(FE::FEWMDistrictViewScreen::kScreenId, kEntering, -1);
        return;
    }
    default: return;
    }
}

void FEWorldMapStateManager::OnChopLoaded(int32_t index)
{
    if (index < 0 || index >= kChopCount || unloaded)
        return;
    chops[index].state = kChopLoaded;
    // The chops may arrive in any order; the routes are read once the last one is in.
    for (const Chop& chop : chops)
        if (chop.state != kChopLoaded)
            return;
    ReadRoutes();
}

void FEWorldMapStateManager::ReadRoutes()
{
    // Reached both from the path without a pack and from the last chop. The flag lets one read go
    // out, so step 5 cannot push the district view twice.
    if (routesRequested || unloaded)
        return;
    routesRequested = true;
    FE::WorldMapContent().ReadBundle(kRoutesBundle, kBundlePriority, &LoadStepDone, StepContext(mVisit, 5));
}

void FEWorldMapStateManager::Unload()
{
    if (unloaded)
        return;
    // Raised before the waits below, so that a completion arriving during them finds it set and
    // starts no further load.
    unloaded = true;
    FE::IWorldMapContent& content = FE::WorldMapContent();
    // The render thread may still be drawing with these textures, so it has to finish before they
    // are released.
    content.WaitForRenderThread();
    if (mTexturesRequested) {
        uint32_t keys[2];
        FeaturedTextureKeys(keys);
        content.ReleaseTextures(keys, 2);
    }
    // A pack that is still loading has to come in before it can be taken down. The chops are
    // released next, and the pack they come from is unloaded after them.
    if (mPackRequested)
        content.WaitUntilPackLoaded(kDistrictPack);
    for (Chop& chop : chops) {
        if (chop.state == kChopRequested || chop.state == kChopLoaded)
            content.ReleaseResource(chop.key);
        chop.state = kChopIdle;
    }
    if (mPackRequested && content.PackKnown(kDistrictPack))
        content.UnloadPack(kDistrictPack);
    // A bundle still open is waited for rather than left reading; its completion then finds
    // unloaded set and does nothing.
    for (const char* bundle : {kTexturesBundle, kRoutesBundle})
        if (content.BundleOpen(bundle))
            content.WaitForBundle(bundle);
}

// Ends the movie-input block that ExitWithCode and OpenWorldView set, so that it does not outlast
// the map.
void FEWorldMapStateManager::OnExited()
{
    FEUnblockMovieInput();
}

// The first exit request wins: a later one, here or in ExitWithLeave or ExitMap, returns at the
// top and its code is dropped. The state must be set before RunExit, which picks the final stage
// from it.
void FEWorldMapStateManager::ExitWithCode(int32_t code)
{
    if (exitRequested)
        return;
    exitRequested = true;
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(true);
    FEBlockMovieInput();
    mExitCode = code;
    SetState(kExiting);
    RunExit();
}

void FEWorldMapStateManager::ExitWithLeave()
{
    if (exitRequested)
        return;
    exitRequested = true;
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(true);
    SetState(kExitingWithLeave);
    RunExit();
}

void FEWorldMapStateManager::ExitMap()
{
    if (exitRequested)
        return;
    exitRequested = true;
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(true);
    SetState(kExitingAll);
    RunExit();
}

// Tears the map down once. It is called by the exit requests, by OnScreenDestructed when a screen
// being built has gone, and by UpdateWithFrameTime when no screen is being built any more;
// mExitRun keeps a repeated call from queuing a second final stage.
void FEWorldMapStateManager::RunExit()
{
    if (mExitRun)
        return;
    FEScreenManager& screens = FEScreenManager::Get();
    if (screens.Building() > 0) {
        // A screen is still being built: it leaves first, and its going runs the exit.
        if (!mExitWaiting) {
            // Set before LeaveScreen, so that a destruction reported inside that call finds it and
            // runs the exit.
            mExitWaiting = true;
            screens.LeaveScreen(1);
        }
        return;
    }
    mExitRun = true;
    mExitWaiting = false;
    Unload();
    new GameFlow::RefreshTSPStage(nullptr);
    switch (mState) {
    case kExitingWithLeave:
        new WorldMapCallStage("FEWorldMapStateManager_ClearStack_Final", mVisit, &FEWorldMapStateManager::ClearStackFinal);
        break;
    case kExitingAll:
        new WorldMapCallStage("FEWorldMapStateManager_ExitAll_Final", mVisit, &FEWorldMapStateManager::ExitAllFinal);
        break;
    // kExiting, the state set by ExitWithCode, ends up here.
    default:
        new WorldMapCallStage("FEWorldMapStateManager_MyExit_Final", mVisit, &FEWorldMapStateManager::MyExitFinal);
        break;
    }
}

void FEWorldMapStateManager::OnScreenDestructed(int32_t screenId)
{
    (void)screenId;
    // The going of whichever screen counts, because RunExit looks at Building() again and keeps
    // waiting if another screen is still being built.
    if (mExitWaiting && (mState == kExiting || mState == kExitingWithLeave || mState == kExitingAll))
        RunExit();
}

// A map opened in an event normally hands the player back to that event, so the game mode is left
// alone unless the quit was confirmed. An online game also keeps its mode.
void FEWorldMapStateManager::ReturnToFreeRoamIfAllowed()
{
    FE::IWorldMapServices& game = FE::WorldMapServices();
    if (game.HasMapData() && !game.OnlineGameActive() && (!mapState.inEvent || quitConfirmed))
        game.ReturnToFreeRoamMode();
}

void FEWorldMapStateManager::ClearStackFinal()
{
    ReturnToFreeRoamIfAllowed();
    // The stage just raises the flag; the leave itself is done by the next UpdateWithFrameTime.
    clearStackDone = true;
}

void FEWorldMapStateManager::ExitAllFinal()
{
    // A quick-race event the player quit ends through the root; otherwise the game returns to
    // free roaming, unless career play is to start.
    if (mapState.inEvent && quitConfirmed && FE::WorldMapServices().CurrentGameMode() == 3) {
        if (FEManager* root = FEManager::Get())
            root->QueuePauseRequest(kQuitEventRequest, 0, 1, nullptr);
    } else if (!careerStartPending) {
        // Left out when career play is pending, because UpdateWithFrameTime then calls
        // StartCareerPlay before the flow leaves.
        ReturnToFreeRoamIfAllowed();
    }
    exitAllDone = true;
}

void FEWorldMapStateManager::MyExitFinal()
{
    // The quick-race map hands its choice to the data interface (the career map's start message
    // has already been sent); without a choice the game leaves the quick-race mode.
    if (!mapState.careerMode && FE::WorldMapServices().HasMapData()) {
        // A list index, so 0 is a valid choice and a negative value means that nothing was chosen.
        if (selectedEvent >= 0)
            FE::WorldMapServices().StartChosenEvent(selectedEvent);
        else if (!mapState.inEvent)
            FE::WorldMapServices().ReturnToFreeRoamMode();
    }
    myExitDone = true;
}

// Serves two screens, told apart by the state: first the district view under kEntering, then the
// world view under kWorldViewEntering, which is pushed from here when it is allowed. Both paths
// lead to EnterBrowsing, except on the quick-race map that opens on the city overview; there
// kBrowsing is set when the world view's flow exits to the district view.
void FEWorldMapStateManager::OnEnterComplete()
{
    if (mState == kWorldViewEntering) {
        // The world view waits hidden behind the district view, its icons built.
        if (FE::FEWMScreen* world = WorldViewScreen(); world != nullptr) {
            world->SetScreenVisible(false);
            world->populated = true;
            world->RefreshMap();
        }
        EnterBrowsing();
        return;
    }
    if (mState != kEntering)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr)
        return;
    // If the player later leaves without choosing an event, MyExitFinal returns the game to free
    // roaming.
    if (!mapState.careerMode && FE::WorldMapServices().HasMapData())
        FE::WorldMapServices().EnterQuickRaceMode();
    district->populated = true;
    district->RefreshMap();
    if (mapState.careerMode && !mapState.inEvent && district->hasNewEvents)
        district->FitIconsInView();
    else
        district->PlaceCursorAtWorld(district->FindPlayerCarPoint());
    if (!mapState.careerMode && !keepDistrictView) {
        // The quick-race map opens on the city overview.
        district->SetScreenVisible(false);
        PushWorldView(0);
        return;
    }
    if (WorldViewAllowed()) {
        FE::FEWMWorldViewScreen::RegisterScreen();
        PushScreenWithState(FE::FEWMWorldViewScreen::kScreenId, kWorldViewEntering, -1);
        return;
    }
    EnterBrowsing();
}

void FEWorldMapStateManager::EnterBrowsing()
{
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(false);
    mapState.soundsEnabled = true;
    FE::FEWMPlaySound("MAP_WORLD_ENTER_FROM_BACK");
    // Set even when a save prompt follows at once: the prompt's exit returns to
    // GetPreviousState(), which has to be kBrowsing.
    SetState(kBrowsing);
    if (FE::WorldMapServices().SavePending()) {
        FadeBackScreens();
        PushChildManager(FECreateMemcardStateManager(2), kSavePrompt);
    }
}

// FadeFrontScreens undoes this in reverse order: here the fade is called before its animation is
// disabled, there the animation is enabled before the fade is called. Either screen may be absent,
// so both are tested.
void FEWorldMapStateManager::FadeBackScreens()
{
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr)
        district->ShowRouteIcons(false);
    for (FE::FEWMScreen* screen : {static_cast<FE::FEWMScreen*>(District()), WorldViewScreen()}) {
        if (screen != nullptr) {
            screen->CallNoArgs("FadeBack");
            screen->CallNoArgs("DisableFadeAnimation");
        }
    }
}

void FEWorldMapStateManager::FadeFrontScreens()
{
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr)
        district->ShowRouteIcons(true);
    for (FE::FEWMScreen* screen : {static_cast<FE::FEWMScreen*>(District()), WorldViewScreen()}) {
        if (screen != nullptr) {
            screen->CallNoArgs("EnableFadeAnimation");
            screen->CallNoArgs("FadeFront");
        }
    }
}

// Ends a child's visit. While the memory card is busy the screens stay faded behind a save prompt,
// whose own exit brings them to the front. Callers set kBrowsing first, because that is the state
// the prompt returns to.
void FEWorldMapStateManager::CommonEnding()
{
    if (FEIsMemcardBusy()) {
        PushChildManager(FECreateMemcardStateManager(2), kSavePrompt);
        return;
    }
    FadeFrontScreens();
}

bool FEWorldMapStateManager::WorldViewAllowed() const
{
    const FE::FEWMDistrictViewScreen* district = District();
    // A missing district view counts as having no selection, so the answer then rests on the event
    // and the pursuit.
    return !mapState.inEvent && !FE::WorldMapServices().PlayerInPursuit() && (district == nullptr || !district->selected);
}

void FEWorldMapStateManager::ChangeFilterPage(int32_t direction)
{
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr || district->selected || mapState.inEvent || FE::WorldMapServices().PlayerInPursuit())
        return;
    district->ChangeFilterPage(direction);
}

void FEWorldMapStateManager::OnPadButton3()
{
    if (mState != kBrowsing)
        return;
    FadeBackScreens();
    PushChildManager(CreateMessengerOverlayStateManager(0), kMessenger);
}

void FEWorldMapStateManager::OnPadStart()
{
    // Reached from the pad and also through command 11, so the tests for an open child and a
    // pending exit stand here, where they cover both.
    if (mState != kBrowsing || GetChild() != nullptr || exitRequested)
        return;
    FadeBackScreens();
    FE::FEWMPlaySound("MENU_MAIN_START_GAME");
    PushChildManager(FECreatePauseFlow(2), kPaused);
}

void FEWorldMapStateManager::OnPadAccept()
{
    // A map opened in an event takes no accept at all, so neither an event nor a shop can be
    // chosen from it.
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing || mapState.inEvent)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr)
        return;
    FE::MoxMapItem* candidate = nullptr;
    // An open selection decides, whatever the cursor is over; without one it is the highlighted
    // event.
    if (district->selected)
        candidate = district->selectedIcon;
    else if (district->IsEventHighlighted())
        candidate = district->highlighted;
    if (candidate != nullptr && candidate->type == FE::MapIconType::kEvent && mapState.careerMode && CanStartEvent()) {
        // Stored now because the start message goes out later, when selectDelay has run down in
        // kEventChosen. Input is disabled meanwhile so that the cursor does not move off the
        // choice.
        selectedEvent = static_cast<FE::MoxMapEventItem*>(candidate)->listIndex;
        district->cursorStateRequest = 2;
        district->DisableInput();
        selectDelay = kSelectDelay;
        SetState(kEventChosen);
        FE::FEWMPlaySound("MAP_DISTRICT_EVENT_SELECT");
    } else if (candidate != nullptr && candidate->type == FE::MapIconType::kEvent && !mapState.careerMode &&
               CanStartEvent()) {
        // Quick race: the options flow beside the event's data sheet decides whether it starts.
        district->ShowRouteIcons(false);
        for (FE::FEWMScreen* screen : {static_cast<FE::FEWMScreen*>(district), WorldViewScreen()}) {
            if (screen != nullptr) {
                screen->CallNoArgs("FadeBack");
                screen->CallNoArgs("DisableFadeAnimation");
            }
        }
        FE::FEWMPlaySound("MAP_SELECT");
        const FE::MapPoint at = district->GetEventInfoXY();
        std::printf("front end: world map: the quick-race options open at (%.0f, %.0f), beside the data sheet\n",
                    double(at.x), double(at.y));
        // The answer comes back in OnChildExited under kQuickRaceSetup, where exit code 1 means
        // that the event is to start.
        PushChildManager(new FEQuickRaceCustomizeStateManager(candidate, at.x, at.y), kQuickRaceSetup);
        return;
    }
    // A shop under the cursor leaves for the car screens in either mode.
    if (district->highlighted != nullptr && district->highlighted->type == FE::MapIconType::kShop) {
        FE::FEWMPlaySound("MAP_SELECT");
        ExitWithCode(kExitShop);
    }
}

FE::FEWMScreen* FEWorldMapStateManager::WorldViewScreen() const
{
    return static_cast<FE::FEWMScreen*>(FEScreenManager::Get().FindScreen(FE::FEWMWorldViewScreen::kScreenId));
}

void FEWorldMapStateManager::PushWorldView(int32_t type)
{
    PushChildManager(new FEWMWorldViewStateManager(type), kWorldView);
}

void FEWorldMapStateManager::OpenWorldView()
{
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr) {
        if (const FE::MoxMapItem* cursor = district->Cursor(); cursor != nullptr) {
            // Kept as a world point, since the district view's screen coordinates do not fit the
            // other view. restoreValid tells the reader that the point has been filled in.
            const FE::MapPoint world = district->ScreenToWorld(cursor->screenPoint);
            mapState.restorePoint[0] = world.x;
            mapState.restorePoint[1] = world.y;
            mapState.restoreValid = true;
        }
        district->ShowRouteIcons(false);
        district->SetScreenVisible(false);
    }
    FEBlockMovieInput();
    PushWorldView(0);
}

// Differs from OpenWorldView in pushing type 1, the mission view, with the event's key left in
// mapState beforehand, and in not blocking the movie input.
void FEWorldMapStateManager::OpenWorldViewAt(uint32_t eventKey)
{
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr) {
        if (const FE::MoxMapItem* cursor = district->Cursor(); cursor != nullptr) {
            const FE::MapPoint world = district->ScreenToWorld(cursor->screenPoint);
            mapState.restorePoint[0] = world.x;
            mapState.restorePoint[1] = world.y;
            mapState.restoreValid = true;
        }
        district->ShowRouteIcons(false);
        district->SetScreenVisible(false);
    }
    mapState.worldViewRequest = eventKey;
    PushWorldView(1);
}

void FEWorldMapStateManager::OnChildExited(int32_t exitCode)
{
    // Keeps the press that closed the child from being taken again by the pad handlers that test
    // the cooldown.
    mapState.inputCooldown = kInputCooldown;
    FE::FEWMDistrictViewScreen* district = District();
    // The state is still the one given to PushChildManager, so it tells which child has exited.
    switch (mState) {
    case kWorldView: OnWorldViewExited(exitCode); return;
    case kSavePrompt:
        FadeFrontScreens();
        SetState(GetPreviousState());
        return;
    case kLeaderboard:
    case kMessenger:
        if (district != nullptr)
            district->StartStandings();
        SetState(GetPreviousState());
        FadeFrontScreens();
        return;
    case kPaused:
        // The player quit in the map's pause menu: the whole map goes (its all-exit ends a
        // quick-race event the player quit, else returns the game to free roaming).
        if (exitCode == 1 && quitConfirmed) {
            ExitMap();
            return;
        }
        if (district != nullptr)
            district->StartStandings();
        SetState(kBrowsing);
        // An event's data sheet that was open when the game was paused is filled again.
        if (district != nullptr && district->selected && district->selectedIcon != nullptr &&
            district->selectedIcon->type == FE::MapIconType::kEvent)
            district->RefreshEventInfoPopup(static_cast<FE::MoxMapEventItem*>(district->selectedIcon));
        CommonEnding();
        return;
    case kQuickRaceSetup: break;
    default: return;
    }
    if (district != nullptr)
        district->StartStandings();
    if (exitCode == 1) {
        const FE::MoxMapItem* icon = nullptr;
        // The same order as in OnPadAccept, selection first and then highlight, so that the index
        // comes from the icon the options were opened for.
        if (district != nullptr)
            icon = district->selected ? district->selectedIcon : district->highlighted;
        if (icon != nullptr && icon->type == FE::MapIconType::kEvent)
            selectedEvent = static_cast<const FE::MoxMapEventItem*>(icon)->listIndex;
        ExitWithCode(kExitEvent);
        return;
    }
    SetState(kBrowsing);
    CommonEnding();
}

// Turns the world view's exit code into the map's next step. Back leaves the quick-race map
// altogether when nothing is selected, while in career mode it shows the district view again.
void FEWorldMapStateManager::OnWorldViewExited(int32_t exitCode)
{
    FE::FEWMDistrictViewScreen* district = District();
    if (exitCode == FEWMWorldViewStateManager::kExitBack && district != nullptr && !district->selected &&
        !mapState.careerMode && !mapState.inEvent) {
        ExitWithCode(kExitBack);
        return;
    }
    // The event is read from the district view's highlighted icon. When no event is highlighted
    // there, the code falls through and is handled as a return to the district view.
    if (exitCode == FEWMWorldViewStateManager::kExitEvent && district != nullptr && !mapState.inEvent &&
        district->IsEventHighlighted()) {
        selectedEvent = static_cast<FE::MoxMapEventItem*>(district->highlighted)->listIndex;
        // The career start goes out at once, since the world view has already run its own
        // selection delay. In quick race nothing is sent here: MyExitFinal passes selectedEvent to
        // StartChosenEvent.
        if (mapState.careerMode) {
            district->cursorStateRequest = 2;
            district->DisableInput();
            ++hubEventsSent;
            gSender(HubEventStartOf(selectedEvent));
        }
        ExitWithCode(kExitEvent);
        return;
    }
    // Other codes change nothing and leave the state at kWorldView.
    if (exitCode != FEWMWorldViewStateManager::kExitBack && exitCode != FEWMWorldViewStateManager::kExitEvent &&
        exitCode != FEWMWorldViewStateManager::kExitDistrict)
        return;
    // Back to the district view where the world view's cursor was.
    SetState(kBrowsing);
    FEUnblockMovieInput();
    if (district == nullptr)
        return;
    // savedCursorPoint brings the cursor back from the world view; restorePoint is the one that
    // carries it there.
    district->PlaceCursorAtWorld({savedCursorPoint[0], savedCursorPoint[1]});
    district->ShowRouteIcons(true);
    district->SetScreenVisible(true);
    // A selection stays open across the return in two cases: IsStoryEventOutsideEvent holds for
    // its icon, or the map was opened in an event.
    if (district->selected && !district->IsStoryEventOutsideEvent(district->selectedIcon) && !mapState.inEvent)
        district->CloseSelection();
    FE::FEWMPlaySound("MAP_DISTRICT_ENTER_SCREEN");
}

// Goes back one layer for each press. An open selection is closed first; the next press leaves the
// map, or on the quick-race map goes up to the world view, from which a further back leaves.
void FEWorldMapStateManager::OnPadBack()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    FE::FEWMPlaySound("MAP_BACK");
    if (district != nullptr && district->selected) {
        district->CloseSelection();
        return;
    }
    if (mapState.careerMode || mapState.inEvent)
        ExitWithCode(kExitBack);
    else
        OpenWorldView();
}

// The button has two meanings: with nothing selected it opens the event's data sheet, and with an
// event selected on the quick-race map it opens that event's leaderboard.
void FEWorldMapStateManager::OnPadButton4()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr)
        return;
    if (!district->selected) {
        district->OpenEventInfo();
        return;
    }
    if (mapState.careerMode || district->selectedIcon == nullptr || district->selectedIcon->type != FE::MapIconType::kEvent)
        return;
    auto* event = static_cast<FE::MoxMapEventItem*>(district->selectedIcon);
    if (event->Kind() == 10)
        return;
    FadeBackScreens();
    FE::FEWMPlaySound("MAP_WORLD_STATS_BUTTON");
    PushChildManager(CreateOnlineLeaderboardStateManager(6, event->eventKey), kLeaderboard);
}

void FEWorldMapStateManager::OnPadButton5()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing || !WorldViewAllowed())
        return;
    FE::FEWMPlaySound("MAP_DISTRICT_WORLD_SELECT");
    OpenWorldView();
}

void FEWorldMapStateManager::OnCommand(int32_t code)
{
    if (code == 11) {
        if (mState == kBrowsing && FEIsMovieInputUnblocked())
            OnPadStart();
        return;
    }
    // UpdateWithFrameTime gives command 0 when the selection delay is over. The state test keeps
    // it to one send, because ExitWithCode moves the state on to kExiting.
    if (code != 0 || mState != kEventChosen)
        return;
    ++hubEventsSent;
    gSender(HubEventStartOf(selectedEvent));
    ExitWithCode(kExitEvent); // the start is sent once; the flow is leaving
}

void FEWorldMapStateManager::Update()
{
    UpdateWithFrameTime(FEGetUIFrameTime());
}

void FEWorldMapStateManager::LeaveToParent(int32_t code, int32_t leaveCode)
{
    // The transition leaves the flow's current screen when it is up; every other map screen still
    // up leaves after it.
    FEScreenManager& screens = FEScreenManager::Get();
    // Counted before ExitToParent, since that call takes down a screen and would change what
    // FindScreen returns.
    int32_t up = 0;
    for (int32_t id : {FE::FEWMDistrictViewScreen::kScreenId, FE::FEWMWorldViewScreen::kScreenId})
        up += screens.FindScreen(id) != nullptr ? 1 : 0;
    const bool currentUp = mCurScreen >= 0 && screens.FindScreen(mCurScreen) != nullptr;
    ExitToParent(code, leaveCode);
    // With both views up and the current one among them, up is 2 and ExitToParent takes one, so
    // one more is left here. If the current screen is not up, both are left here.
    for (int32_t extra = up - (currentUp ? 1 : 0); extra > 0; --extra)
        screens.LeaveScreen(0);
}

void FEWorldMapStateManager::UpdateWithFrameTime(float frameSeconds)
{
    // An exit without a code of its own returns to the game.
    const int32_t code = mExitCode != kNoExitCode ? mExitCode : kExitBack;
    // The done flags come before the rest of the frame's work. Each is cleared before the leave,
    // so that the leave is made once, and the return keeps the code below from running on a flow
    // that has left.
    if (myExitDone) {
        myExitDone = false;
        LeaveToParent(code);
        return;
    }
    if (clearStackDone) {
        clearStackDone = false;
        LeaveToParent(code, FEScreenManager::Get().Building() > 0 ? kClearStackLeaveCode : 0);
        return;
    }
    if (exitAllDone) {
        exitAllDone = false;
        if (careerStartPending) {
            careerStartPending = false;
            FE::WorldMapServices().StartCareerPlay();
        }
        LeaveToParent(code);
        return;
    }
    // An exit that waited for a screen being built goes on once none is (should the screen's
    // going have been told to another flow).
    if (mExitWaiting && FEScreenManager::Get().Building() == 0)
        RunExit();
    // May end a little below zero: 0.01 less a frame of 0.016 s gives -0.006, which the handlers'
    // tests for more than zero let through.
    if (mapState.inputCooldown > 0.0f)
        mapState.inputCooldown -= frameSeconds;
    // The district view gets its frame update while browsing alone, so it stands still under a
    // child flow, during the selection delay and during an exit.
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr && mState == kBrowsing)
        district->UpdateFrame(frameSeconds);
    if (mState == kEventChosen) {
        selectDelay -= frameSeconds;
        if (selectDelay <= 0.0f)
            OnCommand(0);
    }
}

// The caller gets a flow to push even when no leaderboard hook is installed. FECreateStandInFlow
// then receives a label: kind 6 and key 0x1A2B give "leaderboard 6 0x00001A2B".
FEStateManager* CreateOnlineLeaderboardStateManager(int32_t kind, uint32_t eventKey)
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    if (hooks.createLeaderboard != nullptr)
        return hooks.createLeaderboard(kind, eventKey);
    char what[48];
    std::snprintf(what, sizeof what, "leaderboard %d 0x%08X", int(kind), unsigned(eventKey));
    return FECreateStandInFlow(what);
}

namespace FE {

WorldMap::LoadingScreenRequestor& WorldMap::LoadingScreenRequestor::Get()
{
    // Made on first use and never deleted, so it can still be reached by a map destroyed while the
    // program is shutting down.
    static LoadingScreenRequestor* requestor = new LoadingScreenRequestor;
    return *requestor;
}

namespace {
FEStateManager* CreateWorldMapFlow(int32_t type)
{
    return FEWorldMapStateManager::Create(type);
}

// The career-start routines and the pause menu's quit confirmation mark the live map.
bool MarkCareerStart()
{
    FEWorldMapStateManager* map = FEWorldMapStateManager::Current();
    if (map == nullptr)
        return false;
    map->SetCareerStartPending();
    return true;
}

// Returns false when no map is up to take the mark. The pause flow has to have this set before it
// exits with code 1, because OnChildExited leaves the map only if both hold; the final stages read
// the mark again.
bool MarkQuitConfirmed()
{
    FEWorldMapStateManager* map = FEWorldMapStateManager::Current();
    if (map == nullptr)
        return false;
    map->quitConfirmed = true;
    return true;
}
} // namespace

// Puts the map's functions into the shared hook table, so that other front-end code can create and
// mark a map without knowing its class. It has to run before a world map is asked for through the
// hooks.
void InstallWorldMapFlow()
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    hooks.createWorldMap = &CreateWorldMapFlow;
    hooks.worldMapCareerStart = &MarkCareerStart;
    hooks.worldMapQuitConfirmed = &MarkQuitConfirmed;
}

} // namespace FE
