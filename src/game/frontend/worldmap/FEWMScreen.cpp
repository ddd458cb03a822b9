/*
 * Keeps the world map's icons, cursor, route line and event data sheet in step with the game, and
 * drives the Flash movie that draws them through named screen calls. RefreshMap builds the icons
 * from the services returned by WorldMapServices, and UpdateFrame turns queued input and mouse
 * counts into cursor velocity and zoom. Cursor movement then leads to SnapCursorToIcon, which
 * decides the highlighted icon through the leave and enter hooks. The filter, race type and event
 * statistics live in a flow state outside the screen. If the movie was absent during RefreshMap,
 * Tick waits for it and OnMovieArrived sends the stored state again.
 */
#include "game/frontend/worldmap/FEWMScreen.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/worldmap/UITrackMapStreamer.h"
#include "game/frontend/worldmap/WorldMapText.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/input/ActionQueue.h"
#include "game/render/device/sprites/FatLineMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace FE {

namespace {

constexpr uint32_t kWorldMapConfigKey = 0x82D21520u;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

FEWMScreen::FEWMScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    // The map reads the first pad's port; the queue is made disabled and enabled once built.
    // The map sends its whole state again once its movie is in (OnMovieArrived), so the screen
    // keeps none of the calls its movie missed.
    SetKeepCallsUntilMovieIn(false);
    input = new ActionQueue(0, kWorldMapConfigKey, "WorldMapMain", false);
    input->SetEnabled(false);
    input->SetEnabled(true);
    MapClip clip;
    clip.screenId = screenId;
    std::snprintf(clip.path, sizeof clip.path, "%s", "mcMyCursor");
    // The cursor is a map item but is not put in the icon list, so filters, snapping and
    // RemoveAllIcons do not touch it. It has to be applied, moved and deleted separately wherever
    // the icons are handled.
    cursor = new MoxMapItem(MapIconType::kCursor, clip, {0.0f, 0.0f}, {640.0f, 360.0f}, {64.0f, 64.0f}, 0.0f, 0, 0,
                            true);
}

// The screen owns the listed icons, the input queue and the cursor. The highlighted, selected and
// marker pointers only borrow entries of the icon list, so they are not deleted here as well.
FEWMScreen::~FEWMScreen()
{
    RemoveAllIcons();
    delete input;
    delete cursor;
}

void FEWMScreen::RegisterScreenCommands() {}

bool FEWMScreen::MoviePresent()
{
    // The movie is in once its screen object is there.
    const char* object = GetScreenPath();
    // An empty path counts as no movie, so the movie is not asked about an object without a name.
    return object[0] != '\0' && ScreenMovie().HasObject(object);
}

void FEWMScreen::Tick()
{
    // The cheap flag is tested first, so the movie is queried only after a refresh that missed it.
    // The flag is cleared before the hook runs, which makes the resend happen once per missed
    // refresh.
    if (!movieMissed || !MoviePresent())
        return;
    movieMissed = false;
    OnMovieArrived();
}

void FEWMScreen::OnMovieArrived()
{
    // SetScreenVisible stores 0 or 1 in shownState even when the movie is not there to hear it. A
    // negative value means no visibility was requested, and then the movie's own state is left
    // alone.
    if (shownState >= 0)
        SetScreenVisible(shownState == 1);
    LayoutMap();
    // The clip icons are made again in the holder, then every icon and the cursor sent again.
    int32_t made = 0;
    for (MoxMapItem* icon : icons) {
        // An icon needs a new clip only if its id has a remembered symbol and its path is the
        // holder path built from that id. With id 7 the path must be
        // "mciEventIconHolder.mciEventIcon7". Icons bound to fixed clips such as "mciPlayerCar"
        // fail the path test and are only sent again.
        const auto symbol = clipSymbols.find(icon->id);
        char name[32], path[64];
        std::snprintf(name, sizeof name, "mciEventIcon%d", int(icon->id));
        std::snprintf(path, sizeof path, "mciEventIconHolder.%s", name);
        if (symbol != clipSymbols.end() && std::strcmp(icon->clip.path, path) == 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", int(icon->id));
            CallScreenFunction("CreateChildIcon", nullptr, 0, 3, symbol->second.c_str(), name, number);
            ++made;
        }
        // The clip has to exist before its state is sent, so this follows the CreateChildIcon
        // call. Event icons also need their state flags again, which are sent by a separate call.
        icon->ApplyAll();
        if (icon->type == MapIconType::kEvent)
            icon->SetFlags(icon->stateFlags);
    }
    if (cursor != nullptr)
        cursor->ApplyAll();
    if (dataSheetOpen && highlighted != nullptr && highlighted->type == MapIconType::kEvent) {
        // Shown again as it was, without its sound.
        dataSheetOpen = false;
        // Clearing dataSheetOpen above makes ShowEventInfoPopup treat the sheet as newly opened,
        // so it sends the visibility call the movie missed. That path also plays the opening
        // sound, hence the mute, and the earlier mute setting is put back afterwards. The x of -1
        // sends no position.
        const bool muted = muteDatasheetSounds;
        muteDatasheetSounds = true;
        ShowEventInfoPopup(static_cast<MoxMapEventItem*>(highlighted), dataSheetShown, -1.0f);
        muteDatasheetSounds = muted;
    }
    std::printf("front end: world map: screen %d's movie came in after its refresh: %d icon(s) sent again "
                "(%d clip(s) made)\n",
                int(GetId()), int(icons.size()), int(made));
}

void FEWMScreen::SetClipText(const char* clip, const char* text)
{
    // The movie takes finished texts marked with a leading '^'.
    std::string marked = "^";
    // Null text becomes the lone marker "^", which blanks the field. textsSent counts each attempt
    // and textsTaken only the calls that succeed; ShowEventInfoPopup compares both with their
    // values at its start to report how many texts the movie accepted.
    marked += text != nullptr ? text : "";
    ++textsSent;
    if (CallScreenFunction("ChangeMCText", nullptr, 0, 2, clip, marked.c_str()))
        ++textsTaken;
}

void FEWMScreen::SetClipVisible(const char* clip, bool visible)
{
    CallScreenFunction("ChangeMCVisibility", nullptr, 0, 2, clip, visible ? "true" : "false");
}

void FEWMScreen::UpdateFrame(float frameSeconds)
{
    frameTime = frameSeconds;
    // inputEnabled is tested again on each turn because a handler called from the loop could end
    // input through DisableInput, which also flushes the queue. The action is read through a
    // pointer into the queue, so its id and value are copied out before PopAction.
    while (inputEnabled && input != nullptr && !input->IsEmpty()) {
        const QueuedAction* a = input->PeekAction();
        const int32_t id = int32_t(a->action);
        const float v = a->value;
        // Pad and mouse share one velocity per axis, and whichever holds the axis first keeps it.
        // While the mouse holds it, pad actions for that axis are consumed without effect. A pad
        // value of 0 stores velocity 0 and frees the axis for the mouse.
        auto pad = [&](int axis, float velocity) {
            if (mouseHolds[axis])
                return;
            (axis == 0 ? cursorVelocity.x : cursorVelocity.y) = velocity;
            padHolds[axis] = velocity != 0.0f;
        };
        switch (id) {
        case 51: pad(1, -v * kCursorSpeed); break;
        case 52: pad(1, v * kCursorSpeed); break;
        case 53: pad(0, -v * kCursorSpeed); break;
        case 54: pad(0, v * kCursorSpeed); break;
        case 69:
        case 70: {
            // Actions 69 and 70 set a signed zoom rate: a value of 0.5 gives -2.0 for 69 and 2.0
            // for 70. The start and stop hooks run only when the rate crosses the 0.001 threshold,
            // so an axis that changes from 0.5 to 0.7 does not start the zoom again. Only map kind
            // 1 gets the hooks, while the rate itself is stored for the other kinds too.
            const bool wasZero = std::fabs(zoomInput) <= 0.001f;
            zoomInput = (id == 69 ? -v : v) * 4.0f;
            const bool isZero = std::fabs(zoomInput) <= 0.001f;
            if (GetMapKind() == 1 && wasZero != isZero) {
                if (id == 69)
                    isZero ? OnZoomOutStop() : OnZoomOutStart();
                else
                    isZero ? OnZoomInStop() : OnZoomInStart();
            }
            break;
        }
        default: break;
        }
        input->PopAction();
    }
    IWorldMapServices& game = WorldMapServices();
    // Mouse movement arrives as counts for the frame rather than as press and release actions. A
    // frame with no counts must therefore zero the velocity itself, or the cursor would go on
    // drifting. That happens only on an axis the mouse holds, so a stick that is held keeps its
    // velocity.
    if (game.MouseIsPointer()) {
        int32_t counts[2] = {0, 0};
        game.MouseMovement(counts[0], counts[1]);
        for (int axis = 0; axis < 2; ++axis) {
            float& velocity = axis == 0 ? cursorVelocity.x : cursorVelocity.y;
            if (counts[axis] != 0) {
                if (!padHolds[axis]) {
                    velocity = float(counts[axis]) * kMouseSpeed;
                    mouseHolds[axis] = true;
                }
            } else if (mouseHolds[axis]) {
                mouseHolds[axis] = false;
                velocity = 0.0f;
            }
        }
    }
    // Movement and zoom run after both input sources have been read, so they use this frame's
    // values. A cursor state asked for by either step is still sent below in the same frame.
    UpdateCursor();
    UpdateZoomInput();
    // A request is sent once and then reset to -1, which stands for no request. Several requests
    // within a frame collapse into the last one.
    if (cursorStateRequest >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(cursorStateRequest));
        CallScreenFunction("SetCursorState", nullptr, 0, 1, text);
        cursorStateRequest = -1;
    }
}

void FEWMScreen::UpdateCursor()
{
    // After the cursor enters an icon it stays put for the length of hoverDelay, so a held stick
    // does not slide straight off. With the 0.2 seconds set in OnIconEnter and frames of 0.05
    // seconds, about four frames are swallowed. The frame that uses up the delay also returns
    // without moving.
    if (hoverDelay > 0.0f) {
        hoverDelay -= frameTime;
        return;
    }
    if (cursorVelocity.x != 0.0f || cursorVelocity.y != 0.0f)
        MoveCursor(cursorVelocity);
}

void FEWMScreen::UpdateZoomInput()
{
    if (std::fabs(zoomInput) > 0.001f)
        Zoom(zoomInput);
}

// Moves the cursor by velocity times frame time, keeps it in its box, then lets OnCursorMoved look
// for an icon. A zero velocity is a valid call: it only clamps the current position and runs the
// follow-up.
void FEWMScreen::MoveCursor(MapPoint velocity)
{
    if (cursor == nullptr)
        return;
    const MapPoint from = cursor->screenPoint;
    MapPoint p{from.x + velocity.x * frameTime, from.y + velocity.y * frameTime};
    const float offset = IsNarrow() ? 160.0f : 0.0f;
    // On a narrow screen the box is shifted right by 160, so the offset is removed before clamping
    // and added back afterwards. For example, x = 100 becomes -60, is raised to kCursorMargin, and
    // ends as kCursorMargin + 160. InCursorBox uses the same box and has to change together with
    // this clamp.
    p.x -= offset;
    p.x = std::clamp(p.x, kCursorMargin, screenWidth - kCursorMargin);
    p.y = std::clamp(p.y, kCursorMargin, kCursorBottom);
    p.x += offset;
    cursor->worldPoint = ScreenToWorld(p);
    cursor->SetScreenPosition(p.x, p.y);
    OnCursorMoved(from, p);
}

void FEWMScreen::OnCursorMoved(MapPoint from, MapPoint to)
{
    (void)from, (void)to;
    SnapCursorToIcon();
}

// Picks the nearest eligible icon within kSnapDistance and moves the highlight to it, or clears
// the highlight when none is near. With a selection active, selectedIcon is the only candidate,
// and its type and visibility are not tested. Otherwise visible events, shops and the player's car
// qualify, and waypoints join them in race type 10.
void FEWMScreen::SnapCursorToIcon()
{
    if (cursor == nullptr || !cursor->visible)
        return;
    const bool mission = FEWMFlowOrStatic().currentRaceType == 10;
    MoxMapItem* best = nullptr;
    // Distances are compared squared, which avoids a square root and gives the same order. An icon
    // exactly kSnapDistance away does not count, and of two equally near icons the earlier one in
    // the list wins.
    float bestDistance = kSnapDistance * kSnapDistance;
    for (MoxMapItem* icon : icons) {
        if (selected) {
            if (icon != selectedIcon)
                continue;
        } else {
            const bool candidate = icon->type == MapIconType::kEvent || icon->type == MapIconType::kPlayerCar ||
                                   icon->type == MapIconType::kShop ||
                                   (mission && icon->type == MapIconType::kWaypoint);
            if (!candidate || !icon->visible)
                continue;
        }
        // The cursor moves onto the icon it snaps to, so an icon outside the cursor's box is
        // never taken (the cursor would leave its box, and the next move would pull it back).
        if (!InCursorBox(icon->screenPoint))
            continue;
        const float dx = icon->screenPoint.x - cursor->screenPoint.x;
        const float dy = icon->screenPoint.y - cursor->screenPoint.y;
        const float d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = icon;
        }
    }
    if (best == nullptr) {
        if (highlighted != nullptr)
            OnIconLeave(highlighted);
        highlighted = nullptr;
        return;
    }
    // Staying near the highlighted icon changes nothing, so the cursor can still travel within the
    // snap radius. Moving it onto the icon on each call would hold it there, because small steps
    // could never get away.
    if (best == highlighted)
        return;
    cursor->worldPoint = ScreenToWorld(best->screenPoint);
    cursor->SetScreenPosition(best->screenPoint.x, best->screenPoint.y);
    // Leave has to come before enter: OnIconLeave sets hoverDelay to 0 and OnIconEnter sets it to
    // 0.2, so the other order would cancel the pause. The highlighted pointer changes only after
    // both hooks, which means an override that reads it inside OnIconEnter still sees the previous
    // icon.
    if (highlighted != nullptr)
        OnIconLeave(highlighted);
    OnIconEnter(best);
    highlighted = best;
    if (best->type == MapIconType::kEvent) {
        const char* id = WorldMapServices().EventId(static_cast<MoxMapEventItem*>(best)->eventKey);
        std::printf("front end: world map: the cursor is on event %s on screen %d\n", id != nullptr ? id : "?",
                    int(GetId()));
    } else if (const auto* shop = dynamic_cast<const MoxMapShopItem*>(best); shop != nullptr) {
        std::printf("front end: world map: the cursor is on shop %d on screen %d\n", int(shop->shopIndex + 1),
                    int(GetId()));
    }
}

void FEWMScreen::OnIconLeave(MoxMapItem* icon)
{
    (void)icon;
    hoverDelay = 0.0f;
}

void FEWMScreen::OnIconEnter(MoxMapItem* icon)
{
    (void)icon;
    hoverDelay = 0.2f;
    PlayMapSound("MAP_DISTRICT_EVENT_OVER");
}

void FEWMScreen::ShowRouteIcons(bool show)
{
    // The wish is recorded even when nothing can be shown. Showing the markers also needs a route
    // on display, while hiding them works at any time.
    markersVisible = show;
    if (show && !routeShown)
        return;
    for (MoxMapItem* marker : {startMarker, finishMarker})
        if (marker != nullptr)
            marker->SetVisible(show);
}

void FEWMScreen::PlaceCursorAtWorldNoSnap(MapPoint world)
{
    if (cursor == nullptr)
        return;
    const MapPoint s = WorldToScreen(world);
    cursor->worldPoint = world;
    cursor->SetScreenPosition(s.x, s.y);
    MoveCursor({0.0f, 0.0f});
}

void FEWMScreen::PlaceCursorAtWorld(MapPoint world)
{
    PlaceCursorAtWorldNoSnap(world);
    SnapCursorToIcon();
}

// Forgets the route on display and takes all four markers off the map. The line mesh is left as it
// is, so a caller that wants the line gone must reset routeMesh itself, as ShowEventRoute does.
void FEWMScreen::HideRoute()
{
    routeShown = false;
    routeRecord = nullptr;
    for (MoxMapItem* marker : {startMarker, finishMarker, waypointFirst, waypointNext}) {
        if (marker == nullptr)
            continue;
        marker->SetVisible(false);
        marker->enabled = false;
    }
}

void FEWMScreen::AddRouteMarkerIcons()
{
    // The four markers are made together, so startMarker stands for the whole set, and repeated
    // calls from the placing methods cost nothing. RemoveAllIcons clears the slots, after which
    // the next call makes a fresh set.
    if (startMarker != nullptr)
        return;
    struct Marker {
        const char* clip;
        int32_t type;
        MoxMapItem** slot;
    };
    const Marker markers[] = {{"mciInEventIconStartLine", MapIconType::kStartLine, &startMarker},
                              {"mciInEventIconFinishLine", MapIconType::kFinishLine, &finishMarker},
                              {"mciInEventIconWaypointFirst", MapIconType::kWaypoint, &waypointFirst},
                              {"mciInEventIconWaypointNext", MapIconType::kWaypoint, &waypointNext}};
    // AddIcon puts each marker into the icon list, which owns it, and the slot keeps a borrowed
    // pointer for quick access. They start at the world origin and are moved later by PlaceMarker.
    for (const Marker& m : markers) {
        MapClip clip;
        clip.screenId = GetId();
        std::snprintf(clip.path, sizeof clip.path, "%s", m.clip);
        const float size = GetIconSize(m.type);
        *m.slot = AddIcon(new MoxMapItem(m.type, clip, {0.0f, 0.0f}, WorldToScreen({0.0f, 0.0f}), {size, size}, 0.0f,
                                         0, 0, false));
    }
}

namespace {
// Moves a route marker onto a world point, marks it placed and shows it.
void PlaceMarker(FEWMScreen& screen, MoxMapItem* marker, MapPoint world)
{
    // The screen position is worked out from the current map view, so it is right for the moment
    // of the call. The world point is stored beside it so that the marker can be positioned again
    // after a pan or zoom.
    if (marker == nullptr)
        return;
    const MapPoint at = screen.WorldToScreen(world);
    marker->worldPoint = world;
    marker->SetScreenPosition(at.x, at.y);
    marker->enabled = true;
    marker->SetVisible(true);
}

// The ground point of a 3-D world position.
MapPoint GroundPoint(const float p[3]) { return {p[2], -p[0]}; }
} // namespace

void FEWMScreen::PlaceEventStartMarker(uint32_t eventKey)
{
    AddRouteMarkerIcons();
    IWorldMapServices& game = WorldMapServices();
    const FEWMFlowState& flow = FEWMFlowOrStatic();
    // A running mission shows its current objective on waypointNext and ignores the event's own
    // start. Without an objective the markers stay as they are. In the other cases the start goes
    // on waypointFirst.
    const bool mission = flow.inEvent && flow.currentRaceType == 10;
    float start[3] = {};
    const bool known = eventKey != 0 && game.EventStartPosition(eventKey, start);
    // A start of exactly (0, 0, 0) is treated as not set, as is event key 0. Without this test a
    // marker would appear at the world origin.
    if (!mission && (!known || (start[0] == 0.0f && start[1] == 0.0f && start[2] == 0.0f)))
        return;
    if (mission) {
        float objective[3] = {};
        if (game.MissionObjective(objective))
            PlaceMarker(*this, waypointNext, GroundPoint(objective));
        return;
    }
    PlaceMarker(*this, waypointFirst, GroundPoint(start));
}

// Places the start marker for kinds 4 and 5 and hides the finish marker. For kinds 0 to 2 it does
// nothing until a route is shown, so in RefreshMap it has to run after ShowEventRoute or
// ShowActiveRoute.
void FEWMScreen::ShowEventEndpoints(uint32_t eventKey)
{
    AddRouteMarkerIcons();
    // The kind is taken from the event's icon if there is one. During an event RefreshMap adds no
    // event icons, so the full hub list is searched as a second source. If both fail, kind stays
    // -1 and the start marker is hidden.
    int32_t kind = -1;
    for (const MoxMapItem* icon : icons)
        if (icon->type == MapIconType::kEvent && static_cast<const MoxMapEventItem*>(icon)->eventKey == eventKey) {
            kind = icon->Kind();
            break;
        }
    if (kind < 0) {
        std::vector<FEWMEvent> events;
        WorldMapServices().HubEvents(events);
        for (const FEWMEvent& e : events)
            if (e.present && e.key == eventKey) {
                kind = e.kind;
                break;
            }
    }
    const bool routeBased = kind == 0 || kind == 1 || kind == 2;
    if (routeBased && !routeShown)
        return;
    bool known = false;
    MapPoint start;
    // A recorded route already holds its start as a ground point, while EventStartPosition gives a
    // 3-D position that must go through GroundPoint. ShowActiveRoute leaves routeRecord null, so
    // the second source is used after it.
    if (routeRecord != nullptr) {
        start = {routeRecord->start[0], routeRecord->start[1]};
        known = true;
    } else if (float p[3] = {}; WorldMapServices().EventStartPosition(eventKey, p)) {
        start = GroundPoint(p);
        known = true;
    }
    if ((kind == 4 || kind == 5) && known && startMarker != nullptr) {
        PlaceMarker(*this, startMarker, start);
        startMarker->PlayLabel("TypeNoDirection", true);
    } else if (startMarker != nullptr) {
        startMarker->SetVisible(false);
    }
    if (finishMarker != nullptr)
        finishMarker->SetVisible(false);
}

void FEWMScreen::DisableInput()
{
    // Flushing matters as well as the flag: actions already queued would otherwise wait and take
    // effect once input is enabled again.
    inputEnabled = false;
    if (input != nullptr)
        input->Flush();
}

void FEWMScreen::PlayMapSound(const char* name)
{
    if (!FEWMFlowOrStatic().soundsEnabled)
        return;
    // The data sheet and hover sounds have separate mutes, so a refresh can redraw one of them
    // silently while other map sounds still play. The global sound setting is tested first and
    // overrides both.
    if ((muteDatasheetSounds && (std::strcmp(name, "MAP_DATASHEET_IN") == 0 || std::strcmp(name, "MAP_DATASHEET_OUT") == 0)) ||
        (muteEventOver && std::strcmp(name, "MAP_DISTRICT_EVENT_OVER") == 0))
        return;
    WorldMapServices().PlaySound(name);
}

bool FEWMScreen::InCursorBox(MapPoint p) const
{
    // Tests the same box that MoveCursor clamps to, edges included. SnapCursorToIcon relies on the
    // match: a snapped cursor then lies where the next move will not pull it away.
    const float x = p.x - (IsNarrow() ? 160.0f : 0.0f);
    return x >= kCursorMargin && x <= screenWidth - kCursorMargin && p.y >= kCursorMargin && p.y <= kCursorBottom;
}

bool FEWMScreen::IsEventHighlighted() const
{
    return highlighted != nullptr && highlighted->type == MapIconType::kEvent;
}

MapPoint FEWMScreen::FindPlayerCarPoint() const
{
    for (const MoxMapItem* icon : icons)
        if (icon->type == MapIconType::kPlayerCar)
            return icon->worldPoint;
    return {0.0f, 0.0f};
}

void FEWMScreen::SetScreenVisible(bool visible)
{
    shownState = visible ? 1 : 0;
    CallScreenFunction("SetScreenVisible", nullptr, 0, 1, visible ? "true" : "false");
}

void FEWMScreen::CallNoArgs(const char* name)
{
    CallScreenFunction(name, nullptr, 0, 0);
}

// Decides whether an event belongs under a filter. Filters 0 to 6 test bits of the category built
// in AddEventIcons, and 6 accepts any of the bits used by 3, 4 and 5. Filters 7 to 14 compare the
// kind and leave out story events, which carry flag 0x100. For example, filter 9 reads table entry
// 2 and shows kind 2. Other filter values show nothing.
bool FEWMScreen::FilterShows(int32_t filter, int32_t category, int32_t kind, int32_t stateFlags)
{
    static constexpr int32_t kFilterKinds[8] = {1, 0, 2, 4, 5, 8, 7, 9};
    switch (filter) {
    case 0: return (category & 0x01) != 0;
    case 1: return (category & 0x02) != 0;
    case 2: return (category & 0x04) != 0;
    case 3: return (category & 0x08) != 0;
    case 4: return (category & 0x10) != 0;
    case 5: return (category & 0x20) != 0;
    case 6: return (category & 0x38) != 0;
    default:
        if (filter >= 7 && filter <= 14)
            return kind == kFilterKinds[filter - 7] && (stateFlags & 0x100) == 0;
        return false;
    }
}

void FEWMScreen::ApplyFilter()
{
    const int32_t filter = FEWMFlowOrStatic().filter;
    for (MoxMapItem* icon : icons) {
        // Only event icons follow the filter; cars, shops and markers keep their visibility. A
        // hidden event also stops being a snap candidate while nothing is selected.
        if (icon->type != MapIconType::kEvent)
            continue;
        const auto* event = static_cast<MoxMapEventItem*>(icon);
        icon->SetVisible(FilterShows(filter, event->category, event->GetKind(), event->stateFlags));
    }
}

// The borrowed pointers are cleared first so that none outlives its icon. Every icon is hidden
// before the first one is deleted, which takes their clips off the movie while all the objects
// still exist.
void FEWMScreen::RemoveAllIcons()
{
    highlighted = nullptr;
    selectedIcon = nullptr;
    startMarker = finishMarker = waypointFirst = waypointNext = nullptr;
    for (MoxMapItem* icon : icons)
        icon->Hide();
    for (MoxMapItem* icon : icons)
        delete icon;
    icons.clear();
}

void FEWMScreen::RemoveIcon(MoxMapItem* icon)
{
    // A pointer that is not in the list is ignored and not deleted, so the list decides ownership.
    // For a listed icon, each borrowed pointer that names it is cleared before the delete.
    const auto at = std::find(icons.begin(), icons.end(), icon);
    if (icon == nullptr || at == icons.end())
        return;
    icon->Hide();
    icons.erase(at);
    for (MoxMapItem** p : {&highlighted, &selectedIcon, &startMarker, &finishMarker, &waypointFirst, &waypointNext})
        if (*p == icon)
            *p = nullptr;
    delete icon;
}

MoxMapItem* FEWMScreen::AddIcon(MoxMapItem* icon)
{
    // The list takes ownership of the icon. Null is passed through but not stored, which lets the
    // loops over the icons use their entries without a null test.
    if (icon != nullptr)
        icons.push_back(icon);
    return icon;
}

bool FEWMScreen::IsNewEvent(uint32_t key) const
{
    return std::find(newEvents.begin(), newEvents.end(), key) != newEvents.end();
}

void FEWMScreen::LoadAttemptedEvents()
{
    attempts.clear();
    std::vector<std::pair<uint32_t, int32_t>> rows;
    WorldMapServices().AttemptedEvents(rows);
    // The old table is dropped first, so events missing from the new rows count as not attempted.
    // If a key appears twice, the later row wins.
    for (const auto& row : rows)
        attempts[row.first] = row.second;
}

bool FEWMScreen::IsEventCompleted(uint32_t key) const
{
    const auto it = attempts.find(key);
    // The stored value is compared as a number: 0 and 1 mean not completed, and 2 or more means
    // completed. The value 8, which HasAttemptFlag tests as a bit for dominated events, therefore
    // counts as completed too.
    return it != attempts.end() && it->second >= 2;
}

bool FEWMScreen::HasAttemptFlag(uint32_t key, int32_t mask) const
{
    const auto it = attempts.find(key);
    return it != attempts.end() && (it->second & mask) != 0;
}

bool FEWMScreen::InLevelBand(int32_t eventLevel, float careerLevel)
{
    // The career level is rounded down and the band reaches only downwards, getting narrower as
    // the career advances. At 9.7 the base is 9 and the lower limit -3, so event levels 6 to 9 fit
    // and 10 does not. At 5.3 the levels 1 to 5 fit.
    const int32_t p = int32_t(std::floor(careerLevel));
    const int32_t d = eventLevel - p;
    const int32_t lower = p < 8 ? -4 : (p < 12 ? -3 : -2);
    return lower <= d && d <= 0;
}

MapClip FEWMScreen::CreateChildIcon(const char* symbol, int32_t& idOut)
{
    // Numbers are taken from a running counter and not reused, so a new clip does not get the name
    // of a removed one. The symbol is stored under the number because OnMovieArrived needs it to
    // make the clip again, and it is stored even when the call to the movie fails.
    const int32_t n = nextIconId++;
    char name[32], number[16];
    std::snprintf(name, sizeof name, "mciEventIcon%d", int(n));
    std::snprintf(number, sizeof number, "%d", int(n));
    CallScreenFunction("CreateChildIcon", nullptr, 0, 3, symbol, name, number);
    clipSymbols[n] = symbol != nullptr ? symbol : "";
    MapClip clip;
    clip.screenId = GetId();
    std::snprintf(clip.path, sizeof clip.path, "mciEventIconHolder.%s", name);
    idOut = n;
    return clip;
}

void FEWMScreen::AddPlayerCarIcon()
{
    float p[3] = {}, dir[2] = {};
    if (!WorldMapServices().PlayerCar(p, dir))
        return;
    MapClip clip;
    clip.screenId = GetId();
    std::snprintf(clip.path, sizeof clip.path, "%s", "mciPlayerCar");
    const MapPoint world{p[2], -p[0]};
    const float s = GetIconSize(MapIconType::kPlayerCar);
    AddIcon(new MoxMapItem(MapIconType::kPlayerCar, clip, world, WorldToScreen(world), {s, s},
                           GetHeadingDegrees({dir[0], dir[1]}), 0, 0, true));
}

// Makes one event icon and its clip, and widens the bounds of new events if it is one. An event
// without a map point gives null and adds nothing. The caller sets category and district
// afterwards, so the icon is not ready for filtering on return.
MoxMapEventItem* FEWMScreen::AddEventIcon(const FEWMEvent& e, int32_t flags, int32_t listIndex, bool highlightNew)
{
    if (!e.hasMapPoint)
        return nullptr;
    const MapPoint world = UITrackMapStreamer::MapToWorld({e.mapX, e.mapY});
    if (IsNewEvent(e.key)) {
        // The bounds are kept as minimum x, maximum y, maximum x and minimum y, in that order.
        // hasNewEvents tells whether they hold anything real.
        newBounds[0] = std::min(newBounds[0], world.x);
        newBounds[1] = std::max(newBounds[1], world.y);
        newBounds[2] = std::max(newBounds[2], world.x);
        newBounds[3] = std::min(newBounds[3], world.y);
        hasNewEvents = true;
    }
    const char* symbol;
    float size = GetIconSize(MapIconType::kEvent);
    if (WorldMapServices().HasMapData() && (GetMapKind() == 1 || selected)) {
        symbol = "icon_states_mc";
    } else if (GetMapKind() == 2) {
        symbol = highlightNew && IsNewEvent(e.key) ? "event_dot_selected_mc" : "event_dot_mc";
        size = 24.0f;
    } else {
        symbol = "icon_boss_battle_mc";
    }
    MapClip clip;
    clip.screenId = GetId();
    // The path is built from the number that CreateChildIcon will take next, without using it up,
    // so a null from CreateEventIcon leaves no unused clip or gap. No other icon may be created
    // between here and the CreateChildIcon call, or the path and the clip would disagree.
    const int32_t n = nextIconId;
    std::snprintf(clip.path, sizeof clip.path, "mciEventIconHolder.mciEventIcon%d", int(n));
    MoxMapEventItem* icon =
        CreateEventIcon(e.kind, clip, world, WorldToScreen(world), {size, size}, 0.0f, true, listIndex, e.key);
    if (icon == nullptr)
        return nullptr;
    if (e.kind == 10)
        icon->missionValue = e.missionValue;
    int32_t id = 0;
    CreateChildIcon(symbol, id);
    icon->id = id;
    // The state can only be sent once the clip exists, and the flags follow it because they act on
    // that clip.
    icon->ApplyAll();
    icon->SetFlags(flags);
    AddIcon(icon);
    return icon;
}

void FEWMScreen::AddEventIcons()
{
    IWorldMapServices& game = WorldMapServices();
    if (!game.HasHub())
        return;
    FEWMFlowState* flow = FEWMCurrentFlow();
    // Without a live flow the map behaves as in career mode. Counting needs a live flow whose
    // statistics are not yet taken, so flow is non-null wherever counting is true.
    const bool career = flow == nullptr || flow->careerMode;
    const bool counting = flow != nullptr && !flow->statsCounted;
    game.NewEvents(career, newEvents);
    LoadAttemptedEvents();
    std::vector<FEWMEvent> events;
    game.HubEvents(events);
    std::string shown;
    int32_t placed = 0;
    const float careerLevel = game.CareerLevel();
    const bool mapData = game.HasMapData();
    for (size_t i = 0; i < events.size(); ++i) {
        const FEWMEvent& e = events[i];
        // Quick race drops the events marked as hidden there, while career keeps them. The next
        // test admits only ids that start with a capital E, and leaves out E002 in either letter
        // case.
        if (!e.present || (!career && e.hiddenInQuickRace))
            continue;
        if (e.id[0] != 'E' || strcasecmp(e.id, "E002") == 0)
            continue;
        const int32_t level = int32_t(std::floor(e.level));
        int32_t district = 0;
        switch (e.districtCode) {
        case 0: district = 3; break;
        case 1: district = 1; break;
        case 3: district = 2; break;
        default: break;
        }
        const bool completed = IsEventCompleted(e.key);
        const bool dominated = HasAttemptFlag(e.key, 8);
        const bool isNew = IsNewEvent(e.key);
        const bool story = e.story || e.kind == 10;
        int32_t flags = 0;
        // Career and quick race use separate flag bits, which ChooseBadge reads later. In career
        // exactly one of 0x04, 0x02 and 0x01 is set, with dominated ahead of completed. A new,
        // unfinished career event gets 0x09, and a new quick-race event 0x90. Story (0x100) and
        // master (0x200) are added in both modes.
        if (career)
            flags = (isNew ? 0x08 : 0) | (dominated ? 0x04 : completed ? 0x02 : 0x01);
        else
            flags = 0x10 | (isNew ? 0x80 : 0);
        if (story)
            flags |= 0x100;
        if (e.master)
            flags |= 0x200;
        // The value is 4 for a completed event, 3 for one open now and 2 for one outside the level
        // band. Story events skip the band and count as open until completed.
        int32_t availability = 4;
        if (!completed)
            availability = story || InLevelBand(level, careerLevel) ? 3 : 2;
        if (counting) {
            const int32_t type = story ? 10 : std::clamp(e.kind, 0, 10);
            // The first three counters are open, not completed (which includes open) and
            // completed. The last three repeat this for master events that are not story events.
            // An open master race that is not completed therefore raises entries 0, 1, 3 and 4.
            int32_t* c = flow->stats[district][type];
            if (!completed) {
                ++c[1];
                if (availability == 3)
                    ++c[0];
            } else {
                ++c[2];
            }
            if (e.master && !story) {
                if (!completed) {
                    ++c[4];
                    if (availability == 3)
                        ++c[3];
                } else {
                    ++c[5];
                }
            }
        }
        // The low bits hold availability and the higher ones the event group that FilterShows
        // tests. An open race of kind 0 gets 0x03 | 0x48 = 0x4B and appears under filters 0, 1, 3
        // and 6. A completed one gets 0x4C and appears under 2, 3 and 6. Without map data no group
        // bit is set, so filters 3 to 6 match nothing.
        int32_t category = availability == 2 ? 0x02 : availability == 3 ? 0x03 : 0x04;
        if (mapData) {
            if (story)
                category |= 0x60;
            else if (e.kind == 0 || e.kind == 1 || e.kind == 2 || e.kind == 4 || e.kind == 5)
                category |= 0x48;
            else if (e.kind >= 7 && e.kind <= 9)
                category |= 0x50;
        }
        MoxMapEventItem* icon = AddEventIcon(e, flags, int32_t(i), true);
        if (icon != nullptr) {
            icon->category = category;
            icon->district = district;
            shown += shown.empty() ? e.id : std::string(", ") + e.id;
            ++placed;
        }
    }
    std::printf("front end: world map: screen %d shows %d event icon(s)%s%s\n", int(GetId()), int(placed),
                placed > 0 ? ": " : "", shown.c_str());
    if (counting) {
        // The visit's first count also starts its filter: all career events, or all quick races.
        flow->statsCounted = true;
        flow->filter = career ? 0 : 6;
    }
    // Filtering waits until each icon has its category and the first visit has chosen its filter.
    // OnIconsBuilt comes last so that overrides see the final visibility.
    ApplyFilter();
    OnIconsBuilt();
}

// Adds the icons that suit the current situation: racers and routes during an event, events and
// shops while browsing, and police objects during a pursuit. It removes nothing itself, so icons
// from an earlier refresh must be cleared first or they would appear twice.
void FEWMScreen::RefreshMap()
{
    // The icons are built even without the movie, since the game state is available now. The flag
    // makes Tick send them once the movie is in.
    if (!MoviePresent())
        movieMissed = true;
    if (cursor != nullptr)
        cursor->ApplyAll();
    AddPlayerCarIcon();
    AddRouteMarkerIcons();
    IWorldMapServices& game = WorldMapServices();
    const FEWMFlowState& flow = FEWMFlowOrStatic();
    const uint32_t running = game.RunningEventKey();
    const int32_t t = flow.currentRaceType;
    const bool pursuit = game.PlayerInPursuit();
    bool isMission = false, isChallenge = false, isRace = false;
    if (flow.inEvent) {
        isMission = t == 10;
        isChallenge = t >= 7 && t <= 9;
        isRace = t == 0 || t == 1 || t == 2 || t == 4 || t == 5;
        if (isRace) {
            AddRacerIcons();
            // The recorded route is set up before the endpoints are placed, because
            // ShowEventEndpoints reads routeShown and routeRecord. For race type 4,
            // ShowActiveRoute then replaces it if a navigation route exists; if not, the recorded
            // route stays.
            ShowEventRoute(running);
        }
        // Missions and outruns follow the navigation route.
        if (isMission || t == 4)
            ShowActiveRoute();
        if (running != 0)
            ShowEventEndpoints(running);
    } else if (!pursuit) {
        AddEventIcons();
        AddShopIcons();
    }
    PlaceEventStartMarker(running);
    if (flow.inEvent && isMission)
        AddMissionRacerIcons();
    if (t == 2)
        AddTollboothIcons();
    if ((!flow.inEvent || isRace || isMission || isChallenge) && pursuit) {
        // While the pursuit is cooling down the map shows hiding spots only. Before that it shows
        // pursuit breakers, police units and road blocks.
        const bool coolingDown = game.PursuitCoolingDown();
        AddPursuitAidIcons(coolingDown);
        if (!coolingDown) {
            AddPursuitIcons();
            AddRoadBlockIcons();
        }
    }
}

MoxMapItem* FEWMScreen::AddObjectIcon(const char* symbol, int32_t type, float size, const float position[3],
                                      const float direction[2])
{
    if (position == nullptr)
        return nullptr;
    int32_t id = 0;
    const MapClip clip = CreateChildIcon(symbol, id);
    // The ground point takes the third coordinate as x and the negated first as y, as GroundPoint
    // does. Position (10, 5, 30) becomes (30, -10), and the height is dropped. The direction is
    // already two-dimensional and is passed on unchanged; without one the heading is 0.
    const MapPoint world{position[2], -position[0]};
    const float heading = direction != nullptr ? GetHeadingDegrees({direction[0], direction[1]}) : 0.0f;
    auto* icon = new MoxMapItem(type, clip, world, WorldToScreen(world), {size, size}, heading, 0, 0, true);
    icon->id = id;
    return AddIcon(icon);
}

namespace {
using WMObjectKind = IWorldMapServices::MapObjectKind;
std::vector<IWorldMapServices::MapObject> WMObjectsOf(WMObjectKind kind)
{
    std::vector<IWorldMapServices::MapObject> objects;
    WorldMapServices().MapObjects(kind, objects);
    return objects;
}
} // namespace

void FEWMScreen::AddRacerIcons()
{
    for (const auto& o : WMObjectsOf(WMObjectKind::kRacer))
        AddObjectIcon("mcInEventIconRacerRacing", MapIconType::kRacer, GetIconSize(MapIconType::kPlayerCar), o.position,
                      o.direction);
}

void FEWMScreen::AddMissionRacerIcons()
{
    for (const auto& o : WMObjectsOf(WMObjectKind::kMissionRacer)) {
        const char* symbol = o.role == 1   ? "mcInEventIconRacerAlly"
                             : o.role == 2 ? "mcInEventIconRacerThug"
                             : o.role == 3 ? "mcInEventIconRacerBoss"
                                           : "mcInEventIconRacerRacing";
        // Role 3 has its own size, 26 on map kind 2 and 32 elsewhere. The other roles are drawn at
        // the size of the player's car.
        const float size = o.role == 3 ? (GetMapKind() == 2 ? 26.0f : 32.0f) : GetIconSize(MapIconType::kPlayerCar);
        AddObjectIcon(symbol, MapIconType::kRacer, size, o.position, o.direction);
    }
}

void FEWMScreen::AddPursuitIcons()
{
    for (const auto& o : WMObjectsOf(WMObjectKind::kPursuitCop)) {
        const bool helicopter = o.role == 1;
        const int32_t type = helicopter ? MapIconType::kHelicopter : MapIconType::kPursuitCop;
        AddObjectIcon(helicopter ? "mcInEventIconHelicopter" : "mcInEventIconPursuitCop", type, GetIconSize(type),
                      o.position, o.direction);
    }
}

void FEWMScreen::AddPursuitAidIcons(bool coolingDown)
{
    const int32_t type = coolingDown ? MapIconType::kHidingSpot : MapIconType::kPursuitBreaker;
    for (const auto& o : WMObjectsOf(coolingDown ? WMObjectKind::kHidingSpot : WMObjectKind::kPursuitBreaker))
        AddObjectIcon(coolingDown ? "mcInEventIconHidingSpot" : "mcInEventIconPursuitBreaker", type, GetIconSize(type),
                      o.position, nullptr);
}

void FEWMScreen::AddRoadBlockIcons()
{
    for (const auto& o : WMObjectsOf(WMObjectKind::kRoadBlock)) {
        const bool spikes = o.role == 1;
        const int32_t type = spikes ? MapIconType::kSpikeStrip : MapIconType::kRoadBlock;
        AddObjectIcon(spikes ? "mcInEventIconSpikeStrips" : "mcInEventIconRoadBlock", type, GetIconSize(type), o.position,
                      o.direction);
    }
}

void FEWMScreen::AddShopIcons()
{
    const FEWMFlowState* flow = FEWMCurrentFlow();
    // Shops appear only on map kind 1 in career mode, and a missing flow counts as career.
    if (GetMapKind() != 1 || (flow != nullptr && !flow->careerMode))
        return;
    std::vector<IWorldMapServices::MapShop> shops;
    WorldMapServices().Shops(shops);
    const float size = GetIconSize(MapIconType::kShop);
    for (const IWorldMapServices::MapShop& shop : shops) {
        int32_t index = 0;
        // The shop's number is found by hashing the names "showroom1" to "showroom6" and comparing
        // keys. A key made from "showroom3" gives index 2, which the cursor log prints as shop 3.
        for (int32_t i = 0; i < 6; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "showroom%d", int(i + 1));
            if (shop.key == Attrib::StringToKey(name))
                index = i;
        }
        const MapPoint world = UITrackMapStreamer::MapToWorld({shop.mapX, shop.mapY});
        int32_t id = 0;
        const MapClip clip = CreateChildIcon("mcInEventIconShop", id);
        auto* icon = new MoxMapShopItem(MapIconType::kShop, clip, world, WorldToScreen(world), {size, size}, 0.0f, 0, 0, true);
        icon->id = id;
        icon->shopIndex = index;
        icon->shopKey = shop.key;
        AddIcon(icon);
    }
}

void FEWMScreen::AddTollboothIcons()
{
    for (const auto& o : WMObjectsOf(WMObjectKind::kTollbooth))
        AddObjectIcon("mcInEventIconTollbooth", MapIconType::kTollbooth, GetIconSize(MapIconType::kTollbooth), o.position,
                      o.direction);
}

// Turns route segments into curves and returns their number. A null mesh only counts them. Short
// routes get one curve for each segment, while long ones get one per pair, which halves the
// geometry.
int32_t FEWMScreen::AddRouteCurves(const FERoute& route, FatLineMesh* mesh)
{
    struct Seg {
        FatLineMesh::Point p0, q1, q2, p3;
    };
    auto oriented = [](const FERouteSegment& s) {
        Seg o{{s.points[0], s.points[1]}, {s.points[2], s.points[3]}, {s.points[4], s.points[5]},
              {s.points[6], s.points[7]}};
        // A segment can be stored against the direction of travel, which shows when its second
        // distance is smaller than its first. Reversing all four control points keeps the shape
        // and makes the end of one segment meet the start of the next.
        if (s.distances[1] < s.distances[0])
            o = Seg{o.p3, o.q2, o.q1, o.p0};
        return o;
    };
    const size_t n = route.segments.size();
    int32_t curves = 0;
    if (n < size_t(kLongRouteSegments)) {
        for (const FERouteSegment& s : route.segments) {
            const Seg o = oriented(s);
            if (mesh != nullptr)
                mesh->AddCurve(o.p0, o.q1, o.q2, o.p3, 0.2f);
            ++curves;
        }
        return curves;
    }
    // Long routes: one curve over each pair of segments.
    for (size_t i = 0; i + 1 < n; i += 2) {
        // The joint curve keeps the start and first control point of the first segment, and the
        // second control point and end of the second one. This works only because both segments
        // were put in travel order first.
        const Seg a = oriented(route.segments[i]);
        const Seg b = oriented(route.segments[i + 1]);
        if (mesh != nullptr)
            mesh->AddCurve(a.p0, a.q1, b.q2, b.p3, 0.2f);
        ++curves;
    }
    return curves;
}

void FEWMScreen::ShowEventRoute(uint32_t eventKey)
{
    // The old line is dropped before the lookup, so an event without a recorded route leaves the
    // map with no line rather than the previous one. HideRoute runs before routeShown and
    // routeRecord are set because it clears both.
    routeMesh.reset();
    routeCurves = 0;
    HideRoute();
    const FERoute* route = FERouteTable::Get().Find(eventKey);
    if (route == nullptr || route->segments.empty())
        return;
    routeShown = true;
    routeRecord = route;
    routeMesh = std::make_unique<FatLineMesh>();
    routeCurves = AddRouteCurves(*route, routeMesh.get());
    routeMesh->Build(9.0f); // a line 18 pixels wide
}

void FEWMScreen::ShowActiveRoute()
{
    std::vector<IWorldMapServices::RouteCurve> route;
    WorldMapServices().ActiveRoute(route);
    // An empty navigation route returns before anything is reset, so a route that is already shown
    // remains. A found route replaces it and clears routeRecord, since its curves come from the
    // navigation and not from the route table.
    if (route.empty())
        return;
    routeMesh.reset();
    HideRoute();
    routeMesh = std::make_unique<FatLineMesh>();
    routeCurves = FEWMAddRouteCurves(route, routeMesh.get());
    routeShown = true;
    routeRecord = nullptr;
    routeMesh->Build(9.0f); // a line 18 pixels wide
}

const float* FEWMScreen::GetMapTransform() const
{
    // The base map has no pan or zoom of its own, so it gives the identity matrix. Screens with a
    // moving view override this.
    return kIdentity;
}

namespace {

// The prefix ends with a dot so that a child clip's name can be appended directly, as SheetClip
// and the row loop of the popup do.
constexpr const char* kSheet = "rightMover.mciEventInfoPopup.mci_data_box_mc.";
constexpr uint32_t kStoryHeaderKey = 0x885C6591u;
constexpr uint32_t kNoRecordTextKey = 0xB33CC978u;

std::string SheetClip(const char* child)
{
    return std::string(kSheet) + child;
}

uint32_t KindNameKey(int32_t kind)
{
    // A kind without a name, such as 6, gives 0, and the popup then writes its fixed "UNRECOGNIZED
    // TYPE" header.
    switch (kind) {
    case 0: return 0x5C0E10E5u;
    case 1: return 0xFDD51778u;
    case 2: return 0x2BE8DC4Du;
    case 3: return 0x2F9E420Bu;
    case 4: return 0x531528D2u;
    case 5: return 0x66F4A912u;
    case 7: return 0x8740DC22u;
    case 8: return 0x870EAFA4u;
    case 9: return 0x3B93C616u;
    case 10: return 0x885C6591u;
    case 11: return 0xDC1D5CB7u;
    default: return 0u;
    }
}

struct Badge {
    const char* state;
    uint32_t key;
};

// The hover form's state badge: the first matching rule of the state flags.
bool ChooseBadge(int32_t f, Badge& out)
{
    // The order of the tests sets the priority. Quick-race flags come first, and new wins over
    // master: 0x290 gives STATE_NEW. In career, dominated and completed come before new, so 0x0A
    // gives STATE_CAREER_COMPLETED. Flags that match no rule return false and leave the output
    // unset.
    if (f & 0x40)
        out = {"STATE_QR_PLAYER", 0xAFBF2FD9u};
    else if (f & 0x20)
        out = {"STATE_QR_FRIEND", 0xF97AAE14u};
    else if ((f & 0x10) && (f & 0x80))
        out = {"STATE_NEW", 0xD5DC17F0u};
    else if ((f & 0x10) && (f & 0x200))
        out = {"STATE_MASTER", 0x62DE0452u};
    else if (f & 0x10)
        out = {"STATE_QR_NEUTRAL", 0x24779F62u};
    else if (f & 0x04)
        out = {"STATE_CAREER_DOMINATED", 0xCCCAF37Bu};
    else if (f & 0x02)
        out = {"STATE_CAREER_COMPLETED", 0x68809F63u};
    else if ((f & 0x01) && (f & 0x08))
        out = {"STATE_NEW", 0xD5DC17F0u};
    else if ((f & 0x01) && (f & 0x200))
        out = {"STATE_MASTER", 0x62DE0452u};
    else if (f & 0x01)
        out = {"STATE_CAREER_NEUTRAL", 0xD4947786u};
    else
        return false;
    return true;
}

} // namespace

void FEWMScreen::FormatDataSheetValue(char* buffer, size_t size, const MoxMapEventItem* icon, int32_t code) const
{
    if (buffer == nullptr || size == 0)
        return;
    // The text is emptied before the icon is checked, so a null icon gives an empty string and not
    // old buffer content.
    buffer[0] = '\0';
    if (icon == nullptr)
        return;
    switch (code) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9: {
        IWorldMapServices& game = WorldMapServices();
        float value = 0.0f;
        // Missing map data or a failed lookup reads as 0, which then goes through the same
        // formatting as a real value. Code 8 is printed as a plain number, 4 and 9 as cash, and 2,
        // 3, 6 and 7 as times.
        if (!game.HasMapData() || !game.SheetNumber(icon->eventKey, code, value))
            value = 0.0f;
        if (code == 8) {
            FEFormatStringN(buffer, size, "{0:f.0}", double(value));
        } else if (code == 4 || code == 9) {
            double cash = value;
            // A completed or dominated event pays its reward again, scaled.
            if (code == 4 && (IsEventCompleted(icon->eventKey) || HasAttemptFlag(icon->eventKey, 8)))
                cash *= double(game.RepeatCashFactor());
            FormatSheetCash(buffer, size, cash);
        } else {
            FormatSheetTime(buffer, size, value);
        }
        return;
    }
    case 12: std::snprintf(buffer, size, "%s", icon->ownTimeText); return;
    case 13: std::snprintf(buffer, size, "%s", icon->recordTimeText); return;
    case 14: std::snprintf(buffer, size, "%s", icon->recordHolder); return;
    default:
        // Codes 0, 1, 5, 10 and 11 get finished text from the service, and a failed call is turned
        // back into an empty string. Codes outside the known range keep the empty string. The last
        // byte is set to zero so that the text ends within the buffer.
        if (code >= 0 && code <= 11 && !WorldMapServices().SheetValue(icon->eventKey, code, buffer, size))
            buffer[0] = '\0';
        buffer[size - 1] = '\0';
        return;
    }
}

void FEWMScreen::FormatSheetTime(char* buffer, size_t size, float seconds)
{
    if (buffer == nullptr || size == 0)
        return;
    // Ticks of 1/4000 s, kept within the timer's range (a bad value reads as 0).
    double ticks = double(seconds) * 4000.0 + 0.5;
    // A NaN is the only value that differs from itself, so this comparison catches it. The clamp
    // keeps the number inside a 32-bit integer, as converting a larger double would be undefined.
    // For example, 1.5 seconds gives 6000.5 and is cut to 6000 ticks.
    ticks = ticks == ticks ? std::clamp(ticks, -2.0e9, 2.0e9) : 0.0;
    char text[Timer::kTimeTextSize + 2] = {};
    Timer(int32_t(ticks)).PrintToString(text, seconds >= 60.0f ? 16 : 80);
    if (text[0] == '\0')
        FEFormatStringN(buffer, size, "{0:d}", 0);
    else
        std::snprintf(buffer, size, "%s", text);
}

void FEWMScreen::FormatSheetCash(char* buffer, size_t size, double value)
{
    constexpr uint32_t kCashFormatKey = 0x1AC20237u;
    // The currency layout comes from the localised text, and without that entry the value is
    // printed as a bare number with no decimals.
    const char* format = FELocalizer::FindString(kCashFormatKey);
    FEFormatStringN(buffer, size, format != nullptr ? format : "{0:f.0}", value);
}

// Fills and shows the data sheet of an event. The hover form shows just a state badge, while the
// open form shows the value rows, or a description for story events. An x of 0 or more also moves
// the sheet, and a negative x leaves it in place for refreshes. dataSheetOpen records that the
// sheet is visible, dataSheetShown that it is in its hover form.
void FEWMScreen::ShowEventInfoPopup(MoxMapEventItem* icon, bool hover, float x)
{
    if (icon == nullptr)
        return;
    IWorldMapServices& game = WorldMapServices();
    const FEWMFlowState* flow = FEWMCurrentFlow();
    const bool career = flow == nullptr || flow->careerMode;
    const int32_t sentBefore = textsSent, takenBefore = textsTaken;
    int32_t rowCount = 0;
    const int32_t* rows = career ? icon->GetSheetRowsCareer(rowCount) : icon->GetSheetRowsQuickRace(rowCount);
    const bool story = (icon->stateFlags & 0x100) != 0;
    SetClipVisible(SheetClip("mciTlogo").c_str(), story);

    char title[128] = {};
    if (game.HasMapData()) {
        const char* id = game.EventId(icon->eventKey);
        if (id == nullptr) {
            std::snprintf(title, sizeof title, "%s", "NO EVENT ID");
        } else {
            char name[64];
            std::snprintf(name, sizeof name, "Event_Name_%s", id);
            std::snprintf(title, sizeof title, "%s", FELocalizer::GetString(bStringHash(name)));
        }
    }
    SetClipText(SheetClip("title_text").c_str(), title);
    const uint32_t kindKey = story ? kStoryHeaderKey : KindNameKey(icon->GetKind());
    SetClipText(SheetClip("header_text").c_str(), kindKey != 0 ? FELocalizer::GetString(kindKey) : "UNRECOGNIZED TYPE");

    int32_t shownRows = rowCount;
    const char* noRecord = FELocalizer::GetString(kNoRecordTextKey);
    for (int32_t i = 0; i < rowCount && rows != nullptr; ++i) {
        char clip[96], value[128];
        std::snprintf(clip, sizeof clip, "%sdata_header_%d", kSheet, int(i + 1));
        SetClipText(clip, GetDataSheetLabel(rows[i]));
        FormatDataSheetValue(value, sizeof value, icon, rows[i]);
        std::snprintf(clip, sizeof clip, "%sdata_text_%d", kSheet, int(i + 1));
        SetClipText(clip, value);
        // A record row that only holds the "no record" text lowers the row count sent to the
        // movie. Its label and value are written anyway.
        if (rows[i] == 13 && std::strcmp(value, noRecord) == 0)
            --shownRows;
    }

    const std::string badgeClip = SheetClip("icon_color");
    const char* badgeState = nullptr;
    if (hover) {
        dataSheetShown = true;
        Badge badge{};
        if (ChooseBadge(icon->stateFlags, badge)) {
            badgeState = badge.state;
            CallScreenFunction("GotoAndPlayOrStop", nullptr, 0, 3, badgeClip.c_str(), badge.state, "stop");
            SetClipVisible(badgeClip.c_str(), true);
            // The badge text reuses the first row's label, so this has to come after the row loop,
            // which writes the same field. The row's value field is hidden near the end for the
            // same reason.
            SetClipText(SheetClip("data_header_1").c_str(), FELocalizer::GetString(badge.key));
            shownRows = 1;
        } else {
            shownRows = 0;
            SetClipVisible(badgeClip.c_str(), false);
        }
    } else {
        dataSheetShown = false;
        SetClipVisible(badgeClip.c_str(), false);
    }
    if (x >= 0.0f) {
        char a[32];
        std::snprintf(a, sizeof a, "%.6f", double(x + 130.0f));
        CallScreenFunction("ChangeMCPosition", nullptr, 0, 3, "rightMover.mciEventInfoPopup", a, "340.000000");
    }
    // Story events in open form replace the rows with their description. The other cases clear the
    // description first, so that text from a story event shown earlier does not remain.
    if (!hover && story) {
        CallScreenFunction("SetEventInfoMissionView", nullptr, 0, 1, GetStoryDescription(game.EventId(icon->eventKey)));
    } else {
        SetClipText(SheetClip("mission_desc").c_str(), "");
        char count[16];
        std::snprintf(count, sizeof count, "%d", int(shownRows));
        CallScreenFunction("SetEventInfoNumRows", nullptr, 0, 1, count);
    }
    // A key of 0 hides the hint's clip and sends no text. The x hint is present in hover form and
    // for quick-race events that are not story events; the a hint is present in each case and
    // differs only by mode.
    uint32_t xHint = 0, aHint = 0;
    if (hover)
        xHint = 0xB60D6E2Du;
    else if (!career && !story)
        xHint = 0xE1C053BCu;
    aHint = career ? 0x1B3A5C43u : 0x3FC32947u;
    for (int hint = 0; hint < 2; ++hint) {
        const uint32_t key = hint == 0 ? xHint : aHint;
        const std::string clip = SheetClip(hint == 0 ? "help_x_mc" : "help_a_mc");
        SetClipVisible(clip.c_str(), key != 0);
        if (key != 0)
            SetClipText((clip + (hint == 0 ? ".helptext_x" : ".helptext_a")).c_str(), FELocalizer::GetString(key));
    }
    // Sound and visibility are sent only on the change from closed to open, so moving to another
    // icon or refreshing the values does not repeat them.
    const bool opening = !dataSheetOpen;
    if (opening) {
        PlayMapSound("MAP_DATASHEET_IN");
        CallScreenFunction("SetEventInfoVisibility", nullptr, 0, 1, "true");
        dataSheetOpen = true;
    }
    if (hover)
        SetClipVisible(SheetClip("data_text_1").c_str(), false);
    // Said when the sheet opens or moves beside an icon (a refresh in place says nothing).
    if (opening || x >= 0.0f) {
        const char* id = game.EventId(icon->eventKey);
        char where[48] = "";
        if (x >= 0.0f)
            std::snprintf(where, sizeof where, " at x %.0f", double(x + 130.0f));
        std::printf("front end: world map: data sheet of %s, %s form (%s%s%d row(s))%s on screen %d\n",
                    id != nullptr ? id : "?", hover ? "hover" : "open", badgeState != nullptr ? badgeState : "",
                    badgeState != nullptr ? ", " : "", int(shownRows), where, int(GetId()));
        if (textsTaken > takenBefore)
            std::printf("front end: world map: the movie's data sheet holds %d of its %d text(s) on screen %d\n",
                        int(textsTaken - takenBefore), int(textsSent - sentBefore), int(GetId()));
    }
}

void FEWMScreen::RefreshEventInfoPopup(MoxMapEventItem* icon)
{
    // Uses the stored form and a negative x, so the sheet keeps its form and position. A closed
    // sheet is not opened by a refresh.
    if (dataSheetOpen)
        ShowEventInfoPopup(icon, dataSheetShown, -1.0f);
}

void FEWMScreen::HideEventInfo()
{
    CallScreenFunction("SetEventInfoVisibility", nullptr, 0, 1, "false");
    // Both flags are reset so that the next popup counts as an opening and sends its sound and
    // visibility again.
    dataSheetShown = dataSheetOpen = false;
}

MapPoint FEWMScreen::GetEventInfoXY()
{
    // The answer buffer starts zeroed, so if the movie writes nothing the parser receives an empty
    // string.
    char answer[64] = {};
    CallScreenFunction("GetEventInfoXY", answer, sizeof answer, 0);
    MapPoint p;
    ParseEventInfoXY(answer, p.x, p.y);
    return p;
}

bool FEWMItemSelectedAnimationDone()
{
    FEManager* root = FEManager::Get();
    if (root == nullptr)
        return true;
    // The command goes to the manager's active child if there is one, otherwise to the manager
    // itself. With no manager there is nothing to notify, and the result is still true.
    FEStateManager* child = root->GetChild();
    (child != nullptr ? child : static_cast<FEStateManager*>(root))->SendCommand(0);
    return true;
}

int32_t FEWMNextFilter(int32_t filter, bool careerMode, int32_t direction)
{
    if (careerMode) {
        // Career mode cycles through filters 0 to 5, and adding 5 modulo 6 steps back by one
        // without going negative. From 0 the previous filter is 5. A filter outside the range is
        // treated as 0, so next from 9 gives 1.
        const int32_t f = filter >= 0 && filter <= 5 ? filter : 0;
        return direction == 1 ? (f + 1) % 6 : (f + 5) % 6;
    }
    // Quick race follows a fixed ring that starts at 6: next from 6 is 3, next from 14 is 6, and
    // previous from 6 is 14. Filters 0 to 2 are not in the ring and lead back to 6. Any direction
    // other than 1 means previous.
    static constexpr int32_t kRing[12] = {6, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int32_t i = 0; i < 12; ++i)
        if (kRing[i] == filter)
            return kRing[direction == 1 ? (i + 1) % 12 : (i + 11) % 12];
    return 6;
}

void FEWMCycleFilter(int32_t direction)
{
    const FEWMFlowState* live = FEWMCurrentFlow();
    FEWMFlowState& flow = FEWMFlowOrStatic();
    // The filter is stored once in the shared flow state, and then screens 79 and 80 are told to
    // read it again. A screen that is not found, or is not a map screen, gives null in the cast
    // and is skipped.
    flow.filter = FEWMNextFilter(flow.filter, live == nullptr || live->careerMode, direction);
    for (int32_t id : {79, 80})
        if (auto* screen = dynamic_cast<FEWMScreen*>(FEScreenManager::Get().FindScreen(id)))
            screen->RefreshFilterDisplay();
}

} // namespace FE
