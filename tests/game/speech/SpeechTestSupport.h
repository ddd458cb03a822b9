#pragma once
// Shared pieces of the speech tests: speech data built from event names, a voice actor with
// settable answers and a sentence builder that plays a scripted number of parts per event.
#include "game/core/attrib/AttribKey.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechQueues.h"
#include "game/speech/SpeechSpeaker.h"

#include <cstdint>
#include <vector>

namespace SpeechTest {

inline Speech::SpeechDataRecord Record(const char* eventName, int32_t id, uint8_t priority = 10)
{
    Speech::SpeechDataRecord r;
    r.key = Attrib::StringToLowerCaseKey(eventName);
    r.speechId = id;
    r.priority = priority;
    return r;
}

inline const Speech::SpeechEventDescriptor* Event(const char* name) { return Speech::FindSpeechEvent(name); }

class FakeSpeaker : public Speech::ISpeaker {
public:
    explicit FakeSpeaker(int voiceType = 3) : voiceType(voiceType) {}
    int GetVoiceType() const override { return voiceType; }
    float GetDistanceToSuspect() const override { return distance; }
    bool IsInService() const override { return inService; }
    bool IsPursuing() const override { return pursuing; }
    bool IsInContact() const override { return inContact; }
    int voiceType;
    float distance = 10.0f;
    bool inService = true;
    bool pursuing = true;
    bool inContact = true;
};

// Every event becomes a sentence of `parts` parts, each a distinct sample of bank 1 unless the
// event's first parameter word names a sample base.
class ScriptedBuilder : public Speech::ISentenceBuilder {
public:
    explicit ScriptedBuilder(Speech::SpeechEventQueues& queues) : queues(queues) {}
    int Send(Speech::ScheduledSpeechEvent& event) override
    {
        sent.push_back(event.speechId);
        pending = &event;
        return sendResult;
    }
    bool ServiceChannel() override { return sentence; }
    int Service() override
    {
        for (int i = 0; i < parts; ++i) {
            Speech::SpeechSampleRef ref;
            ref.bankHandle = bank;
            ref.byteOffset = uint32_t(pending->speechId) * 1024u + uint32_t(i) * 64u;
            ref.byteSize = 64;
            ref.bankBytes = bankBytes;
            queues.OnSample(ref);
        }
        return parts;
    }
    Speech::SpeechEventQueues& queues;
    Speech::ScheduledSpeechEvent* pending = nullptr;
    std::vector<int32_t> sent;
    int sendResult = 0;
    bool sentence = true;
    int parts = 2;
    uint32_t bank = 1;
    uint32_t bankBytes = 1u << 20;
};

} // namespace SpeechTest
