#include "game/frontend/worldmap/FEWorldMapStateManager.h"

#include "game/engine/events/PellianSystem.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"

namespace {

FEWorldMapStateManager* gWorldMap = nullptr;

void SendToFrontendPort(const FE::MHubEventStart& message)
{
    FE::MHubEventStart copy = message;
    Pellian::PortMessage::Send(reinterpret_cast<Pellian::Message*>(&copy), FE::kFrontendPort, 0);
}

FEWorldMapStateManager::HubEventSender gSender = &SendToFrontendPort;

} // namespace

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
    gWorldMap = this;
    FE::FEWMSetCurrentFlow(&mapState);
}

FEWorldMapStateManager::~FEWorldMapStateManager()
{
    if (gWorldMap == this) {
        gWorldMap = nullptr;
        FE::FEWMSetCurrentFlow(nullptr);
    }
}

FEWorldMapStateManager* FEWorldMapStateManager::Create(int32_t type)
{
    return new FEWorldMapStateManager(type);
}

FEWorldMapStateManager* FEWorldMapStateManager::Current()
{
    return gWorldMap;
}

void FEWorldMapStateManager::SetHubEventSender(HubEventSender sender)
{
    gSender = sender != nullptr ? sender : &SendToFrontendPort;
}

FE::FEWMDistrictViewScreen* FEWorldMapStateManager::District() const
{
    return static_cast<FE::FEWMDistrictViewScreen*>(
        FEScreenManager::Get().FindScreen(FE::FEWMDistrictViewScreen::kScreenId));
}

void FEWorldMapStateManager::Start()
{
    FE::FEWMDistrictViewScreen::RegisterScreen();
    featuredRow = FE::ChooseFeaturedRow(FE::WorldMapServices().CareerLevel());
    PushScreenWithState(FE::FEWMDistrictViewScreen::kScreenId, kEntering, -1);
}

void FEWorldMapStateManager::OnEnterComplete()
{
    if (mState != kEntering)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr)
        return;
    district->populated = true;
    district->RefreshMap();
    if (mapState.careerMode && !mapState.inEvent && district->hasNewEvents)
        district->FitIconsInView();
    else
        district->PlaceCursorAtWorld(district->FindPlayerCarPoint());
    FE::WorldMapServices().PlaySound("MAP_WORLD_ENTER_FROM_BACK");
    SetState(kBrowsing);
}

void FEWorldMapStateManager::OnPadAccept()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing || mapState.inEvent)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district == nullptr)
        return;
    FE::MoxMapItem* candidate = nullptr;
    if (district->selected)
        candidate = district->selectedIcon;
    else if (district->IsEventHighlighted())
        candidate = district->highlighted;
    if (candidate != nullptr && candidate->type == FE::MapIconType::kEvent && mapState.careerMode && CanStartEvent()) {
        selectedEvent = static_cast<FE::MoxMapEventItem*>(candidate)->listIndex;
        district->cursorStateRequest = 2;
        district->DisableInput();
        selectDelay = kSelectDelay;
        SetState(kEventChosen);
        FE::WorldMapServices().PlaySound("MAP_DISTRICT_EVENT_SELECT");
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
        FE::WorldMapServices().PlaySound("MAP_SELECT");
        const FE::MapPoint at = district->GetEventInfoXY();
        PushChildManager(new FEQuickRaceCustomizeStateManager(candidate, at.x, at.y), kQuickRaceSetup);
        return;
    }
    // A shop under the cursor leaves for the car screens in either mode.
    if (district->highlighted != nullptr && district->highlighted->type == FE::MapIconType::kShop) {
        FE::WorldMapServices().PlaySound("MAP_SELECT");
        Exit(kExitShop);
    }
}

FE::FEWMScreen* FEWorldMapStateManager::WorldViewScreen() const
{
    return static_cast<FE::FEWMScreen*>(FEScreenManager::Get().FindScreen(FE::FEWMWorldViewScreen::kScreenId));
}

void FEWorldMapStateManager::OpenWorldView()
{
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr) {
        district->ShowRouteIcons(false);
        district->SetScreenVisible(false);
    }
    PushChildManager(new FEWMWorldViewStateManager(0), kWorldView);
}

void FEWorldMapStateManager::OnChildExited(int32_t exitCode)
{
    if (mState == kWorldView) {
        OnWorldViewExited(exitCode);
        return;
    }
    if (mState != kQuickRaceSetup)
        return;
    mapState.inputCooldown = kInputCooldown;
    FE::FEWMDistrictViewScreen* district = District();
    if (exitCode == 1) {
        const FE::MoxMapItem* icon = nullptr;
        if (district != nullptr)
            icon = district->selected ? district->selectedIcon : district->highlighted;
        if (icon != nullptr && icon->type == FE::MapIconType::kEvent)
            selectedEvent = static_cast<const FE::MoxMapEventItem*>(icon)->listIndex;
        SetState(kExiting);
        Exit(kExitEvent);
        return;
    }
    SetState(kBrowsing);
    if (district != nullptr) {
        district->ShowRouteIcons(true);
        district->CallNoArgs("EnableFadeAnimation");
        district->CallNoArgs("FadeFront");
    }
}

void FEWorldMapStateManager::OnWorldViewExited(int32_t exitCode)
{
    FE::FEWMDistrictViewScreen* district = District();
    if (exitCode == FEWMWorldViewStateManager::kExitBack && district != nullptr && !district->selected &&
        !mapState.careerMode && !mapState.inEvent) {
        Exit(kExitBack);
        return;
    }
    if (exitCode == FEWMWorldViewStateManager::kExitEvent && district != nullptr && !mapState.inEvent &&
        district->IsEventHighlighted()) {
        selectedEvent = static_cast<FE::MoxMapEventItem*>(district->highlighted)->listIndex;
        if (mapState.careerMode) {
            district->cursorStateRequest = 2;
            district->DisableInput();
            FE::MHubEventStart message;
            message.eventIndex = selectedEvent;
            ++hubEventsSent;
            gSender(message);
        }
        SetState(kExiting);
        Exit(kExitEvent);
        return;
    }
    if (exitCode != FEWMWorldViewStateManager::kExitBack && exitCode != FEWMWorldViewStateManager::kExitEvent &&
        exitCode != FEWMWorldViewStateManager::kExitDistrict)
        return;
    // Back to the district view where the world view's cursor was.
    SetState(kBrowsing);
    if (district == nullptr)
        return;
    district->PlaceCursorAtWorld({savedCursorPoint[0], savedCursorPoint[1]});
    district->ShowRouteIcons(true);
    district->SetScreenVisible(true);
    if (district->selected && !district->IsStoryEventOutsideEvent(district->selectedIcon) && !mapState.inEvent)
        district->CloseSelection();
    FE::WorldMapServices().PlaySound("MAP_DISTRICT_ENTER_SCREEN");
}

void FEWorldMapStateManager::OnPadBack()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    FE::WorldMapServices().PlaySound("MAP_BACK");
    if (district != nullptr && district->selected) {
        district->CloseSelection();
        return;
    }
    if (mapState.careerMode || mapState.inEvent)
        Exit(kExitBack);
    else
        OpenWorldView();
}

void FEWorldMapStateManager::OnPadButton4()
{
    if (mapState.inputCooldown > 0.0f || mState != kBrowsing)
        return;
    FE::FEWMDistrictViewScreen* district = District();
    if (district != nullptr && !district->selected)
        district->OpenEventInfo();
}

void FEWorldMapStateManager::OnCommand(int32_t code)
{
    if (code != 0 || mState != kEventChosen)
        return;
    FE::MHubEventStart message;
    message.eventIndex = selectedEvent;
    ++hubEventsSent;
    gSender(message);
    SetState(kExiting); // the start is sent once; the flow is leaving
    Exit(kExitEvent);
}

void FEWorldMapStateManager::Update()
{
    UpdateWithFrameTime(FEGetUIFrameTime());
}

void FEWorldMapStateManager::UpdateWithFrameTime(float frameSeconds)
{
    if (mapState.inputCooldown > 0.0f)
        mapState.inputCooldown -= frameSeconds;
    if (FE::FEWMDistrictViewScreen* district = District(); district != nullptr && mState == kBrowsing)
        district->UpdateFrame(frameSeconds);
    if (mState == kEventChosen) {
        selectDelay -= frameSeconds;
        if (selectDelay <= 0.0f)
            OnCommand(0);
    }
}
