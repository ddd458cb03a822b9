#pragma once
// FE::MoxMapItem: one marker of the world map, mirroring one clip of its screen's movie. The clip
// commands find the owning screen on the screen stack by id and call its movie's functions with the
// clip path first; a screen that has gone makes them do nothing. Event icons
// (FE::MoxMapEventItem) carry the event's state flags, category word and list index, and each
// event kind reports its race type and the rows of its data sheet.
#include <cstdint>

namespace FE {

// Icon types (one bit per icon).
namespace MapIconType {
inline constexpr int32_t kEvent = 1, kCursor = 2, kPlayerCar = 4, kRacer = 8, kStartLine = 16,
                         kFinishLine = 32, kPursuitCop = 64, kHelicopter = 128, kTollbooth = 256,
                         kRoadBlock = 512, kSpikeStrip = 1024, kHidingSpot = 2048,
                         kPursuitBreaker = 4096, kWaypoint = 8192, kShop = 0x4000;
}

struct MapClip {
    int32_t screenId = 0;
    char path[128] = {};
};

struct MapPoint {
    float x = 0.0f, y = 0.0f;
};

// Calls movie function `name` of the clip's screen with the clip path followed by `args`; false
// when the screen is no longer on the stack (or has no movie).
bool MapClipCall(const MapClip& clip, const char* name, int32_t count, const char* const* args);

// Labels of state and kind (null: no state flag, so no call).
const char* MapStateLabel(int32_t stateFlags);
// "HOT_CAR" for a story event (flag 0x100), else the kind's label; "" for kinds without one.
const char* MapKindLabel(int32_t stateFlags, int32_t kind);

class MoxMapItem {
public:
    MoxMapItem(int32_t type, const MapClip& clip, MapPoint world, MapPoint screen, MapPoint size,
               float rotation, int32_t userA, int32_t userB, bool visible);
    virtual ~MoxMapItem() = default;
    MoxMapItem(const MoxMapItem&) = delete;
    MoxMapItem& operator=(const MoxMapItem&) = delete;

    virtual void Show() { SetVisible(true); }
    virtual void Hide() { SetVisible(false); }

    // Clip commands ("ChangeMCPosition" and kin); each stores what the table of the map view says.
    void SetScreenPosition(float x, float y);
    void SetSize(float w, float h);
    void SetScale(float sx, float sy);
    void SetRotation(float degrees);
    void SetDepth(int32_t depth);
    void PlayLabel(const char* label, bool stop);
    void SetVisible(bool on);
    void SetStoryIndicator(bool on);
    void SetUnlockedIndicator(bool on);
    void PlayStateLabel();
    void PlayKindLabel();
    // Stores the state flags, sets both indicators and plays the state and kind labels.
    void SetFlags(int32_t flags);
    // Re-sends position, size, rotation and visibility (and scale 60 for event and shop icons).
    void ApplyAll();
    // The screen point lies on the virtual screen (narrow screens carry a 160-pixel x offset).
    bool IsOnScreen(float screenWidth) const;

    // The kind of an event icon, -1 for other icons.
    virtual int32_t Kind() const { return -1; }

    MapClip clip;
    MapPoint worldPoint;
    MapPoint screenPoint;
    MapPoint size;
    float rotation = 0.0f;
    bool visible = true;
    bool enabled = true;
    int32_t id = 0;
    int32_t type = 0;
    int32_t userA = 0, userB = 0;
    int32_t stateFlags = 0; // kept here so every icon answers the label queries

private:
    bool Call(const char* name, int32_t count, const char* const* args);
};

class MoxMapEventItem : public MoxMapItem {
public:
    MoxMapEventItem(const MapClip& clip, MapPoint world, MapPoint screen, MapPoint size, float rotation,
                    bool visible, int32_t listIndex, uint32_t eventKey);

    virtual int32_t GetKind() const = 0;
    int32_t Kind() const override { return GetKind(); }
    // Data-sheet row codes on the career map (A) and the quick-race map (B).
    virtual const int32_t* GetSheetRowsCareer(int32_t& count) const { count = 0; return nullptr; }
    virtual const int32_t* GetSheetRowsQuickRace(int32_t& count) const { count = 0; return nullptr; }
    virtual bool HasRoute() const = 0;

    int32_t category = 0;
    int32_t district = 0;
    int32_t listIndex = 0;
    uint32_t eventKey = 0;
    int32_t missionValue = 0;
    bool ranked = false;
    char recordTimeText[32] = {};
    char ownTimeText[32] = {};
    char recordHolder[32] = {};
    bool holderIsPlayer = false;
};

// One class per event kind: its race type, its two row lists and whether it has a route.
template <int32_t KindValue>
class MoxMapKindEvent final : public MoxMapEventItem {
public:
    using MoxMapEventItem::MoxMapEventItem;
    int32_t GetKind() const override { return KindValue; }
    const int32_t* GetSheetRowsCareer(int32_t& count) const override;
    const int32_t* GetSheetRowsQuickRace(int32_t& count) const override;
    bool HasRoute() const override { return KindValue == 0 || KindValue == 1 || KindValue == 2; }
};
using MoxMapItem_SprintEvent = MoxMapKindEvent<0>;
using MoxMapItem_CircuitEvent = MoxMapKindEvent<1>;
using MoxMapItem_CheckpointEvent = MoxMapKindEvent<2>;
using MoxMapItem_OutrunEvent = MoxMapKindEvent<4>;
using MoxMapItem_HighwayBattleEvent = MoxMapKindEvent<5>;
using MoxMapItem_CostToStateEvent = MoxMapKindEvent<7>;
using MoxMapItem_CopTakeoutEvent = MoxMapKindEvent<8>;
using MoxMapItem_EscapeEvent = MoxMapKindEvent<9>;
using MoxMapItem_NarrativeEvent = MoxMapKindEvent<10>;

class MoxMapShopItem final : public MoxMapItem {
public:
    using MoxMapItem::MoxMapItem;
    int32_t shopIndex = 0;
    uint32_t shopKey = 0;
};

// The event icon of a kind (0-2, 4, 5, 7-10); null for any other kind.
MoxMapEventItem* CreateEventIcon(int32_t kind, const MapClip& clip, MapPoint world, MapPoint screen, MapPoint size,
                                 float rotation, bool visible, int32_t listIndex, uint32_t eventKey);

// The square size of an icon type on a map kind (1 district view, 2 world view).
float GetMapIconSize(int32_t mapKind, int32_t type);

} // namespace FE
