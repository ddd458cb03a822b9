#pragma once
// The splicer: short layered one-shot sounds described by splice banks. A bank (version 1) holds
// entries of up to 14 voices; each voice plays one sample of the bank with its own delay, fade-in,
// fade-out, random gain and pitch and pan. Banks are decoded into native tables over the loaded
// data (never patched in place); a bank with a wrong version, no entries, an entry of more than
// 14 voices, a sample index outside its table or offsets outside the data is refused and the
// bank keeps its previous content. The manager keeps a pool of ready-made mono and stereo voices;
// when a pool is empty a voice is made on demand and destroyed, not pooled, when it ends.
//
// Bank layout (little-endian): header {u32 version = 1, u32 sample-table offset from the end of
// the header, u32 entry count}; entries of 24 bytes (byte 7 voice count); the 44-byte voice
// descriptors of every entry in order {u16 sample, 4 volume, 8 base pitch, 12 delay, 16 pan
// (-127 stereo), 20 fade-out end, 24 fade-in length, 28 fade-out start, 32 gain floor, 36 pitch
// range}; at the sample-table offset {u32 count, count x u32 offsets from the end of the table}
// and the sample data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core

namespace Splicer {

constexpr uint32_t kDataVersion = 1;
constexpr int kBankCount = 8;
constexpr int kMaxVoices = 14;
constexpr int kPoolCapacity = 64;

struct Descriptor {
    uint16_t sample = 0;
    int8_t bank = 0;
    float volume = 0, pitch = 0, delay = 0, pan = 0, fadeEnd = 0, fadeIn = 0, fadeStart = 0, gainFloor = 0,
          pitchRange = 0;
    bool Stereo() const { return pan == -127.0f; }
};

struct Bank {
    struct Entry {
        uint32_t first = 0, count = 0;
    };
    std::vector<Entry> entries;
    std::vector<Descriptor> voices;
    std::vector<const uint8_t*> samples;
    std::vector<size_t> sampleBytes;
    const uint8_t* data = nullptr; // the loaded data the samples point into
};

// Decodes splice data for bank `bank` (0..7); false with a reason when refused.
bool DecodeBank(const uint8_t* data, size_t size, int bank, Bank* out, std::string* error);

// One audio-core voice of the pools: its voice and plug-in handles.
struct SpliceVoice {
    zt::audio::core::Voice* voice = nullptr;
    zt::audio::core::PlugIn* player = nullptr;
    zt::audio::core::PlugIn* resample = nullptr;
    zt::audio::core::PlugIn* pan = nullptr; // mono voices only
    zt::audio::core::PlugIn* send = nullptr;
    bool stereo = false;
};

class SpliceManager {
public:
    static constexpr int kSoundSystemMonoVoices = 20;

    // The current manager (null before the first is made).
    static SpliceManager* Get();
    SpliceManager(int monoVoices, int stereoVoices);
    virtual ~SpliceManager();
    SpliceManager(const SpliceManager&) = delete;
    SpliceManager& operator=(const SpliceManager&) = delete;
    // Makes the pool voices (separate from construction so that a subclass's voices are used).
    void FillPools();

    bool LoadBank(const void* data, size_t size, int bank);
    void ClearBank(int bank);
    const Bank* GetBank(int bank) const { return bank >= 0 && bank < kBankCount ? &mBanks[bank] : nullptr; }

    // A free voice of the kind (`owned` set when it had to be made for this use), or null.
    SpliceVoice* AcquireVoice(bool stereo, bool* owned);
    // Stops the player; destroys an owned voice, else returns it to its pool.
    void ReleaseVoice(SpliceVoice* voice, bool owned);
    int FreeVoices(bool stereo) const { return int((stereo ? mStereoFree : mMonoFree).size()); }
    int CreatedVoices(bool stereo) const { return stereo ? mStereoCreated : mMonoCreated; }
    // Voices made on demand and destroyed so far.
    int OnDemandVoices() const { return mOnDemand; }
    // The last refusal's reason ("" when none).
    const std::string& LastError() const { return mError; }

    // The audio-core side of a voice (tests record instead).
    virtual SpliceVoice* NewVoice(bool stereo);
    virtual void DeleteVoice(SpliceVoice* voice);
    // Sends the play event for the sample and connects the send to `target` with gain 0;
    // returns the request handle.
    virtual uint32_t StartVoice(SpliceVoice* voice, const uint8_t* sample, size_t bytes, zt::audio::core::PlugIn* target);
    virtual void StopVoice(SpliceVoice* voice);
    // True when the request is done or the voice has stopped.
    virtual bool VoiceFinished(SpliceVoice* voice, uint32_t request);
    virtual void SetVoiceParams(SpliceVoice* voice, float gain, float ratio, float angle);

private:
    Bank mBanks[kBankCount];
    std::vector<SpliceVoice*> mMonoFree, mStereoFree;
    int mMonoCreated = 0, mStereoCreated = 0, mOnDemand = 0;
    int mMonoWanted, mStereoWanted;
    std::string mError;
};

// One voice of a playing splice.
class SpliceSample {
public:
    SpliceSample(const Descriptor& descriptor, zt::audio::core::PlugIn* target)
        : mDescriptor(descriptor), mTarget(target)
    {
    }
    virtual ~SpliceSample();
    virtual void Acquire();

    // Draws the random gain and pitch from the runtime's shared generator, or from `seed`'s.
    void Start(float pitch, uint32_t* seed = nullptr);
    void Update(float volume, float pitch, float angle, float dt, float panScale);
    void Release();
    bool HasVoice() const { return mVoice != nullptr; }
    bool Waiting() const { return Delay > 0.0f; }
    bool Ended() const { return mEnded; }

    float RandomPitch = 1.0f, RandomGain = 1.0f, Delay = -1.0f, VoiceTime = 0.0f, Pitch = 1.0f;
    uint32_t Request = 0;
    bool OwnsVoice = false, StartPending = false;
    // The volume, ratio and angle last set (for tests).
    float LastVolume = 0, LastRatio = 0, LastAngle = 0;

protected:
    Descriptor mDescriptor;
    zt::audio::core::PlugIn* mTarget;
    SpliceVoice* mVoice = nullptr;
    bool mEnded = false;
};

class StereoSpliceSample final : public SpliceSample {
public:
    using SpliceSample::SpliceSample;
    void Acquire() override;
};

class SpliceVoiceSet {
public:
    SpliceVoiceSet() = default;
    ~SpliceVoiceSet() { Destroy(); }
    SpliceVoiceSet(const SpliceVoiceSet&) = delete;
    SpliceVoiceSet& operator=(const SpliceVoiceSet&) = delete;

    // Prepares the voices of entry `entry` of bank `bank` (clamped into the bank); nothing sounds yet.
    void Play(int bank, int entry, zt::audio::core::PlugIn* target);
    // Starts every voice (random gain and pitch, delay); `unused` is not read.
    void SetAllVoiceParams(float volume, float pitch, float angle, float unused);
    // The per-frame update; ended voices are released and deleted.
    void SetAllVoiceParams5(float volume, float pitch, float angle, float dt, float panScale);
    bool IsPlaying() const;
    void Destroy();
    int Entry() const { return mEntry; }
    int VoiceCount() const;
    const SpliceSample* Voice(int i) const { return i >= 0 && i < kMaxVoices ? mSlots[i] : nullptr; }
    // The generator the voices' random gain and pitch come from when they start: null (the
    // default) the runtime's shared one, else the one of this seed.
    void UseRandomSeed(uint32_t* seed) { mSeed = seed; }

private:
    SpliceSample* mSlots[kMaxVoices] = {};
    uint32_t* mSeed = nullptr;
    int mEntry = -1;
};

// Splices started over the program's life (the run report).
int SplicesPlayed();

} // namespace Splicer
