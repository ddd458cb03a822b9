/*
 * Draws the city overview and reports what lies under its cursor by sending text, visibility and
 * script calls to the screen's movie. Cursor movement is turned into a world point, the world
 * point into a district, and a change of district into highlight and summary calls. The inherited
 * flag `selected` splits the behaviour: when clear, districts react to the cursor; when set, one
 * event is shown and icon snapping and routes work instead. `statsOpen` holds back the summary
 * while the statistics popup covers it. InitView chooses the view and expects the icons to have
 * been built already.
 */
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"

#include "game/core/math/bAngle.h"
#include "game/engine/Seam.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/frontend/worldmap/WorldMapStatistics.h"
#include "game/input/ActionQueue.h"
#include "game/render/public/IRenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace FE {

namespace {

FEWMWorldViewScreen* gWorldView = nullptr;

// The city square: world x -7450 and y 6700 at its corner, 11660 world units across 688 pixels.
constexpr float kCityPixels = 688.0f;
constexpr float kCityUnits = 11660.0f;
// These offsets are added to and subtracted from world coordinates, so the corner (-7450, 6700)
// maps to 0 before the pixel offsets are applied.
constexpr float kCityX = 7450.0f, kCityY = 6700.0f;
constexpr float kOffsetX = 538.0f, kOffsetY = -25.0f;
constexpr float kNarrowShift = 140.0f;
// These are the same mapping folded into one translation: 7450 / 11660 * 688 + 538 = 977.588 and
// 6700 / 11660 * 688 - 25 = 370.334. A change to the city square or to the pixel offsets must be
// carried over here, or layoutTransform will disagree with WorldToScreen.
constexpr float kWideTranslateX = 977.5883f, kTranslateY = 370.33447f;

constexpr uint32_t kHelpXStats = 0xD5E56D71, kHelpXDefault = 0xD14531C0;
constexpr uint32_t kHelpA = 0x3FC32947, kQuickRaceTitle = 0x932593D4;

MoxMenuScreen* MakeWorldView(int32_t screenId, const char* movieName)
{
    return new FEWMWorldViewScreen(screenId, movieName);
}

} // namespace

FEWMWorldViewScreen::FEWMWorldViewScreen(int32_t screenId, const char* movieName)
    : FEWMScreen(screenId, movieName)
{
    gWorldView = this;
    ResetLayout();
}

FEWMWorldViewScreen::~FEWMWorldViewScreen()
{
    // A later screen may have taken over the pointer in its constructor, so it is cleared only
    // while it still refers to this one.
    if (gWorldView == this)
        gWorldView = nullptr;
}

FEWMWorldViewScreen* FEWMWorldViewScreen::Current()
{
    return gWorldView;
}

void FEWMWorldViewScreen::RegisterScreen()
{
    FEScreenTable::Register(kScreenId, kScreenName, &MakeWorldView);
}

void FEWMWorldViewScreen::ResetLayout()
{
    for (float& v : layoutTransform)
        v = 0.0f;
    // Elements 0, 5 and 10 are the scale and 12 and 13 the translation. The y scale is negative
    // because world y grows upward while screen y grows downward.
    layoutTransform[0] = kCityPixels / kCityUnits;
    layoutTransform[5] = -kCityPixels / kCityUnits;
    layoutTransform[10] = 1.0f;
    // The transform is used without the narrow screen's 160-pixel offset.
    layoutTransform[12] = IsNarrow() ? kWideTranslateX - 160.0f - kNarrowShift : kWideTranslateX;
    layoutTransform[13] = kTranslateY;
    layoutTransform[15] = 1.0f;
}

void FEWMWorldViewScreen::UpdateWidescreen(float width)
{
    // The width has to be stored before ResetLayout, which builds the transform for the current
    // width. Icons and cursor keep their world points, so their screen positions are worked out
    // afresh from those instead of being shifted.
    screenWidth = width;
    ResetLayout();
    for (MoxMapItem* icon : Icons()) {
        const MapPoint p = WorldToScreen(icon->worldPoint);
        icon->SetScreenPosition(p.x, p.y);
    }
    if (MoxMapItem* cursor = Cursor(); cursor != nullptr) {
        const MapPoint p = WorldToScreen(cursor->worldPoint);
        cursor->SetScreenPosition(p.x, p.y);
    }
    MoveCursor({0.0f, 0.0f});
    SnapCursorToIcon();
    CallNoArgs("UpdateWidescreen");
}

void FEWMWorldViewScreen::UpdateFrame(float frameSeconds)
{
    FEWMScreen::UpdateFrame(frameSeconds);
    // Page 1 is refilled when the whole second of the play time changes, not on every frame: going
    // from 61.2 to 61.9 sends nothing, and reaching 62.0 fills the page again.
    if (statsOpen && statsPage == 1) {
        const float second = std::floor(WorldMapStatSources().TotalPlayTime());
        if (second != lastShownPlayTimeSecond) {
            lastShownPlayTimeSecond = second;
            FillStatsPopup(*this, statsPage);
        }
    }
}

void FEWMWorldViewScreen::SendHelpAndFeatured()
{
    const FEWMFlowState* flow = FEWMCurrentFlow();
    // A missing flow state counts as career mode here. In quick race the X prompt gets no text,
    // and InitView hides its clip.
    if (flow == nullptr || flow->careerMode)
        SetClipText("rightMover.ConsoleHelp.help_x_mc.helptext_x", FELocalizer::GetString(kHelpXDefault));
    SetClipText("rightMover.ConsoleHelp.help_a_mc.helptext_a", FELocalizer::GetString(kHelpA));
    if (flow != nullptr) {
        // The visit's featured character: its portrait and car shown, every other row hidden.
        for (int32_t row = 0; row < kFeaturedRows; ++row) {
            const FEWMFeaturedRow& clips = FeaturedRow(row);
            SetClipVisible(clips.personClip, row == flow->featuredRow);
            SetClipVisible(clips.carClip, row == flow->featuredRow);
        }
    }
}

void FEWMWorldViewScreen::SendHeader()
{
    const FEWMFlowState* flow = FEWMCurrentFlow();
    ShowCareerHeader(*this);
    if (flow != nullptr && !flow->careerMode)
        SetClipText("rightMover.mciScreenTitle.theText", FELocalizer::GetString(kQuickRaceTitle));
}

void FEWMWorldViewScreen::RefreshMap()
{
    SendHelpAndFeatured();
    FEWMScreen::RefreshMap();
    SendHeader();
    UpdateHoveredDistrict();
}

void FEWMWorldViewScreen::OnMovieArrived()
{
    FEWMScreen::OnMovieArrived();
    // The movie starts without the calls made before it arrived, so the opening view and the texts
    // are sent again to match the state this object already holds.
    CallNoArgs(selected ? "InitScreenMissionView" : "InitScreenDefaultView");
    SendHelpAndFeatured();
    SendHeader();
    // UpdateHoveredDistrict would return early because the district has not changed, so its
    // summary and highlight are sent directly. This also avoids the sounds that EnterDistrict
    // plays.
    if (hoveredDistrict < 0 || statsOpen)
        return;
    char number[12];
    std::snprintf(number, sizeof number, "%d", int(hoveredDistrict));
    // Both counters are running totals. The differences taken after the fill tell how many texts
    // this one summary sent and how many of them the movie accepted.
    const int32_t sent = TextsSent(), taken = TextsTaken();
    FillSummaryPopup(*this, hoveredDistrict);
    CallScreenFunction("SetSummaryInfoVisibility", nullptr, 0, 3, number, "true", "no");
    CallScreenFunction("CityHighlightToggle", nullptr, 0, 2, number, "true");
    if (TextsTaken() > taken)
        std::printf("front end: world map: the movie's summary holds %d of its %d text(s) on screen %d\n",
                    int(TextsTaken() - taken), int(TextsSent() - sent), int(GetId()));
}

// Scales the city square to 688 pixels, flips y and adds the pixel offset; a narrow screen moves
// everything 140 pixels left. The middle of the city, world (-1620, 870), lands at 344 + 538 = 882
// and 344 - 25 = 319 on a wide screen.
MapPoint FEWMWorldViewScreen::WorldToScreen(MapPoint world) const
{
    MapPoint s;
    s.x = (world.x + kCityX) / kCityUnits * kCityPixels + kOffsetX - (IsNarrow() ? kNarrowShift : 0.0f);
    s.y = (world.y - kCityY) / -kCityUnits * kCityPixels + kOffsetY;
    return s;
}

// Exact inverse of WorldToScreen, undoing its steps in reverse order, so wide-screen (882, 319)
// gives world (-1620, 870) again. Change both together, because the cursor point saved on leaving
// the map passes through here.
MapPoint FEWMWorldViewScreen::ScreenToWorld(MapPoint screen) const
{
    MapPoint w;
    w.x = (screen.x + (IsNarrow() ? kNarrowShift : 0.0f) - kOffsetX) / kCityPixels * kCityUnits - kCityX;
    w.y = kCityY - (screen.y - kOffsetY) / kCityPixels * kCityUnits;
    return w;
}

float FEWMWorldViewScreen::GetHeadingDegrees(MapPoint direction) const
{
    // bATan2 gives an angle with 65536 units to a full turn. The negative factor reverses the
    // turning direction, so 16384 units become -90 degrees.
    return float(bATan2(direction.x, direction.y)) * -360.0f / 65536.0f;
}

void FEWMWorldViewScreen::OnCursorMoved(MapPoint from, MapPoint to)
{
    (void)from, (void)to;
    // The two calls exclude each other: snapping acts in the mission view, and the district test
    // returns early there.
    SnapCursorToIcon();
    UpdateHoveredDistrict();
}

void FEWMWorldViewScreen::LayoutMap()
{
    ResetLayout();
    // The corners are the top left and bottom right of the world box. Since y is flipped, both
    // differences come out positive: 12000 units give 12000 / 11660 * 688, about 708 pixels each
    // way. The position sent is the middle of the box.
    const MapPoint a = WorldToScreen({-8000.0f, 6000.0f});
    const MapPoint b = WorldToScreen({4000.0f, -6000.0f});
    char w[32], h[32], x[32], y[32];
    std::snprintf(w, sizeof w, "%.6f", b.x - a.x);
    std::snprintf(h, sizeof h, "%.6f", b.y - a.y);
    std::snprintf(x, sizeof x, "%.6f", (a.x + b.x) * 0.5f);
    std::snprintf(y, sizeof y, "%.6f", (a.y + b.y) * 0.5f);
    CallScreenFunction("ChangeMCSize", nullptr, 0, 3, "mciRoadNetwork", w, h);
    CallScreenFunction("ChangeMCPosition", nullptr, 0, 3, "mciRoadNetwork", x, y);
}

void FEWMWorldViewScreen::OnIconLeave(MoxMapItem* icon)
{
    hoverDelay = 0.0f;
    if (selected && icon != nullptr && icon->type == MapIconType::kEvent)
        cursorStateRequest = 0;
}

void FEWMWorldViewScreen::OnIconEnter(MoxMapItem* icon)
{
    // The delay restarts on every icon entered and is set to zero by OnIconLeave. The cursor state
    // changes for event icons in the mission view alone.
    hoverDelay = 0.2f;
    if (selected && icon != nullptr && icon->type == MapIconType::kEvent)
        cursorStateRequest = 1;
    PlayMapSound("MAP_DISTRICT_EVENT_OVER");
}

void FEWMWorldViewScreen::SnapCursorToIcon()
{
    if (selected)
        FEWMScreen::SnapCursorToIcon();
}

void FEWMWorldViewScreen::ShowEventRoute(uint32_t eventKey)
{
    if (selected)
        FEWMScreen::ShowEventRoute(eventKey);
}

// Tests zone types 50 to 53 in order and returns the first that holds the point, so the lower
// district number wins where zones overlap.
int32_t FEWMWorldViewScreen::DistrictAt(MapPoint world)
{
    IRenderWorld& renderWorld = Seam<IRenderWorld>::Get();
    for (int32_t n = 0; n < kDistrictCount; ++n)
        if (renderWorld.FindZone(world.x, world.y, kFirstDistrictZone + n, nullptr) != nullptr)
            return n;
    return -1;
}

// Compares the district under the cursor with the remembered one and sends calls on a change only.
// Moving from nowhere to 2 enters 2; from 2 to 3 leaves 2 and enters 3, both marked as switching;
// from 3 to nowhere leaves 3 with switching false.
void FEWMWorldViewScreen::UpdateHoveredDistrict()
{
    if (selected || Cursor() == nullptr)
        return;
    const int32_t n = DistrictAt(Cursor()->worldPoint);
    if (n == hoveredDistrict)
        return;
    const int32_t old = hoveredDistrict;
    if (n < 0) {
        // The old district is valid here: the new value is -1 and differs from the remembered one.
        LeaveDistrict(old, false);
        hoveredDistrict = -1;
        return;
    }
    if (old >= 0)
        LeaveDistrict(old, true);
    EnterDistrict(n, old >= 0);
    hoveredDistrict = n;
    std::printf("front end: world map: district %d under the cursor on screen %d\n", int(n), int(GetId()));
}

// Fills the summary before making it visible. `switching` tells the movie that one summary
// replaces another, and it suppresses the sheet's opening sound. With the statistics popup open,
// just the highlight changes.
void FEWMWorldViewScreen::EnterDistrict(int32_t district, bool switching)
{
    char number[12];
    std::snprintf(number, sizeof number, "%d", district);
    if (!statsOpen) {
        if (!mMuteDistrictOver)
            PlayMapSound("MAP_WORLD_DISTRICT_OVER");
        if (!switching)
            PlayMapSound("MAP_DATASHEET_IN");
        const int32_t sent = TextsSent(), taken = TextsTaken();
        const int32_t rows = FillSummaryPopup(*this, district);
        CallScreenFunction("SetSummaryInfoVisibility", nullptr, 0, 3, number, "true", switching ? "yes" : "no");
        std::printf("front end: world map: district %d's summary shown with %d row(s) under filter %d on screen %d\n",
                    int(district), int(std::max(rows, 0)), int(FEWMFlowOrStatic().filter), int(GetId()));
        if (TextsTaken() > taken)
            std::printf("front end: world map: the movie's summary holds %d of its %d text(s) on screen %d\n",
                        int(TextsTaken() - taken), int(TextsSent() - sent), int(GetId()));
    }
    CallScreenFunction("CityHighlightToggle", nullptr, 0, 2, number, "true");
}

// Counterpart of EnterDistrict. The closing sounds play only when the cursor leaves for no
// district at all, since a switch keeps a summary on screen.
void FEWMWorldViewScreen::LeaveDistrict(int32_t district, bool switching)
{
    char number[12];
    std::snprintf(number, sizeof number, "%d", district);
    if (!statsOpen) {
        if (!switching) {
            PlayMapSound("MAP_DATASHEET_OUT");
            PlayMapSound("MAP_WORLD_DISTRICT_AWAY");
        }
        CallScreenFunction("SetSummaryInfoVisibility", nullptr, 0, 3, number, "false", switching ? "yes" : "no");
    }
    CallScreenFunction("CityHighlightToggle", nullptr, 0, 2, number, "false");
}

void FEWMWorldViewScreen::ToggleStatsPopup()
{
    if (statsOpen) {
        PlayMapSound("MAP_WORLD_STATUS_DISAPPEAR");
        CallScreenFunction("SetStatsInfoVisibility", nullptr, 0, 1, "false");
        // This must be cleared before EnterDistrict, which skips the summary while the popup
        // counts as open.
        statsOpen = false;
        if (hoveredDistrict >= 0) {
            // The summary returns because the popup closed, not because the cursor moved, so the
            // sounds are muted for this one call. The previous mute setting is put back afterwards
            // in case it was already on.
            const bool muted = muteDatasheetSounds;
            muteDatasheetSounds = true;
            mMuteDistrictOver = true;
            EnterDistrict(hoveredDistrict, false);
            mMuteDistrictOver = false;
            muteDatasheetSounds = muted;
        }
        SetClipText("rightMover.ConsoleHelp.help_x_mc.helptext_x", FELocalizer::GetString(kHelpXDefault));
        SetClipVisible("rightMover.ConsoleHelp.help_x_mc", true);
        SetClipVisible("rightMover.ConsoleHelp.help_a_mc", true);
        SetClipVisible("rightMover.ConsoleHelp.help_b_mc", true);
        SetClipVisible("rightMover.ConsoleHelp.help_b2_mc", false);
        if (Cursor() != nullptr)
            Cursor()->enabled = true;
    } else {
        // The summary is hidden directly instead of through LeaveDistrict, so the city highlight
        // stays and hoveredDistrict is kept for when the popup closes.
        if (hoveredDistrict >= 0) {
            char number[12];
            std::snprintf(number, sizeof number, "%d", hoveredDistrict);
            CallScreenFunction("SetSummaryInfoVisibility", nullptr, 0, 3, number, "false", "no");
        }
        PlayMapSound("MAP_WORLD_STATUS_APPEAR");
        CallScreenFunction("SetStatsInfoVisibility", nullptr, 0, 1, "true");
        statsOpen = true;
        FillStatsPopup(*this, statsPage);
        SetClipText("rightMover.ConsoleHelp.help_x_mc.helptext_x", FELocalizer::GetString(kHelpXStats));
        SetClipVisible("rightMover.ConsoleHelp.help_x_mc", false);
        SetClipVisible("rightMover.ConsoleHelp.help_a_mc", false);
        SetClipVisible("rightMover.ConsoleHelp.help_b_mc", false);
        SetClipVisible("rightMover.ConsoleHelp.help_b2_mc", true);
        if (Cursor() != nullptr)
            Cursor()->enabled = false;
    }
    // Input queued before the toggle is dropped, so that it does not act on the popup's new state.
    if (Input() != nullptr)
        Input()->Flush();
}

void FEWMWorldViewScreen::ChangeStatsPage(int32_t direction)
{
    PlayMapSound(direction == 1 ? "MAP_DATASHEET_PAGE_NEXT" : "MAP_DATASHEET_PAGE_PREV");
    FEWMFlowState& flow = FEWMFlowOrStatic();
    // The animated page hints stop at the first page change. The flag is kept in the flow state,
    // so a new screen object using the same state does not stop them again.
    if (!flow.statsHintShown) {
        flow.statsHintShown = true;
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3,
                           "rightMover.mciStatsPopup.mci_data_box_mc.mcBumper.mc_bumpleft", "pause", "stop");
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3,
                           "rightMover.mciStatsPopup.mci_data_box_mc.mcBumper.mc_bumpright", "pause", "stop");
    }
    // Any direction other than 1 counts as a step back. The page number is kept when the popup
    // closes, so it reopens on the same page.
    statsPage = StatPageStep(statsPage, direction == 1 ? 1 : -1);
    FillStatsPopup(*this, statsPage);
}

void FEWMWorldViewScreen::ChangeSummaryPage(int32_t direction)
{
    PlayMapSound(direction == 1 ? "MAP_DATASHEET_PAGE_NEXT" : "MAP_DATASHEET_PAGE_PREV");
    FEWMFlowState& flow = FEWMFlowOrStatic();
    if (!flow.summaryHintShown) {
        flow.summaryHintShown = true;
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3,
                           "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.mcBumper.anim_lb", "pause", "stop");
        CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3,
                           "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.mcBumper.anim_rb", "pause", "stop");
    }
    // Changes the filter without refilling the popup here; RefreshFilterDisplay applies the filter
    // to the icons and then rewrites the summary.
    FEWMCycleFilter(direction == 1 ? 1 : -1);
}

void FEWMWorldViewScreen::RefreshFilterDisplay()
{
    ApplyFilter();
    FillSummaryPopup(*this, hoveredDistrict);
}

// Starts by dropping any earlier selection, then builds one of the two views. The mission view
// finds its event among the existing icons, so RefreshMap must have run before; with no match, no
// data sheet or route is shown and selectedIcon stays null.
void FEWMWorldViewScreen::InitView(bool mission)
{
    selected = false;
    selectedIcon = nullptr;
    const FEWMFlowState* flow = FEWMCurrentFlow();
    if (mission) {
        selected = true;
        CallNoArgs("InitScreenMissionView");
        hoverDelay = 0.2f;
        const uint32_t wanted = flow != nullptr ? flow->worldViewRequest : 0u;
        MoxMapEventItem* shown = nullptr;
        // Copied: adding the mission icon below grows the list.
        const std::vector<MoxMapItem*> icons = Icons();
        for (MoxMapItem* icon : icons) {
            if (icon->type != MapIconType::kEvent)
                continue;
            // Every event icon is hidden, including the requested one, which is replaced by a new
            // icon below. If several share the key, the first is used.
            icon->Hide();
            auto* event = static_cast<MoxMapEventItem*>(icon);
            if (shown == nullptr && event->eventKey == wanted)
                shown = event;
        }
        if (shown != nullptr) {
            ShowEventInfoPopup(shown, false, -1.0f);
            if (shown->HasRoute())
                ShowEventRoute(shown->eventKey);
            // Events of kind 10 get no endpoints; the start marker is placed for every kind.
            if (shown->Kind() != 10)
                ShowEventEndpoints(shown->eventKey);
            PlaceEventStartMarker(shown->eventKey);
            std::vector<FEWMEvent> events;
            WorldMapServices().HubEvents(events);
            // The icon is built from the hub's event record but takes its state flags and list
            // index from the hidden one. If the hub has no present event with this key, the data
            // sheet is shown without a mission icon.
            for (const FEWMEvent& e : events)
                if (e.present && e.key == shown->eventKey) {
                    selectedIcon = AddEventIcon(e, shown->stateFlags, shown->listIndex, false);
                    break;
                }
        }
    } else {
        CallNoArgs("InitScreenDefaultView");
        ShowCareerHeader(*this);
        ApplyFilter();
        UpdateHoveredDistrict();
        // UpdateHoveredDistrict sends nothing when the district is unchanged, so the summary and
        // highlight are sent here for the freshly reset view.
        if (hoveredDistrict >= 0)
            EnterDistrict(hoveredDistrict, false);
    }
    if (flow != nullptr && !flow->careerMode)
        SetClipVisible("rightMover.ConsoleHelp.help_x_mc", false);
}

void FEWMWorldViewScreen::RemoveMissionIcon()
{
    if (!selected || selectedIcon == nullptr)
        return;
    MoxMapItem* icon = selectedIcon;
    // The pointer is cleared before the icon is removed, so nothing reached from RemoveIcon can
    // find a deleted icon through it, and a second call does nothing.
    selectedIcon = nullptr;
    RemoveIcon(icon);
}

} // namespace FE
