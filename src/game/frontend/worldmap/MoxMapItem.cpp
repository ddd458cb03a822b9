/*
 * Turns the state of a map marker into calls on its screen's movie. Setters that have a matching
 * member store the value first and then send it as text, so the icon keeps its state even when its
 * screen is not found, and ApplyAll can send position, size, rotation and visibility again. The
 * constructor ends with ApplyAll; the labels and indicators wait for SetFlags. Event icons differ
 * by kind only in the template argument, which picks a row of one table for the data sheet and a
 * label for the clip.
 */
#include "game/frontend/worldmap/MoxMapItem.h"

#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdio>
#include <cstring>

namespace FE {

namespace {

constexpr uint32_t kNoRecordKey = 0xB33CC978u;

// Movie arguments travel as strings, so 48 is sent as "48.000000". The size limit cuts text longer
// than 31 characters instead of overrunning the buffer.
void FormatFloat(char (&out)[32], float v)
{
    std::snprintf(out, sizeof out, "%.6f", double(v));
}

// The buffer fits the longest case used here: a 127-character clip path, the dot and
// "unlocked_indicator" make 146 characters plus the terminator.
void JoinPath(char (&out)[160], const char* clip, const char* child)
{
    std::snprintf(out, sizeof out, "%s.%s", clip, child);
}

} // namespace

// The limit of 8 arguments comes from the array of nine, whose first slot holds the clip path. The
// screen is looked up by id on each call rather than kept as a pointer, since it may have left the
// stack in the meantime.
bool MapClipCall(const MapClip& clip, const char* name, int32_t count, const char* const* args)
{
    MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(clip.screenId);
    if (screen == nullptr || count < 0 || count > 8)
        return false;
    const char* all[9] = {clip.path};
    for (int32_t i = 0; i < count; ++i)
        all[i + 1] = args[i];
    return screen->CallScreenFunctionV(name, nullptr, 0, count + 1, all);
}

// The first match wins, so the order of the tests is the priority: quick-race flags come before
// career flags, and dominated before completed. Flags 0x42 give "STATE_QR_PLAYER", and 0x06 give
// "STATE_CAREER_DOMINATED".
const char* MapStateLabel(int32_t flags)
{
    if (flags & 0x40)
        return "STATE_QR_PLAYER";
    if (flags & 0x20)
        return "STATE_QR_FRIEND";
    if (flags & 0x10)
        return "STATE_QR_NEUTRAL";
    if (flags & 0x04)
        return "STATE_CAREER_DOMINATED";
    if (flags & 0x02)
        return "STATE_CAREER_COMPLETED";
    if (flags & 0x01)
        return "STATE_CAREER_NEUTRAL";
    return nullptr;
}

// Flag 0x100 hides the kind altogether. Kinds 3, 6 and 10, and the -1 of icons that are not
// events, end in the empty label.
const char* MapKindLabel(int32_t flags, int32_t kind)
{
    if (flags & 0x100)
        return "HOT_CAR";
    switch (kind) {
    case 0: return "SPRINT";
    case 1: return "CIRCUIT";
    case 2: return "CHECKPOINT";
    case 4: return "OUTRUN";
    case 5: return "HIGHWAY";
    case 7: return "COST_TO_STATE";
    case 8: return "COP_TAKEOUT";
    case 9: return "ESCAPE";
    default: return "";
    }
}

MoxMapItem::MoxMapItem(int32_t type_, const MapClip& clip_, MapPoint world, MapPoint screen, MapPoint size_,
                       float rotation_, int32_t userA_, int32_t userB_, bool visible_)
    : clip(clip_), worldPoint(world), screenPoint(screen), size(size_), rotation(rotation_), visible(visible_),
      type(type_), userA(userA_), userB(userB_)
{
    // The path may arrive filled to its last byte, and everything below reads it as a C string, so
    // it is terminated before ApplyAll sends it.
    clip.path[sizeof clip.path - 1] = '\0';
    ApplyAll();
}

// Unlike MapClipCall, this adds no path: the caller puts it in args[0]. That lets the indicator
// and kind-label methods address a child clip instead of the icon's own.
bool MoxMapItem::Call(const char* name, int32_t count, const char* const* args)
{
    MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(clip.screenId);
    if (screen == nullptr)
        return false;
    return screen->CallScreenFunctionV(name, nullptr, 0, count, args);
}

void MoxMapItem::SetScreenPosition(float x, float y)
{
    screenPoint = {x, y};
    char a[32], b[32];
    FormatFloat(a, x);
    FormatFloat(b, y);
    const char* args[] = {clip.path, a, b};
    Call("ChangeMCPosition", 3, args);
}

void MoxMapItem::SetSize(float w, float h)
{
    size = {w, h};
    char a[32], b[32];
    FormatFloat(a, w);
    FormatFloat(b, h);
    const char* args[] = {clip.path, a, b};
    Call("ChangeMCSize", 3, args);
}

// The scale is not kept in a member, so ApplyAll cannot restore it; event and shop icons go back
// to 60 there. The depth set below is not kept either.
void MoxMapItem::SetScale(float sx, float sy)
{
    char a[32], b[32];
    FormatFloat(a, sx);
    FormatFloat(b, sy);
    const char* args[] = {clip.path, a, b};
    Call("ChangeMCScale", 3, args);
}

void MoxMapItem::SetRotation(float degrees)
{
    rotation = degrees;
    char a[32];
    FormatFloat(a, degrees);
    const char* args[] = {clip.path, a};
    Call("ChangeMCRotation", 2, args);
}

void MoxMapItem::SetDepth(int32_t depth)
{
    char a[32];
    std::snprintf(a, sizeof a, "%d", int(depth));
    const char* args[] = {clip.path, a};
    Call("ChangeMCDepth", 2, args);
}

void MoxMapItem::PlayLabel(const char* label, bool stop)
{
    const char* args[] = {clip.path, label != nullptr ? label : "", stop ? "stop" : "play"};
    Call("GotoAndPlayOrStop", 3, args);
}

// `visible` keeps what was asked for, while `enabled` decides whether it shows: with `enabled`
// false, SetVisible(true) stores true but sends "false". Changing `enabled` sends nothing by
// itself, so SetVisible or ApplyAll has to follow.
void MoxMapItem::SetVisible(bool on)
{
    visible = on;
    const char* args[] = {clip.path, on && enabled ? "true" : "false"};
    Call("ChangeMCVisibility", 2, args);
}

void MoxMapItem::SetStoryIndicator(bool on)
{
    char path[160];
    JoinPath(path, clip.path, "story_indicator");
    const char* args[] = {path, on ? "true" : "false"};
    Call("ChangeMCVisibility", 2, args);
}

void MoxMapItem::SetUnlockedIndicator(bool on)
{
    char path[160];
    JoinPath(path, clip.path, "unlocked_indicator");
    const char* args[] = {path, on ? "true" : "false"};
    Call("ChangeMCVisibility", 2, args);
}

// With no state flag set nothing is sent, so the clip stays on the label it played last.
void MoxMapItem::PlayStateLabel()
{
    const char* label = MapStateLabel(stateFlags);
    if (label == nullptr)
        return;
    const char* args[] = {clip.path, label, "play"};
    Call("GotoAndPlayOrStop", 3, args);
}

// Kind() is virtual and resolves to the real kind only once the icon is fully constructed, so this
// must not be called from a base constructor. The label goes to the child clip "icons_all", which
// stops on it, whereas the state label plays on.
void MoxMapItem::PlayKindLabel()
{
    char path[160];
    JoinPath(path, clip.path, "icons_all");
    const char* args[] = {path, MapKindLabel(stateFlags, Kind()), "stop"};
    Call("GotoAndPlayOrStop", 3, args);
}

// Either bit of 0x88 turns the unlocked indicator on. For a circuit icon, flags 0x204 show the
// story indicator, hide the unlocked one, play "STATE_CAREER_DOMINATED" and stop the kind clip at
// "CIRCUIT".
void MoxMapItem::SetFlags(int32_t flags)
{
    stateFlags = flags;
    SetStoryIndicator((flags & 0x200) != 0);
    SetUnlockedIndicator((flags & 0x88) != 0);
    PlayStateLabel();
    PlayKindLabel();
}

void MoxMapItem::ApplyAll()
{
    SetScreenPosition(screenPoint.x, screenPoint.y);
    SetSize(size.x, size.y);
    SetRotation(rotation);
    SetVisible(visible);
    if (type == MapIconType::kEvent || type == MapIconType::kShop)
        SetScale(60.0f, 60.0f);
}

// The edges count as on screen. At width 960 an x of 1100 becomes 940 and is inside, while 100
// becomes -60 and is outside; from 1280 upwards x is used as it is.
bool MoxMapItem::IsOnScreen(float screenWidth) const
{
    const float x = screenPoint.x - (screenWidth < 1280.0f ? 160.0f : 0.0f);
    return x >= 0.0f && x <= screenWidth && screenPoint.y >= 0.0f && screenPoint.y <= 720.0f;
}

MoxMapEventItem::MoxMapEventItem(const MapClip& clip_, MapPoint world, MapPoint screen, MapPoint size_,
                                 float rotation_, bool visible_, int32_t listIndex_, uint32_t eventKey_)
    : MoxMapItem(MapIconType::kEvent, clip_, world, screen, size_, rotation_, 0, 0, visible_),
      listIndex(listIndex_), eventKey(eventKey_)
{
    // The three texts start as the same localised placeholder, cut to 31 characters if longer, so
    // they can be shown before a record has been filled in.
    const char* none = FELocalizer::GetString(kNoRecordKey);
    std::snprintf(recordTimeText, sizeof recordTimeText, "%s", none);
    std::snprintf(ownTimeText, sizeof ownTimeText, "%s", none);
    std::snprintf(recordHolder, sizeof recordHolder, "%s", none);
}

namespace {

// The counts are needed because unused array slots are zero and 0 is also a real row code. Kind 0
// has five career rows, {10, 0, 2, 3, 4}; the sixth slot is only filler.
struct KindRows {
    int32_t kind;
    int32_t careerCount;
    int32_t career[6];
    int32_t quickCount;
    int32_t quick[5];
};

constexpr KindRows kKindRows[] = {
    {0, 5, {10, 0, 2, 3, 4}, 4, {0, 12, 13, 14}},
    {1, 6, {10, 1, 0, 2, 3, 4}, 5, {1, 0, 12, 13, 14}},
    {2, 5, {10, 0, 2, 3, 4}, 4, {0, 12, 13, 14}},
    {4, 4, {10, 2, 3, 4}, 3, {12, 13, 14}},
    {5, 5, {10, 7, 2, 3, 4}, 4, {7, 12, 13, 14}},
    {7, 5, {10, 9, 7, 2, 3}, 5, {9, 7, 12, 13, 14}},
    {8, 5, {10, 8, 7, 2, 3}, 5, {8, 7, 12, 13, 14}},
    {9, 4, {10, 7, 2, 3}, 4, {7, 12, 13, 14}},
    {10, 2, {10, 4}, 0, {}},
};

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const KindRows* RowsOf(int32_t kind)
{
    for (const KindRows& r : kKindRows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

} // namespace

template <int32_t K>
const int32_t* MoxMapKindEvent<K>::GetSheetRowsCareer(int32_t& count) const
{
    const KindRows* r = RowsOf(K);
    count = r != nullptr ? r->careerCount : 0;
    return r != nullptr ? r->career : nullptr;
}

// Kind 10 has no quick-race rows, so it returns null with a count of 0 rather than a pointer to
// filler zeros.
template <int32_t K>
const int32_t* MoxMapKindEvent<K>::GetSheetRowsQuickRace(int32_t& count) const
{
    const KindRows* r = RowsOf(K);
    count = r != nullptr ? r->quickCount : 0;
    return r != nullptr && count > 0 ? r->quick : nullptr;
}

// The row methods are defined in this source file, so other files can link only the kinds
// instantiated here. A new kind needs a line here, a table row and a case in CreateEventIcon.
template class MoxMapKindEvent<0>;
template class MoxMapKindEvent<1>;
template class MoxMapKindEvent<2>;
template class MoxMapKindEvent<4>;
template class MoxMapKindEvent<5>;
template class MoxMapKindEvent<7>;
template class MoxMapKindEvent<8>;
template class MoxMapKindEvent<9>;
template class MoxMapKindEvent<10>;

// The caller owns the new icon. Its constructor has already sent the placement to the movie, but
// its flags are still 0, so no label plays until SetFlags is called.
MoxMapEventItem* CreateEventIcon(int32_t kind, const MapClip& clip, MapPoint world, MapPoint screen, MapPoint size,
                                 float rotation, bool visible, int32_t listIndex, uint32_t eventKey)
{
    switch (kind) {
    case 0: return new MoxMapItem_SprintEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 1: return new MoxMapItem_CircuitEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 2: return new MoxMapItem_CheckpointEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 4: return new MoxMapItem_OutrunEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 5: return new MoxMapItem_HighwayBattleEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 7: return new MoxMapItem_CostToStateEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 8: return new MoxMapItem_CopTakeoutEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 9: return new MoxMapItem_EscapeEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    case 10: return new MoxMapItem_NarrativeEvent(clip, world, screen, size, rotation, visible, listIndex, eventKey);
    default: return nullptr;
    }
}

// Map kind 2 shrinks several types to 13, for example a helicopter from 22; any other map kind
// gets the larger size. The type must be a single bit: a combination, like kRacer, falls through
// to 16.
float GetMapIconSize(int32_t mapKind, int32_t type)
{
    const bool world = mapKind == 2;
    switch (type) {
    case MapIconType::kEvent: return 48.0f;
    case MapIconType::kCursor: return 13.0f;
    case MapIconType::kPlayerCar:
    case MapIconType::kPursuitCop:
    case MapIconType::kRoadBlock:
    case MapIconType::kSpikeStrip: return world ? 13.0f : 16.0f;
    case MapIconType::kStartLine: return 64.0f;
    case MapIconType::kFinishLine: return 32.0f;
    case MapIconType::kHelicopter: return world ? 13.0f : 22.0f;
    case MapIconType::kTollbooth: return 16.0f;
    case MapIconType::kHidingSpot:
    case MapIconType::kPursuitBreaker: return world ? 13.0f : 24.0f;
    case MapIconType::kWaypoint: return 24.0f;
    case MapIconType::kShop: return world ? 13.0f : 32.0f;
    default: return 16.0f;
    }
}

} // namespace FE
