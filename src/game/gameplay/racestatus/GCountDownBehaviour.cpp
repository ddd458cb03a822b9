/*
 * Runs the countdown before a race and the hurry-up timer that can end one. DoCountDown picks a
 * scene, a HUD countdown or nothing; messages on the gameplay port then lead to Complete or Abort,
 * which release the racers. The hurry-up timer is started and stopped by messages too, and counts
 * down in Update. Both classes act on the game through GRaceCountdownServices, which can be
 * replaced with Install.
 */
#include "game/gameplay/racestatus/GCountDownBehaviour.h"

#include "game/core/UCrc32.h"
#include "game/core/util/Timer.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

#include <cstdio>

namespace Msg = GameCore::Lua::Messages;

namespace {

constexpr uint32_t kDoCountdownKey = UCrc32::Constant("DoCountdown");
constexpr uint32_t kRollingStartKey = UCrc32::Constant("RollingStart");
constexpr uint32_t kCountdownNISKey = UCrc32::Constant("CountdownNIS");
constexpr uint32_t kCountdownCameraTrackKey = UCrc32::Constant("CountdownCameraTrack");
constexpr uint32_t kTrackLayoutKey = UCrc32::Constant("TrackLayout");
constexpr uint32_t kRaceStartKey = UCrc32::Constant("racestart");
constexpr const char* kCountdownAudioFlag = "eNIS_321GO";
// The countdown waits at most this many blocking frames (about two seconds) for the player's HUD;
// a HUD that never comes does not hold the race still, the countdown is queued anyway.
constexpr int kHudWaitFrames = 120;

constexpr uint32_t kTextFinished = 0x751C3445u;
constexpr uint32_t kTextRacing = 0x38967CA1u;
constexpr uint32_t kStyleUrgent = 0x026DED57u;
constexpr uint32_t kStyleNormal = 0x2F22397Au;
constexpr int kFinishReasonHurryUp = 2;

GRaceCountdownServices gDefaultServices;
// Null selects the default services, so Install(nullptr) restores them. An installed object is not
// owned and must outlive its use here.
GRaceCountdownServices* gServices = nullptr;

// Calls `f(racer, hudIndex)` for every local human racer of the running race.
template <class F>
void ForEachLocalHuman(F&& f)
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr)
        return;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        GRacerInfo* racer = race->GetRacerInfoByIndex(i);
        if (racer == nullptr || !racer->IsHuman() || !racer->IsLocal())
            continue;
        ISimable* object = racer->GetSimable();
        // A racer without an object or a player falls back to HUD 0.
        IPlayer* player = object != nullptr ? object->GetPlayer() : nullptr;
        f(*racer, player != nullptr ? player->GetPlayerIndex() : 0);
    }
}

} // namespace

// ---- services ----

GRaceCountdownServices& GRaceCountdownServices::Get() { return gServices != nullptr ? *gServices : gDefaultServices; }
void GRaceCountdownServices::Install(GRaceCountdownServices* services) { gServices = services; }

void GRaceCountdownServices::SetAllStaging(bool on) { GameCore::Lua::Natives::SetAllStaging(on); }

void GRaceCountdownServices::EnableBarriers()
{
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        race->EnableBarriers();
}

void GRaceCountdownServices::SetAudioFlag(const char* flag, bool on) { GameCore::Lua::Natives::AudioSetFlag(flag, on); }

void GRaceCountdownServices::PlayNIS(const char* scene, int cameraTrack, uint32_t trackLayoutKey)
{
    const Attrib::Gen::gameplay layout(trackLayoutKey);
    // A zero layout key skips the record read and leaves the marker key at 0.
    const uint32_t markerKey = trackLayoutKey != 0 ? GRaceRead::CollectionRef(layout, kRaceStartKey) : 0;
    GRuntimeInstance* marker = GRuntimeInstance::FindMarker(markerKey);
    GameCore::Lua::Natives::NISPlay(marker, scene, "Countdown", cameraTrack, nullptr, nullptr);
}

void GRaceCountdownServices::ShowHudCountdown()
{
    // Blocks the caller by running frames here, and ends at once when the HUD already exists.
    for (int i = 0; i < kHudWaitFrames && !GameCore::Lua::Natives::PlayerHudExist(); ++i)
        ServiceBlockingFrame();
    EventSys::Post<EShowRaceCountdown>(0, 0u);
}

void GRaceCountdownServices::ShowHurryUpFlashers(float remaining)
{
    ForEachLocalHuman([&](GRacerInfo& racer, int hud) {
        char time[32] = {};
        // The timer counts 4000 units per second, and adding 0.5 rounds to the nearest unit: 2.5
        // seconds becomes 10000.
        Timer(int32_t(remaining * 4000.0f + 0.5f)).PrintToString(time, 0);
        const char* label = FELocalize(racer.HasFlags(kRacerFinished) ? kTextFinished : kTextRacing);
        char text[64];
        // A label too long for the buffer is cut to fit, which can lose the time after it. A
        // missing label leaves the first line empty.
        std::snprintf(text, sizeof text, "%s\n%s", label != nullptr ? label : "", time);
        // The urgent style starts at exactly 10 seconds remaining.
        EventSys::Post<EFlasherGeneric>(0, hud, text, remaining <= 10.0f ? kStyleUrgent : kStyleNormal, 1u, 2u, 1u, 3u);
    });
}

void GRaceCountdownServices::HideHurryUpFlashers()
{
    ForEachLocalHuman([&](GRacerInfo&, int hud) { EventSys::Post<EHideLoopingFlasherGeneric>(0, hud, 1u, 3u); });
}

void GRaceCountdownServices::Post(Pellian::Message* message)
{
    Pellian::PortMessage::Send(message, GameCore::Lua::PostOffice::kGameplayPort, 0);
}

GCountdownData GCountdownData::From(GRuntimeInstance* activity)
{
    GCountdownData d;
    // Without an activity the default data is returned.
    if (activity == nullptr)
        return d;
    const Attrib::Gen::gameplay& record = activity->GetRecord();
    d.rollingStart = record.GetBool(kRollingStartKey);
    d.doCountdown = record.GetBool(kDoCountdownKey);
    d.countdownNIS = GRaceRead::Text(record, kCountdownNISKey);
    d.countdownCameraTrack = record.GetInt(kCountdownCameraTrackKey);
    d.trackLayoutKey = GRaceRead::CollectionRef(record, kTrackLayoutKey);
    return d;
}

// ---- countdown ----

GCountDownBehaviour::~GCountDownBehaviour()
{
    // The handlers are bound to this object, so they must be removed before it goes away.
    for (uint32_t& id : mHandlers)
        Pellian::Handler::Unregister(&id);
}

// Clearing mDone lets the next countdown complete or abort again. The handlers are left
// registered, so a restarted countdown reuses them.
void GCountDownBehaviour::Reset()
{
    mNISPlaying = 0;
    mDone = 0;
}

int GCountDownBehaviour::ChooseCountdown(const GCountdownData& data, bool allowNIS) const
{
    // A rolling start ignores doCountdown: it plays a named scene when allowed, otherwise there is
    // no countdown. A standing start never plays the scene, so allowNIS has no effect on it.
    if (!data.rollingStart)
        return data.doCountdown ? kHud : kNone;
    return allowNIS && data.countdownNIS != nullptr && data.countdownNIS[0] != '\0' ? kNIS : kNone;
}

void GCountDownBehaviour::DoCountDown(const GCountdownData& data, bool allowNIS)
{
    // Must come first: after an earlier countdown mDone is still set, and Complete would return
    // without doing anything.
    Reset();
    const int mode = ChooseCountdown(data, allowNIS);
    if (mode == kNone) {
        // With no countdown to wait for, completion is announced right away, so listeners get the
        // same message as after a real one.
        Complete(true);
        return;
    }
    GRaceCountdownServices::Get().SetAllStaging(true);
    if (mode == kNIS)
        PlayNISCountdown(data);
    else
        ShowHudCountdown();
}

void GCountDownBehaviour::Subscribe()
{
    // The four handlers are registered together, so the first id stands for all of them. Without
    // this test a second countdown would register them again and react twice to one message.
    if (mHandlers[0] != 0)
        return;
    const uint32_t port = GameCore::Lua::PostOffice::kGameplayPort;
    mHandlers[0] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GCountDownBehaviour::OnNISComplete, Msg::MNISComplete::kType, 0, true), port);
    mHandlers[1] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GCountDownBehaviour::OnCountdownDone, Msg::MCountdownDone::kType, 0, true),
        port);
    mHandlers[2] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GCountDownBehaviour::OnAbort, Msg::MNotifyRaceAbandoned::kType, 0, true),
        port);
    mHandlers[3] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GCountDownBehaviour::OnAbort, Msg::MRestartRace::kType, 0, true), port);
}

void GCountDownBehaviour::PlayNISCountdown(const GCountdownData& data)
{
    mNISPlaying = 1;
    // Subscribing before the scene starts means its completion message cannot arrive unheard.
    Subscribe();
    GRaceCountdownServices::Get().PlayNIS(data.countdownNIS, data.countdownCameraTrack, data.trackLayoutKey);
}

void GCountDownBehaviour::ShowHudCountdown()
{
    mNISPlaying = 0;
    // The handlers go in before the HUD wait, which runs whole frames, so an abandon or restart
    // during it can be received.
    Subscribe();
    GRaceCountdownServices::Get().ShowHudCountdown();
}

void GCountDownBehaviour::Complete(bool post)
{
    // Whichever of Complete and Abort comes first ends the countdown, and later calls do nothing
    // until Reset. A countdown-done message after an abort therefore sends no completion for the
    // abandoned race.
    if (mDone != 0)
        return;
    GRaceCountdownServices& services = GRaceCountdownServices::Get();
    services.EnableBarriers();
    services.SetAudioFlag(kCountdownAudioFlag, false);
    services.SetAllStaging(false);
    if (post) {
        Msg::MCountdownComplete m;
        services.Post(&m.header);
    }
    mDone = 1;
}

// Releases barriers, audio flag and staging as Complete does, but posts no completion message, so
// nothing is told that the countdown ran out.
void GCountDownBehaviour::Abort()
{
    if (mDone != 0)
        return;
    GRaceCountdownServices& services = GRaceCountdownServices::Get();
    services.EnableBarriers();
    services.SetAudioFlag(kCountdownAudioFlag, false);
    services.SetAllStaging(false);
    mDone = 1;
}

void GCountDownBehaviour::OnNISComplete(const Pellian::Message&)
{
    // A scene may finish during a HUD countdown; mNISPlaying is 0 then, and the message must not
    // end that countdown early.
    if (mNISPlaying != 0)
        Complete(true);
}

// Has no scene test, so this message ends either kind of countdown.
void GCountDownBehaviour::OnCountdownDone(const Pellian::Message&) { Complete(true); }

void GCountDownBehaviour::OnAbort(const Pellian::Message&) { Abort(); }

// ---- hurry-up timer ----

GRaceHurryUpTimer::GRaceHurryUpTimer()
{
    const uint32_t port = GameCore::Lua::PostOffice::kGameplayPort;
    mStartHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GRaceHurryUpTimer::OnStart, Msg::MStartHurryUpTimer::kType, 0, true), port);
    mStopHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GRaceHurryUpTimer::OnStop, Msg::MStopHurryUpTimer::kType, 0, true), port);
}

GRaceHurryUpTimer::~GRaceHurryUpTimer()
{
    Pellian::Handler::Unregister(&mStartHandler);
    Pellian::Handler::Unregister(&mStopHandler);
}

void GRaceHurryUpTimer::Start(float seconds, bool finishOnExpiry)
{
    // A start while running is ignored rather than extending the time: with 12 seconds left, a new
    // start of 60 keeps the 12. Stop has to come first.
    if (mRunning != 0)
        return;
    mRemaining = seconds;
    mFinishOnExpiry = finishOnExpiry ? 1 : 0;
    mRunning = 1;
}

void GRaceHurryUpTimer::Stop()
{
    // Hides the flashers even when the timer is not running, so a repeated stop does no more than
    // that.
    GRaceCountdownServices::Get().HideHurryUpFlashers();
    mRunning = 0;
}

void GRaceHurryUpTimer::Update(float dt)
{
    if (mRunning == 0)
        return;
    mRemaining -= dt;
    // Reaching exactly zero counts as expired. With 0.25 seconds left and a dt of 0.5, the
    // remainder is -0.25 and no flasher is shown for it.
    if (mRemaining > 0.0f) {
        // Reposted on each update with time left, which keeps the displayed time current.
        GRaceCountdownServices::Get().ShowHurryUpFlashers(mRemaining);
    } else if (mFinishOnExpiry != 0) {
        Msg::MNotifyRaceFinished m;
        m.fFinishType = kFinishReasonHurryUp;
        GRaceCountdownServices::Get().Post(&m.header);
    }
}

void GRaceHurryUpTimer::OnStart(const Pellian::Message& message)
{
    // The cast below reads the full message, so a shorter one is dropped before its fields are
    // touched.
    if (message.size < sizeof(Msg::MStartHurryUpTimer))
        return;
    const auto& m = reinterpret_cast<const Msg::MStartHurryUpTimer&>(message);
    Start(m.fCountdownTime, m.fIsFinishTimer);
}

void GRaceHurryUpTimer::OnStop(const Pellian::Message&) { Stop(); }
