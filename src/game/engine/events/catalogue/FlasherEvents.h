#pragma once
// HUD message (flasher) events: short texts flashed on the HUD's generic message element of the
// local player with a given player index. A text is first treated as a string-table key: when the
// localiser holds a string under its bStringHash, that string is shown instead. Texts are copied
// behind the events. All are allocated in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"

// The fields the single-player flashers share and their showing; no action of its own.
class FlasherMessage : public EventSys::Event {
public:
    int32_t fPlayerIndex;
    const char* fText; // copied behind the event
    uint32_t fStyle;
    uint32_t fIcon;
    uint32_t fMode;     // 1 once, 2 looping
    uint32_t fList;     // 1, 2, or the third list
    uint32_t fPriority;

protected:
    FlasherMessage(std::size_t objectSize, int32_t playerIndex, const char* text, uint32_t style, uint32_t icon,
                   uint32_t mode, uint32_t list, uint32_t priority);
    // Shows the message on the first local player with the index whose HUD has a generic message
    // element, with these last arguments of IGenericMessage::Show.
    void Fire(uint32_t timed, uint32_t timer, uint32_t sound) const;
};

class EFlasherGeneric final : public FlasherMessage {
public:
    EFlasherGeneric(int32_t playerIndex, const char* text, uint32_t style, uint32_t icon, uint32_t mode,
                    uint32_t list, uint32_t priority);
    NIGHTRUN_EVENT(EFlasherGeneric)
};

class EFlasherGenericWithSound final : public FlasherMessage {
public:
    EFlasherGenericWithSound(int32_t playerIndex, const char* text, uint32_t style, uint32_t icon, uint32_t mode,
                             uint32_t list, uint32_t priority, uint32_t sound);
    NIGHTRUN_EVENT(EFlasherGenericWithSound)
    uint32_t fSound;
};

class EFlasherGenericWithTimer final : public FlasherMessage {
public:
    EFlasherGenericWithTimer(int32_t playerIndex, const char* text, uint32_t style, uint32_t icon, uint32_t mode,
                             uint32_t list, uint32_t priority, uint32_t timer);
    NIGHTRUN_EVENT(EFlasherGenericWithTimer)
    uint32_t fTimer;
};

// A localised format (looked up by the format key text) filled with an upper-cased argument line;
// serves every local player with the index.
class EFlasherGenericExtended final : public EventSys::Event {
public:
    // Size of the argument line and of the message, terminator included.
    static constexpr int kLineSize = 64;

    EFlasherGenericExtended(int32_t playerIndex, const char* formatKey, const char* argument, uint32_t style,
                            uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority);
    NIGHTRUN_EVENT(EFlasherGenericExtended)

    int32_t fPlayerIndex;
    const char* fFormatKey;
    const char* fArgument; // may be null
    uint32_t fStyle;
    uint32_t fIcon;
    uint32_t fMode;
    uint32_t fList;
    uint32_t fPriority;
};

// Acts in its constructor: hides the looping messages of the list with the priority on every local
// player with the index. Firing does nothing.
class EHideLoopingFlasherGeneric final : public EventSys::Event {
public:
    EHideLoopingFlasherGeneric(int32_t playerIndex, uint32_t list, uint32_t priority);
    NIGHTRUN_EVENT_NO_ACTION(EHideLoopingFlasherGeneric)

    int32_t fPlayerIndex;
    uint32_t fList;
    uint32_t fPriority;
};

// Acts in its constructor: raises a one-shot or a timed flasher for the first local player.
class EMissionFlasher final : public EventSys::Event {
public:
    EMissionFlasher(const char* string, int32_t duration, int32_t placement, int32_t script, int32_t priority);
    NIGHTRUN_EVENT_NO_ACTION(EMissionFlasher)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

    const char* fString;
    int32_t fDuration;
    int32_t fPlacement;
    int32_t fScript;
    int32_t fPriority;
};

class ETogglePushButtonOverlay final : public EventSys::Event {
public:
    ETogglePushButtonOverlay(const char* buttonName, int32_t onOff);
    NIGHTRUN_EVENT(ETogglePushButtonOverlay)
    NIGHTRUN_EVENT_CREATE

    const char* fButtonName;
    int32_t fOnOff;
};

// Hides the looping messages of `list` with `priority` on every local player with the index.
void HideLoopingFlashers(int32_t playerIndex, uint32_t list, uint32_t priority);

// When the player is local and its HUD is showing: posts an EFlasherGeneric with the player's index,
// the localised text of `textKey`, 1, the icon, 1, 1 and the tag.
void ShowPlayerFlasher(uint32_t textKey, uint32_t icon, uint32_t tag, IPlayer* player, int flag);

namespace EventSys {
extern const EventTypeDescriptor kFlasherEventTypes[];
extern const uint32_t kFlasherEventTypeCount;
} // namespace EventSys
