#pragma once
// A player's in-race HUD: a UCOM object whose interfaces are its elements (IHud, ICountdown,
// IGenericMessage, IMenuZoneTrigger, IFadeToBlack, ITimeExtension, IRaceOverMessage, IInfractions),
// drawn from its UI package ("HUD_SingleRace.fng", "HUD_Player1.fng" or "HUD_Player2.fng").
//
// The HUD holds its elements by id (0-29, HudElementId); an element shows while its visibility
// mask (bit `id`) overlaps the HUD's visible-element mask and it has something to show. The package's
// objects belong to elements by their visibility masks and are found by name (HudObjectNames);
// a HUD whose package is missing keeps every element's state and draws nothing. Each update
// refreshes the element texts (speed in the player's unit, race position, lap and time, the
// countdown, the showing flasher), plays the package's scripts and draws the visible objects.
// Every HUD is listed in the global HUD list while it lives.
#include "game/core/ucom/UCOMObject.h"
#include "game/data/commands/PursuitCommands.h"
#include "game/frontend/hud/HudMessageLists.h"
#include "game/frontend/public/IHud.h"

#include <cstdint>
#include <string>

class FEPackage;
struct FEObject;
class IPlayer;

enum HudElementId : int {
    kHudSpeedometer = 0,
    kHudRaceInfo = 1, // race position, lap and race time
    kHudCountdown = 2,
    kHudMinimap = 3,
    kHudRaceOver = 4,
    kHudTimeExtension = 5,
    kHudPursuitBar = 6,
    kHudInfractions = 7,
    kHudMilestones = 8,
    kHudFlashers = 9,
    kHudSceneOverlay = 10,
    kHudFadeToBlack = 11,
    kHudMenuZone = 12,
    kHudSpeedBreaker = 13,
    kHudMessages = 14, // text messages waiting in the queue
    kHudNotice = 15,   // short notices (text, icon and car icon)
    kHudRearViewMirror = 28,
    kHudRearViewMirrorFrame = 29,
    kHudElementCount = 30,
};

// The names of the package objects and scripts the elements use.
namespace HudObjectNames {
inline constexpr const char* kSpeed = "SPEED";
inline constexpr const char* kSpeedUnit = "SPEED_UNIT";
inline constexpr const char* kPosition = "POSITION";
inline constexpr const char* kLap = "LAP";
inline constexpr const char* kRaceTime = "RACE_TIME";
inline constexpr const char* kCountdown = "COUNTDOWN";
inline constexpr const char* kFlasher = "FLASHER";
inline constexpr const char* kInfractions = "INFRACTIONS";
inline constexpr const char* kRaceOver = "RACE_OVER";
inline constexpr const char* kMenuZone = "MENU_ZONE";
inline constexpr const char* kSceneOverlay = "SCENE_OVERLAY";
inline constexpr const char* kFade = "FADE";
inline constexpr const char* kPursuitBar = "PURSUIT_BAR";
inline constexpr const char* kNotice = "NOTICE";
inline constexpr const char* kMirror = "RVM";
inline constexpr const char* kMirrorFrame = "RVM_FRAME";
// The minimap's panel: the roads and the route are drawn over it (HudMinimap.h).
inline constexpr const char* kMinimap = "MINIMAP";
// Scripts.
inline constexpr const char* kFadeToBlackScript = "FadeToBlack";
inline constexpr const char* kFadeBackScript = "FadeBack";
inline constexpr const char* kSpeedBreakerOnScript = "SpeedBreakerOn";
inline constexpr const char* kSpeedBreakerOffScript = "SpeedBreakerOff";
} // namespace HudObjectNames

class FEngHud final : public UCOM::Object {
public:
    // Seconds from the countdown's start to its end (three counts of a second).
    static constexpr float kCountdownSeconds = 3.0f;
    static constexpr size_t kInfractionsSize = 96;
    static constexpr size_t kZoneTextSize = 64;
    // Seconds a HUD notice shows.
    static constexpr float kNoticeSeconds = 3.0f;

    FEngHud(int type, const char* package, IPlayer* player, int playerIndex);
    ~FEngHud();
    FEngHud(const FEngHud&) = delete;
    FEngHud& operator=(const FEngHud&) = delete;

    // The live HUD that is this object, or null (any other object, or none).
    static const FEngHud* Find(const UCOM::Object* object);
    static FEngHud* Find(UCOM::Object* object);
    // The live HUDs, in the order made.
    static size_t LiveCount();
    static const FEngHud* LiveAt(size_t i);

    int GetType() const { return mType; }
    IPlayer* GetPlayer() const { return mPlayer; }
    int GetPlayerIndex() const { return mPlayerIndex; }
    FEPackage* GetPackage() const { return mPackage; }
    const std::string& GetPackageName() const { return mPackageName; }

    // Elements: held, visible (held, mask overlapping the HUD's visible-element mask), the HUD's mask.
    bool HoldsElement(int id) const;
    bool IsElementVisible(int id) const;
    uint32_t GetVisibleElementMask() const { return mVisibleMask; }
    void SetVisibleElementMask(uint32_t mask) { mVisibleMask = mask; }
    // The player each element was last refreshed with (null for an id it does not hold).
    IPlayer* ElementPlayer(int id) const;

    // The countdown's state: running, the count shown (3, 2, 1; 0 once done), how many ran.
    bool IsCountingDown() const { return mCountdown.running; }
    int GetCount() const;
    int GetCountdownsDone() const { return mCountdown.done; }
    bool CountdownValueGiven() const { return mCountdown.valueGiven; }

    bool IsShowing() const { return mShowing; }
    bool IsInputQueueEnabled() const { return mInputQueue; }
    bool IsFadeOff() const { return mFadeOff; }
    bool IsBlack() const { return mBlack; }
    bool IsRaceOverShown() const { return mRaceOver.shown; }
    int GetRaceResult() const { return mRaceOver.result; }
    bool AreInfractionsShown() const { return mInfractions.shown; }
    const char* GetInfractions() const { return mInfractions.text; }
    bool IsInMenuZone() const { return mZone.inside; }
    const char* GetZoneText(int i) const { return i == 0 ? mZone.a : mZone.b; }
    const HudMessageLists& Messages() const { return mMessages; }

    // The values shown by the last update.
    int ShownSpeed() const { return mShownSpeed; }
    int ShownPosition() const { return mShownPosition; }
    int ShownRacers() const { return mShownRacers; }
    int ShownLap() const { return mShownLap; }
    int ShownLaps() const { return mShownLaps; }
    // The last update found the player's racer in a live race (the race information shows).
    bool InRace() const { return mInRace; }
    // The position (of how many racers) and lap (of how many) of the last update that had a race
    // (at the finish, once the player's racer has finished).
    int LastRacePosition() const { return mRace[0]; }
    int LastRaceRacers() const { return mRace[1]; }
    int LastRaceLap() const { return mRace[2]; }
    int LastRaceLaps() const { return mRace[3]; }
    // The pursuit bar: the pursuit HUD command read by the last update, the bar's fill (0..1, the
    // busted side while it fills, else the evade side), the updates that saw the player in a
    // pursuit and the highest busted-side fill seen.
    const DALRacerCommands::PursuitCmd& PursuitValues() const { return mPursuit; }
    float PursuitBarFill() const { return mPursuitFill; }
    int PursuitFrames() const { return mPursuitFrames; }
    float PursuitBustPeak() const { return mPursuitBustPeak; }
    // Frames drawn, the objects of the last drawn frame, and every object drawn so far.
    int FramesDrawn() const { return mFramesDrawn; }
    int LastFrameObjects() const { return mLastObjects; }
    long long ObjectsDrawn() const { return mObjectsDrawn; }
    // The minimap: frames it was drawn in, those that showed the route, and the road and route
    // lines of the last one.
    int MinimapFrames() const { return mMinimapFrames; }
    int MinimapRouteFrames() const { return mMinimapRouteFrames; }
    int MinimapLastRoadLines() const { return mMinimapRoads; }
    int MinimapLastRouteLines() const { return mMinimapRoute; }
    // With a dump set, each drawn frame replaces it with the frame's draw dump.
    void SetDrawDump(std::string* dump) { mDump = dump; }

    // The HUD inputs: pause, world map, messenger, voice chat on and off.
    enum class Input { Pause, WorldMap, Messenger, VoipOn, VoipOff };
    // Raises the input's event while the input queue is enabled; false otherwise.
    bool HandleInput(Input input);
    // A text message waiting in the queue: raises EShowSMS for this HUD's player (message id).
    void ShowQueuedMessage(int32_t message);

    // IHud operations, also callable directly.
    void Update(float seconds);
    void Show(bool show) { mShowing = show; }
    void Refresh(IPlayer* player);
    void RefreshElements(IPlayer* player);
    void SetFade(int off);
    void HideAllElements() { mVisibleMask = 0; }
    void ShowAllElements() { mVisibleMask = 0xFFFFFFFFu; }
    void SetSpeedBreakerDisplay(bool off);
    void StartCountdown(int value);
    void ShowTimeExtension(IPlayer* player, float seconds);
    void ShowRaceOver(IPlayer* player, int result);
    void ShowInfractions(const char* text);
    void FadeIn();
    void FadeOut();
    // While the fade-to-black or fade-back script plays.
    bool IsFading() const;
    void EnterZone(const char* a, const char* b);
    void ExitZone();
    // A short notice: the text (cut at 511 characters) with its icon, kind and car icon, shown for
    // kNoticeSeconds.
    void ShowNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags);
    bool IsNoticeShowing() const { return mNotice.left > 0.0f; }
    const char* GetNoticeText() const { return mNotice.text; }
    uint32_t GetNoticeIcon() const { return mNotice.icon; }
    uint32_t GetNoticeCarIcon() const { return mNotice.carIcon; }
    int NoticesShown() const { return mNotice.count; }

private:
    class Hud;
    class Countdown;
    class Message;
    class MenuZone;
    class Fade;
    class TimeExtension;
    class RaceOver;
    class Infractions;

    struct CountdownState {
        bool running = false;
        bool valueGiven = false; // the start value was non-zero
        float left = 0.0f;
        int done = 0;
    };

    void UpdateTexts();
    void UpdatePursuitBar();
    uint32_t ActiveElements() const;
    void Draw();
    // The roads near the car and the route over the minimap's panel at (x, y).
    void DrawMinimap(const FEObject& panel, float x, float y);
    FEObject* Object(int slot) const { return mObjects[slot]; }

    int mType = 0;
    IPlayer* mPlayer = nullptr;
    int mPlayerIndex = -1;
    std::string mPackageName;
    FEPackage* mPackage = nullptr;
    bool mPushed = false;
    bool mShowing = true;
    // The render views follow this HUD's rear-view mirror (it was the first local player's HUD).
    bool mMirrorFollowed = false;
    bool mInputQueue = false;
    // The last update found the player's racer in a live race.
    bool mInRace = false;
    FEObject* mMinimapPanel = nullptr;
    int mMinimapFrames = 0, mMinimapRouteFrames = 0, mMinimapRoads = 0, mMinimapRoute = 0;
    bool mFadeOff = false;
    bool mBlack = false;
    uint32_t mHeld = 0;
    uint32_t mVisibleMask = 0xFFFFFFFFu;
    IPlayer* mElementPlayer[kHudElementCount] = {};
    CountdownState mCountdown;
    HudMessageLists mMessages;
    struct {
        bool shown = false;
        int result = 0;
    } mRaceOver;
    struct {
        bool shown = false;
        char text[kInfractionsSize] = {};
    } mInfractions;
    struct {
        char text[HudMessageLists::kMaxText + 1] = {};
        uint32_t icon = 0, kind = 0, carIcon = 0, flags = 0;
        float left = 0.0f;
        int count = 0;
    } mNotice;
    struct {
        bool inside = false;
        char a[kZoneTextSize] = {};
        char b[kZoneTextSize] = {};
    } mZone;
    int mShownSpeed = 0, mShownPosition = 0, mShownRacers = 0, mShownLap = 0, mShownLaps = 0;
    int mShownCount = -1;
    std::string mSaidFlasher; // the flasher text last said on standard output
    int mRace[4] = {};
    bool mRaceFinished = false;
    // The last ten seconds of race time the HUD's line was said for (0: none yet).
    int mSaidTens = 0;
    DALRacerCommands::PursuitCmd mPursuit;
    float mPursuitBarWidth = 0.0f;
    uint32_t mPursuitBarColour = 0;
    float mPursuitFill = 0.0f;
    int mPursuitFrames = 0;
    float mPursuitBustPeak = 0.0f;
    int mFramesDrawn = 0;
    int mLastObjects = 0;
    long long mObjectsDrawn = 0;
    std::string* mDump = nullptr;
    // The objects the elements write, by slot (null when the package lacks them).
    enum { kObjSpeed, kObjPosition, kObjLap, kObjTime, kObjCountdown, kObjFlasher, kObjInfractions, kObjRaceOver,
           kObjZone, kObjOverlay, kObjNotice, kObjPursuitBar, kObjSpeedUnit, kObjCount };
    FEObject* mObjects[kObjCount] = {};

    Hud* mHud;
    Countdown* mCountdownElement;
    Message* mMessageElement;
    MenuZone* mZoneElement;
    Fade* mFadeElement;
    TimeExtension* mTimeElement;
    RaceOver* mRaceOverElement;
    Infractions* mInfractionsElement;
};

// The HUD notice's text key (joined with the racer's name by a line break by its caller) and icon.
inline constexpr uint32_t kHudNoticeTextKey = 0xE3DC2B39u;
inline constexpr uint32_t kHudNoticeIcon = 0x026DED57u;
// Shows a notice (text, icon, kind, car icon, flags) on the first local player's HUD; false
// without one.
bool ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags);

// The first local player's HUD when it holds element 28 or 29 and its element 1 is visible.
bool HudShowsRearViewMirror();
