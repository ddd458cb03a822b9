#pragma once
// The sentence builder of the speech banks: an event's message is sent through the sound-event
// interface (which posts a request to the speech scheduler), the scheduler is serviced on the
// speech module's channel, and every part of the sentence it plays is handed to the queues as a
// sample of the event. A part names its phrase set by handle; the handle's sample data (registered
// here with its size) holds the part's byte range, and a range outside it is refused.
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechQueues.h"

#include "packages/dresk/Dresk.h"

#include <cstdint>
#include <vector>

namespace SpeechSched {
struct PartRecord;
}

namespace Speech {

class SpeechSchedBuilder : public ISentenceBuilder {
public:
    SpeechSchedBuilder(SpeechEventQueues& queues, int channel);
    ~SpeechSchedBuilder() override;
    SpeechSchedBuilder(const SpeechSchedBuilder&) = delete;
    SpeechSchedBuilder& operator=(const SpeechSchedBuilder&) = delete;

    // Binds every descriptor's message handle by (name, class key, name hash): the ORed results.
    int BindMessages();
    // The sample data of a phrase set's handle: `bytes` long.
    void SetSampleData(int32_t phraseSetHandle, uint32_t bytes);
    void ClearSampleData() { mSampleData.clear(); }
    void SetChannel(int channel) { mChannel = channel; }

    int Send(ScheduledSpeechEvent& event) override;
    bool ServiceChannel() override;
    int Service() override;

    // The scheduler's play callback: routes a part to the builder that serves the scheduler.
    static void OnPart(const SpeechSched::PartRecord* part);

private:
    struct SampleData {
        int32_t handle;
        uint32_t bytes;
    };
    SpeechEventQueues& mQueues;
    int mChannel;
    Dresk::Handle mHandles[kSpeechEventCount];
    std::vector<SampleData> mSampleData;
};

} // namespace Speech
