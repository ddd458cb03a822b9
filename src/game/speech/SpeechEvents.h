#pragma once
// The named speech events: one descriptor per event that voice actors and flows post. The speech
// banks' logic defines a message of the same name for each; the handles bound to those messages
// live beside the descriptors.
#include <cstdint>

namespace Speech {

struct SpeechEventDescriptor {
    const char* name;
    uint16_t classKey; // 0x072B for every event
    uint16_t check; // the 16-bit hash of the name the sound-event data stores
};

constexpr int kSpeechEventCount = 242;
constexpr uint16_t kSpeechEventClassKey = 0x072B;

// The descriptor table, in table order ("Acknowledge" first, "RBReminder" last).
const SpeechEventDescriptor* SpeechEventDescriptors();
// The descriptor of a name (exact spelling), or null.
const SpeechEventDescriptor* FindSpeechEvent(const char* name);
// The table position of a descriptor of the table, or -1.
int SpeechEventIndex(const SpeechEventDescriptor* descriptor);

} // namespace Speech
