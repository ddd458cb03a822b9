// Police-radio speech behind the speech seam: installed at program start, it owns the speech
// system's event queues, which the sound system starts, stops, updates and pumps. The speech data
// of the current language is not read yet, so the queues start with no records and every post is
// refused until it is.
#include "game/engine/Seam.h"
#include "game/speech/ISpeech.h"
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechQueues.h"

#include <cstdio>
#include <new>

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
        if (mRunning)
            mQueues.BeginFrame();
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
    }
    bool IsSpeechLoaded() override { return mRunning && !mData.Records().empty(); }

private:
    Speech::SpeechDataTable mData;
    Speech::SpeechEventQueues mQueues;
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
