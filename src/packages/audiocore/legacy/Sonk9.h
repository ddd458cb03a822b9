#pragma once
// Sonk9, the legacy sound-output library: its own sounds, voices, mixer and stream packet
// queues, producing six channels of audio (five speakers and a low-frequency output) that the
// audio core mixes in. One library per process; everything runs under the core lock.
//
// Samples travel in the scale of 16-bit audio (±32768) through the voice chains and the mix and
// are scaled to about ±1 when they leave the mixer.
#include <cstdint>

namespace zt::core::filesys {
class StreamReader;
}

namespace Sonk9 {

// Error codes of the library.
constexpr int kErrNotInitialised = -10;
constexpr int kErrBadHandle = -8;
constexpr int kErrNoSlot = -9;
constexpr int kErrQueueFull = -13;
constexpr int kErrNoStream = -1;
constexpr int kErrNotRunning = -14;

constexpr int kOutputs = 6;
constexpr int kMaxBlock = 256;
constexpr int kMaxStreams = 32;
constexpr int kStreamedPriority = 101;

// ---- configuration and start-up ----

struct Config {
    uint8_t voiceLimit = 255;
    uint32_t randomSeed = 0;
    uint16_t bankListEntries = 16;
    uint8_t voices = 32;
    uint8_t stealEqualPriority = 1;
    uint8_t useSimdCode = 1;
    uint8_t resampleQuality = 25;
    uint8_t channels = 16;
    uint8_t speakers = 5;
    uint8_t extraOutputs = 1;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
};

// Bit 0 always; bit 1 when the processor has SSE; bit 2 when it reports the extended feature
// bit 31.
uint8_t GetCpuFeatures();
int GetDefaultConfig(Config* out);
int SetConfig(const Config* config);
// Starts the library with the configured voices at the core's sample rate (defaults when
// nothing was configured); 0, also when already running. Needs the core system.
int Init();
// -14 when not running, else frees everything and returns 0.
int Shutdown();
bool IsInitialised();
// The library's feature byte (bit 1 cleared when SIMD code is not allowed).
uint8_t CpuFeatures();
// The 100 Hz tick counter that ages voices.
uint32_t TickCounter();
uint16_t VoiceCount();
// The channel shutdown hook that Shutdown runs first (destroys every channel).
void SetChannelShutdownHook(void (*hook)());
// Parameterless functions run once per core frame before mixing (at most 6); false when full.
bool AddFrameCallback(void (*callback)());
void RemoveFrameCallback(void (*callback)());
void RunFrameCallbacks();

// ---- mixer ----

struct Stage;
// process(stage, count, scratch, output, member index) → samples written to output (≤ count),
// 0 when the source has nothing now, negative when it has ended.
using StageProcess = int (*)(Stage* stage, int count, float* scratch, float* output, int member);
using StageDestroy = void (*)(Stage* stage);

// Head of every stage of a voice chain; a stage's own state follows it.
struct Stage {
    StageProcess process;
    StageDestroy destroy;
    Stage* next;     // toward the source
    Stage* previous;
    uint16_t order;
    uint8_t member;
    uint8_t spare;
};

constexpr uint16_t kOrderSource = 240;
constexpr uint16_t kOrderTimeStretch = 200;
constexpr uint16_t kOrderResample = 160;
constexpr uint16_t kOrderHighpass = 80;
constexpr uint16_t kOrderLowpass = 40;

enum MixerVoiceState : uint8_t { kMixerIdle = 0, kMixerChainBuilt = 1, kMixerPlaying = 2 };

struct MixerVoice {
    uint8_t state;
    uint8_t gainsChanged;
    float currentGains[kOutputs];
    float targetGains[kOutputs];
    float effectSendCurrent;
    float effectSendTarget;
    float lastSample;
    Stage* head;
    uint32_t (*positionQuery)(Stage* source);
    Stage* source;
    Stage* timeStretch;
    Stage* resampler;
    Stage* lowpass;
    Stage* highpass;
};

struct MixerConfig {
    int sampleRate;
    void (*voiceFinished)(int voice);
    uint8_t voices;
    uint8_t outputs;
    uint32_t flags;
};

// 0, or -9 when a block cannot be allocated (nothing is kept).
int MixerInit(const MixerConfig& config);
void MixerFree();
bool MixerExists();
void SetResampleQuality(uint8_t quality);
MixerVoice* GetMixerVoice(int voice);
float OutputResidual(int output);

// Mixes count samples into the six outputs in blocks of at most 256, advancing every output by
// 256 samples per block.
void MixChunks(float* const outputs[kOutputs], int count);
void MixBlock(float* const outputs[kOutputs], int count);
void StartMixerVoice(int voice);
void StopMixerVoice(int voice);
void InsertStage(Stage** head, Stage* stage);
void RemoveStage(Stage** head, Stage* stage);
// x = cutoff / (sample rate / 2); 1 or more removes the stage.
void SetMixerLowpass(int voice, float x);
// Cutoff in Hz; 0 or less removes the stage.
void SetMixerHighpass(int voice, float hz);
// 16.16 step, at most 4.0.
void SetResampleStep(int voice, uint32_t step);
// Adds a time-stretch stage for the data (byte 1 × 2 the segment length, bytes 2-5 big-endian
// the input samples it covers, jump bytes from byte 6; the data must outlive the stage), whose
// starve test looks at `stream` (-1 none). False for data too short to use.
bool AddTimeStretchStage(int voice, const uint8_t* data, uint32_t length, int stream);
// Ratio of output to input length, value / 4096.
void SetTimeStretchRatio(int voice, float value);
// Allocation for stages and decoder state, from the core's allocator.
void* AllocStage(uint32_t size, const char* name);
void FreeStage(void* block);

// The polynomial sine and cosine the library designs filters and pans with.
float Sin(float x);
float Cos(float x);

// ---- sounds, voices and stream packet queues ----

struct VoiceRecord {
    int32_t handle;           // on the master; -1 on the other members
    int16_t members[kOutputs];
    int16_t panOffsets[kOutputs];
    uint16_t azimuth;         // 65536 = 360°, clockwise from the centre speaker
    uint8_t lowFrequencyOnly;
    uint16_t sampleRate;
    uint8_t codec;
    uint8_t channelCount;
    int16_t master;           // on the other members; -1 on a master
    uint8_t priority;
    uint32_t age;
    float volume;
    float gain;
    int8_t mixVolume;         // 127 = unity
    uint8_t allocated;
    int16_t basePitch;        // cents
    uint16_t pitchRatio;      // 4.12
    uint16_t pitchScale;      // 4.12, 0 halts
    uint16_t effectivePitch;  // 4.12
};

struct StreamFormat {
    uint16_t sampleRate;
    uint8_t channels;
    uint8_t codec;
};

// What a stream's header tells a starting sound. Time-stretch data lives in buffers from the
// core allocator that the sound's stream frees when the sound stops.
struct HeaderInfo {
    int16_t basePitch;
    uint8_t tag6;
    uint8_t headerVolume;
    uint8_t reserved64;
    uint8_t tag19;
    uint8_t subFormat;
    uint16_t azimuths[kOutputs];   // per channel, default azimuth already added
    uint8_t* timeStretch[kOutputs];
    uint32_t timeStretchLength[kOutputs];
    uint32_t dataBlockOffset[4];   // within the header
    uint32_t dataBlockLength[4];
    uint8_t dataBlocks;
};
bool SameHeaderInfo(const HeaderInfo& a, const HeaderInfo& b);

// The playing parameters of a channel.
struct SoundParams {
    uint16_t monoAzimuth;
    uint16_t pitch;            // 4.12
    int8_t volume;             // 127 = unity
    int8_t mixVolume;
    uint16_t timeStretchRatio; // 4096 = none; clamped to 2048…8192
    float lowpassCutoff;       // Hz
    float highpassCutoff;      // Hz
};

int AllocateVoices(int count, uint8_t priority, int32_t* handle, int first, int end);
int StartSound(int stream, const StreamFormat& format, const HeaderInfo& header, SoundParams* params);
int StopSound(int32_t handle);
void ReleaseVoice(int voice);
int SetSoundPitch(int32_t handle, uint16_t pitchScale);
uint16_t CentsToRatio(int cents);
void SetSpeakerGains(int voice);
void UpdateMixerGains(int voice);
void BuildAzimuthTable();
void UpdateVoices();
bool IsValidHandle(int32_t handle);
VoiceRecord* GetVoice(int voice);
const float* SpeakerGains(int voice);
// Gain 0…255 of speaker s for an azimuth high byte.
uint8_t AzimuthGain(int speaker, int column);
uint16_t DefaultAzimuth(int channels, int channel);

using ReleaseHandler = void (*)(void* data, void* user);
using ConsumedHandler = void (*)(int stream, int32_t samples, void* user);

// One queued packet: a sample count (bit 31 marks a continuation of the previous one) and the
// data of each channel with the bytes readable from there.
struct Packet {
    uint32_t samples;
    void* data[kOutputs];
    uint32_t bytes[kOutputs];
};

// Bytes of caller memory a stream of that many packet slots needs.
uint32_t StreamMemSize(int packets);
int RegisterStream(ReleaseHandler release, ConsumedHandler consumed, void* user, void* memory, uint32_t size);
void UnregisterStream(int stream);
int SubmitPacket(int stream, const Packet& packet);
int FreePacketSlots(int stream);
int32_t BufferedSamples(int stream);
// The channel's next packet data (a null data pointer reads as (void*)-1), or null; `bytes`
// (optional) receives how many bytes may be read there.
void* FetchPacket(int stream, int channel, uint32_t* count, bool* continuation, uint32_t* bytes = nullptr);
void ReportConsumed(int stream, int channel, int32_t samples);
void DispatchNotifications();
int StopStreamSound(int stream);
int FindStreamOfSound(int master);
int MemberIndex(int voice);
int32_t StreamSound(int stream);

// ---- voice sources ----

// Installs the MPEG audio (codec 16) streamed source; survives mixer rebuilds.
void InstallStreamCallback();
// Installs the layer-3 granule-unit (codec 23) streamed source; survives mixer rebuilds.
void InstallCodecCallbacks();

// Builds the voice's chain around the source for the codec (streamed when data is null) and the
// time-stretch stage when time-stretch data is given. False when no source exists for the codec.
bool CreateSourceChain(int voice, int codec, bool looped, const void* data, uint32_t length,
                       const uint8_t* timeStretch, uint32_t timeStretchLength, int channels, int sampleRate, int loopStart, int loopEnd,
                       uint8_t subFormat, int member);

// ---- stream channels ----

struct ChannelParams {
    int8_t volume = 127;        // initial fader volume, as volume / 127
    uint8_t reserved0 = 60;
    uint8_t reserved1 = 127;
    int8_t mixVolume = 127;
    int8_t effectSend = 0;
    uint16_t monoAzimuth = 0;
    uint16_t pitch = 4096;
    uint16_t timeStretchRatio = 4096;
    uint16_t lowpassCutoff = 65535;
    uint16_t highpassCutoff = 0;
};

struct RequestStatus {
    int32_t status; // 0 known but no data yet, 1 queued, 2 playing, 3 no such request
    int32_t playedMs;
    int32_t remainingMs;
    int32_t queuedMs;
};

struct ChannelStatus {
    int32_t requests;
    int32_t firstRequest;
    int32_t bufferedMs;
};

int InitChannelParams(ChannelParams* params);
// Bytes of memory a stream channel with n request nodes and p packet slots needs.
uint32_t GetChannelMemSize(int requests, int packets);
// A channel on a reader that stays the caller's; its reads must use SplitChunk as their parser
// (with the reader as parser data, so chunks larger than its buffer are caught). Memory must be
// 8-byte aligned and at least GetChannelMemSize bytes. Channel index, or -10, -9.
int CreateStreamChannel(zt::core::filesys::StreamReader* reader, const ChannelParams* params, int requests,
                        int packets, void* memory, uint32_t size);
int QueuePlayRequest(int channel, int32_t startParameter, uint32_t readHandle);
int SetRequestParam(int32_t request, int16_t value);
int GetRequestStatus(int32_t request, RequestStatus* out);
int GetChannelStatus(int channel, ChannelStatus* out);
int SetChannelPitch(int channel, uint16_t pitch);
int SetChannelVolume(int channel, int fader, float volume);
int StopChannel(int channel);
int DestroyChannel(int channel);
void DestroyAllChannels();
// Runs once per core frame: starts, feeds and restarts the channels' sounds.
void ServiceChannels();
// Bytes per second of audio in that format (0 when unknown).
int32_t GetDataRate(const StreamFormat& format);
// The reader's parser for chunked streams: whole chunks, 2 at the end chunk. Chunks whose size is
// below 8 or above the buffer of the reader given as parser data end the read there.
int SplitChunk(const uint8_t* data, uint64_t available, uint32_t fileId, void* parserData, uintptr_t predicate,
               uintptr_t predicateData, uint64_t* size);
// Reads a header chunk's body into a format and header info (time-stretch buffers allocated);
// big-endian set for "GSTR" headers. False for a header that cannot play (bad channel count or
// rate, tags past the end).
bool ParseHeader(const uint8_t* body, uint32_t size, StreamFormat* format, HeaderInfo* info, uint32_t* total,
                 bool* bigEndian);
void FreeHeaderBuffers(HeaderInfo* info);

} // namespace Sonk9
