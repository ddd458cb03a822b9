// Police-radio speech behind the speech seam: installed at program start, it owns the speech
// system's event queues, which the sound system starts, stops, updates and pumps. The speech data
// of the current language is not read yet, so the queues start with no records and every post is
// refused until it is. While speech runs, the pursuit radio follows the AI's pursuits of the
// player every 0.1 s of game time (its road-block flow every 0.25 s) and posts its lines.
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/speech/ISpeech.h"
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechFlowStrategy.h"
#include "game/speech/SpeechPursuitFlow.h"
#include "game/speech/SpeechQueues.h"
#include "game/speech/SpeechRadioLink.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

class SpeechSystem final : public ISpeech {
public:
    void StartSpeech(int mode) override
    {
        mQueues.Environment().startMode = mode;
        mQueues.Start(mData);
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
        mQueues.Stop();
        mRunning = false;
    }
    bool IsSpeechRunning() override { return mRunning; }
    void UpdateSpeech(float) override
    {
        if (!mRunning)
            return;
        mQueues.BeginFrame();
        RunPursuitRadio();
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
        mQueues.History().Clear();
        mQueues.Recent().Clear();
        if (mPursuitRadio)
            mPursuitRadio->ResetFlows();
    }
    void SetRequestedFlow(int flow) override
    {
        if (mPursuitRadio)
            mPursuitRadio->RequestFlow(flow);
    }
    bool IsSpeechLoaded() override { return mRunning && !mData.Records().empty(); }
    bool GetPursuitView(SpeechPursuitView* view) override
    {
        if (!mRunning || !mPursuitRadio || !view)
            return false;
        const Speech::PursuitRadio& r = *mPursuitRadio;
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
    std::string DescribeRun() override
    {
        if (!mPursuitRadio)
            return {};
        char line[320];
        std::snprintf(line, sizeof(line),
                      "speech: pursuit radio ran %d task(s) over %d pursuit(s): %d pursuit-flow state(s) entered, "
                      "%d line(s) said and %d queued, %d voice actor(s) live; speech mode %d, pursuit sub-state %d",
                      mTasks, mPursuitRadio->PursuitCount(), mPursuitRadio->Pursuit().StatesEntered(),
                      mRadio.LinesSaid(), mRadio.LinesQueued(), mPool.Live(), mPursuitRadio->Mode(),
                      mPursuitRadio->SubState());
        return line;
    }

private:
    // The pursuit radio's tasks for the game time passed since the last frame.
    void RunPursuitRadio()
    {
        const int32_t now = int32_t(int64_t(double(Sim::GetTime()) * 4000.0));
        mQueues.Environment().now = now;
        if (!mPursuitRadio) {
            mPursuitRadio = std::make_unique<Speech::PursuitRadio>(mRadio, mPool, mDispatcher, mTuning);
            mNextTask = mNextRoadBlockTask = now;
            Subscribe();
        }
        constexpr int32_t kTaskTicks = 400;      // 0.1 s
        constexpr int32_t kRoadBlockTicks = 1000; // 0.25 s
        // A long stall runs one task, not a backlog.
        if (now - mNextTask > 10 * kTaskTicks)
            mNextTask = now;
        if (now >= mNextTask) {
            Speech::GatherRadioWorld(mWorld, mPursuitKeys);
            mPursuitRadio->RunSpeechTask(mWorld);
            ++mTasks;
            mNextTask += kTaskTicks;
        }
        if (now - mNextRoadBlockTask > 10 * kRoadBlockTicks)
            mNextRoadBlockTask = now;
        if (now >= mNextRoadBlockTask) {
            mPursuitRadio->RunRoadBlockTask(mWorld);
            mNextRoadBlockTask += kRoadBlockTicks;
        }
    }

    // The AI's messages the radio hears: a cop unspawned, backup granted or refused, and the road
    // block's helicopter request, dodge and spike-strip position.
    void Subscribe()
    {
        using Pellian::Handler;
        int n = 0;
        mHandlers[n++] = Handler::Register(Handler::ForMember(this, &SpeechSystem::OnUnspawnCop, MUnspawnCop::kType, 0, true),
                                           UCrc32::HashString("SoundAI"));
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
    }
    void OnUnspawnCop(const Pellian::Message& message)
    {
        if (mPursuitRadio && message.size >= sizeof(MUnspawnCop)) {
            const auto& m = reinterpret_cast<const MUnspawnCop&>(message);
            mPursuitRadio->OnUnspawnCop(m.fCop, m.fParam);
        }
    }
    void OnBackup(const Pellian::Message& message) { Backup(message, false); }
    void OnDenied(const Pellian::Message& message) { Backup(message, true); }
    void Backup(const Pellian::Message& message, bool denied)
    {
        if (mPursuitRadio && message.size >= sizeof(MReqBackup))
            mPursuitRadio->Strategy().OnBackupRequest(reinterpret_cast<const MReqBackup&>(message).fBackupType, denied);
    }
    void OnHeliJoin(const Pellian::Message&)
    {
        if (mPursuitRadio)
            mPursuitRadio->Roadblock().OnHeliJoinAsked();
    }
    void OnDodged(const Pellian::Message&)
    {
        if (mPursuitRadio)
            mPursuitRadio->Roadblock().OnDodged();
    }
    void OnPosition(const Pellian::Message& message)
    {
        if (mPursuitRadio && message.size >= sizeof(MReqRoadBlock))
            mPursuitRadio->Roadblock().OnPosition(reinterpret_cast<const MReqRoadBlock&>(message).fData);
    }

    Speech::SpeechDataTable mData;
    Speech::SpeechEventQueues mQueues;
    uint32_t mHandlers[6] = {};
    Speech::VoiceLineContext mLineContext;
    Speech::QueueRadio mRadio{mQueues};
    Speech::SlotVoiceActorPool mPool{mQueues, mLineContext};
    Speech::RadioVoice mDispatcher{mQueues, mLineContext, Speech::kVoiceTypeDispatcher};
    Speech::SpeechTuning mTuning;
    std::unique_ptr<Speech::PursuitRadio> mPursuitRadio;
    Speech::RadioWorld mWorld;
    std::vector<const void*> mPursuitKeys;
    int32_t mNextTask = 0;
    int32_t mNextRoadBlockTask = 0;
    int mTasks = 0;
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
