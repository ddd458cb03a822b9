/*
 * Runs the events that switch parts of the mission HUD on and off. Create reads a data record and
 * posts the event to kDataEventQueue, the constructor copies its texts, and the destructor carries
 * out the action. A toggle resolves its targets through HudToggle::Begin, writes the shared
 * MissionHudState and, except for the opponent icon, ends with Refresh. The two fade events bypass
 * that state and call IFadeToBlack on the first local player's HUD. The field lists and type table
 * at the end describe the same records to the event system, so they have to agree with the Create
 * functions.
 */
#include "game/engine/events/catalogue/HudToggleEvents.h"

#include "game/core/string/bString.h"
#include "game/core/string/bStringHash.h"
#include "game/ai/public/IAISystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GRuntimeInstance.h"

#include <iterator>

using namespace EventTargets;

namespace {

// What a toggle writes to and refreshes: the first local player, its HUD and the mission HUD state.
struct HudToggle {
    // These pointers are usable only after Begin has returned true. Each action builds its own
    // HudToggle on the stack and looks everything up again, so no pointer is kept from one event
    // to the next.
    IPlayer* player = nullptr;
    UCOM::Object* hud = nullptr;
    MissionHudState* state = nullptr;

    // False (the toggle does nothing) without the player, its HUD, the state, or, when asked, the
    // mission status.
    bool Begin(bool needsMissionStatus)
    {
        // A missing player gives a null hud, so the single hud test below covers both cases. The
        // fields are assigned even when the result is false.
        player = FirstLocalPlayer();
        hud = player != nullptr ? player->GetHud() : nullptr;
        state = Seam<IHudSystem>::Get().GetMissionHudState();
        // The mission status is only tested, not stored; code that needs it fetches it again.
        return hud != nullptr && state != nullptr &&
               (!needsMissionStatus || Seam<IGameplay>::Get().MissionStatus() != nullptr);
    }
    // Has to follow the state writes, so that the elements are refreshed with the new values. It
    // relies on the player and hud set by Begin, and does nothing when the HUD offers no IHud.
    void Refresh() const
    {
        if (IHud* elements = FindOn<IHud>(hud))
            elements->Refresh(player);
    }
};

// The mission constraint called `name`: 0 for an empty name or without a mission status.
uint32_t LookupConstraint(const char* name)
{
    // Zero is also what a switched-off toggle writes, so a missing mission status and an empty
    // name have the same effect as turning the display off.
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (EventSys::IsEmptyText(name) || mission == nullptr)
        return 0;
    return mission->FindChildKey(name, 6);
}

// The target a toggle writes: the lookup when the flag is set and the name is not empty.
uint32_t ToggleTarget(const char* name, int8_t toggle) { return toggle != 0 ? LookupConstraint(name) : 0; }

// Does not test for an empty name; the actions that call it do so first. The result can be null
// and is checked at each use.
IVehicle* FindRacer(const char* name)
{
    return Seam<IAISystem>::Get().FindRacer(NameKey(name));
}

// The display name of the mission character `name` whose runtime instance exists, or null.
const char* CharacterDisplayName(const char* name)
{
    // Callers have to test for null before hashing the result. It comes back null for a missing
    // mission status, an empty name or a character key of 0.
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (mission == nullptr || EventSys::IsEmptyText(name))
        return nullptr;
    // Characters are looked up with 3 where constraints use 6, so the two calls are not
    // interchangeable.
    const uint32_t character = mission->FindChildKey(name, 3);
    return character != 0 ? mission->GetCharacterDisplayName(character) : nullptr;
}

// N is deduced from the destination array, so the limit follows the field's real size: a char[32]
// label passes 32. A plain char pointer does not compile here, which prevents copying with a wrong
// length.
template <int N>
void CopyLabel(char (&to)[N], const char* text)
{
    bSafeStrCpy(to, text, N);
}

} // namespace

// Constructors: store the values, copy the texts.

EToggleHudTimer::EToggleHudTimer(const char* constraint, int8_t timerType, int8_t toggle)
    : EventSys::Event(sizeof(EToggleHudTimer)), fConstraint(nullptr), fTimerType(timerType), fToggleTimer(toggle)
{
    // The event needs its own copy because it acts later, in its destructor, when the caller's
    // text may be gone. The copy is made in the body, once the base is built, since CopyEventText
    // works on the event itself.
    fConstraint = EventSys::CopyEventText(this, constraint);
}

// Create reads into locals first because each read advances the reader and C++ does not fix the
// order in which function arguments are evaluated. With both reads inside the Post call, the flag
// could be read before the text. The flag-only and fade macros below have a single read, so they
// can pass it directly.
#define NIGHTRUN_NAME_FLAG_CONSTRUCTOR(ClassName)                                                          \
    ClassName::ClassName(const char* name, int8_t toggle)                                                  \
        : EventSys::Event(sizeof(ClassName)), fName(nullptr), fToggle(toggle)                              \
    {                                                                                                      \
        fName = EventSys::CopyEventText(this, name);                                                       \
    }                                                                                                      \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData*)                   \
    {                                                                                                      \
        EventSys::RecordReader r(record);                                                                  \
        const char* name = r.Text();                                                                       \
        const int8_t toggle = r.I8();                                                                      \
        return EventSys::Post<ClassName>(EventSys::kDataEventQueue, name, toggle);                         \
    }
// The shared fName means different things: the first three events look it up as a mission
// constraint, while EToggleHudOpponentIcon looks it up as a racer.
NIGHTRUN_NAME_FLAG_CONSTRUCTOR(EToggleHudDistanceBar)
NIGHTRUN_NAME_FLAG_CONSTRUCTOR(EToggleHudCostToStatePoints)
NIGHTRUN_NAME_FLAG_CONSTRUCTOR(EToggleHudWorldDamage)
NIGHTRUN_NAME_FLAG_CONSTRUCTOR(EToggleHudOpponentIcon)
#undef NIGHTRUN_NAME_FLAG_CONSTRUCTOR

#define NIGHTRUN_FLAG_CONSTRUCTOR(ClassName)                                                               \
    ClassName::ClassName(int8_t toggle) : EventSys::Event(sizeof(ClassName)), fToggle(toggle) {}          \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData*)                   \
    {                                                                                                      \
        EventSys::RecordReader r(record);                                                                  \
        return EventSys::Post<ClassName>(EventSys::kDataEventQueue, r.I8());                               \
    }
NIGHTRUN_FLAG_CONSTRUCTOR(EToggleHudPursuitBar)
NIGHTRUN_FLAG_CONSTRUCTOR(EToggleHudRVM)
NIGHTRUN_FLAG_CONSTRUCTOR(EToggleHudMinimap)
#undef NIGHTRUN_FLAG_CONSTRUCTOR

#define NIGHTRUN_FADE_CONSTRUCTOR(ClassName)                                                               \
    ClassName::ClassName(int32_t playerIndex) : EventSys::Event(sizeof(ClassName)), fPlayerIndex(playerIndex) {} \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData*)                   \
    {                                                                                                      \
        EventSys::RecordReader r(record);                                                                  \
        return EventSys::Post<ClassName>(EventSys::kDataEventQueue, r.I32());                              \
    }
NIGHTRUN_FADE_CONSTRUCTOR(EHudFadeToBlackOn)
NIGHTRUN_FADE_CONSTRUCTOR(EHudFadeToBlackOff)
#undef NIGHTRUN_FADE_CONSTRUCTOR

EToggleHudFlasherTimer::EToggleHudFlasherTimer(const char* constraint, const char* displayText, int8_t timerType,
                                               int8_t toggle)
    : EventSys::Event(sizeof(EToggleHudFlasherTimer)), fConstraint(nullptr), fDisplayText(nullptr),
      fTimerType(timerType), fToggleTimer(toggle)
{
    // Both texts start as null in the initialiser list and are replaced here, one copy each.
    fConstraint = EventSys::CopyEventText(this, constraint);
    fDisplayText = EventSys::CopyEventText(this, displayText);
}

EToggleHudDamage::EToggleHudDamage(const char* bossName, const char* constraint, int8_t toggle)
    : EventSys::Event(sizeof(EToggleHudDamage)), fBossName(nullptr), fConstraint(nullptr), fToggleDamageBar(toggle)
{
    // The two names are independent, and which of them are empty decides the form of the action in
    // the destructor.
    fBossName = EventSys::CopyEventText(this, bossName);
    fConstraint = EventSys::CopyEventText(this, constraint);
}

EToggleHudDistanceToLocation::EToggleHudDistanceToLocation(const char* opponentName, const char* markerName,
                                                           int8_t toggle)
    : EventSys::Event(sizeof(EToggleHudDistanceToLocation)), fAIOpponentName(nullptr), fTargetMarkerName(nullptr),
      fToggleDistanceDisplay(toggle)
{
    fAIOpponentName = EventSys::CopyEventText(this, opponentName);
    fTargetMarkerName = EventSys::CopyEventText(this, markerName);
}

// Actions.

EToggleHudTimer::~EToggleHudTimer()
{
    // Destroying the event is what performs the action, so any extra instance, even a temporary,
    // would perform it again.
    HudToggle t;
    if (!t.Begin(false))
        return;
    // With the flag at 0 or an empty name the target becomes 0. The type below is written in
    // either case.
    t.state->timerTarget = ToggleTarget(fConstraint, fToggleTimer);
    // The signed value is widened with its sign: 2 stays 2, while -1 is stored as 0xFFFFFFFF and
    // not as 255.
    t.state->timerType = uint32_t(int32_t(fTimerType));
    t.Refresh();
}

EToggleHudDistanceBar::~EToggleHudDistanceBar()
{
    // Begin does not ask for the mission status here, so without one the lookup gives 0 and the
    // bar's target is cleared.
    HudToggle t;
    if (!t.Begin(false))
        return;
    t.state->distanceBarTarget = ToggleTarget(fName, fToggle);
    t.Refresh();
}

EToggleHudCostToStatePoints::~EToggleHudCostToStatePoints()
{
    // Requires the mission status, unlike the distance bar: without one the event leaves
    // statusTarget as it was instead of clearing it.
    HudToggle t;
    if (!t.Begin(true))
        return;
    t.state->statusTarget = ToggleTarget(fName, fToggle);
    t.Refresh();
}

EToggleHudFlasherTimer::~EToggleHudFlasherTimer()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // statusTarget is also written by EToggleHudCostToStatePoints, so the later of the two events
    // decides its value. Switching off clears only the target; the text and type keep their last
    // values.
    if (fToggleTimer != 0 && !EventSys::IsEmptyText(fConstraint)) {
        // The flag and name were tested above, so the lookup is called directly. It can still give
        // 0 when there is no mission status.
        t.state->statusTarget = LookupConstraint(fConstraint);
        CopyLabel(t.state->flasherTimerText, fDisplayText);
        t.state->flasherTimerType = uint32_t(int32_t(fTimerType));
    } else {
        t.state->statusTarget = 0;
    }
    t.Refresh();
}

EToggleHudWorldDamage::~EToggleHudWorldDamage()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // Holds the constraint key rather than a yes or no; 0 means off.
    t.state->worldDamageDisplay = ToggleTarget(fName, fToggle);
    t.Refresh();
}

EToggleHudDamage::~EToggleHudDamage()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // With both names given this is the boss form; otherwise only the constraint counts. For
    // example, an empty boss name with flag 1 puts the constraint's key in damageTarget, while a
    // boss name with an empty constraint puts 0 there.
    if (!EventSys::IsEmptyText(fBossName) && !EventSys::IsEmptyText(fConstraint)) {
        const char* displayName = nullptr;
        // The boss has to exist both as an AI racer and as a mission character with a display
        // name. If either is missing, or the flag is 0, displayName stays null and the branch that
        // turns the bar off runs.
        if (fToggleDamageBar != 0 && FindRacer(fBossName) != nullptr)
            displayName = CharacterDisplayName(fBossName);
        if (displayName != nullptr) {
            t.state->bossDamageTarget = LookupConstraint(fConstraint);
            // The display name is not shown directly: its hash is the key FELocalize uses to find
            // the label text.
            CopyLabel(t.state->bossLabel, FELocalize(bStringHash(displayName)));
        } else {
            // The bar goes off as in the single-name form; the boss target and label stay.
            t.state->damageTarget = 0;
        }
    } else {
        t.state->damageTarget = ToggleTarget(fConstraint, fToggleDamageBar);
    }
    t.Refresh();
}

EToggleHudDistanceToLocation::~EToggleHudDistanceToLocation()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // The marker has to resolve to a runtime instance with a nonzero key. Otherwise the whole
    // distance display is left untouched and only the refresh runs.
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    GRuntimeInstance* target = (!EventSys::IsEmptyText(fTargetMarkerName) && mission != nullptr)
                                   ? mission->FindInstance(fTargetMarkerName, true)
                                   : nullptr;
    const uint32_t location = target != nullptr ? target->GetKey() : 0;
    if (location != 0) {
        MissionHudState::DistanceDisplay& display = t.state->distanceDisplay;
        // Set for both on and off requests once the location is known; show carries the on or off
        // choice. With flag 0 the result is active true and show false.
        display.active = true;
        const bool show = fToggleDistanceDisplay != 0;
        display.show = show;
        // Captures by reference, which is fine because it is called only within this block. It
        // writes vehicle, location and label together, so they describe the same target.
        auto set = [&](IVehicle* vehicle, const char* label) {
            display.vehicle = vehicle;
            display.location = location;
            CopyLabel(display.label, label);
            display.show = show;
        };
        // A named opponent needs both a vehicle and a display name; if one is missing, the
        // previous vehicle, location and label stay. An empty name selects the player's vehicle
        // with a fixed label instead, and a missing player vehicle also leaves the old values.
        if (!EventSys::IsEmptyText(fAIOpponentName)) {
            IVehicle* vehicle = FindRacer(fAIOpponentName);
            const char* displayName = vehicle != nullptr ? CharacterDisplayName(fAIOpponentName) : nullptr;
            if (displayName != nullptr)
                set(vehicle, FELocalize(bStringHash(displayName)));
        } else if (IVehicle* vehicle = PlayerVehicle()) {
            set(vehicle, FELocalize(0x393CA814));
        }
    }
    t.Refresh();
}

EToggleHudOpponentIcon::~EToggleHudOpponentIcon()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // Cleared first, so a flag of 0, an empty name and an unknown racer all end with no icon. The
    // state keeps a handle to the vehicle, not a pointer.
    t.state->opponentIconId = 0;
    if (!EventSys::IsEmptyText(fName) && fToggle != 0) {
        if (IVehicle* vehicle = FindRacer(fName))
            t.state->opponentIconId = HandleOf(vehicle);
    }
}

EToggleHudPursuitBar::~EToggleHudPursuitBar()
{
    HudToggle t;
    if (!t.Begin(false))
        return;
    // Any nonzero flag counts as on, including negative ones. This toggle works without a mission
    // status, whereas the RVM and minimap toggles require one.
    t.state->pursuitBarVisible = fToggle != 0;
    t.Refresh();
}

EToggleHudRVM::~EToggleHudRVM()
{
    HudToggle t;
    // Without a mission status the event is dropped and rvmVisible keeps its value.
    if (!t.Begin(true))
        return;
    t.state->rvmVisible = fToggle != 0;
    t.Refresh();
}

EToggleHudMinimap::~EToggleHudMinimap()
{
    HudToggle t;
    // Follows the same rule as the RVM toggle: without a mission status, minimapVisible is not
    // written.
    if (!t.Begin(true))
        return;
    t.state->minimapVisible = fToggle != 0;
    t.Refresh();
}

EHudFadeToBlackOn::~EHudFadeToBlackOn()
{
    // HudToggle is not used, so the fade works even when there is no mission HUD state. Without a
    // player, FindOn is handed null and has to return null for the call to be skipped.
    IPlayer* player = FirstLocalPlayer();
    if (IFadeToBlack* fade = FindOn<IFadeToBlack>(player != nullptr ? player->GetHud() : nullptr))
        fade->FadeIn();
}

EHudFadeToBlackOff::~EHudFadeToBlackOff()
{
    IPlayer* player = FirstLocalPlayer();
    if (IFadeToBlack* fade = FindOn<IFadeToBlack>(player != nullptr ? player->GetHud() : nullptr))
        fade->FadeOut();
}

// Creation from records.

EventSys::Event* EToggleHudTimer::Create(const void* record, const EventSys::DynamicData*)
{
    // The reads follow the record's layout of one text and two signed bytes. Type and toggle have
    // the same C++ type, so swapping them would compile and silently exchange their meaning.
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const int8_t type = r.I8();
    const int8_t toggle = r.I8();
    return EventSys::Post<EToggleHudTimer>(EventSys::kDataEventQueue, name, type, toggle);
}

EventSys::Event* EToggleHudFlasherTimer::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // The constraint comes before the display text in the record. Both are plain char pointers, so
    // the compiler would not notice them reversed.
    const char* name = r.Text();
    const char* text = r.Text();
    const int8_t type = r.I8();
    const int8_t toggle = r.I8();
    return EventSys::Post<EToggleHudFlasherTimer>(EventSys::kDataEventQueue, name, text, type, toggle);
}

EventSys::Event* EToggleHudDamage::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // The boss name is read first and the constraint second, in the order of kDamageFields and of
    // the constructor.
    const char* boss = r.Text();
    const char* name = r.Text();
    const int8_t toggle = r.I8();
    return EventSys::Post<EToggleHudDamage>(EventSys::kDataEventQueue, boss, name, toggle);
}

EventSys::Event* EToggleHudDistanceToLocation::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // The opponent may be empty, which selects the player's vehicle in the action, but its text
    // still has to be read so that the marker and flag are taken from the right place.
    const char* opponent = r.Text();
    const char* marker = r.Text();
    const int8_t toggle = r.I8();
    return EventSys::Post<EToggleHudDistanceToLocation>(EventSys::kDataEventQueue, opponent, marker, toggle);
}

namespace EventSys {
namespace {
// Each list follows the order of the reads in the matching Create: CopiedText for a Text read,
// kFieldInt8 for I8 and kFieldInt32 for I32. A change to one has to be made in the other.
const EventFieldDescriptor kTimerFields[] = {CopiedText("fConstraint"), Field(kFieldInt8, "fTimerType"),
                                             Field(kFieldInt8, "fToggleTimer")};
// The names given here are those of the data fields, not of the C++ members, which the shared
// macro classes call fName and fToggle.
const EventFieldDescriptor kDistanceBarFields[] = {CopiedText("fConstraint"), Field(kFieldInt8, "fToggleDistanceBar")};
const EventFieldDescriptor kCostFields[] = {CopiedText("fConstraint"), Field(kFieldInt8, "fToggleCostDisplay")};
const EventFieldDescriptor kFlasherTimerFields[] = {CopiedText("fConstraint"), CopiedText("fDisplayText"),
                                                    Field(kFieldInt8, "fTimerType"), Field(kFieldInt8, "fToggleTimer")};
const EventFieldDescriptor kWorldDamageFields[] = {CopiedText("fConstraint"), Field(kFieldInt8, "fToggleDamageBar")};
const EventFieldDescriptor kDamageFields[] = {CopiedText("fBossName"), CopiedText("fConstraint"),
                                              Field(kFieldInt8, "fToggleDamageBar")};
const EventFieldDescriptor kDistanceToLocationFields[] = {CopiedText("fAIOpponentName"),
                                                          CopiedText("fTargetMarkerName"),
                                                          Field(kFieldInt8, "fToggleDistanceDisplay")};
// The same layout of text and signed byte as the lists above, but the text is named as an
// opponent, matching the racer lookup in the action.
const EventFieldDescriptor kOpponentIconFields[] = {CopiedText("fAIOpponentName"),
                                                    Field(kFieldInt8, "fToggleOpponentIcon")};
const EventFieldDescriptor kPursuitBarFields[] = {Field(kFieldInt8, "fTogglePursuitBar")};
const EventFieldDescriptor kRVMFields[] = {Field(kFieldInt8, "fToggleRVM")};
const EventFieldDescriptor kMinimapFields[] = {Field(kFieldInt8, "fToggleMinimap")};
// Used by both fade events, since their records have the same layout.
const EventFieldDescriptor kFadeFields[] = {Field(kFieldInt32, "fPlayerIndex")};
} // namespace

// Pairs each event class with its field list. A new toggle needs a row here as well as its Create
// function, and the row has to name the list that matches its reads.
const EventTypeDescriptor kHudToggleEventTypes[] = {
    NIGHTRUN_DATA_EVENT(EToggleHudTimer, kTimerFields),
    NIGHTRUN_DATA_EVENT(EToggleHudDistanceBar, kDistanceBarFields),
    NIGHTRUN_DATA_EVENT(EToggleHudCostToStatePoints, kCostFields),
    NIGHTRUN_DATA_EVENT(EToggleHudFlasherTimer, kFlasherTimerFields),
    NIGHTRUN_DATA_EVENT(EToggleHudWorldDamage, kWorldDamageFields),
    NIGHTRUN_DATA_EVENT(EToggleHudDamage, kDamageFields),
    NIGHTRUN_DATA_EVENT(EToggleHudDistanceToLocation, kDistanceToLocationFields),
    NIGHTRUN_DATA_EVENT(EToggleHudOpponentIcon, kOpponentIconFields),
    NIGHTRUN_DATA_EVENT(EToggleHudPursuitBar, kPursuitBarFields),
    NIGHTRUN_DATA_EVENT(EToggleHudRVM, kRVMFields),
    NIGHTRUN_DATA_EVENT(EToggleHudMinimap, kMinimapFields),
    NIGHTRUN_DATA_EVENT(EHudFadeToBlackOn, kFadeFields),
    NIGHTRUN_DATA_EVENT(EHudFadeToBlackOff, kFadeFields),
};
// Taken from the array itself, so it follows when rows are added or removed; the 13 rows above
// give 13.
const uint32_t kHudToggleEventTypeCount = uint32_t(std::size(kHudToggleEventTypes));
} // namespace EventSys
