/*
 * Runs the flow around the city overview: it opens or reuses the screen, turns pad input into
 * actions, and decides which screen or prompt comes next. `mState` gates nearly everything, and a
 * child manager is pushed together with the state that later tells OnChildExited which child has
 * ended. Screens are faded back before a child opens and brought forward again after it. Choosing
 * a career event goes through a short timed state before the flow exits. Leaving goes through
 * ExitWorldView, which records the cursor's world point for the world map manager.
 */
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"

#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWorldMapStateManager.h"
#include "game/frontend/worldmap/WorldMapServices.h"

#include <cstdio>

namespace {

FEWMWorldViewStateManager* gWorldViewFlow = nullptr;

void FadeBack(FE::FEWMScreen* screen)
{
    if (screen == nullptr)
        return;
    screen->CallNoArgs("FadeBack");
    screen->CallNoArgs("DisableFadeAnimation");
}

// With no flow state the map behaves as in career mode.
bool CareerMode()
{
    const FE::FEWMFlowState* flow = FE::FEWMCurrentFlow();
    return flow == nullptr || flow->careerMode;
}

} // namespace

FEWMWorldViewStateManager::FEWMWorldViewStateManager(int32_t type) : FEStateManager(type)
{
    gWorldViewFlow = this;
    SetState(kStarting);
    inputCooldown = kInputCooldown;
    FE::FEWMWorldViewScreen::RegisterScreen();
    FE::FEWMWorldViewScreen* screen = Screen();
    // A new screen has to load first, so the setup continues in OnEnterComplete. An existing
    // screen is set up at once below, without rebuilding its icons.
    if (screen == nullptr) {
        PushScreenWithState(FE::FEWMWorldViewScreen::kScreenId, kScreenEntering, -1);
        return;
    }
    FE::FEWMFlowState& flow = FE::FEWMFlowOrStatic();
    // Setting up the view and placing the cursor can enter districts and icons, which play sounds.
    // They are silenced until the setup is done.
    flow.soundsEnabled = false;
    screen->InitView(mType == 1);
    screen->SetScreenVisible(true);
    PlaceCursor(*screen);
    FEUnblockMovieInput();
    SetState(kBrowsing);
    flow.soundsEnabled = true;
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(false);
    FE::FEWMPlaySound("MAP_WORLD_ENTER_SCREEN");
}

FEWMWorldViewStateManager::~FEWMWorldViewStateManager()
{
    if (gWorldViewFlow == this)
        gWorldViewFlow = nullptr;
}

FEWMWorldViewStateManager* FEWMWorldViewStateManager::Current()
{
    return gWorldViewFlow;
}

FE::FEWMWorldViewScreen* FEWMWorldViewStateManager::Screen() const
{
    return static_cast<FE::FEWMWorldViewScreen*>(
        FEScreenManager::Get().FindScreen(FE::FEWMWorldViewScreen::kScreenId));
}

// A saved point is used once and then marked invalid, so the next visit without a new one starts
// at the player's car. The cursor is placed without snapping, which keeps it exactly on the given
// point.
void FEWMWorldViewStateManager::PlaceCursor(FE::FEWMWorldViewScreen& screen)
{
    FE::FEWMFlowState* flow = FE::FEWMCurrentFlow();
    if (flow != nullptr && flow->restoreValid) {
        screen.PlaceCursorAtWorldNoSnap({flow->restorePoint[0], flow->restorePoint[1]});
        flow->restoreValid = false;
        return;
    }
    screen.PlaceCursorAtWorldNoSnap(screen.FindPlayerCarPoint());
}

void FEWMWorldViewStateManager::OnEnterComplete()
{
    // Ignores the call in any other state, so the setup runs only for a screen this manager has
    // just pushed.
    if (mState != kScreenEntering)
        return;
    FEUnblockMovieInput();
    // Sounds stay off through the refresh and setup, until EnterBrowsing turns them on again.
    FE::FEWMFlowOrStatic().soundsEnabled = false;
    if (FE::FEWMWorldViewScreen* screen = Screen(); screen != nullptr) {
        screen->populated = true;
        // The icons are built first: the mission view looks for its event among them.
        screen->RefreshMap();
        screen->InitView(mType == 1);
        PlaceCursor(*screen);
    }
    EnterBrowsing();
}

void FEWMWorldViewStateManager::EnterBrowsing()
{
    FE::WorldMap::LoadingScreenRequestor::Get().SetLoading(false);
    FE::FEWMFlowOrStatic().soundsEnabled = true;
    FE::FEWMPlaySound("MAP_WORLD_ENTER_FROM_BACK");
    // Browsing is set before the save prompt is considered, so that it is the state to return to
    // when the prompt ends.
    SetState(kBrowsing);
    if (FE::WorldMapServices().SavePending())
        StartSavePrompt();
}

void FEWMWorldViewStateManager::StartSavePrompt()
{
    FadeBackScreens();
    PushChildManager(FECreateMemcardStateManager(2), kSavePrompt);
}

void FEWMWorldViewStateManager::ResumeStandings()
{
    if (auto* district = static_cast<FE::FEWMDistrictViewScreen*>(
            FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId)))
        district->StartStandings();
}

// Route icons are hidden separately, then both the world view and the district screen are faded
// back; either screen may be absent.
void FEWMWorldViewStateManager::FadeBackScreens()
{
    FE::FEWMWorldViewScreen* screen = Screen();
    if (screen != nullptr)
        screen->ShowRouteIcons(false);
    FadeBack(screen);
    FadeBack(static_cast<FE::FEWMScreen*>(FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId)));
}

void FEWMWorldViewStateManager::ResumeBrowsing()
{
    if (FE::FEWMWorldViewScreen* screen = Screen(); screen != nullptr) {
        screen->ShowRouteIcons(true);
        // Undoes FadeBack in reverse order: the animation must be enabled again before the screen
        // can fade forward.
        screen->CallNoArgs("EnableFadeAnimation");
        screen->CallNoArgs("FadeFront");
    }
}

// The result depends on the view. Without a selection it opens the hovered district, unless the
// statistics popup is open. In the mission view it starts the chosen event in career mode, or
// opens the race options in quick race.
void FEWMWorldViewStateManager::OnPadAccept()
{
    FE::FEWMWorldViewScreen* screen = Screen();
    if (!Ready() || screen == nullptr)
        return;
    if (!screen->selected) {
        if (screen->hoveredDistrict >= 0 && screen->hoveredDistrict <= 3 && !screen->statsOpen) {
            FE::FEWMPlaySound("MAP_SELECT");
            ExitWorldView(kExitDistrict);
        }
        return;
    }
    if (!FE::WorldMapServices().HasHub())
        return;
    if (CareerMode()) {
        // The exit is delayed to let the selection show: UpdateWithFrameTime counts selectDelay
        // down and then sends command 0, which leaves with kExitEvent. Input is disabled
        // meanwhile.
        screen->cursorStateRequest = 2;
        screen->DisableInput();
        selectDelay = kSelectDelay;
        SetState(kEventChosen);
        FE::FEWMPlaySound("MAP_DISTRICT_EVENT_SELECT");
        return;
    }
    if (screen->selectedIcon == nullptr)
        return;
    screen->ShowRouteIcons(false);
    FE::FEWMPlaySound("MAP_SELECT");
    FadeBackScreens();
    const FE::MapPoint at = screen->GetEventInfoXY();
    std::printf("front end: world map: the quick-race options open at (%.0f, %.0f), beside the data sheet\n",
                double(at.x), double(at.y));
    // The options open at the data sheet's position. If they end with code 1, OnChildExited leaves
    // for the event; otherwise browsing resumes.
    PushChildManager(new FEQuickRaceCustomizeStateManager(screen->selectedIcon, at.x, at.y), kQuickRaceSetup);
}

void FEWMWorldViewStateManager::OnPadBack()
{
    FE::FEWMWorldViewScreen* screen = Screen();
    if (!Ready() || screen == nullptr)
        return;
    FE::FEWMPlaySound("MAP_BACK");
    // An open statistics popup takes the first press, so leaving the map from there needs a second
    // one.
    if (screen->statsOpen)
        screen->ToggleStatsPopup();
    else
        ExitWorldView(kExitBack);
}

void FEWMWorldViewStateManager::OnPadButton4()
{
    FE::FEWMWorldViewScreen* screen = Screen();
    if (!Ready() || screen == nullptr)
        return;
    const FE::FEWMFlowState* flow = FE::FEWMCurrentFlow();
    if (!screen->selected) {
        // The statistics popup is a career feature and is withheld while an event is running.
        if (CareerMode() && (flow == nullptr || !flow->inEvent)) {
            FE::FEWMPlaySound("MAP_WORLD_STATS_BUTTON");
            screen->ToggleStatsPopup();
        }
        return;
    }
    // The cast holds because InitView fills selectedIcon from AddEventIcon; it is null when no
    // mission icon was made, which is tested next.
    auto* event = static_cast<FE::MoxMapEventItem*>(screen->selectedIcon);
    if (CareerMode() || event == nullptr || event->Kind() == 10)
        return;
    FadeBackScreens();
    FE::FEWMPlaySound("MAP_WORLD_STATS_BUTTON");
    PushChildManager(CreateOnlineLeaderboardStateManager(6, event->eventKey), kLeaderboard);
}

void FEWMWorldViewStateManager::OnPadButton3()
{
    if (mState != kBrowsing)
        return;
    FadeBackScreens();
    PushChildManager(CreateMessengerOverlayStateManager(0), kMessenger);
}

void FEWMWorldViewStateManager::ChangePage(int32_t direction)
{
    FE::FEWMWorldViewScreen* screen = Screen();
    if (mState != kBrowsing || screen == nullptr || screen->selected)
        return;
    // The popup covers the summary, so it is asked first: the same buttons turn statistics pages
    // while it is open and change the filter otherwise.
    if (screen->statsOpen)
        screen->ChangeStatsPage(direction);
    else if (screen->hoveredDistrict >= 0)
        screen->ChangeSummaryPage(direction);
}

void FEWMWorldViewStateManager::OnPadStart()
{
    if (mState != kBrowsing || GetChild() != nullptr)
        return;
    FadeBackScreens();
    FE::FEWMPlaySound("MENU_MAIN_START_GAME");
    PushChildManager(FECreatePauseFlow(2), kPaused);
}

void FEWMWorldViewStateManager::OnChildExited(int32_t exitCode)
{
    // The cooldown restarts on every return, so the press that closed the child is not at once
    // taken as input for the map.
    inputCooldown = kInputCooldown;
    switch (mState) {
    case kQuickRaceSetup:
        ResumeStandings();
        if (exitCode == 1) {
            ExitWorldView(kExitEvent);
            return;
        }
        SetState(kBrowsing);
        break;
    case kLeaderboard:
    case kMessenger:
        ResumeStandings();
        // The messenger and the leaderboard return to the state they were opened from and skip the
        // save check at the end.
        SetState(GetPreviousState());
        ResumeBrowsing();
        return;
    case kSavePrompt:
        ResumeBrowsing();
        if (auto* district = static_cast<FE::FEWMScreen*>(
                FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId))) {
            district->CallNoArgs("EnableFadeAnimation");
            district->CallNoArgs("FadeFront");
        }
        SetState(GetPreviousState());
        // Returning here keeps a finished save prompt from reaching the busy check below and
        // opening another.
        return;
    case kPaused:
        ResumeStandings();
        SetState(GetPreviousState());
        if (FE::FEWMWorldViewScreen* screen = Screen(); screen != nullptr && screen->selected &&
                                                        screen->selectedIcon != nullptr)
            screen->RefreshEventInfoPopup(static_cast<FE::MoxMapEventItem*>(screen->selectedIcon));
        break;
    default: return;
    }
    // The common ending: a busy save system gets its prompt first.
    if (FEIsMemcardBusy()) {
        // The screens are still faded back from the child that just ended, so the prompt is pushed
        // without fading them again. ResumeBrowsing follows when the prompt exits.
        PushChildManager(FECreateMemcardStateManager(2), kSavePrompt);
        return;
    }
    ResumeBrowsing();
}

void FEWMWorldViewStateManager::OnCommand(int32_t code)
{
    if (code == 0 && mState == kEventChosen)
        ExitWorldView(kExitEvent);
    else if (code == 11 && mState == kBrowsing && FEIsMovieInputUnblocked())
        OnPadStart();
}

void FEWMWorldViewStateManager::Update()
{
    UpdateWithFrameTime(FEGetUIFrameTime());
}

void FEWMWorldViewStateManager::UpdateWithFrameTime(float frameSeconds)
{
    // The cooldown stops at zero instead of going negative: with 0.02 left, a frame of 0.03 gives
    // 0.
    inputCooldown = inputCooldown > frameSeconds ? inputCooldown - frameSeconds : 0.0f;
    if (mState == kEventChosen) {
        selectDelay -= frameSeconds;
        if (selectDelay <= 0.0f)
            OnCommand(0);
    }
    // The screen keeps updating during the selection delay. Once command 0 has moved the state to
    // exiting, this test fails and the screen is left alone.
    if (mState == kBrowsing || mState == kEventChosen)
        if (FE::FEWMWorldViewScreen* screen = Screen(); screen != nullptr)
            screen->UpdateFrame(frameSeconds);
}

void FEWMWorldViewStateManager::ExitWorldView(int32_t code)
{
    // The state changes first, so handlers that require browsing ignore further presses.
    SetState(kExiting);
    if (FE::FEWMWorldViewScreen* screen = Screen(); screen != nullptr) {
        // The route and mission icon are removed and the screen hidden when going to a district or
        // backing out of career mode. Leaving for an event, or backing out of quick race with the
        // popup closed, keeps the screen visible.
        if (code == kExitDistrict || (code == kExitBack && (screen->statsOpen || CareerMode()))) {
            screen->HideRoute();
            screen->RemoveMissionIcon();
            screen->SetScreenVisible(false);
        }
        if (FEWorldMapStateManager* map = FEWorldMapStateManager::Current(); map != nullptr) {
            // The point is stored in world units, so it does not depend on this screen's scale or
            // on the narrow shift.
            const FE::MapPoint world = screen->ScreenToWorld(screen->Cursor()->screenPoint);
            map->savedCursorPoint[0] = world.x;
            map->savedCursorPoint[1] = world.y;
        }
    }
    // Movie input stays blocked through the change of screen; this class unblocks it again when a
    // new visit is ready.
    FEBlockMovieInput();
    Exit(code);
}
