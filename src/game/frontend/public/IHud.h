#pragma once
// A HUD and its elements, as UCOM interfaces on the HUD's object (a player's HUD is IPlayer::GetHud),
// and the global list of registered HUDs.
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IPlayer;

class IHud : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IHud)
    // Enables the HUD's input action queue.
    virtual void EnableInputQueue() = 0;
    // The HUD's per-frame update with the frame time in seconds (blocking frames call it too).
    virtual void Update(float seconds) = 0;
    // Shows (true) or hides (false) the HUD; whether it is showing.
    virtual void Show(bool show) = 0;
    virtual bool IsShowing() const = 0;
    // Plays the HUD's speed-breaker scripts (argument: not on).
    virtual void SetSpeedBreakerDisplay(bool off) = 0;
    // Passes the player to each of the HUD's element slots.
    virtual void Refresh(IPlayer* player) = 0;
    // Switches the HUD's fade off.
    virtual void FadeOff() = 0;
    // SetFade(1) switches the fade off (as FadeOff); 0 switches it back on.
    virtual void SetFade(int off)
    {
        if (off != 0)
            FadeOff();
    }
    // Passes the player to every element the HUD holds.
    virtual void RefreshElements(IPlayer* player) { (void)player; }
    // True once the HUD is ready to show.
    virtual bool IsReady() const { return false; }
    // Hides every element (the visible-element mask becomes 0); the cop cut asks every listed HUD.
    virtual void HideAllElements() {}
    // The elements HideAllElements hid are shown again (a camera shot that hid them ended).
    virtual void ShowAllElements() {}
};

// Every registered HUD (list 0), in registration order; a HUD is listed once.
enum eHudList { HUD_ALL = 0 };
using HudList = UTL::ListableSet<IHud, 8, eHudList, 1>;

// The HUD element that flashes short texts. Three message lists: 1 (3 slots), 2 (10 slots), any
// other value the third (10 slots).
class IGenericMessage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IGenericMessage)
    // Stores the message (up to 511 characters of `text`) in a slot of the chosen list; true when it
    // got one. mode 1 plays once, 2 loops until hidden.
    virtual bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                      uint32_t priority, uint32_t timed, uint32_t timer, uint32_t reserved, uint32_t sound) = 0;
    // Hides every slot of the list that shows a looping message of that priority.
    virtual void HideLooping(uint32_t list, uint32_t priority) = 0;
    // True while a message of the type (its list) with the text id (the string hash of the text's
    // name) is showing; a HUD that keeps no such record answers false.
    virtual bool IsMessageShowing(uint32_t type, uint32_t textId) const
    {
        (void)type, (void)textId;
        return false;
    }
    // True while a slot of the list shows the text after the key lookup the flasher events apply
    // (the localised string of bStringHash(text) when there is one, else the text itself).
    virtual bool IsShowing(uint32_t list, const char* text) const
    {
        (void)list, (void)text;
        return false;
    }
};

// The HUD's menu zones (gates and engage zones the player drives into).
class IMenuZoneTrigger : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IMenuZoneTrigger)
    virtual void EnterZone(const char* a, const char* b) = 0;
    virtual void ExitZone() = 0;
    virtual bool IsEngageZone() const = 0;
};

// The HUD's fade to black.
class IFadeToBlack : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IFadeToBlack)
    // Plays the fade-to-black script and marks the HUD black.
    virtual void FadeIn() = 0;
    virtual void FadeOut() = 0;
    // While a fade to black or back plays.
    virtual bool IsFading() const { return false; }
};

class ICountdown : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ICountdown)
    virtual void Start(int value) = 0;
};

class ITimeExtension : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITimeExtension)
    virtual void Show(IPlayer* player, float seconds) = 0;
};

class IRaceOverMessage : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRaceOverMessage)
    virtual void Show(IPlayer* player, int result) = 0;
};

class IInfractions : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInfractions)
    virtual void Show(const char* text) = 0;
};
