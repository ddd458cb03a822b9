#pragma once
// The library's process-wide state, shared by its parts.
#include "packages/audiocore/legacy/Sonk9.h"

namespace Sonk9 {

// A constructor of a voice source: fills the instance (whose stage header is set) from the
// creation record.
struct SourceCreation {
    const void* data;
    uint32_t length;
    int channels;
    int sampleRate;
    int loopStart;
    int loopEnd;
    int voice;
    uint8_t cpuFeatures;
    uint8_t subFormat;
    uint32_t (**positionQuery)(Stage* source);
};
using SourceConstructor = void (*)(Stage* instance, const SourceCreation& creation);
struct SourceEntry {
    SourceConstructor construct;
    uint32_t size;
};
constexpr int kSourceEntries = 18;
// Slot of a codec id in the source table, -1 when it has none.
int CodecSlot(int codec);
// Writes the built-in entries (16-bit PCM, ADPCM and speech).
void FillBuiltInSources(SourceEntry* table);

struct StreamRecord;
struct Channel;

struct Library {
    bool initialised = false;
    bool defaultsMade = false;
    Config config;
    Config saved;
    uint8_t cpuFeatures = 1;
    uint16_t voiceCount = 0;
    uint32_t tickCounter = 0;
    uint32_t generation = 0;
    uint8_t outputCount = kOutputs;
    VoiceRecord* voices = nullptr;
    float* speakerGains = nullptr; // kOutputs per voice
    uint8_t* azimuthTable = nullptr; // speakers × 256
    void* bankList = nullptr;
    StreamRecord* streams[kMaxStreams] = {};
    SourceEntry sources[kSourceEntries] = {};
    void (*channelShutdown)() = nullptr;
    void (*frameCallbacks[6])() = {};
    int8_t frameCallbackCount = 0;
    Channel* channels[kMaxStreams] = {};
};

Library& State();

// Core allocation and the core lock; usable only while a core system exists.
void* CoreAlloc(uint32_t size, const char* name, unsigned alignment);
void CoreFree(void* block);
void CoreLock();
void CoreUnlock();

} // namespace Sonk9
