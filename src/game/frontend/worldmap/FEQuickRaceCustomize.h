#pragma once
// The quick-race options flow: when the player picks an event on the quick-race map,
// FEQuickRaceCustomizeStateManager shows the options screen ("CustomizeQuickRace", screen 81)
// beside the event's information popup, lets the movie list and edit the options that fit the
// event's kind (QuickRaceOptions.h), then runs car selection and tells its parent whether to
// start the event (exit code 1) or not (0). The screen's natives live on the command object
// "CmdFEWMQuickRaceCustomizeScreen" and reach the live manager.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>

namespace FE {

class MoxMapItem;

// What the flow reads of the chosen event (from the race database by the icon's key).
struct QuickRaceEventInfo {
    bool found = false;       // the race database knows the event
    std::string eventId;      // "E230", ...
    int32_t laps = 1;         // the race parameters' lap count
    int32_t trafficLevel = 0; // the race parameters' traffic level, 0-100
    bool skipsCarSelect = false;
};

// Where the flow gets its event facts and its children; the defaults use the race database, the
// world map's data interface, the car selection and the messenger overlay. Tests install their
// own (null: the defaults again).
class IQuickRaceServices {
public:
    virtual ~IQuickRaceServices() = default;
    virtual QuickRaceEventInfo EventInfo(uint32_t eventKey);
    // Has the race parameters load their records before the options screen shows them.
    virtual void LoadRaceRecords(uint32_t eventKey);
    // The event's display name.
    virtual std::string EventName(uint32_t eventKey);
    virtual FEStateManager* CreateCarSelect();
    virtual FEStateManager* CreateMessengerOverlay();
};
void SetQuickRaceServices(IQuickRaceServices* services);
IQuickRaceServices& QuickRaceServices();

class FEWMQuickRaceCustomizeScreen : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 81;
    static constexpr const char* kMovie = "CustomizeQuickRace";
    static constexpr const char* kCommandName = "CmdFEWMQuickRaceCustomizeScreen";
    FEWMQuickRaceCustomizeScreen(int32_t screenId, const char* movieName);
    ~FEWMQuickRaceCustomizeScreen() override;
    static FEWMQuickRaceCustomizeScreen* Get();
    static void RegisterScreen();
    // Registers the natives' command object with the running UI host (once per host).
    void RegisterScreenCommands() override;
};

// Registers the options screen and the race set-up's use of the options: a race the program
// starts by itself takes the options this screen offers for it, with their defaults (the race's
// own field of opponents kept), written to and read back from the data layer as the movie's
// choices are.
void InstallQuickRaceOptions();

} // namespace FE

class FEQuickRaceCustomizeStateManager : public FEStateManager {
public:
    enum QuickRaceState : int32_t {
        kCarSelect = 0,
        kScreenRequested = 1,
        kOptionsShown = 2,
        kScreenEntered = 3,
        kMessenger = 5,
    };

    FEQuickRaceCustomizeStateManager(FE::MoxMapItem* eventIcon, float popupX, float popupY);
    ~FEQuickRaceCustomizeStateManager() override;
    // The live manager, or null.
    static FEQuickRaceCustomizeStateManager* Current();

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnEnterComplete() override;
    void OnPadAccept() override;
    void OnPadBack() override;
    void OnPadButton3() override;
    void OnStateChanged() override;
    // Ends the flow with the code (1: go on with the event, 0: back).
    void ExitWithCode(int32_t code);

    // What the natives read.
    int32_t EventKind() const;
    uint32_t EventKey() const;
    float PopupX() const { return mPopupX; }
    float PopupY() const { return mPopupY; }
    bool IsBusy() const { return mBusy; }
    void HighlightOption(int32_t index)
    {
        mHighlightedOption = index;
        mHighlightChanged = true;
    }
    int32_t HighlightedOption() const { return mHighlightedOption; }
    bool HighlightChanged() const { return mHighlightChanged; }
    const FE::QuickRaceEventInfo& Event() const { return mEvent; }

private:
    // The events whose car comes first (no options screen).
    bool CarFirstEvent() const;
    bool ChallengeKind() const;

    FE::MoxMapItem* mEventIcon;
    bool mBusy = true;
    int32_t mHighlightedOption = 0;
    bool mHighlightChanged = false;
    float mPopupX, mPopupY;
    FE::QuickRaceEventInfo mEvent;
};
