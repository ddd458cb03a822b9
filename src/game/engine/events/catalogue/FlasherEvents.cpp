/*
 * Puts short texts on the generic message element of local players' HUDs. A flasher event stores
 * its arguments and copies of its texts when it is made and shows them in its destructor, so the
 * message appears when the event is destroyed, not when it is posted. Showing and hiding both go
 * through ForLocalPlayers, which picks the players by index. EMissionFlasher and
 * ETogglePushButtonOverlay draw nothing themselves: they choose style, icon, list and priority and
 * post one of the simpler flashers.
 */
#include "game/engine/events/catalogue/FlasherEvents.h"

#include "game/core/format/bPrintf.h"
#include "game/core/string/bString.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"

#include <iterator>

using namespace EventTargets;

namespace {

// The generic message element of a player's HUD, or null.
IGenericMessage* GenericMessageOf(IPlayer* player)
{
    UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
    return FindOn<IGenericMessage>(hud);
}

// The text to show: the localised string when the text is a string-table key, else the text.
const char* LocalisedOrSelf(const char* text)
{
    // A null text is returned as null without being hashed. For the rest a string-table hit wins,
    // so a literal whose hash matches a key is replaced by that key's string.
    if (text != nullptr) {
        if (const char* localised = Seam<IFrontEnd>::Get().GetString(bStringHash(text)))
            return localised;
    }
    return text;
}

// Calls `action` with every local player whose index is `playerIndex` and whose HUD has a generic
// message element; stops after the first when `firstOnly`.
template <class Action>
void ForLocalPlayers(int32_t playerIndex, bool firstOnly, Action action)
{
    // The counter is a position in the local player list, which need not equal the player index;
    // that is why the index is compared through GetPlayerIndex.
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        if (player->GetPlayerIndex() != playerIndex)
            continue;
        IGenericMessage* message = GenericMessageOf(player);
        // A matching player without the element does not end the search, even with firstOnly: only
        // a message actually handed to the action does.
        if (message == nullptr)
            continue;
        action(message);
        if (firstOnly)
            return;
    }
}

} // namespace

void ShowPlayerFlasher(uint32_t textKey, uint32_t icon, uint32_t tag, IPlayer* player, int flag)
{
    (void)flag;
    if (player == nullptr || !player->IsLocal())
        return;
    UCOM::Object* hudObject = player->GetHud();
    IHud* hud = hudObject != nullptr ? FindOn<IHud>(hudObject) : nullptr;
    // With the HUD hidden the message is dropped; nothing is kept to be shown later.
    if (hud == nullptr || !hud->IsShowing())
        return;
    // The tag travels as the flasher's priority; the fixed values are style 1, mode 1 (once) and
    // list 1. The text is already localised here, and Fire still runs it through the string-table
    // lookup.
    EventSys::Post<EFlasherGeneric>(kQueue, player->GetPlayerIndex(), FELocalize(textKey), 1u, icon, 1u, 1u, tag);
}

void HideLoopingFlashers(int32_t playerIndex, uint32_t list, uint32_t priority)
{
    // firstOnly is false, so every local player with the index is served. The lambda runs within
    // this call, which is why it can capture the parameters by reference.
    ForLocalPlayers(playerIndex, false, [&](IGenericMessage* message) { message->HideLooping(list, priority); });
}

// objectSize must be the sizeof of the final class, not of this base: texts are stored behind the
// event, and the derived classes may add fields of their own after these.
FlasherMessage::FlasherMessage(std::size_t objectSize, int32_t playerIndex, const char* text, uint32_t style,
                               uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority)
    : EventSys::Event(objectSize), fPlayerIndex(playerIndex), fText(nullptr), fStyle(style), fIcon(icon),
      fMode(mode), fList(list), fPriority(priority)
{
    fText = EventSys::CopyEventText(this, text);
}

void FlasherMessage::Fire(uint32_t timed, uint32_t timer, uint32_t sound) const
{
    // Looked up when the message is shown, so fText keeps the key or literal exactly as it was
    // posted.
    const char* text = LocalisedOrSelf(fText);
    ForLocalPlayers(fPlayerIndex, true, [&](IGenericMessage* message) {
        message->Show(text, fStyle, fIcon, fMode, fList, fPriority, timed, timer, 0, sound);
    });
}

EFlasherGeneric::EFlasherGeneric(int32_t playerIndex, const char* text, uint32_t style, uint32_t icon,
                                 uint32_t mode, uint32_t list, uint32_t priority)
    : FlasherMessage(sizeof(EFlasherGeneric), playerIndex, text, style, icon, mode, list, priority)
{
}
EFlasherGeneric::~EFlasherGeneric() { Fire(0, 0, 0); }

EFlasherGenericWithSound::EFlasherGenericWithSound(int32_t playerIndex, const char* text, uint32_t style,
                                                   uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
                                                   uint32_t sound)
    : FlasherMessage(sizeof(EFlasherGenericWithSound), playerIndex, text, style, icon, mode, list, priority),
      fSound(sound)
{
}
// The call has to sit in this destructor and not in the base's: by the time the base destructor
// runs, fSound no longer exists. The same holds for fTimer below.
EFlasherGenericWithSound::~EFlasherGenericWithSound() { Fire(0, 0, fSound); }

EFlasherGenericWithTimer::EFlasherGenericWithTimer(int32_t playerIndex, const char* text, uint32_t style,
                                                   uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
                                                   uint32_t timer)
    : FlasherMessage(sizeof(EFlasherGenericWithTimer), playerIndex, text, style, icon, mode, list, priority),
      fTimer(timer)
{
}
EFlasherGenericWithTimer::~EFlasherGenericWithTimer() { Fire(1, fTimer, 0); }

EFlasherGenericExtended::EFlasherGenericExtended(int32_t playerIndex, const char* formatKey, const char* argument,
                                                 uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                                                 uint32_t priority)
    : EventSys::Event(sizeof(EFlasherGenericExtended)), fPlayerIndex(playerIndex), fFormatKey(nullptr),
      fArgument(nullptr), fStyle(style), fIcon(icon), fMode(mode), fList(list), fPriority(priority)
{
    fFormatKey = EventSys::CopyEventText(this, formatKey);
    fArgument = EventSys::CopyEventText(this, argument);
}

EFlasherGenericExtended::~EFlasherGenericExtended()
{
    // Unlike the other flashers this one has no fallback to the key text: when the string table
    // has no entry, no player gets a message.
    const char* format = Seam<IFrontEnd>::Get().GetString(bStringHash(fFormatKey));
    ForLocalPlayers(fPlayerIndex, false, [&](IGenericMessage* message) {
        if (format == nullptr)
            return;
        char line[kLineSize] = {};
        // Without an argument the line stays empty and the format is filled with an empty text.
        // Otherwise the 64 bytes take 62 argument characters, the newline and the terminator.
        if (fArgument != nullptr) {
            bSNPrintf(line, kLineSize, "%s\n", fArgument);
            bToUpper(line);
        }
        // The localised text is the format only when it takes exactly the one text argument the
        // code gives it; anything else (a '%n', a number directive, more arguments) falls back to
        // the argument line alone.
        char text[kLineSize] = {};
        bSNPrintfData(text, kLineSize, format, "%s", line);
        message->Show(text, fStyle, fIcon, fMode, fList, fPriority, 0, 0, 0, 0);
    });
}

EHideLoopingFlasherGeneric::EHideLoopingFlasherGeneric(int32_t playerIndex, uint32_t list, uint32_t priority)
    : EventSys::Event(sizeof(EHideLoopingFlasherGeneric)), fPlayerIndex(playerIndex), fList(list),
      fPriority(priority)
{
    // The hiding is done as soon as the event is made, so it comes before flashers still waiting
    // in the queue; those show afterwards and are not hidden by it.
    HideLoopingFlashers(fPlayerIndex, fList, fPriority);
}

EMissionFlasher::EMissionFlasher(const char* string, int32_t duration, int32_t placement, int32_t script,
                                 int32_t priority)
    : EventSys::Event(sizeof(EMissionFlasher)), fString(nullptr), fDuration(duration), fPlacement(placement),
      fScript(script), fPriority(priority)
{
    fString = EventSys::CopyEventText(this, string);

    // Out-of-range values fall back instead of being refused: placement 7 becomes 1, priority 0 or
    // 9 becomes 3. The event's own fields keep the values as given.
    const int32_t type = (placement == 1 || placement == 2) ? placement : 1;
    const int32_t effectivePriority = (priority >= 1 && priority <= 3) ? priority : 3;
    uint32_t style = 1;
    uint32_t icon = 0x2F22397A;
    // Placement 2 has one fixed style and icon, and the script number has no effect there.
    if (type == 2) {
        style = 0;
        icon = 0x9847B3E3;
    } else {
        static constexpr uint32_t kScriptIcons[] = {0x026DED57, 0x775E35E4, 0x0DE554C9, 0x36FCFAC6, 0x7E41A373};
        // Scripts count from 1 and the table from 0, so script 3 takes entry 2 (0x0DE554C9).
        // Script 0 or 6 keeps the default icon set above.
        if (script >= 1 && script <= 5)
            icon = kScriptIcons[script - 1];
    }

    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    const int32_t index = player->GetPlayerIndex();
    // A duration of 0 or less gives a one-shot message (mode 1), a positive one a looping message
    // (mode 2) with the duration as its timer. The placement becomes the list: duration 0,
    // placement 2, priority 5 posts style 0, mode 1, list 2, priority 3.
    if (duration < 1)
        EventSys::Post<EFlasherGeneric>(kQueue, index, fString, style, icon, 1u, uint32_t(type),
                                        uint32_t(effectivePriority));
    else
        EventSys::Post<EFlasherGenericWithTimer>(kQueue, index, fString, style, icon, 2u,
                                                 uint32_t(type), uint32_t(effectivePriority), uint32_t(duration));
}

ETogglePushButtonOverlay::ETogglePushButtonOverlay(const char* buttonName, int32_t onOff)
    : EventSys::Event(sizeof(ETogglePushButtonOverlay)), fButtonName(nullptr), fOnOff(onOff)
{
    fButtonName = EventSys::CopyEventText(this, buttonName);
}

ETogglePushButtonOverlay::~ETogglePushButtonOverlay()
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    const int32_t index = player->GetPlayerIndex();
    // Any value but 1 switches the overlay off. List 1 and priority 3 must stay the same as in the
    // post below, or the looping prompt would not be found and would stay on screen.
    if (fOnOff != 1) {
        HideLoopingFlashers(index, 1, 3);
        return;
    }
    // Stays 0 when the data holds no button value; the prompt is then still posted, with style 0.
    uint32_t glyph = 0;
    int32_t answer = 0;
    if (Seam<IData>::Get().GetInt(kValueButtonGlyph, &answer)) {
        IFrontEnd& frontEnd = Seam<IFrontEnd>::Get();
        glyph = frontEnd.GlyphFor(answer, UCrc32::Constant("GAMEACTION_CREWDEFENSIVE"), frontEnd.GetControllerKind());
    }
    // The glyph goes in the style slot and the hashed name in the icon slot. Mode 2 makes the
    // prompt loop until it is hidden.
    EventSys::Post<EFlasherGeneric>(kQueue, index, fButtonName, glyph,
                                    bStringHashConst("PULSETUTORIAL"), 2u, 1u, 3u);
}

EventSys::Event* EMissionFlasher::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // The reader moves on with each read, so the fields are read into locals in record order. Read
    // inside the call's argument list, their order would be unspecified in C++.
    const char* text = r.Text();
    const int32_t duration = r.I32();
    const int32_t placement = r.I32();
    const int32_t script = r.I32();
    const int32_t priority = r.I32();
    return EventSys::Post<EMissionFlasher>(kQueue, text, duration, placement, script, priority);
}

EventSys::Event* ETogglePushButtonOverlay::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const int32_t onOff = r.I32();
    return EventSys::Post<ETogglePushButtonOverlay>(kQueue, name, onOff);
}

namespace EventSys {
namespace {
// The entries follow the order in which EMissionFlasher::Create reads the record; a field added to
// one has to be added at the same place in the other.
const EventFieldDescriptor kMissionFlasherFields[] = {CopiedText("fString"), Field(kFieldInt32, "fDuration"),
                                                      Field(kFieldInt32, "fPlacement"), Field(kFieldInt32, "fScript"),
                                                      Field(kFieldInt32, "fPriority")};
const EventFieldDescriptor kPushButtonFields[] = {CopiedText("fButtonName"), Field(kFieldInt32, "fOnOff")};
} // namespace

const EventTypeDescriptor kFlasherEventTypes[] = {
    NIGHTRUN_CODE_EVENT(EFlasherGeneric),
    NIGHTRUN_CODE_EVENT(EFlasherGenericWithSound),
    NIGHTRUN_CODE_EVENT(EFlasherGenericWithTimer),
    NIGHTRUN_CODE_EVENT(EFlasherGenericExtended),
    NIGHTRUN_CODE_EVENT(EHideLoopingFlasherGeneric),
    NIGHTRUN_DATA_EVENT(EMissionFlasher, kMissionFlasherFields),
    NIGHTRUN_DATA_EVENT(ETogglePushButtonOverlay, kPushButtonFields),
};
// Taken from the array itself, so adding a table entry needs no second edit.
const uint32_t kFlasherEventTypeCount = uint32_t(std::size(kFlasherEventTypes));
} // namespace EventSys
