#include "game/frontend/hud/FEngHud.h"

#include "game/audio/public/IAudio.h"
#include "game/core/string/bString.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/data/commands/DALRacer.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/hud/FEngObjects.h"
#include "game/frontend/hud/FEngine.h"
#include "game/frontend/hud/FlasherStyleKeys.h"
#include "game/frontend/hud/HudMinimap.h"
#include "game/frontend/hud/HudSystem.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/GameplayDataViews.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include "game/frontend/framework/FEFormatString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Audio game-state bits: the countdown sets bit 8, a loaded HUD clears bit 12.
constexpr int kCountdownSoundFlag = 8;
constexpr int kHudLoadedSoundFlag = 12;
// The time-extension flasher's text key (its format takes the text and the race time).
constexpr uint32_t kTimeExtensionKey = 0x1C074E14u;
// The NIS trigger the countdown's end raises.
constexpr const char* kCountdownEndTrigger = "HUD_COUNTDOWN_GO";
// The pursuit bar's colour while the busted side fills.
constexpr uint32_t kPursuitBarBustColour = 0xFFFF2020u;
// The requester the HUD's pause input names.
constexpr uint32_t kHudPauseRequester = 1;

uint32_t Bit(int id) { return 1u << unsigned(id); }

// A race time ("M:SS.hh", hours only when not 0) of a time in seconds; `out` holds
// kFETimeTextSize bytes. As every race time the game shows: the time is rounded to whole ticks
// and printed by the race-time printer (through the front end's time layout), which cuts the
// hundredths, so the HUD reads what the results screen reads for the same time.
void FormatRaceTime(float seconds, char* out)
{
    if (!std::isfinite(seconds) || seconds < 0.0f)
        seconds = 0.0f;
    if (seconds > 359999.0f)
        seconds = 359999.0f;
    Timer(int32_t(double(seconds) * Timer::kTicksPerSecond + 0.5)).PrintToString(out, 0);
}

// Every live FEngHud, so that a HUD object can be told from other objects with an IHud.
std::vector<const FEngHud*> gLiveHuds;

} // namespace

// ---- the element interfaces ----

class FEngHud::Hud final : public IHud {
public:
    explicit Hud(FEngHud& owner) : IHud(&owner), mOwner(owner) {}
    void EnableInputQueue() override { mOwner.mInputQueue = true; }
    void Update(float seconds) override { mOwner.Update(seconds); }
    void Show(bool show) override { mOwner.Show(show); }
    bool IsShowing() const override { return mOwner.mShowing; }
    void SetSpeedBreakerDisplay(bool off) override { mOwner.SetSpeedBreakerDisplay(off); }
    void Refresh(IPlayer* player) override { mOwner.Refresh(player); }
    void RefreshElements(IPlayer* player) override { mOwner.RefreshElements(player); }
    void FadeOff() override { mOwner.SetFade(1); }
    void SetFade(int off) override { mOwner.SetFade(off); }
    // Ready once no loading screen covers it: what the HUD shows then is seen.
    bool IsReady() const override { return !FELoadingScreen::IsUp(); }
    void HideAllElements() override { mOwner.HideAllElements(); }
    void ShowAllElements() override { mOwner.ShowAllElements(); }

private:
    FEngHud& mOwner;
};

class FEngHud::Countdown final : public ICountdown {
public:
    explicit Countdown(FEngHud& owner) : ICountdown(&owner), mOwner(owner) {}
    void Start(int value) override { mOwner.StartCountdown(value); }

private:
    FEngHud& mOwner;
};

class FEngHud::Message final : public IGenericMessage {
public:
    explicit Message(FEngHud& owner) : IGenericMessage(&owner), mOwner(owner) {}
    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
              uint32_t timed, uint32_t timer, uint32_t reserved, uint32_t sound) override
    {
        (void)reserved;
        return mOwner.mMessages.Show(text, style, icon, mode, list, priority, timed, timer, sound);
    }
    void HideLooping(uint32_t list, uint32_t priority) override { mOwner.mMessages.HideLooping(list, priority); }
    bool IsShowing(uint32_t list, const char* text) const override
    {
        if (text == nullptr)
            return false;
        const char* localised = Seam<IFrontEnd>::Get().GetString(bStringHash(text));
        return mOwner.mMessages.IsShowing(list, localised != nullptr ? localised : text);
    }
    bool IsMessageShowing(uint32_t type, uint32_t textId) const override
    {
        const int index = HudMessageLists::ListIndex(type);
        const char* localised = Seam<IFrontEnd>::Get().GetString(textId);
        for (int i = 0; i < mOwner.mMessages.Count(index); ++i) {
            const char* shown = mOwner.mMessages.At(index, i)->text;
            if ((localised != nullptr && std::strcmp(shown, localised) == 0) || bStringHash(shown) == textId)
                return true;
        }
        return false;
    }

private:
    FEngHud& mOwner;
};

class FEngHud::MenuZone final : public IMenuZoneTrigger {
public:
    explicit MenuZone(FEngHud& owner) : IMenuZoneTrigger(&owner), mOwner(owner) {}
    void EnterZone(const char* a, const char* b) override { mOwner.EnterZone(a, b); }
    void ExitZone() override { mOwner.ExitZone(); }
    // The HUD's zones are the gates the player drives through; none of them engages.
    bool IsEngageZone() const override { return false; }

private:
    FEngHud& mOwner;
};

class FEngHud::Fade final : public IFadeToBlack {
public:
    explicit Fade(FEngHud& owner) : IFadeToBlack(&owner), mOwner(owner) {}
    void FadeIn() override { mOwner.FadeIn(); }
    void FadeOut() override { mOwner.FadeOut(); }
    bool IsFading() const override { return mOwner.IsFading(); }

private:
    FEngHud& mOwner;
};

class FEngHud::TimeExtension final : public ITimeExtension {
public:
    explicit TimeExtension(FEngHud& owner) : ITimeExtension(&owner), mOwner(owner) {}
    void Show(IPlayer* player, float seconds) override { mOwner.ShowTimeExtension(player, seconds); }

private:
    FEngHud& mOwner;
};

class FEngHud::RaceOver final : public IRaceOverMessage {
public:
    explicit RaceOver(FEngHud& owner) : IRaceOverMessage(&owner), mOwner(owner) {}
    void Show(IPlayer* player, int result) override { mOwner.ShowRaceOver(player, result); }

private:
    FEngHud& mOwner;
};

class FEngHud::Infractions final : public IInfractions {
public:
    explicit Infractions(FEngHud& owner) : IInfractions(&owner), mOwner(owner) {}
    void Show(const char* text) override { mOwner.ShowInfractions(text); }

private:
    FEngHud& mOwner;
};

// ---- the HUD ----

FEngHud::FEngHud(int type, const char* package, IPlayer* player, int playerIndex)
    : UCOM::Object(8), mType(type), mPlayer(player), mPlayerIndex(playerIndex),
      mPackageName(package != nullptr ? package : ""), mHud(new Hud(*this)), mCountdownElement(new Countdown(*this)),
      mMessageElement(new Message(*this)), mZoneElement(new MenuZone(*this)), mFadeElement(new Fade(*this)),
      mTimeElement(new TimeExtension(*this)), mRaceOverElement(new RaceOver(*this)),
      mInfractionsElement(new Infractions(*this))
{
    // Every HUD holds the elements up to the text messages; the mirror elements only when its
    // package has the mirror.
    for (int id = 0; id <= kHudNotice; ++id)
        mHeld |= Bit(id);
    if (!mPackageName.empty()) {
        mPushed = cFEng::Get().PushPackage(mPackageName.c_str(), cFEng::kPushFlags);
        mPackage = mPushed ? cFEng::Get().FindPackage(mPackageName.c_str()) : nullptr;
    }
    if (mPackage != nullptr) {
        using namespace HudObjectNames;
        const char* names[kObjCount] = {kSpeed, kPosition, kLap, kRaceTime, kCountdown, kFlasher, kInfractions,
                                        kRaceOver, kMenuZone, kSceneOverlay, kNotice, kPursuitBar, kSpeedUnit};
        // Found through the UI engine's lookup by package name and name hash.
        int found = 0;
        for (int i = 0; i < kObjCount; ++i) {
            mObjects[i] = FEngFindObject(mPackageName.c_str(), FEngHashUpper(names[i]));
            found += mObjects[i] != nullptr ? 1 : 0;
        }
        // The pursuit bar's full width and its evade-side colour, as the package gives them.
        if (const FEObject* bar = mObjects[kObjPursuitBar]) {
            mPursuitBarWidth = bar->width;
            mPursuitBarColour = bar->colour;
        }
        mMinimapPanel = FEngFindObject(mPackageName.c_str(), FEngHashUpper(kMinimap));
        if (FEngFindObject(mPackageName.c_str(), FEngHashUpper(kMirror)) != nullptr)
            mHeld |= Bit(kHudRearViewMirror);
        if (FEngFindObject(mPackageName.c_str(), FEngHashUpper(kMirrorFrame)) != nullptr)
            mHeld |= Bit(kHudRearViewMirrorFrame);
        std::printf("hud: \"%s\" of player %d: %d of %d element object(s) found\n", mPackageName.c_str(), playerIndex,
                    found, int(kObjCount));
        Seam<IAudio>::Get().SetGameStateFlag(kHudLoadedSoundFlag, false, "HUDLoaded");
    }
    for (int id = 0; id < kHudElementCount; ++id)
        if (HoldsElement(id))
            mElementPlayer[id] = player;
    HudList::Add(HUD_ALL, mHud);
    gLiveHuds.push_back(this);
}

FEngHud::~FEngHud()
{
    HudList::Remove(HUD_ALL, mHud);
    gLiveHuds.erase(std::remove(gLiveHuds.begin(), gLiveHuds.end(), this), gLiveHuds.end());
    delete mInfractionsElement;
    delete mRaceOverElement;
    delete mTimeElement;
    delete mFadeElement;
    delete mZoneElement;
    delete mMessageElement;
    delete mCountdownElement;
    delete mHud;
    if (mPushed)
        cFEng::Get().PopPackage(mPackageName.c_str());
    // Without the HUD the views followed there is no mirror on it: the views leave the mirror's
    // mode (the world map and the garage release the HUDs, and no HUD update runs to say so).
    if (mMirrorFollowed)
        eGetRenderViewSettings().hudShowsRearViewMirror = false;
}

const FEngHud* FEngHud::Find(const UCOM::Object* object)
{
    for (const FEngHud* hud : gLiveHuds)
        if (object != nullptr && static_cast<const UCOM::Object*>(hud) == object)
            return hud;
    return nullptr;
}

FEngHud* FEngHud::Find(UCOM::Object* object)
{
    return const_cast<FEngHud*>(Find(static_cast<const UCOM::Object*>(object)));
}

size_t FEngHud::LiveCount() { return gLiveHuds.size(); }
const FEngHud* FEngHud::LiveAt(size_t i) { return i < gLiveHuds.size() ? gLiveHuds[i] : nullptr; }

bool FEngHud::HoldsElement(int id) const { return id >= 0 && id < kHudElementCount && (mHeld & Bit(id)) != 0; }

bool FEngHud::IsElementVisible(int id) const { return HoldsElement(id) && (Bit(id) & mVisibleMask) != 0; }

IPlayer* FEngHud::ElementPlayer(int id) const { return HoldsElement(id) ? mElementPlayer[id] : nullptr; }

int FEngHud::GetCount() const
{
    if (!mCountdown.running)
        return 0;
    return int(std::ceil(mCountdown.left));
}

void FEngHud::StartCountdown(int value)
{
    mCountdown.running = true;
    mCountdown.valueGiven = value != 0;
    mCountdown.left = kCountdownSeconds;
    Seam<IAudio>::Get().SetGameStateFlag(kCountdownSoundFlag, true, "Countdown");
}

void FEngHud::Refresh(IPlayer* player)
{
    mPlayer = player;
    RefreshElements(player);
}

void FEngHud::RefreshElements(IPlayer* player)
{
    for (int id = 0; id < kHudElementCount; ++id)
        if (HoldsElement(id))
            mElementPlayer[id] = player;
}

void FEngHud::SetFade(int off) { mFadeOff = off != 0; }

void FEngHud::SetSpeedBreakerDisplay(bool off)
{
    if (mPackage != nullptr)
        mPackage->PlayScript(FEngHashUpper(off ? HudObjectNames::kSpeedBreakerOffScript
                                               : HudObjectNames::kSpeedBreakerOnScript));
    if (MissionHudState* state = Seam<IHudSystem>::Get().GetMissionHudState())
        state->speedBreakerActive &= ~0xFFu;
}

void FEngHud::ShowTimeExtension(IPlayer* player, float seconds)
{
    (void)player;
    IPlayer* first = FirstLocalPlayer();
    if (first == nullptr)
        return;
    char time[kFETimeTextSize];
    FormatRaceTime(seconds, time);
    char text[HudMessageLists::kMaxText + 1];
    FEFormatStringN(text, sizeof text, "{0:s}\n{1:s}", FELocalize(kTimeExtensionKey), time);
    EventSys::Post<EFlasherGeneric>(EventSys::kDataEventQueue, first->GetPlayerIndex(), text, 1u,
                                    FlasherStyleKeys::kIconTimeExtension, 1u, 1u, 3u);
}

void FEngHud::ShowRaceOver(IPlayer* player, int result)
{
    (void)player;
    mRaceOver.shown = true;
    mRaceOver.result = result;
}

void FEngHud::ShowInfractions(const char* text)
{
    bSafeStrCpy(mInfractions.text, text != nullptr ? text : "", int(kInfractionsSize));
    mInfractions.shown = true;
}

void FEngHud::FadeIn()
{
    if (mPackage != nullptr)
        mPackage->PlayScript(FEngHashUpper(HudObjectNames::kFadeToBlackScript));
    mBlack = true;
}

void FEngHud::FadeOut()
{
    if (mPackage != nullptr)
        mPackage->PlayScript(FEngHashUpper(HudObjectNames::kFadeBackScript));
    mBlack = false;
}

bool FEngHud::IsFading() const
{
    return mPackage != nullptr && (mPackage->IsScriptPlaying(FEngHashUpper(HudObjectNames::kFadeToBlackScript)) ||
                                   mPackage->IsScriptPlaying(FEngHashUpper(HudObjectNames::kFadeBackScript)));
}

void FEngHud::EnterZone(const char* a, const char* b)
{
    bSafeStrCpy(mZone.a, a != nullptr ? a : "", int(kZoneTextSize));
    bSafeStrCpy(mZone.b, b != nullptr ? b : "", int(kZoneTextSize));
    mZone.inside = true;
}

void FEngHud::ExitZone() { mZone.inside = false; }

void FEngHud::ShowNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags)
{
    bSafeStrCpy(mNotice.text, text != nullptr ? text : "", int(sizeof mNotice.text));
    mNotice.icon = icon;
    mNotice.kind = kind;
    mNotice.carIcon = carIcon;
    mNotice.flags = flags;
    mNotice.left = kNoticeSeconds;
    ++mNotice.count;
}

bool ShowHudNotice(const char* text, uint32_t icon, uint32_t kind, uint32_t carIcon, uint32_t flags)
{
    IPlayer* first = FirstLocalPlayer();
    FEngHud* hud = first != nullptr ? FEngHud::Find(first->GetHud()) : nullptr;
    if (hud == nullptr)
        return false;
    hud->ShowNotice(text, icon, kind, carIcon, flags);
    return true;
}

bool FEngHud::HandleInput(Input input)
{
    if (!mInputQueue)
        return false;
    const int q = EventSys::kDataEventQueue;
    switch (input) {
    case Input::Pause: EventSys::Post<EPause>(q, kHudPauseRequester, uint8_t(0)); break;
    case Input::WorldMap: EventSys::Post<EWorldMapOn>(q); break;
    case Input::Messenger: EventSys::Post<EMessengerPause>(q, 1u); break;
    case Input::VoipOn: EventSys::Post<EVoipActivated>(q, uint32_t(mPlayerIndex)); break;
    case Input::VoipOff: EventSys::Post<EVoipDeactivated>(q, uint32_t(mPlayerIndex)); break;
    }
    return true;
}

void FEngHud::ShowQueuedMessage(int32_t message)
{
    EventSys::Post<EShowSMS>(EventSys::kDataEventQueue, int32_t(mPlayerIndex), message, 0u);
}

uint32_t FEngHud::ActiveElements() const
{
    uint32_t active = Bit(kHudSpeedometer) | Bit(kHudPursuitBar) | Bit(kHudMilestones) | Bit(kHudSpeedBreaker) |
                      Bit(kHudRearViewMirror) | Bit(kHudRearViewMirrorFrame);
    // The minimap shows, but in a mission only while the mission's HUD settings turn it on.
    const MissionHudState* mission = Seam<IHudSystem>::Get().GetMissionHudState();
    if (Seam<IGameplay>::Get().MissionStatus() == nullptr || (mission != nullptr && mission->minimapVisible != 0))
        active |= Bit(kHudMinimap);
    // The place, lap and race time come from the player's racer in the live race: in free roam
    // there is none and the race information has nothing to show.
    if (mInRace)
        active |= Bit(kHudRaceInfo);
    if (mCountdown.running)
        active |= Bit(kHudCountdown);
    if (mRaceOver.shown)
        active |= Bit(kHudRaceOver);
    if (mInfractions.shown)
        active |= Bit(kHudInfractions);
    for (int i = 0; i < HudMessageLists::kLists; ++i)
        if (mMessages.Count(i) > 0)
            active |= Bit(kHudFlashers);
    if (mZone.inside)
        active |= Bit(kHudMenuZone);
    if (mNotice.left > 0.0f)
        active |= Bit(kHudNotice);
    if (mBlack || IsFading())
        active |= Bit(kHudFadeToBlack);
    if (Seam<IHudSystem>::Get().IsSceneOverlayOn())
        active |= Bit(kHudSceneOverlay);
    return active & mHeld;
}

void FEngHud::UpdateTexts()
{
    // Speed: the player's car speedometer in the player's unit.
    float metresPerSecond = 0.0f;
    if (ISimable* simable = mPlayer != nullptr ? mPlayer->GetSimable() : nullptr)
        if (IVehicle* vehicle = FindSibling<IVehicle>(simable))
            metresPerSecond = vehicle->GetSpeedometer();
    const float shown = DALRacer::DisplaySpeed(std::fabs(metresPerSecond));
    mShownSpeed = std::isfinite(shown) ? int(shown + 0.5f) : 0;
    // The gear the car is in: "R", "N" or its number.
    char gear[12] = "N";
    if (ISimable* simable = mPlayer != nullptr ? mPlayer->GetSimable() : nullptr)
        if (ITransmission* transmission = FindSibling<ITransmission>(simable)) {
            const int g = transmission->GetGear();
            if (g == 0)
                std::snprintf(gear, sizeof gear, "R");
            else if (g >= 2)
                std::snprintf(gear, sizeof gear, "%d", g - 1);
        }

    // Race position, lap and time from the live race status.
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const DALRaceStatusView* status = gameplay.LiveRaceStatus();
    const DALRacerView* me = nullptr;
    if (status != nullptr) {
        const int32_t vehicles = gameplay.PlayerVehicleCount();
        const int32_t mine = mPlayerIndex >= 0 && mPlayerIndex < vehicles ? mPlayerIndex : 0;
        me = vehicles > 0 ? status->RacerOf(gameplay.PlayerVehicle(mine)) : nullptr;
    }
    mShownRacers = status != nullptr ? status->RacerCount() : 0;
    mInRace = me != nullptr;
    mShownLaps = gameplay.GameplayStatusLaps();
    float raceSeconds = 0.0f;
    if (me != nullptr) {
        int ahead = 0;
        const int32_t count = status->RacerCount();
        for (int32_t i = 0; i < count && i < 64; ++i) {
            const DALRacerView* r = status->Racer(i);
            if (r == nullptr || r == me)
                continue;
            // Finished racers rank by their race time ahead of everyone still racing; the others by
            // how far round they are.
            const bool before = r->Finished() ? !me->Finished() || r->RaceSeconds() < me->RaceSeconds()
                                              : !me->Finished() && r->Progress() > me->Progress();
            if (before)
                ++ahead;
        }
        // The race's own ranking when it keeps one, else the count of racers ahead.
        mShownPosition = me->FinishingPosition() > 0 ? me->FinishingPosition() : ahead + 1;
        mShownLap = me->CompletedLaps() + 1;
        if (mShownLaps > 0 && mShownLap > mShownLaps)
            mShownLap = mShownLaps;
        raceSeconds = me->RaceSeconds();
        // The values at the finish stay as the race's last.
        if (!me->Finished() || !mRaceFinished) {
            mRace[0] = mShownPosition;
            mRace[1] = mShownRacers;
            mRace[2] = mShownLap;
            mRace[3] = mShownLaps;
        }
        mRaceFinished = me->Finished();
        // Every ten seconds of the race the HUD says what it shows.
        const int tens = std::isfinite(raceSeconds) && raceSeconds > 0.0f ? int(raceSeconds / 10.0f) : 0;
        if (tens > mSaidTens && !me->Finished()) {
            mSaidTens = tens;
            std::printf("hud: at %d s: speed %d, gear %s, place %d of %d, lap %d of %d\n", tens * 10, mShownSpeed, gear,
                        mShownPosition, mShownRacers, mShownLap, mShownLaps);
            std::fflush(stdout);
        }
    } else {
        mShownPosition = 0;
        mShownLap = 0;
        mSaidTens = 0;
    }

    char text[64];
    FEngSetStringFormatted(Object(kObjSpeed), "{0:d}", mShownSpeed);
    // The speed's unit beside it: the player's unit.
    if (FEObject* o = Object(kObjSpeedUnit))
        FESetString(o, DALRacer::MetricSpeed() ? "KM/H" : "MPH");
    FEngSetStringFormatted(Object(kObjPosition), "{0:d}/{1:d}", mShownPosition, mShownRacers);
    FEngSetStringFormatted(Object(kObjLap), "{0:d}/{1:d}", mShownLap, mShownLaps);
    if (FEObject* o = Object(kObjTime)) {
        FormatRaceTime(raceSeconds, text);
        FESetString(o, text);
    }
    if (FEObject* o = Object(kObjCountdown); o != nullptr && GetCount() != mShownCount) {
        const int was = mShownCount;
        mShownCount = GetCount();
        FEngSetStringFormatted(o, mShownCount > 0 ? "{0:d}" : "", mShownCount);
        // Each count the countdown shows, and its end, are said with the race clock and the speed
        // the HUD shows beside it: the car stands and the clock stands at zero until the go.
        if (mShownCount > 0 || was > 0) {
            if (mShownCount > 0)
                std::printf("hud: countdown shows %d; race time %.2f s, speed %d\n", mShownCount, double(raceSeconds),
                            mShownSpeed);
            else
                std::printf("hud: countdown: go; race time %.2f s, speed %d\n", double(raceSeconds), mShownSpeed);
            std::fflush(stdout);
        }
    }
    if (FEObject* o = Object(kObjFlasher)) {
        const HudMessageLists::Message* m = nullptr;
        for (int i = 0; i < HudMessageLists::kLists && m == nullptr; ++i)
            m = mMessages.At(i, 0);
        const char* shown = m != nullptr ? m->text : "";
        FESetString(o, shown);
        // The HUD says what each flasher it puts up reads (its lines joined by " / ").
        if (mSaidFlasher != shown) {
            mSaidFlasher = shown;
            if (!mSaidFlasher.empty()) {
                std::string said;
                for (const char* c = shown; *c != '\0'; ++c)
                    said += *c == '\n' ? std::string(" / ") : std::string(1, *c);
                std::printf("hud: flasher shows \"%s\"\n", said.c_str());
                std::fflush(stdout);
            }
        }
    }
    if (FEObject* o = Object(kObjInfractions))
        FESetString(o, mInfractions.shown ? mInfractions.text : "");
    FEngSetStringFormatted(Object(kObjRaceOver), mRaceOver.shown ? "{0:d}" : "", mRaceOver.result);
    if (FEObject* o = Object(kObjZone))
        FESetString(o, mZone.inside ? mZone.a : "");
    if (FEObject* o = Object(kObjNotice))
        FESetString(o, mNotice.left > 0.0f ? mNotice.text : "");
    if (FEObject* o = Object(kObjOverlay)) {
        IHudSystem& system = Seam<IHudSystem>::Get();
        FESetString(o, system.IsSceneOverlayOn() ? system.SceneOverlayText() : "");
    }
    UpdatePursuitBar();
}

void FEngHud::UpdatePursuitBar()
{
    // The pursuit command keeps its last values while the player has no pursuit.
    mPursuit.Execute();
    if (mPursuit.inPursuit != 0)
        ++mPursuitFrames;
    const float bust = std::isfinite(mPursuit.meterBust) ? mPursuit.meterBust : 0.0f;
    const float evade = std::isfinite(mPursuit.meterEvade) ? mPursuit.meterEvade : 0.0f;
    mPursuitBustPeak = std::max(mPursuitBustPeak, bust);
    const bool busting = bust > 0.0f;
    mPursuitFill = std::clamp(busting ? bust : evade, 0.0f, 1.0f);
    if (FEObject* o = Object(kObjPursuitBar)) {
        o->width = mPursuitBarWidth * mPursuitFill;
        // Red while the busted side fills; the package's own colour on the evade side.
        o->colour = busting ? kPursuitBarBustColour : mPursuitBarColour;
    }
}

void FEngHud::Draw()
{
    if (mPackage == nullptr)
        return;
    mPackage->visibleMask = mVisibleMask & ActiveElements();
    if (mDump != nullptr)
        mDump->clear();
    // The HUD lies under the rear-view mirror and the screens over the race.
    FEDrawList::LayerScope layer(FEDrawList::kHudLayer);
    if (mMinimapPanel != nullptr) {
        const FEObject* panel = mMinimapPanel;
        mLastObjects = mPackage->Draw(mDump, [this, panel](const FEObject& o, float x, float y) {
            if (&o == panel)
                DrawMinimap(o, x, y);
        });
    } else {
        mLastObjects = mPackage->Draw(mDump);
    }
    mObjectsDrawn += mLastObjects;
    ++mFramesDrawn;
}

void FEngHud::DrawMinimap(const FEObject& panel, float x, float y)
{
    ISimable* simable = mPlayer != nullptr ? mPlayer->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return;
    HudMinimapView view;
    view.x = x;
    view.y = y;
    view.width = panel.width;
    view.height = panel.height;
    view.car = *at;
    body->GetForwardVector(&view.forward);
    body->GetRightVector(&view.right);
    mMinimapRoads = HudMinimap::DrawRoads(view);
    // The route from the car on: the guidance plans it from the start of the road the car is on,
    // and the part behind the car (and what it has driven since) is not shown. The route is the
    // first player's guidance; only that player's HUD moves its progress on.
    HudSystem& system = HudSystem::Get();
    const std::vector<bVector3>& route = system.ShownRoutePoints();
    const HudMinimap::RouteProgress progress = HudMinimap::FindRouteProgress(route, *at, system.ShownRoutePiece());
    if (progress.valid && mPlayerIndex == 0)
        system.SetShownRoutePiece(progress.piece);
    mMinimapRoute = HudMinimap::DrawRouteAhead(view, route, progress);
    ++mMinimapFrames;
    if (mMinimapRoute > 0)
        ++mMinimapRouteFrames;
}

void FEngHud::Update(float seconds)
{
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (mCountdown.running && step > 0.0f) {
        mCountdown.left -= step;
        if (mCountdown.left <= 0.0f) {
            mCountdown.running = false;
            mCountdown.left = 0.0f;
            ++mCountdown.done;
            GameCore::Lua::Messages::MCountdownDone done;
            Pellian::PortMessage::Post(&done.header, GameCore::Lua::PostOffice::kGameplayPort);
            EventSys::Post<ENISWorldAnimTrigger>(EventSys::kDataEventQueue, kCountdownEndTrigger, 0.0f, 0u, 0u);
            EventSys::Post<EShowCanyonInstructionFlashers>(EventSys::kDataEventQueue);
        }
    }
    mMessages.Update(step);
    if (mNotice.left > 0.0f)
        mNotice.left = mNotice.left > step ? mNotice.left - step : 0.0f;
    if (mPackage != nullptr)
        mPackage->Update(step);
    UpdateTexts();
    if (mShowing && Seam<IHudSystem>::Get().HudHidingScenes() == 0)
        Draw();
    // The views follow the mirror on the first local player's HUD.
    if (IPlayer* first = FirstLocalPlayer(); first != nullptr && first->GetHud() == this) {
        eGetRenderViewSettings().hudShowsRearViewMirror = HudShowsRearViewMirror();
        mMirrorFollowed = true;
    }
}

bool HudShowsRearViewMirror()
{
    IPlayer* player = FirstLocalPlayer();
    UCOM::Object* object = player != nullptr ? player->GetHud() : nullptr;
    const FEngHud* fe = FEngHud::Find(object);
    if (fe == nullptr)
        return false;
    return (fe->HoldsElement(kHudRearViewMirror) || fe->HoldsElement(kHudRearViewMirrorFrame)) &&
           fe->IsElementVisible(kHudRaceInfo);
}
