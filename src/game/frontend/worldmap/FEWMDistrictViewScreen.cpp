/*
 * Shows a map that the player can pan, zoom and pick icons on. A UITrackMapStreamer holds the
 * centre and zoom, and the screen places icons and cursor through it whenever that view changes.
 * Hovering an event recentres the map and opens its popup; OpenEventInfo turns the hover into a
 * selection with route and markers, and CloseSelection undoes it. A running event or a pursuit
 * holds back the filter help and the hiding of icons. Each frame handles a stale route transform
 * first, then the base screen, the streamer and the icon positions.
 */
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/WorldMapStatistics.h"

#include "game/core/math/bAngle.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/WorldMapServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace FE {

namespace {

// The newest screen, handed out by Current; null when that screen has been destroyed.
FEWMDistrictViewScreen* gDistrict = nullptr;

constexpr float kWestSplit = -1620.0f; // events east of it get their popup on the left

MoxMenuScreen* MakeDistrictView(int32_t screenId, const char* movieName)
{
    return new FEWMDistrictViewScreen(screenId, movieName);
}

// Two localizer keys for one filter: FEWMFilterName takes the first for the district map and the
// second otherwise.
struct FilterNameKeys {
    uint32_t district, other;
};
// Indexed directly by filter number, so the row count has to match the 0 to 14 check in
// FEWMFilterName.
constexpr FilterNameKeys kFilterNames[15] = {
    {0x5F8E09A2, 0xA90D39F7}, {0x7D215E60, 0xF3675835}, {0xB22DCDDC, 0x12A4DAB1}, {0x8B0690CD, 0x48667CE2},
    {0xAEF30730, 0x029EA505}, {0x7116430D, 0x022D7F22}, {0x8F98E7D0, 0x2F108DA5}, {0xBE2043E3, 0xFDD51778},
    {0x11FBDB10, 0x5C0E10E5}, {0x912B9478, 0x2BE8DC4D}, {0xB16270BD, 0x531528D2}, {0x4D7120FD, 0x66F4A912},
    {0x5D2E4D0F, 0x870EAFA4}, {0x207B600D, 0x8740DC22}, {0x6A1AF101, 0x3B93C616},
};

} // namespace

FEWMDistrictViewScreen::FEWMDistrictViewScreen(int32_t screenId, const char* movieName)
    : FEWMScreen(screenId, movieName)
{
    gDistrict = this;
    RebuildMapView();
}

FEWMDistrictViewScreen::~FEWMDistrictViewScreen()
{
    delete mapView;
    // An older screen destroyed after a newer one was built must not clear the newer one's entry.
    if (gDistrict == this)
        gDistrict = nullptr;
}

FEWMDistrictViewScreen* FEWMDistrictViewScreen::Current()
{
    return gDistrict;
}

void FEWMDistrictViewScreen::RegisterScreen()
{
    FEScreenTable::Register(kScreenId, kScreenName, &MakeDistrictView);
}

// Replaces the streamer with a fresh one at the default centre and zoom 1.0, so the current view
// is lost. The constructor calls it too, which relies on mapView starting out null, since deleting
// null does nothing.
void FEWMDistrictViewScreen::RebuildMapView()
{
    delete mapView;
    mapView = new UITrackMapStreamer(GetId(), this, screenWidth);
    mapView->SnapCentre(mapView->GetDefaultCentre());
    mapView->SetZoomNow(1.0f);
    mapView->Update(0.0f);
}

void FEWMDistrictViewScreen::UpdateWidescreen(float width)
{
    screenWidth = width;
    if (mapView != nullptr) {
        // The new size goes in before anything is placed, because the background, route transform
        // and icon positions below are worked out from it. The height stays at 720 for every
        // width.
        mapView->SetScreenSize(width, 720.0f);
        mapView->PlaceBackground(true);
    }
    UpdateRouteTransform();
    // Forced, because a new width moves the icons on screen even when centre and zoom are
    // unchanged, and the unforced call would then return early.
    UpdateIconPositions(true);
    CallNoArgs("UpdateWidescreen");
}

void FEWMDistrictViewScreen::UpdateFrame(float frameSeconds)
{
    // UpdateIconPositions raises the flag when the view has moved, so the transform is recomputed
    // once at the start of the next frame instead of on each change.
    if (routeTransformDirty) {
        UpdateRouteTransform();
        routeTransformDirty = false;
    }
    FEWMScreen::UpdateFrame(frameSeconds);
    if (mapView == nullptr)
        return;
    mapView->Update(frameSeconds);
    UpdateIconPositions(false);
    if (mapView->ZoomRunning() && zoomingIn) {
        // While zooming in, the view is held on one world point: the centre FocusIcon left
        // pending, or else the place under the cursor.
        const MapPoint keep = pendingCentre ? pendingCentreWorld : Cursor()->worldPoint;
        mapView->SetCentreWorld(keep, false);
    }
}

void FEWMDistrictViewScreen::RefreshMap()
{
    if (mapView != nullptr)
        mapView->PlaceBackground(true);
    FEWMScreen::RefreshMap();
    if (FEWMFlowOrStatic().inEvent || WorldMapServices().PlayerInPursuit()) {
        SetClipVisible("rightMover.ConsoleHelp.help_y_mc", false);
        SetClipVisible("rightMover.help_toggle_lbrb_mc", false);
    }
    ShowBountyLevel(*this);
}

void FEWMDistrictViewScreen::OnMovieArrived()
{
    FEWMScreen::OnMovieArrived();
    // The filter can't be paged in these two cases, so its help clips are hidden; otherwise the
    // bar is filled for the first time here.
    const bool limited = FEWMFlowOrStatic().inEvent || WorldMapServices().PlayerInPursuit();
    if (limited) {
        SetClipVisible("rightMover.ConsoleHelp.help_y_mc", false);
        SetClipVisible("rightMover.help_toggle_lbrb_mc", false);
    } else {
        RefreshFilterBar();
    }
    ShowBountyLevel(*this);
}

void FEWMDistrictViewScreen::PlaceCursorAtWorld(MapPoint world)
{
    // The view moves first, so that the icons and then the cursor are placed against the new
    // centre.
    if (mapView != nullptr)
        mapView->SetCentreWorldNow(world);
    UpdateIconPositions(true);
    FEWMScreen::PlaceCursorAtWorld(world);
}

void FEWMDistrictViewScreen::RefreshFilterDisplay()
{
    // Raised around all three steps, as filtering and snapping can change the highlighted icon.
    // Snapping comes last so that it works on the icons the filter left. The flag ends up false
    // whatever it was before.
    muteDatasheetSounds = true;
    ApplyFilter();
    RefreshFilterBar();
    SnapCursorToIcon();
    muteDatasheetSounds = false;
}

void FEWMDistrictViewScreen::OpenEventInfo()
{
    // Also guards the cast below: the highlighted icon is treated as an event only after this
    // check.
    if (selected || !IsEventHighlighted())
        return;
    auto* icon = static_cast<MoxMapEventItem*>(highlighted);
    // Set before the OnIconEnter call further down, which leaves popup, scale and depth alone once
    // something is selected.
    selected = true;
    selectedIcon = icon;
    PlayMapSound("MAP_WORLD_STATS_BUTTON");
    // A story event's place is shown on the world view's mission view.
    if (FEWMFlowState* flow = FEWMCurrentFlow();
        flow != nullptr && flow->openWorldViewAt != nullptr && IsStoryEventOutsideEvent(icon)) {
        // The selection stays set on this early way out, but no popup, route or hidden icons go
        // with it. CloseSelection makes the same story test to skip undoing them.
        flow->openWorldViewAt(icon->eventKey);
        FEWMFlowOrStatic().inputCooldown = 0.5f;
        return;
    }
    SetClipVisible("rightMover.ConsoleHelp.help_y_mc", false);
    SetClipVisible("rightMover.help_toggle_lbrb_mc", false);
    // Moves the view as well as working out the popup's place, of which only x is used.
    const MapPoint popup = FocusIcon(icon, false, false);
    ShowEventInfoPopup(icon, false, popup.x);
    if (!WorldMapServices().PlayerInPursuit()) {
        HideOtherIcons(icon);
        if (icon->HasRoute())
            ShowEventRoute(icon->eventKey);
        ShowEventEndpoints(icon->eventKey);
        PlaceEventStartMarker(icon->eventKey);
    }
    const bool muted = muteEventOver;
    // OnIconEnter is run again for its hover handling. The flag is saved and put back, so a caller
    // that had already muted the sound keeps it muted.
    muteEventOver = true;
    OnIconEnter(highlighted);
    muteEventOver = muted;
    FEWMFlowOrStatic().inputCooldown = 0.5f;
}

bool FEWMDistrictViewScreen::IsStoryEventOutsideEvent(const MoxMapItem* icon) const
{
    return icon != nullptr && !FEWMFlowOrStatic().inEvent && icon->Kind() == 10;
}

void FEWMDistrictViewScreen::HideOtherIcons(const MoxMapItem* keep)
{
    if (FEWMFlowOrStatic().inEvent || WorldMapServices().PlayerInPursuit())
        return;
    // Waypoints and other types aren't in the test and stay visible beside the selected event.
    for (MoxMapItem* icon : Icons())
        if (icon != keep && (icon->type == MapIconType::kEvent || icon->type == MapIconType::kPlayerCar ||
                             icon->type == MapIconType::kShop))
            icon->Hide();
}

void FEWMDistrictViewScreen::ShowPlaceIcons()
{
    if (FEWMFlowOrStatic().inEvent || WorldMapServices().PlayerInPursuit())
        return;
    // Brings back the car and shop icons that HideOtherIcons hid. Event icons are left to
    // ApplyFilter, which must run afterwards to settle which of them show.
    for (MoxMapItem* icon : Icons())
        if (icon->type == MapIconType::kPlayerCar || icon->type == MapIconType::kShop)
            icon->Show();
    ApplyFilter();
}

void FEWMDistrictViewScreen::CloseSelection()
{
    if (!selected || selectedIcon == nullptr || selectedIcon->type != MapIconType::kEvent)
        return;
    const FEWMFlowState& flow = FEWMFlowOrStatic();
    const bool pursuit = WorldMapServices().PlayerInPursuit();
    // Kept in a local because selectedIcon is cleared before the icon is compared with the new
    // highlight.
    MoxMapItem* closed = selectedIcon;
    if (!IsStoryEventOutsideEvent(closed)) {
        if (!(flow.inEvent && pursuit)) {
            SetClipVisible("rightMover.ConsoleHelp.help_y_mc", true);
            SetClipVisible("rightMover.help_toggle_lbrb_mc", true);
        }
        HideEventInfo();
        if (!flow.inEvent && !pursuit)
            HideRoute();
        ShowPlaceIcons();
    }
    // Undoes the hover look from OnIconEnter: size 84 back to 60, and depth 99999 back to the
    // icon's own id.
    closed->SetScale(60.0f, 60.0f);
    closed->SetDepth(closed->id);
    // Cleared before the cursor is snapped, since OnIconEnter opens the hover popup only when
    // nothing is selected.
    selected = false;
    selectedIcon = nullptr;
    muteDatasheetSounds = true;
    muteEventOver = true;
    SnapCursorToIcon();
    muteDatasheetSounds = false;
    muteEventOver = false;
    // The snap above was muted, so its outcome gets one sound here. Still on the closed icon, the
    // hover starts afresh with its popup; on another icon just the sound plays; on none, the popup
    // is closed.
    if (highlighted == closed)
        OnIconEnter(closed);
    else if (highlighted != nullptr)
        PlayMapSound("MAP_DISTRICT_EVENT_OVER");
    else {
        PlayMapSound("MAP_DATASHEET_OUT");
        HideEventInfo();
    }
    FEWMFlowOrStatic().inputCooldown = 0.5f;
}

void FEWMDistrictViewScreen::UpdateRouteTransform()
{
    if (mapView != nullptr)
        mapView->ComputeTransform();
}

void FEWMDistrictViewScreen::OnZoomOutStart()
{
    // Silent when the zoom is already at its limit. The flag keeps the start sound from repeating
    // while the button is held, and lets OnZoomOutStop play only after a start that was heard.
    if (!zoomOutSoundOn && mapView != nullptr && mapView->GetZoom() > UITrackMapStreamer::kMinZoom) {
        PlayMapSound("MAP_DISTRICT_ZOOM_OUT_START");
        zoomOutSoundOn = true;
    }
}

void FEWMDistrictViewScreen::OnZoomOutStop()
{
    if (zoomOutSoundOn) {
        PlayMapSound("MAP_DISTRICT_ZOOM_OUT_STOP");
        zoomOutSoundOn = false;
    }
}

void FEWMDistrictViewScreen::OnZoomInStart()
{
    // Mirrors OnZoomOutStart at the other limit: no sound once the zoom has reached kMaxZoom.
    if (!zoomInSoundOn && mapView != nullptr && mapView->GetZoom() < UITrackMapStreamer::kMaxZoom) {
        PlayMapSound("MAP_DISTRICT_ZOOM_IN_START");
        zoomInSoundOn = true;
    }
}

void FEWMDistrictViewScreen::OnZoomInStop()
{
    // There is no zoom-in stop sound: the start sound plays again.
    if (zoomInSoundOn) {
        PlayMapSound("MAP_DISTRICT_ZOOM_IN_START");
        zoomInSoundOn = false;
    }
}

void FEWMDistrictViewScreen::LayoutMap()
{
    if (mapView != nullptr)
        mapView->PlaceBackground(true);
}

void FEWMDistrictViewScreen::OnIconEnter(MoxMapItem* icon)
{
    hoverDelay = 0.2f;
    if (icon == nullptr)
        return;
    if (icon->type == MapIconType::kEvent) {
        if (!selected) {
            cursorStateRequest = 1;
            // A hover recentres the map on the event but leaves the zoom alone; the zoom target is
            // set only when the event is opened.
            const MapPoint popup = FocusIcon(icon, false, true);
            ShowEventInfoPopup(static_cast<MoxMapEventItem*>(icon), true, popup.x);
            icon->SetScale(84.0f, 84.0f);
            icon->SetDepth(99999);
        }
    } else if (icon->type == MapIconType::kPlayerCar || icon->type == MapIconType::kWaypoint) {
        FocusIcon(icon, true, false);
    } else if (icon->type == MapIconType::kShop) {
        FocusIcon(icon, false, true);
        icon->SetScale(84.0f, 84.0f);
        icon->SetDepth(99999);
    }
    PlayMapSound("MAP_DISTRICT_EVENT_OVER");
}

void FEWMDistrictViewScreen::OnIconLeave(MoxMapItem* icon)
{
    hoverDelay = 0.0f;
    if (icon == nullptr)
        return;
    const bool event = icon->type == MapIconType::kEvent;
    // Cars and waypoints were never enlarged, so there is nothing to undo for them, and a selected
    // event keeps its look and popup after the cursor moves off.
    if ((event && !selected) || icon->type == MapIconType::kShop) {
        if (event)
            cursorStateRequest = 0;
        PlayMapSound("MAP_DATASHEET_OUT");
        HideEventInfo();
        icon->SetScale(60.0f, 60.0f);
        icon->SetDepth(icon->id);
    }
}

// Pans the map when this frame's movement would carry the cursor past the margins, then lets the
// base class move the cursor itself.
void FEWMDistrictViewScreen::MoveCursor(MapPoint velocity)
{
    if (Cursor() != nullptr && mapView != nullptr && (velocity.x != 0.0f || velocity.y != 0.0f)) {
        MapPoint p{Cursor()->screenPoint.x + velocity.x * frameTime, Cursor()->screenPoint.y + velocity.y * frameTime};
        // On a narrow display the cursor's x runs 160 ahead of the view's own, so it is taken off
        // before comparing with the edges. FrameEvent adds the same 160 to the popup.
        if (IsNarrow())
            p.x -= 160.0f;
        float ox = 0.0f, oy = 0.0f;
        if (p.x < kCursorMargin)
            ox = p.x - kCursorMargin;
        else if (p.x > screenWidth - kCursorMargin)
            ox = p.x - (screenWidth - kCursorMargin);
        if (p.y < kCursorMargin)
            oy = p.y - kCursorMargin;
        else if (p.y > kCursorBottom)
            oy = p.y - kCursorBottom;
        if (ox != 0.0f || oy != 0.0f) {
            const float z = mapView->GetZoom();
            const MapPoint c = mapView->GetCentre();
            // The overshoot is in screen units and the centre in map units, hence the division: 20
            // past the edge at zoom 2 pans by 10.
            mapView->SnapCentre({c.x + ox / z, c.y + oy / z});
        }
    }
    FEWMScreen::MoveCursor(velocity);
}

bool FEWMDistrictViewScreen::Zoom(float amount)
{
    if (mapView != nullptr)
        mapView->AddZoom(amount, frameTime);
    // Remembered for UpdateFrame, which holds the centre only while zooming in. An amount of 0
    // counts as not zooming in.
    zoomingIn = amount > 0.0f;
    return zoomingIn;
}

MapPoint FEWMDistrictViewScreen::WorldToScreen(MapPoint world) const
{
    // Without a streamer the point comes back unconverted.
    return mapView != nullptr ? mapView->MapToScreen(world) : world;
}

MapPoint FEWMDistrictViewScreen::ScreenToWorld(MapPoint screen) const
{
    return mapView != nullptr ? mapView->ScreenToWorld(screen) : screen;
}

float FEWMDistrictViewScreen::GetHeadingDegrees(MapPoint direction) const
{
    // bATan2 counts 65536 steps to a full turn. The result is in degrees with the sign turned
    // round: 16384 steps give -90.
    return float(bATan2(direction.x, direction.y)) * -360.0f / 65536.0f;
}

void FEWMDistrictViewScreen::OnIconsBuilt()
{
    if (!FEWMFlowOrStatic().inEvent && !WorldMapServices().PlayerInPursuit())
        RefreshFilterBar();
    StartStandings();
}

void FEWMDistrictViewScreen::StartStandings()
{
    // The standings get pointers to the icon list, the highlight and the width, so they follow
    // later changes, and this screen has to outlive their use. The callback can't capture
    // anything, so the screen travels through context, which is set before Start.
    standings.Attach(&Icons(), &highlighted, &screenWidth);
    standings.context = this;
    standings.onHoveredRanked = [](MoxMapEventItem* icon, void* screen) {
        static_cast<FEWMDistrictViewScreen*>(screen)->RefreshEventInfoPopup(icon);
    };
    standings.Start(FEWMCurrentFlow() != nullptr, !FEWMFlowOrStatic().careerMode);
}

void FEWMDistrictViewScreen::ShowEventRoute(uint32_t eventKey)
{
    // Refreshed here without waiting for the flagged update in UpdateFrame, so the route is built
    // on the current view.
    UpdateRouteTransform();
    FEWMScreen::ShowEventRoute(eventKey);
}

const float* FEWMDistrictViewScreen::GetMapTransform() const
{
    return mapView != nullptr ? mapView->Transform() : FEWMScreen::GetMapTransform();
}

void FEWMDistrictViewScreen::OnZoomSettled()
{
    if (!pendingCentre)
        return;
    // Cleared first so that one focus gives one final recentring after the zoom has settled.
    pendingCentre = false;
    if (mapView != nullptr)
        mapView->SetCentreWorld(pendingCentreWorld, false);
}

void FEWMDistrictViewScreen::FrameEvent(const MoxMapItem* icon, MapPoint& centre, float& zoom, MapPoint& popup) const
{
    // The simple framing: the icon stays where it is and the popup goes to the side with room.
    centre = icon->worldPoint;
    zoom = mapView != nullptr ? mapView->GetZoom() : 1.0f;
    // An event at x 0 lies east of the split and gets its popup at 264; one at x -2000 gets 680.
    popup = {icon->worldPoint.x > kWestSplit ? 264.0f : 680.0f, 180.0f};
    const float offset = IsNarrow() ? 160.0f : 0.0f;
    // Keeps the popup a tenth of the width from either edge. The limits stay in order as long as
    // kPopupWidth is at most 0.8 of the width, 1024 on a screen of 1280.
    popup.x = std::clamp(popup.x, 0.1f * screenWidth + offset, 0.9f * screenWidth - kPopupWidth + offset);
}

// Works in three ways. Cars, waypoints and centreOnly calls just recentre and return 0, 0, which
// is no popup position. computeOnly recentres and returns the popup's place. Otherwise the zoom
// target is set too, and the centre is left pending.
MapPoint FEWMDistrictViewScreen::FocusIcon(MoxMapItem* icon, bool centreOnly, bool computeOnly)
{
    if (mapView == nullptr || icon == nullptr)
        return {0.0f, 0.0f};
    const bool framed = icon->type == MapIconType::kEvent || icon->type == MapIconType::kShop;
    if (!framed || centreOnly) {
        mapView->SetCentreWorld(icon->worldPoint, false);
        return {0.0f, 0.0f};
    }
    MapPoint centre, popup;
    float zoom = 1.0f;
    FrameEvent(icon, centre, zoom, popup);
    if (computeOnly) {
        mapView->SetCentreWorld(icon->worldPoint, false);
        return popup;
    }
    mapView->SetZoomTarget(zoom);
    mapView->SetCentreWorld(centre, false);
    // UpdateFrame steers by this point while zooming in, and OnZoomSettled applies it once more at
    // the end.
    pendingCentreWorld = centre;
    pendingCentre = true;
    return popup;
}

void FEWMDistrictViewScreen::FitIconsInView()
{
    if (!hasNewEvents || mapView == nullptr)
        return;
    // newBounds holds the lowest x, highest y, highest x and lowest y, in that order. Each side
    // gets 100 units of room, so icons on the border aren't cut off.
    const float minX = newBounds[0] - 100.0f, maxY = newBounds[1] + 100.0f;
    const float maxX = newBounds[2] + 100.0f, minY = newBounds[3] - 100.0f;
    const MapPoint a = UITrackMapStreamer::WorldToMap({minX, maxY});
    const MapPoint b = UITrackMapStreamer::WorldToMap({maxX, minY});
    // At least 1 each way, so a flat or empty box can't lead to a division by zero below.
    const float w = std::max(b.x - a.x, 1.0f), h = std::max(b.y - a.y, 1.0f);
    // The smaller ratio lets both sides fit: a box of 640 by 720 on a width of 1280 gives 2 and 1,
    // so the zoom becomes 1.
    mapView->SetZoomNow(std::min(screenWidth / w, 720.0f / h));
    PlaceCursorAtWorld({(minX + maxX) * 0.5f, (minY + maxY) * 0.5f});
}

// Turns a filter number into the position of its bar, counted from 0. In career mode the two are
// equal. Otherwise filter 6 comes first, 3 to 5 follow as 1 to 3, and the rest go by filter - 3,
// so 7 lands on 4.
int32_t FEWMDistrictViewScreen::FilterBar(bool careerMode, int32_t filter)
{
    if (careerMode)
        return filter;
    if (filter >= 3 && filter <= 5)
        return filter - 2;
    if (filter == 6)
        return 0;
    return filter - 3;
}

const char* FEWMDistrictViewScreen::GetFilterName(int32_t filter) const
{
    return FEWMFilterName(filter, GetMapKind() == 1);
}

void FEWMDistrictViewScreen::ChangeFilterPage(int32_t direction)
{
    PlayMapSound(direction == 1 ? "MAP_DATASHEET_PAGE_NEXT" : "MAP_DATASHEET_PAGE_PREV");
    FEWMFlowState& flow = FEWMFlowOrStatic();
    // The first page change stops the hint animation on both buttons. The mark is kept in the flow
    // state, so it isn't tied to this screen object.
    if (!flow.filterHintShown) {
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, "rightMover.help_toggle_lbrb_mc.anim_lb", "pause", "stop");
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, "rightMover.help_toggle_lbrb_mc.anim_rb", "pause", "stop");
        flow.filterHintShown = true;
    }
    // Any direction other than 1 counts as one step back.
    FEWMCycleFilter(direction == 1 ? 1 : -1);
}

const char* FEWMFilterName(int32_t filter, bool districtNames)
{
    // Numbers outside the table give an empty text instead of a read past its end.
    if (filter < 0 || filter > 14)
        return "";
    return FELocalizer::GetString(districtNames ? kFilterNames[filter].district : kFilterNames[filter].other);
}

void FEWMDistrictViewScreen::RefreshFilterBar()
{
    FEWMFlowState* flow = FEWMCurrentFlow();
    // With no flow running, the bar is laid out as in career mode.
    const bool career = flow == nullptr || flow->careerMode;
    const int32_t filter = FEWMFlowOrStatic().filter;
    const int32_t count = FilterBarCount(career);
    char label[32];
    // The bar count picks the movie label: 5 bars go to COUNT_5.
    std::snprintf(label, sizeof label, "COUNT_%d", int(count));
    CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, "rightMover.help_toggle_lbrb_mc.trailbar", label, "stop");
    const int32_t bar = FilterBar(career, filter);
    for (int32_t i = 1; i <= count; ++i) {
        char clip[64];
        std::snprintf(clip, sizeof clip, "rightMover.help_toggle_lbrb_mc.trailbar.bar%d", int(i));
        // Bars are numbered from 1 on the movie; the selected index counts from 0.
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, clip, i - 1 == bar ? "selected" : "unselected",
                           "play");
    }
    SetClipText("rightMover.help_toggle_lbrb_mc.helptext_toggle_lbrb", GetFilterName(filter));
}

void FEWMDistrictViewScreen::UpdateIconPositions(bool force)
{
    if (mapView == nullptr)
        return;
    const MapPoint c = mapView->GetCentre();
    const float z = mapView->GetZoom();
    // The comparison is with the view the icons were last placed for, not with the last frame, so
    // a slow drift adds up until it passes 0.001 and they are moved.
    if (!force && mPlacedValid && std::fabs(c.x - mPlacedCentre.x) <= 0.001f &&
        std::fabs(c.y - mPlacedCentre.y) <= 0.001f && z == mPlacedZoom)
        return;
    mPlacedValid = true;
    mPlacedCentre = c;
    mPlacedZoom = z;
    routeTransformDirty = true;
    for (MoxMapItem* icon : Icons()) {
        const MapPoint s = WorldToScreen(icon->worldPoint);
        icon->SetScreenPosition(s.x, s.y);
    }
    if (Cursor() != nullptr) {
        // The cursor keeps its world point, so it travels with the map as the view changes.
        const MapPoint s = WorldToScreen(Cursor()->worldPoint);
        Cursor()->SetScreenPosition(s.x, s.y);
        // Moving by zero clamps the cursor into its box (and pans at the edges).
        FEWMScreen::MoveCursor({0.0f, 0.0f});
    }
}

} // namespace FE
