/*
 * Connects queued speech events to the scheduler and its parts back to the queues. Send passes an
 * event's parameters on as a message, Service runs the scheduler's channel, and OnPart turns a
 * part into a sample reference for the queues. OnPart is static, so Send and Service first record
 * their builder in gServing, which the destructor clears if it still points there.
 */
#include "game/speech/SpeechSentenceBuilder.h"

#include "packages/audiolibs/speech/SpeechSched.h"

#include <cstring>

namespace Speech {
namespace {
SpeechSchedBuilder* gServing = nullptr;
}

SpeechSchedBuilder::SpeechSchedBuilder(SpeechEventQueues& queues, int channel) : mQueues(queues), mChannel(channel)
{
    gServing = this;
}

SpeechSchedBuilder::~SpeechSchedBuilder()
{
    if (gServing == this)
        gServing = nullptr;
}

int SpeechSchedBuilder::BindMessages()
{
    int result = 0;
    const SpeechEventDescriptor* d = SpeechEventDescriptors();
    // The results are ORed, so one binding's result does not keep the rest from being tried.
    for (int i = 0; i < kSpeechEventCount; ++i)
        result |= Dresk::BindMessage(&mHandles[i], Dresk::Key{d[i].name, d[i].classKey, d[i].check});
    return result;
}

void SpeechSchedBuilder::SetSampleData(int32_t phraseSetHandle, uint32_t bytes)
{
    // A known handle has its size replaced, which keeps one entry per handle for OnPart to find.
    for (SampleData& s : mSampleData)
        if (s.handle == phraseSetHandle) {
            s.bytes = bytes;
            return;
        }
    mSampleData.push_back({phraseSetHandle, bytes});
}

int SpeechSchedBuilder::Send(ScheduledSpeechEvent& event)
{
    const int index = SpeechEventIndex(event.descriptor);
    if (index < 0)
        return Dresk::kErrUnbound;
    gServing = this;
    Dresk::Handle& handle = mHandles[index];
    uint32_t words[kParameterBlockBytes / 4];
    std::memcpy(words, event.parameters, sizeof words);
    int r = Dresk::SendMessage(&handle, words);
    // A negative result leads to one fresh binding and one resend, whose result is returned
    // whatever it is.
    if (r < 0) {
        const SpeechEventDescriptor& d = *event.descriptor;
        Dresk::BindMessage(&handle, Dresk::Key{d.name, d.classKey, d.check});
        r = Dresk::SendMessage(&handle, words);
    }
    return r;
}

bool SpeechSchedBuilder::ServiceChannel() { return SpeechSched::ServiceChannel(mChannel) != 0; }

int SpeechSchedBuilder::Service()
{
    gServing = this;
    return SpeechSched::Service(mChannel);
}

void SpeechSchedBuilder::OnPart(const SpeechSched::PartRecord* part)
{
    if (!gServing || !part)
        return;
    SpeechSampleRef ref;
    ref.bankHandle = part->phraseSetHandle;
    ref.byteOffset = part->byteOffset;
    ref.byteSize = part->byteSize;
    // A handle without registered data leaves bankBytes at its default.
    for (const SampleData& s : gServing->mSampleData)
        if (s.handle == int32_t(part->phraseSetHandle))
            ref.bankBytes = s.bytes;
    gServing->mQueues.OnSample(ref);
}

} // namespace Speech
