// Police-radio speech behind the speech seam: installed at program start, it owns the speech
// system's event queues, which the sound system starts, stops, updates and pumps. The speech data
// records come from the attribute database when speech first starts. It hosts the speech activity
// (SoundAI), which the player and the cop manager create through the activity factory: while it
// lives its tasks follow the AI's pursuits of the player every 0.1 s of game time (the road-block
// flow every 0.25 s) and post the lines. In game mode the game-speech module plays the chosen
// lines through the speech sound object: the speech banks (read once, when game mode first
// starts) turn each line into a sentence of phrases of the bank archive.
#include "game/audio/public/IAudio.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/speech/GameSpeech.h"
#include "game/speech/public/ISpeech.h"
#include "game/speech/SFXObj_Speech.h"
#include "game/speech/SoundAI.h"
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechBankOutput.h"
#include "game/speech/SpeechBanks.h"
#include "game/speech/SpeechDataLayout.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechMessages.h"
#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechFlowStrategy.h"
#include "game/speech/SpeechObserver.h"
#include "game/speech/SpeechPursuitFlow.h"
#include "game/speech/SpeechQueues.h"
#include "game/speech/SpeechRadioLink.h"
#include "game/speech/VoiceActors.h"
#include "host/SoundOutput.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

class SpeechSystem final : public ISpeech, public Speech::ISoundAIHost, public Speech::ISpeechNotices {
public:
    SpeechSystem()
    {
        SoundAI::SetHost(this);
        mQueues.SetNotices(this);
    }

    // ---- the queues' notices ----
    // A finished sentence: the speech status goes out on "Gameplay", and the observer hears it.
    void SentenceStatus(const Speech::ScheduledSpeechEvent& event) override
    {
        MNotifySpeechStatus status(const_cast<Speech::ScheduledSpeechEvent*>(&event));
        Pellian::PortMessage::SendNow(&status, UCrc32::HashString("Gameplay"));
        if (SoundAI* ai = SoundAI::Get())
            ai->Radio().Watch().OnSpeechStatus(event);
    }
    void NoSentence(const Speech::ScheduledSpeechEvent& event) override
    {
        MNotifySpeechStatus status(const_cast<Speech::ScheduledSpeechEvent*>(&event));
        Pellian::PortMessage::SendNow(&status, UCrc32::HashString("NoSentence"));
    }

    void StartSpeech(int mode) override
    {
        mQueues.Environment().startMode = mode;
        // The speech data of the attribute database, read once.
        if (mData.Records().empty())
            Speech::LoadSpeechDataTable(mData);
        mQueues.Start(mData);
        // The game-speech module plays the lines in game mode only.
        if (mode == 1 && !mModule) {
            mModule = std::make_unique<Speech::GameSpeech>(mQueues, mOutput);
            mModule->SetLineStartedListener(&SpeechSystem::ReportLineStarted, this);
            // The speech banks are read once and stay registered with the scheduler.
            mModule->Load(kSpeechChannel);
        }
        if (mModule)
            mModule->SetSpeechObject(mSpeechObject);
        else if (mode != 1)
            mModule.reset();
        mRunning = true;
        ++mStarts;
        std::printf("speech: started in mode %d (start %d) with %d speech-data record(s), %d id(s) mapped\n", mode,
                    mStarts, int(mData.Records().size()), mQueues.IdMap().Size());
    }
    void StopSpeech() override
    {
        if (!mRunning)
            return;
        std::printf("speech: stopped after %d flush(es); %d line(s) still queued\n", mFlushes, mQueues.EventsInUse());
        if (mModule) {
            mChosenBefore += mModule->LinesChosen();
            mPlayedBefore += mModule->LinesPlayed();
            mChirpsBefore += mModule->ChirpsStarted();
            mModule.reset();
            // The stopped line's phrases are retired by the audio core; the wait is bounded.
            mOutput.WaitForVoiceStop(Speech::BankSpeechOutput::kStopWaits, Speech::BankSpeechOutput::kStopWaitMs);
        }
        mQueues.Stop();
        mRunning = false;
    }
    bool IsSpeechRunning() override { return mRunning; }
    void UpdateSpeech(float) override
    {
        if (!mRunning)
            return;
        mQueues.BeginFrame();
        mQueues.Environment().now = Clock();
        SoundAI* ai = SoundAI::Get();
        if (ai && ai != mLastAI)
            ++mActivities;
        mLastAI = ai;
        if (!mBanks.Registered() && mBanks.Loaded())
            mBanks.Register();
        if (!mBanksReported && mBanks.Registered()) {
            mBanksReported = true;
            std::printf("speech: %d speech bank(s) registered; their samples stream from \"%s\"\n",
                        mBanks.BankCount(), mBanks.ArchiveName().c_str());
        }
        // The bust meter's level for the speech mixer (the observer's reading).
        if (mSpeechObject) {
            mSpeechObject->inputs[5] = ai ? ai->Radio().Watch().BustLevel() : 0;
            mSpeechObject->inputs[7] = ai ? ai->Radio().Watch().MusicDuck() : 0;
        }
        if (mModule) {
            mModule->SetSpeechOn(mQueues.Environment().speechOn);
            mModule->Service();
            // Seconds since the module last played (0 while it plays).
            Speech::SpeechEnvironment& env = mQueues.Environment();
            env.silenceSeconds =
                mModule->IsPlaying() ? 0.0f : float(env.now - mModule->LastFinished()) * Speech::kSecondsPerTick;
        }
    }
    void FlushScheduledEvents() override
    {
        if (!mRunning)
            return;
        mQueues.FlushScheduledEvents();
        ++mFlushes;
    }
    void ResetFlows() override
    {
        if (SoundAI* ai = SoundAI::Get()) {
            ai->ResetFlows();
        } else {
            mQueues.History().Clear();
            mQueues.Recent().Clear();
        }
    }
    void SetRequestedFlow(int flow) override
    {
        if (SoundAI* ai = SoundAI::Get())
            ai->Radio().RequestFlow(flow);
    }
    bool IsSpeechLoaded() override { return mRunning && !mData.Records().empty(); }
    bool GetPursuitView(SpeechPursuitView* view) override
    {
        SoundAI* ai = SoundAI::Get();
        if (!mRunning || !ai || !view)
            return false;
        const Speech::PursuitRadio& r = ai->Radio();
        view->subState = r.SubState();
        view->playerSpeedMph = r.SpeedMph();
        view->pursuerInView = r.CurrentPursuit() && r.CurrentPursuit()->inView;
        view->heatFlag = r.HasFlag(Speech::kFlagHeat);
        view->secondsSinceEngaged = r.SecondsSinceEngaged();
        for (int i = 0; i < 3; ++i) {
            view->position[i] = r.Position()[i];
            view->heading[i] = r.Forward()[i];
        }
        return true;
    }
    void SetSpeechObject(Speech::SpeechMixIO* io) override
    {
        mSpeechObject = io;
        if (mModule)
            mModule->SetSpeechObject(io);
    }
    SpeechObjectCreate SpeechObjectCreator() override { return &Speech::SFXObj_Speech::Create; }
    void OnNisStart() override
    {
        if (SoundAI* ai = SoundAI::Get())
            ai->OnNisStart();
    }
    void OnSuspectJump(float length, float height) override
    {
        if (SoundAI* ai = SoundAI::Get()) {
            ++mJumps;
            ai->OnSuspectJump(length, height);
        }
    }
    // The moment's speech entry (a speech-data collection key) gives the moment speech id; the
    // line's parameter is the event's line index less one.
    void PlayMoment(uint32_t momentKey, uint32_t lineIndex, bool waitForRadio) override
    {
        SoundAI* ai = SoundAI::Get();
        Attrib::Collection* moment = Attrib::FindCollection(Sound::MomentData::kClass, momentKey);
        if (!ai || !moment)
            return;
        const Attrib::Instance instance(moment, nullptr);
        const uint32_t entryKey = instance.ValueOr<uint32_t>(kMomentSpeechEntry, 0);
        const Speech::SpeechDataRecord* entry = entryKey ? mData.Find(entryKey) : nullptr;
        if (!entry)
            return;
        ++mMoments;
        ai->PlayMoment(entry->speechId, lineIndex - 1u, waitForRadio);
    }

    std::string TakeLinesStarted() override
    {
        std::string lines;
        lines.swap(mLinesStarted);
        return lines;
    }

    std::string DescribeRun() override
    {
        SoundAI* ai = SoundAI::Get();
        if (!ai) {
            if (mActivities == 0)
                return {};
            char line[260];
            std::snprintf(line, sizeof(line),
                          "speech: the speech activity was made %d time(s) and is gone; %d line(s) said and %d "
                          "queued, %d chosen to play and %d played as sentences",
                          mActivities, mRadio.LinesSaid(), mRadio.LinesQueued(), Chosen(), Played());
            return line;
        }
        const Speech::PursuitRadio& r = ai->Radio();
        char line[640];
        std::snprintf(line, sizeof(line),
                      "speech: the speech activity ran %d fast and %d slow task(s) over %d pursuit(s): %d "
                      "pursuit-flow state(s) entered, %d line(s) said and %d queued, %d chosen to play and %d played as "
                      "sentences from %d speech bank(s) (%d phrase(s) on the speech voice%s, %d radio chirp(s)), %d ram line(s), %d chatter "
                      "line(s), %d jump(s) heard, %d hit(s) of the suspect's car on traffic told to the traffic, %d voice "
                      "actor(s) live; speech mode %d, pursuit sub-state %d; the game-speech module %s",
                      ai->FastTasks(), ai->SlowTasks(), ai->PursuitsFollowed(), ai->PursuitStatesEntered(),
                      mRadio.LinesSaid(),
                      mRadio.LinesQueued(), Chosen(), Played(), mBanks.Registered() ? mBanks.BankCount() : 0,
                      mOutput.PhrasesStarted(), mOutput.HasVoice() ? "" : ", none made", Chirps(), ai->RamLines(),
                      ai->ChatterLines(), mJumps, ai->TrafficHits(), mPool.Live(), r.Mode(), r.SubState(),
                      !mModule ? "is absent" : mSpeechObject ? "plays through the speech object" : "has no speech object");
        return line;
    }

    // ---- what the speech activity asks of its host ----
    bool SpeechOn() const override { return mQueues.Environment().speechOn; }
    Speech::SpeechEventQueues& Queues() override { return mQueues; }
    Speech::IRadio& Radio() override { return mRadio; }
    Speech::IVoiceActorPool& Pool() override { return mPool; }
    Speech::RadioVoice& Dispatcher() override { return mDispatcher; }
    const Speech::SpeechTuning& Tuning() const override { return mTuning; }
    void GatherWorld(Speech::RadioWorld& world) override
    {
        if (!mSubscribed) {
            Subscribe();
            mSubscribed = true;
        }
        Speech::GatherRadioWorld(world, mPursuitKeys);
        // The queues refuse their few lines in the career's introduction event.
        mQueues.Environment().inRefusingGameplayEvent = world.refusingGameplayEvent;
    }
    void StopAllPlayback() override
    {
        if (mModule)
            mModule->StopAll();
    }
    // The module fades the line out and notifies when the fade ends; with nothing playing the
    // fade has ended at once.
    void FadeOut(float seconds) override
    {
        if (mModule && mModule->IsPlaying()) {
            mModule->Fade(seconds);
            return;
        }
        MNotifySpeechStatus done(nullptr);
        Pellian::PortMessage::SendNow(&done, UCrc32::HashString("SpeechEventFadeDone"));
    }
    float SilenceSeconds() const override { return mQueues.Environment().silenceSeconds; }
    Speech::VoiceLineContext* LineContext() override { return &mLineContext; }
    int32_t Clock() const override { return int32_t(int64_t(double(Sim::GetTime()) * 4000.0)); }

private:
    // The AI's messages the radio hears besides the activity's own: backup granted or refused,
    // and the road block's helicopter request, dodge and spike-strip position.
    void Subscribe()
    {
        using Pellian::Handler;
        int n = 0;
        mHandlers[n++] = Handler::Register(Handler::ForMember(this, &SpeechSystem::OnBackup, MReqBackup::kType, 0, true),
                                           UCrc32::HashString("Request"));
        mHandlers[n++] = Handler::Register(Handler::ForMember(this, &SpeechSystem::OnDenied, MReqBackup::kType, 0, true),
                                           UCrc32::HashString("ReqDenied"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnHeliJoin, MReqRoadBlock::kType, 0, true), UCrc32::HashString("ReqHeliJoin"));
        mHandlers[n++] = Handler::Register(Handler::ForMember(this, &SpeechSystem::OnDodged, MReqRoadBlock::kType, 0, true),
                                           UCrc32::HashString("Dodged"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnPosition, MReqRoadBlock::kType, 0, true), UCrc32::HashString("Position"));
        // The observer's messages.
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnPlayStart, MNotifySpeechStatus::kType, 0, true),
            UCrc32::HashString("PlayStart"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnBlewByCop, MGamePlayMoment::kType, 0, true),
            UCrc32::HashString("BlewByCop"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnCalledOff, MNotifyPursuitCalloff::kType, 0, true),
            UCrc32::HashString("PursuitCalledOff"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnFreeRoam, MEnterFreeRoam::kType, 0, true),
            UCrc32::HashString("EnteredFreeRoam"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnIntroRestart, MMiscSound::kType, 0, true),
            UCrc32::HashString("IntroMissionRestart"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnTunnel, MMiscSound::kType, 0, true), UCrc32::HashString("TunnelUpdate"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnTimeCheckpoint, MMiscSound::kType, 0, true),
            UCrc32::HashString("TimeCheckpoint"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnPursuitBreaker, Speech::kPursuitBreakerType, 0, true),
            UCrc32::HashString("PursuitBreaker"));
        mHandlers[n++] = Handler::Register(
            Handler::ForMember(this, &SpeechSystem::OnStagingEntered, kStagingEnteredType, 0, true), kGameplayPort);
    }
    // A pursuit-breaker scene was set off: the radio reports the scene's breaker value.
    void OnPursuitBreaker(const Pellian::Message& message)
    {
        if (Speech::PursuitRadio* r = LiveRadio())
            r->Watch().OnPursuitBreaker(Speech::PursuitBreakerValue(message), Seam<IGameplay>::Get().HasCurrentActivity());
    }
    // A racer entered the staging; the player's staging seconds are kept.
    static constexpr uint32_t kStagingEnteredType = UCrc32::Constant("MNotifyStagingEntered");
    static constexpr uint32_t kGameplayPort = 0x20D60DBFu;
    void OnStagingEntered(const Pellian::Message& message)
    {
        Speech::PursuitRadio* r = LiveRadio();
        uint32_t vehicle = 0;
        float seconds = 0.0f;
        if (!r || !Speech::DecodeStagingEntered(message, &vehicle, &seconds))
            return;
        const ISimable* racer = vehicle ? UCOM::FindObjectByHandle(HSIMABLE(vehicle)) : nullptr;
        r->Watch().OnStagingEntered(racer && racer->IsPlayer(), seconds);
    }
    void OnTunnel(const Pellian::Message& message)
    {
        if (Speech::PursuitRadio* r = LiveRadio(); r && message.size >= sizeof(MMiscSound))
            r->Watch().OnTunnel(float(reinterpret_cast<const MMiscSound&>(message).fValue));
    }
    // A time checkpoint passed: the sound system's game-flow controller hears cue 9.
    void OnTimeCheckpoint(const Pellian::Message&)
    {
        if (LiveRadio())
            Seam<IAudio>::Get().ForwardToController(kTimeCheckpointCue);
    }
    static constexpr int kTimeCheckpointCue = 9;
    void OnPlayStart(const Pellian::Message& message)
    {
        SoundAI* ai = SoundAI::Get();
        const auto& status = static_cast<const MNotifySpeechStatus&>(message);
        if (message.size >= sizeof(MNotifySpeechStatus) && status.fEvent)
            NoteLineStarted(*static_cast<const Speech::ScheduledSpeechEvent*>(status.fEvent));
        if (ai && message.size >= sizeof(MNotifySpeechStatus) && status.fEvent)
            ai->Radio().Watch().OnPlayStart(*static_cast<const Speech::ScheduledSpeechEvent*>(status.fEvent));
    }
    void OnBlewByCop(const Pellian::Message& message)
    {
        if (Speech::PursuitRadio* r = LiveRadio(); r && message.size >= sizeof(MGamePlayMoment))
            r->Watch().OnBlewByCop(reinterpret_cast<const MGamePlayMoment&>(message).fObject);
    }
    void OnCalledOff(const Pellian::Message&)
    {
        if (Speech::PursuitRadio* r = LiveRadio())
            r->Watch().OnPursuitCalledOff();
    }
    // Free roaming: the line playing stops and its event is dropped.
    void OnFreeRoam(const Pellian::Message&)
    {
        if (mModule)
            mModule->StopAll();
    }
    void OnIntroRestart(const Pellian::Message&)
    {
        if (SoundAI* ai = SoundAI::Get())
            ai->SetIntroRestart(true);
    }
    // Each radio sentence as it starts: its time (where it lands in the sound output when a clock
    // device plays, else the game clock), its length and the bank of its first phrase.
    static void ReportLineStarted(void* context, const Speech::ScheduledSpeechEvent& event, float seconds, int bank)
    {
        const auto* self = static_cast<const SpeechSystem*>(context);
        const char* name = event.descriptor && event.descriptor->name ? event.descriptor->name : "?";
        const double output = host::ClockDevicePlayedSeconds();
        const double at = output >= 0.0 ? output : double(self->Clock()) * double(Speech::kSecondsPerTick);
        std::printf("speech: the radio says \"%s\" from %.3f s of %s for %.3f s (speech bank %d)\n", name, at,
                    output >= 0.0 ? "the sound output" : "game time", double(seconds), bank);
    }
    // The lines started since the program last asked, by event name; bounded, as nobody may ask.
    void NoteLineStarted(const Speech::ScheduledSpeechEvent& event)
    {
        const char* name = event.descriptor && event.descriptor->name ? event.descriptor->name : "?";
        if (mLinesStarted.size() + std::strlen(name) + 2 > kLinesStartedLimit)
            return;
        if (!mLinesStarted.empty())
            mLinesStarted += ", ";
        mLinesStarted += name;
    }
    static constexpr size_t kLinesStartedLimit = 512;
    std::string mLinesStarted;

    static Speech::PursuitRadio* LiveRadio()
    {
        SoundAI* ai = SoundAI::Get();
        return ai ? &ai->Radio() : nullptr;
    }
    void OnBackup(const Pellian::Message& message) { Backup(message, false); }
    void OnDenied(const Pellian::Message& message) { Backup(message, true); }
    void Backup(const Pellian::Message& message, bool denied)
    {
        if (Speech::PursuitRadio* r = LiveRadio(); r && message.size >= sizeof(MReqBackup))
            r->Strategy().OnBackupRequest(reinterpret_cast<const MReqBackup&>(message).fBackupType, denied);
    }
    void OnHeliJoin(const Pellian::Message&)
    {
        if (Speech::PursuitRadio* r = LiveRadio())
            r->Roadblock().OnHeliJoinAsked();
    }
    void OnDodged(const Pellian::Message&)
    {
        if (Speech::PursuitRadio* r = LiveRadio())
            r->Roadblock().OnDodged();
    }
    void OnPosition(const Pellian::Message& message)
    {
        if (Speech::PursuitRadio* r = LiveRadio(); r && message.size >= sizeof(MReqRoadBlock))
            r->Roadblock().OnPosition(reinterpret_cast<const MReqRoadBlock&>(message).fData);
    }

    Speech::SpeechDataTable mData;
    Speech::SpeechEventQueues mQueues;
    uint32_t mHandlers[14] = {};
    Speech::VoiceLineContext mLineContext;
    Speech::QueueRadio mRadio{mQueues};
    Speech::SlotVoiceActorPool mPool{mQueues, mLineContext};
    Speech::DispatchVoiceActor mDispatcher{mQueues, mLineContext};
    Speech::SpeechTuning mTuning;
    std::vector<const void*> mPursuitKeys;
    SoundAI* mLastAI = nullptr;
    bool mSubscribed = false;
    int mActivities = 0;
    // The speech banks and bank archive the module finds its lines' samples in.
    static constexpr int kSpeechChannel = 0;
    Speech::SpeechBanks mBanks{mQueues};
    bool mBanksReported = false;
    Speech::BankSpeechOutput mOutput{mBanks};
    std::unique_ptr<Speech::GameSpeech> mModule;
    int mChosenBefore = 0;
    Speech::SpeechMixIO* mSpeechObject = nullptr;
    int Chosen() const { return mChosenBefore + (mModule ? mModule->LinesChosen() : 0); }
    int mPlayedBefore = 0;
    int Played() const { return mPlayedBefore + (mModule ? mModule->LinesPlayed() : 0); }
    int mChirpsBefore = 0;
    int Chirps() const { return mChirpsBefore + (mModule ? mModule->ChirpsStarted() : 0); }
    int mMoments = 0;
    int mJumps = 0;
    static constexpr uint32_t kMomentSpeechEntry = 0xDD349785u;
    bool mRunning = false;
    int mStarts = 0;
    int mFlushes = 0;
};

// Made in place and never destroyed: the sound system may still stop speech while the program
// ends, after static destruction would have run.
alignas(SpeechSystem) unsigned char gSpeechSystemStorage[sizeof(SpeechSystem)];

struct SpeechInstaller {
    SpeechInstaller() { Seam<ISpeech>::Install(new (gSpeechSystemStorage) SpeechSystem); }
} gSpeechInstaller;

} // namespace
