#include "game/frontend/framework/FEManager.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/stages/CarHeavenStages.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/shell/public/IShell.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

FEManager* gRoot = nullptr;
FEStateManager* gTable[int(FEManagerKind::kCount)] = {};
int32_t gStateFlags[16] = {};
bool gStoryFlag = false;

// The garage's car-information panel, under its menu.
constexpr int32_t kGaragePanelScreen = 63;

// Pause-request kinds.
constexpr uint32_t kRequestPauseMenu = 6;
constexpr uint32_t kRequestMessenger = 7;
constexpr uint32_t kRequestResults = 10;
constexpr uint32_t kRequestPostMission = 11;
constexpr uint32_t kRequestMilestones = 14;
constexpr uint32_t kRequestMovie = 18;
constexpr uint32_t kRequestPostRace20 = 20;
// A flow queued by key (EQueueFEFlow): a kind of ours beside the game's.
constexpr uint32_t kRequestKeyedFlow = 0x100;

// The queries of the pause-kind answer, in order.
constexpr int32_t kPauseKindQueries[] = {11, 12, 15, 2, 9, 6, 10};

// Frames the main menu waits before it starts the race the run asked for.
constexpr int32_t kMenuAutoStartFrames = 20;

void Say(const char* text)
{
    std::printf("front end: %s\n", text);
    std::fflush(stdout);
}

bool FrontEndRunning()
{
    return GameFlowState::GetPhase() == GameFlowState::kFrontEnd;
}

template <class T>
T* TakeMessage(FE::FEMessage*& message)
{
    T* typed = dynamic_cast<T*>(message);
    if (typed == nullptr)
        delete message;
    message = nullptr;
    return typed;
}

// The root's own state: the main menu (a tree of the standard main-menu rows).
class MainMenuTicker {
public:
    int32_t frames = 0;
    bool autoStarted = false; // the asked-for race starts once per run
};
MainMenuTicker gMenu;

} // namespace

// ---- the table and flags ----

FEStateManager*& FEManagerTableEntry(FEManagerKind kind)
{
    const int32_t i = int32_t(kind);
    static FEStateManager* none = nullptr;
    if (i < 0 || i >= int32_t(FEManagerKind::kCount)) {
        none = nullptr;
        return none;
    }
    return gTable[i];
}

void FEStateFlag(int32_t index, int32_t value)
{
    if (index >= 0 && index < int32_t(sizeof gStateFlags / sizeof gStateFlags[0]))
        gStateFlags[index] = value;
}

int32_t FEGetStateFlag(int32_t index)
{
    return index >= 0 && index < int32_t(sizeof gStateFlags / sizeof gStateFlags[0]) ? gStateFlags[index] : 0;
}

bool StoryFlag()
{
    return gStoryFlag;
}

void FESetStoryFlag(bool on)
{
    gStoryFlag = on;
}

int32_t FEGetActiveState()
{
    return gRoot != nullptr ? gRoot->GetPauseKind() : 0;
}

// ---- the root ----

FEManager::FEManager() : FEStateManager(0)
{
    FEManagerTableEntry(FEManagerKind::kRoot) = this;
}

FEManager::~FEManager()
{
    if (FEManagerTableEntry(FEManagerKind::kRoot) == this)
        FEManagerTableEntry(FEManagerKind::kRoot) = nullptr;
    for (Request& r : mQueued)
        delete r.message;
    mQueued.clear();
    if (gRoot == this)
        gRoot = nullptr;
}

FEManager* FEManager::Get()
{
    return gRoot;
}

FEManager& FEManager::GetOrCreate()
{
    if (gRoot == nullptr) {
        FEFlowHooks& hooks = FEGetFlowHooks();
        gRoot = hooks.createRoot != nullptr ? hooks.createRoot() : new FEManager();
    }
    return *gRoot;
}

void FEManager::Destroy()
{
    FEManager* root = gRoot;
    gRoot = nullptr;
    if (root != nullptr) {
        root->Cleanup();
        delete root;
    }
    FEPadInput::Shutdown();
}

const char* FEManager::ModeName(int32_t mode)
{
    switch (mode) {
    case kModeQuickRace: return "QRACE";
    case kModeCareer: return "CAREER";
    case kModeCarShop:
    case kModeCarShop2: return "CSHOP";
    case kModeCarLot: return "CARLOT";
    default: return "";
    }
}

int32_t FEManager::GetControllerPort(int32_t player) const
{
    return player >= 0 && player < 4 ? mPorts[player] : 0;
}

void FEManager::SetControllerPort(int32_t player, int32_t port)
{
    if (player >= 0 && player < 4)
        mPorts[player] = port;
}

void FEManager::Update()
{
    ++mFrames;
    // The frame's milliseconds (of the game clock, 4000 ticks a second) to data value 12016,
    // whose write runs the save manager's update: the save package's finished work reaches the
    // save flows, and a pending autosave opens its flow.
    const int32_t ticks = gFrameCounter.gameTimeTicks;
    const int32_t elapsed = mLastGameTicks >= 0 && ticks >= mLastGameTicks ? (ticks - mLastGameTicks) / 4 : 0;
    mLastGameTicks = ticks;
    Seam<IData>::Get().SetInt(12016, elapsed < 1000 ? elapsed : 1000);
    FrameUpdate();
}

void FEManager::UpdateChainTransitions()
{
    std::vector<FEStateManager*> chain;
    for (FEStateManager* m = this; m != nullptr && chain.size() < 64; m = m->GetChild())
        chain.push_back(m);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A manager an earlier transition has taken out of the chain is skipped.
        bool linked = false;
        for (FEStateManager* m = this; m != nullptr; m = m->GetChild())
            if (m == *it) {
                linked = true;
                break;
            }
        if (linked)
            (*it)->UpdateTransitions();
    }
}

void FEManager::FrameUpdate()
{
    // The pad presses since the last frame, then the input the movies' natives queued.
    FEPadInput::Pump(*this);
    FEScreenInput::Run(*this);
    FEScreenManager& screens = FEScreenManager::Get();
    screens.Update();
    if (screens.IsIdle())
        UpdateChainTransitions();
    if (GetChild() == nullptr && !mQueued.empty() && screens.IsIdle()) {
        Request r = mQueued.front();
        mQueued.pop_front();
        HandlePauseRequest(r.kind, r.flag, r.value, r.message);
    }
    FEFlowHooks& hooks = FEGetFlowHooks();
    if (hooks.showroomUpdate != nullptr)
        hooks.showroomUpdate();
    if (hooks.photoModeUpdate != nullptr)
        hooks.photoModeUpdate();
    // The main menu of the unattended run: the race the program was asked for starts by itself;
    // without one, the career's free roaming does. Once the player has pressed a front-end button
    // the menu waits for the player's choice, and so it does from the start when the player plays
    // the front end (--front-end).
    if (GetChild() == nullptr && GetState() == kStateMainMenu && screens.IsIdle() && !FEPadInput::PlayerDriven() &&
        !Seam<IShell>::Get().FrontEndWaitsForPlayer() && !gMenu.autoStarted && ++gMenu.frames == kMenuAutoStartFrames) {
        gMenu.autoStarted = true;
        const bool race = !Seam<IGameplay>::Get().DescribeRace().empty();
        Say(race ? "main menu: quick race chosen" : "main menu: career chosen");
        mMode = race ? kModeQuickRace : kModeCareer;
        StartRaceLoad();
    }
}

void FEManager::UpdateActiveState()
{
    FEStateManager* deepest = Deepest();
    if (deepest != this)
        deepest->Update();
}

void FEManager::StartFrontEnd()
{
    if (!mStarted) {
        mStarted = true;
        Say("started; the boot flow runs");
        mBootRunning = true;
        PushChildManager(new FEBootFlowStateManager(), kStateBoot);
        return;
    }
    Reenter();
}

void FEManager::Reenter()
{
    mType = 1;
    Say("entered again; the main menu");
    gMenu.frames = 0;
    std::vector<FE::FETreeDataNode> items;
    FEAddStandardTreeNodes(1, items);
    if (auto* tree = dynamic_cast<FE::MoxMenuTree*>(PushScreenWithState(39, kStateMainMenu, -1)))
        tree->AddTreeLevel(items, 0);
}

void FEManager::Cleanup()
{
    if (FEStateManager* child = GetChild()) {
        mChild = nullptr;
        delete child;
    }
    for (Request& r : mQueued)
        delete r.message;
    mQueued.clear();
    FEScreenManager::Get().Clear();
    mCurScreen = -1;
}

void FEManager::OnOptionSelected(int32_t item, int32_t b, int32_t c)
{
    (void)b, (void)c;
    if (GetChild() != nullptr || GetState() != kStateMainMenu)
        return;
    switch (item) {
    case kItemQuickRace:
    case kItemCareer:
        Say(item == kItemCareer ? "main menu: career chosen" : "main menu: quick race chosen");
        gMenu.autoStarted = true;
        mMode = item == kItemCareer ? kModeCareer : kModeQuickRace;
        StartRaceLoad();
        return;
    case kItemOptions:
        Say("main menu: options");
        PushChildManager(new FEOptionsStateManager(), kStateMainMenu);
        return;
    case kItemQuit:
        Say("main menu: quit; the program ends");
        SetQuitRequested(true);
        return;
    case kItemOnline:
        if (auto create = FEGetFlowHooks().createOnlineOptions) {
            Say("main menu: online");
            PushChildManager(create(), kStateMainMenu);
        }
        return;
    default: return;
    }
}

// A career that owns no car is a new one: as it starts it gets its car as a career entered from
// the front end does, a customisable copy of the front end's chosen car made the current car,
// which the garage then works on. The career is not reset here (the new career's values are
// already at their start, and its cash stays the starting cash the content gives it). A career
// loaded with its cars goes on with them.
static void GiveNewCareerItsCar()
{
    DALVehicleCommands::GetNumCareerCars cars;
    cars.Execute();
    if (cars.count != 0)
        return;
    DALVehicleCommands::CreateCareerCar create;
    create.Execute();
    char line[112];
    if (create.newHandle != 0)
        std::snprintf(line, sizeof line, "career: the new career's car is car %d, a copy of the chosen car %d",
                      int(create.newHandle), int(create.chosenHandle));
    else
        std::snprintf(line, sizeof line, "career: no car for the new career (chosen car %d)", int(create.chosenHandle));
    Say(line);
}

// What the career goes on with: its owned cars, the current car and what that car's stored record
// holds (the parts it owns, the paints set, its vinyl layers and the first one's vinyl by its
// index in the car type's vinyl table), and the cash.
static void SayCareerCars()
{
    constexpr int32_t kValueCareerCash = 6006;
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    DALVehicleCommands::GetCustomizableCars owned(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    owned.flagMask = 0xF0002;
    owned.minTier = 1;
    owned.Execute();
    int32_t car = -1, cash = 0;
    Seam<IData>::Get().GetInt(kValuePlayerCar, &car);
    Seam<IData>::Get().GetInt(kValueCareerCash, &cash);
    char stored[160] = "";
    if (FECarRecord* record = db->GetCarRecord(car))
        if (const FECustomizationRecord* custom = db->GetCarCustomization(*record)) {
            int paints = 0;
            for (uint8_t set : custom->data.paintSet)
                paints += set != 0 ? 1 : 0;
            const int layers = std::clamp<int>(custom->data.vinylCount, 0, FECustomizationData::kVinylLayers);
            char vinyls[48] = "";
            if (layers > 0)
                std::snprintf(vinyls, sizeof vinyls, ", layer 0 vinyl %d", int(custom->data.vinylLayers[0].vinylIndex));
            std::snprintf(stored, sizeof stored, " (its record: %d owned part(s), %d paint(s) set, %d vinyl layer(s)%s)",
                          db->PartListLength(*custom), paints, layers, vinyls);
        }
    char line[320];
    std::snprintf(line, sizeof line, "career: %zu owned car(s); the current car %d%s; cash %d", owned.results.size(),
                  int(car), stored, int(cash));
    Say(line);
}

void FEManager::StartRaceLoad()
{
    if (mMode == kModeCareer) {
        GiveNewCareerItsCar();
        SayCareerCars();
    }
    SetState(kStateRaceLoad);
    if (GetCurrentScreen() >= 0)
        LeaveScreenToState(kStateInGame, 0);
    // The loading screen names what loads: the career or the quick race.
    FELoadingScreen::SetEventTitleKey(bStringHash(mMode == kModeCareer ? "FE_MENU_CAREER" : "FE_MENU_QUICK_RACE"));
    GameFlowState::UnloadFrontend();
    FENotifyMusicFlow("LoadingMusic", 1);
    Say("race load started (UnloadFrontend, LoadTrack)");
}

void FEManager::OnChildExited(int32_t exitCode)
{
    if (mBootRunning) {
        mBootRunning = false;
        Say("boot flow done; the main menu");
        Reenter();
        return;
    }
    // The world map chose a shop: the car screens open in its place (the game stays paused under
    // them).
    if (GetState() == kStateWorldMap && exitCode == kWorldMapShopChosen) {
        if (auto create = FEGetFlowHooks().createGarage) {
            if (FEStateManager* garage = create(0)) {
                Say("world map: a shop was chosen; the garage");
                PushChildManager(garage, kStateGarage);
                return;
            }
        }
    }
    // The garage closed: its car panel leaves with it and the showroom unloads (the streaming goes
    // back to the cameras), then play resumes.
    if (GetState() == kStateGarage) {
        FEScreenManager& screens = FEScreenManager::Get();
        if (screens.Top() != nullptr && screens.Top()->GetId() == kGaragePanelScreen)
            screens.LeaveScreen(0);
        GameFlow::UnLoadCarHeavenStage::Start(true);
        Say("garage closed; the showroom unloads");
        SetState(kStateInGame);
    }
    if (mGamePaused || FESound::PauseMenu())
        HandleUnpauseRequest();
}

bool FEManager::HandleMessage(int32_t message)
{
    // Message 1: the gameplay load asks whether a career is played (declined: a quick game).
    if (message == 1)
        return mMode == kModeCareer;
    return false;
}

void FEManager::OnMemcardRequest()
{
    PushChildManager(FECreateMemcardStateManager(2), GetState());
}

// ---- pause requests ----

void FEManager::OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message)
{
    QueuePauseRequest(kind, flag, value, message);
}

void FEManager::QueuePauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message)
{
    if (GetChild() == nullptr && mQueued.empty()) {
        HandlePauseRequest(kind, flag, value, message);
        return;
    }
    mQueued.push_back(Request{kind, flag, value, message});
}

FEStateManager* FEManager::MakeRequestFlow(uint32_t kind, FE::FEMessage* message)
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    auto postRace = [&](int32_t postKind) -> FEStateManager* {
        delete message;
        char what[32];
        std::snprintf(what, sizeof what, "post-race %d", int(postKind));
        FEStateManager* inner = hooks.createPostRace != nullptr ? hooks.createPostRace(postKind) : FECreateStandInFlow(what, 0, 6);
        return inner != nullptr ? new FEBundleStateManager(kPostRaceBundle, inner) : nullptr;
    };
    switch (kind) {
    case kRequestResults: return postRace(0);
    case kRequestMilestones: return postRace(1);
    case kRequestPostRace20: return postRace(20);
    case kRequestPostMission: {
        FE::FEPostMissionFlowMessage* m = TakeMessage<FE::FEPostMissionFlowMessage>(message);
        FEStateManager* inner = nullptr;
        if (hooks.createPostMission != nullptr) {
            inner = hooks.createPostMission(m);
        } else {
            char what[96];
            std::snprintf(what, sizeof what, "post-mission \"%.64s\"", m != nullptr ? m->text : "");
            delete m;
            inner = FECreateStandInFlow(what, 0, 6);
        }
        return inner != nullptr ? new FEBundleStateManager(kPostRaceBundle, inner) : nullptr;
    }
    case kRequestMovie: {
        FE::FEPlayMovieMessage* m = TakeMessage<FE::FEPlayMovieMessage>(message);
        if (hooks.createMovieFlow != nullptr)
            return hooks.createMovieFlow(m);
        char what[96];
        std::snprintf(what, sizeof what, "movie \"%.64s\"", m != nullptr ? m->movieName : "");
        delete m;
        return FECreateStandInFlow(what);
    }
    case kRequestPauseMenu:
        delete message;
        return FECreatePauseFlow(0);
    case kRequestMessenger:
        delete message;
        return CreateMessengerOverlayStateManager(0);
    default:
        delete message;
        return nullptr;
    }
}

void FEManager::StartRequestFlow(FEStateManager* flow)
{
    if (FrontEndRunning()) {
        if (mGamePaused) {
            GamePause::Release();
            mGamePaused = false;
        }
        if (FEStateManager* old = GetChild()) {
            mChild = nullptr;
            delete old;
        }
        PushChildManager(flow, GetState());
        return;
    }
    if (!mGamePaused)
        mGamePaused = GamePause::Request(true);
    PushChildManager(flow, kStateInGame);
}

bool FEManager::HasActiveChild() const
{
    const FEStateManager* child = GetChild();
    return child != nullptr && child->GetStatus() != kStatusNone;
}

bool FEManager::HandlePauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message)
{
    if (HasActiveChild()) {
        mQueued.push_back(Request{kind, flag, value, message});
        return true;
    }
    FEStateManager* flow = nullptr;
    if (kind == kRequestKeyedFlow) {
        delete message;
        FEFlowHooks& hooks = FEGetFlowHooks();
        char what[48];
        std::snprintf(what, sizeof what, "flow 0x%08X", unsigned(value));
        flow = hooks.createKeyedFlow != nullptr ? hooks.createKeyedFlow(value) : FECreateStandInFlow(what);
    } else {
        flow = MakeRequestFlow(kind, message);
    }
    if (flow == nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "front end: pause request %u has no flow\n", unsigned(kind));
        host::DebugOutput(line);
        return false;
    }
    if (kind == kRequestPauseMenu) {
        FESound::SetGameStateFlag(1, true, "FEManager::HandlePauseRequest::PAUSE_MENU");
        FESound::SetPauseMenu(true);
    }
    StartRequestFlow(flow);
    return true;
}

void FEManager::HandleUnpauseRequest()
{
    FESound::SetGameStateFlag(1, false, "FEManager::HandleUnpauseRequest()");
    FESound::SetGameStateFlag(11, false, "FEManager::HandleUnpauseRequest()");
    FESound::SetPauseMenu(false);
    if (mGamePaused) {
        GamePause::Release();
        mGamePaused = false;
    }
}

void FEManager::QueueFlow(uint32_t key, uint32_t a, uint32_t b, uint32_t c)
{
    (void)a, (void)b, (void)c;
    QueuePauseRequest(kRequestKeyedFlow, 1, key, nullptr);
}

int32_t FEManager::GetPauseKind()
{
    for (int32_t query : kPauseKindQueries)
        if (DispatchMessage(query))
            return query == 2 ? 11 : query;
    return 0;
}

bool FEManager::IsStateActive(int32_t state)
{
    return DispatchMessage(state);
}

bool FEManager::OpenWorldMap(int32_t mode, bool force)
{
    if (!force && !GamePause::IsPaused()) {
        if (!GamePause::Request(false))
            return false;
        mGamePaused = true;
    }
    if (EventSys::IsInitialized())
        EventSys::Post<ESetShouldDeleteHuds>(0, uint8_t(1));
    FEFlowHooks& hooks = FEGetFlowHooks();
    char what[32];
    std::snprintf(what, sizeof what, "world map %d", int(mode));
    FEStateManager* map = hooks.createWorldMap != nullptr ? hooks.createWorldMap(mode) : FECreateStandInFlow(what, 0, 12);
    if (map == nullptr)
        return false;
    if (FEStateManager* old = GetChild()) {
        mChild = nullptr;
        delete old;
    }
    PushChildManager(map, kStateWorldMap);
    return true;
}
