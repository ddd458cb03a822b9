#pragma once
// FE::FEWMScreen: the base of the two world-map screens (district view, world view). It owns the
// map cursor and its pad and mouse input, the icon list with highlighting and snapping, the icon
// filter, the event icons built from the hub's event list, and the route line of an event. Points
// live as world ground points (a 3-D position (x, y, z) is the ground point (z, -x)), map pixels
// and screen pixels of the 1280 x 720 (or 960 x 720) virtual screen; the conversion between world
// and screen is the subclass's (the base leaves points unchanged).
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/worldmap/MoxMapItem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ActionQueue;
class FatLineMesh;
struct FERoute;

namespace FE {

struct FEWMEvent;

class FEWMScreen : public MoxMenuScreen {
public:
    static constexpr float kSnapDistance = 25.0f;
    static constexpr float kCursorSpeed = 480.0f;  // pixels per second at full stick
    static constexpr float kMouseSpeed = 40.0f;    // pixels per second per count
    static constexpr float kCursorMargin = 60.0f;
    static constexpr float kCursorBottom = 720.0f - 150.0f;
    static constexpr int32_t kLongRouteSegments = 351;

    FEWMScreen(int32_t screenId, const char* movieName);
    ~FEWMScreen() override;

    void RegisterScreenCommands() override;
    // A pushed screen's movie comes in some frames after the push. The map keeps none of what it
    // sent before then (what it sends depends on the movie's answers): a refresh notes whether the
    // movie was there; while it was not, each tick asks again, and once it answers the screen
    // sends its state again (OnMovieArrived).
    void Tick() override;
    virtual void OnMovieArrived();
    // The screen's movie object answers calls.
    bool MoviePresent();
    // Text to a clip: '^' and the text through "ChangeMCText"; visibility through
    // "ChangeMCVisibility". Both are calls, not queued messages. Every text sent counts in
    // `TextsSent`, and in `TextsTaken` when the movie answered that a field of its own holds it
    // (so a fill can say how much of it the movie shows).
    void SetClipText(const char* clip, const char* text);
    int32_t TextsSent() const { return textsSent; }
    int32_t TextsTaken() const { return textsTaken; }
    void SetClipVisible(const char* clip, bool visible);

    virtual void UpdateFrame(float frameSeconds);
    virtual void RefreshMap();
    virtual void ShowRouteIcons(bool show);
    virtual void PlaceCursorAtWorld(MapPoint world);
    virtual void HideRoute();
    // The navigation route's line, while the navigation holds a route (missions and outruns).
    void ShowActiveRoute();
    virtual void RefreshFilterDisplay() { ApplyFilter(); }
    virtual int32_t GetMapKind() const { return 0; }
    virtual void UpdateRouteTransform() {}
    virtual void OnZoomOutStart() {}
    virtual void OnZoomOutStop() {}
    virtual void OnZoomInStart() {}
    virtual void OnZoomInStop() {}
    virtual void LayoutMap() {}
    virtual void OnIconLeave(MoxMapItem* icon);
    virtual void OnIconEnter(MoxMapItem* icon);
    virtual void UpdateCursor();
    virtual void UpdateZoomInput();
    virtual void MoveCursor(MapPoint velocity);
    virtual bool Zoom(float amount) { (void)amount; return false; }
    virtual void SnapCursorToIcon();
    virtual MapPoint WorldToScreen(MapPoint world) const { return world; }
    virtual float GetHeadingDegrees(MapPoint direction) const { (void)direction; return 0.0f; }
    virtual MapPoint ScreenToWorld(MapPoint screen) const { return screen; }
    virtual void AddPlayerCarIcon();
    virtual void AddEventIcons();
    // The icons of a running event and of a pursuit: the race's racers, the mission's racers by
    // role, the pursuing police (helicopters apart), hiding spots (while cooling down) or pursuit
    // breakers, road blocks (spike strips apart) and tollbooths. Each asks the game for its
    // objects and makes one clip icon per object.
    virtual void AddRacerIcons();
    virtual void AddMissionRacerIcons();
    virtual void AddPursuitIcons();
    virtual void AddPursuitAidIcons(bool coolingDown);
    virtual void AddRoadBlockIcons();
    virtual void AddTollboothIcons();
    // The career's shops, on the district view in career mode only; each shop icon knows its
    // index (0-5: "showroom1" to "showroom6", else 0) and key.
    virtual void AddShopIcons();
    virtual float GetIconSize(int32_t type) const { return GetMapIconSize(GetMapKind(), type); }
    virtual void OnIconsBuilt() {}
    virtual void OnCursorMoved(MapPoint from, MapPoint to);
    virtual void ShowEventRoute(uint32_t eventKey);
    // The four route markers (start line, finish line, first and next waypoint), hidden at the
    // origin; made once, on the first marker placed.
    virtual void AddRouteMarkerIcons();
    // Places the first waypoint on the event's start (the next waypoint on the running mission's
    // objective) and shows it; nothing without a start.
    virtual void PlaceEventStartMarker(uint32_t eventKey);
    virtual const float* GetMapTransform() const;

    // Non-virtual operations.
    void PlaceCursorAtWorldNoSnap(MapPoint world);
    void DisableInput();
    bool IsEventHighlighted() const;
    MapPoint FindPlayerCarPoint() const;
    void SetScreenVisible(bool visible);
    void CallNoArgs(const char* name);
    void ApplyFilter();
    // The start line of an outrun or highway battle at its start (the route's, else the event's);
    // the start line of other kinds and the finish line hidden. A route-based race (sprint,
    // circuit, checkpoint) changes nothing unless its route is shown.
    void ShowEventEndpoints(uint32_t eventKey);
    void RemoveAllIcons();
    bool IsNewEvent(uint32_t key) const;
    void LoadAttemptedEvents();
    bool IsEventCompleted(uint32_t key) const;
    bool HasAttemptFlag(uint32_t key, int32_t mask) const;
    // Adds one event icon for a kept event of the hub's list (index `listIndex`); null when the
    // event has no map point or no icon class.
    MoxMapEventItem* AddEventIcon(const FEWMEvent& event, int32_t flags, int32_t listIndex, bool highlightNew);

    // The event data sheet beside an icon: the hover form (the state badge alone) or the open form
    // (the rows, or a story event's description); `x` < 0 leaves the sheet where it is.
    void ShowEventInfoPopup(MoxMapEventItem* icon, bool hover, float x);
    void RefreshEventInfoPopup(MoxMapEventItem* icon);
    void HideEventInfo();
    // The sheet's point as the movie reports it, less (130, 160); (250, 100) when it does not.
    MapPoint GetEventInfoXY();
    // The value text of a row for an icon (empty without an icon).
    void FormatDataSheetValue(char* buffer, size_t size, const MoxMapEventItem* icon, int32_t code) const;
    // A race time of `seconds` as the data sheet shows it ("0" when the formatter gives nothing).
    static void FormatSheetTime(char* buffer, size_t size, float seconds);
    // A cash amount in the localised cash format.
    static void FormatSheetCash(char* buffer, size_t size, double value);

    // Plays a world-map sound unless the map's sounds are off or its group is muted for a bulk
    // refresh.
    void PlayMapSound(const char* name);
    bool muteDatasheetSounds = false;
    bool muteEventOver = false;

    // The filter's verdict on an event icon (filters 0-14; other values hide every event icon).
    static bool FilterShows(int32_t filter, int32_t category, int32_t kind, int32_t stateFlags);
    // The player's level band: true when `eventLevel` - floor(careerLevel) lies in [bound, 0].
    static bool InLevelBand(int32_t eventLevel, float careerLevel);
    // Makes a clip icon of a library symbol at a world position (its ground point) facing a
    // direction; null without a position.
    MoxMapItem* AddObjectIcon(const char* symbol, int32_t type, float size, const float position[3],
                              const float direction[2]);
    // Adds the route's curves to the mesh (when given) and returns how many were added.
    static int32_t AddRouteCurves(const FERoute& route, FatLineMesh* mesh);
    // The clip name "mciEventIconHolder.<name>" of the next clip icon, made by "CreateChildIcon".
    MapClip CreateChildIcon(const char* symbol, int32_t& idOut);

    const std::vector<MoxMapItem*>& Icons() const { return icons; }
    // Takes ownership of an icon (appended to the list).
    MoxMapItem* AddIcon(MoxMapItem* icon);
    // Hides an icon of the list, unlinks and deletes it; every pointer to it is cleared.
    void RemoveIcon(MoxMapItem* icon);
    MoxMapItem* Cursor() const { return cursor; }
    ActionQueue* Input() const { return input; }
    bool IsNarrow() const { return screenWidth < 1280.0f; }
    // The point lies in the cursor's box (60 pixels inside the sides and top, 150 above the bottom).
    bool InCursorBox(MapPoint screen) const;
    int32_t RouteCurveCount() const { return routeCurves; }

    MoxMapItem* startMarker = nullptr;
    MoxMapItem* finishMarker = nullptr;
    MoxMapItem* waypointFirst = nullptr;
    MoxMapItem* waypointNext = nullptr;
    int32_t inputMode = 1;
    MapPoint cursorVelocity;
    float zoomInput = 0.0f;
    MoxMapItem* highlighted = nullptr;
    float hoverDelay = 0.0f;
    int32_t nextIconId = 0;
    bool populated = false;
    bool routeShown = false;
    const FERoute* routeRecord = nullptr;
    bool markersVisible = true;
    int32_t cursorStateRequest = -1;
    bool inputEnabled = true;
    std::map<uint32_t, int32_t> attempts;
    std::vector<uint32_t> newEvents;
    bool selected = false;
    MoxMapItem* selectedIcon = nullptr;
    float newBounds[4] = {16000.0f, -16000.0f, -16000.0f, 16000.0f}; // min x, max y, max x, min y
    bool hasNewEvents = false;
    bool dataSheetShown = false, dataSheetOpen = false;
    bool padHolds[2] = {}, mouseHolds[2] = {}; // x, y
    float screenWidth = 1280.0f;

protected:
    float frameTime = 0.0f;

private:
    MoxMapItem* cursor = nullptr;
    ActionQueue* input = nullptr;
    std::vector<MoxMapItem*> icons;
    std::unique_ptr<FatLineMesh> routeMesh;
    int32_t routeCurves = 0;
    int32_t textsSent = 0, textsTaken = 0;
    bool movieMissed = false; // a refresh ran before the movie came in
    std::map<int32_t, std::string> clipSymbols; // library symbol of each clip icon, by id
    int32_t shownState = -1; // the last SetScreenVisible (-1 none)
};

// Steps the map's filter (the live flow's, else the static one) to the next (1) or previous
// filter of its mode's ring, then both map screens refresh their filter display. Career mode:
// 0-5; quick-race mode: 6, 3, 4, 5, 7, 8, ..., 14 (a filter outside the ring goes to 6).
void FEWMCycleFilter(int32_t direction);
// The filter that step leads to.
int32_t FEWMNextFilter(int32_t filter, bool careerMode, int32_t direction);

// The native "ItemSelectedAnimationDone" the map movie calls when its selection animation ends:
// command 0 to the root front-end manager's child flow (else to the root); returns true.
bool FEWMItemSelectedAnimationDone();

} // namespace FE
