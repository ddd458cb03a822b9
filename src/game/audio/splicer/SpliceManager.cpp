/*
 * Decodes splice banks, keeps pools of audio-core voices and runs the playing samples on them.
 * LoadBank turns loaded data into tables, SpliceVoiceSet::Play makes a sample object per
 * descriptor of an entry, SetAllVoiceParams draws their random values and starts their delays, and
 * SetAllVoiceParams5 runs them every frame until they end. Samples reach voices and banks through
 * gCurrent, so a manager has to exist while a set plays. Plug-in events and parameters are sent
 * under AudioCoreLockGuard.
 */
#include "game/audio/splicer/SpliceManager.h"

#include "game/audio/AudioAttributes.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/core/math/bRandom.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace core = zt::audio::core;

namespace Splicer {

namespace {

// The manager constructed last; the destructor clears it only if it still points to the one being
// destroyed.
SpliceManager* gCurrent = nullptr;
int gSplicesPlayed = 0;
constexpr uint8_t kSpliceMixOrder = 40;
constexpr float kNear = 1.0f / 65536.0f;

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Values within 1/65536 of 0 or -127 become exactly those, because later code compares with ==:
// Stereo() tests pan, Start tests delay and gainFloor, Update tests fadeStart. A pan stored as
// -126.99999 would otherwise make a mono voice.
float Float(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    if (std::fabs(v) < kNear)
        return 0.0f;
    if (std::fabs(v + 127.0f) < kNear)
        return -127.0f;
    return v;
}

bool Refuse(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// 1 - cos(x pi / 2), x clamped to 0..1.
float FadeCurve(float x)
{
    // The clamp lets Update pass times beyond a fade's end. The curve rises slowly at first: x =
    // 0.5 gives 1 - cos(45 degrees) = 0.29.
    x = std::clamp(x, 0.0f, 1.0f);
    return 1.0f - std::cos(x * 1.57079632679f);
}

} // namespace

int SplicesPlayed() { return gSplicesPlayed; }

// Checks counts and offsets against `size` before reading through them and fills a local Bank, so
// a refusal at any point leaves *out as it was. The decoded samples are pointers into `data`,
// which therefore has to outlive the bank.
bool DecodeBank(const uint8_t* data, size_t size, int bank, Bank* out, std::string* error)
{
    if (data == nullptr)
        return Refuse(error, "Splicer data appears to be NULL. Did it load correctly?");
    if (bank < 0 || bank >= kBankCount)
        return Refuse(error, "splice bank number outside 0-7");
    if (size < 12)
        return Refuse(error, "splice data shorter than its header");
    if (Word(data) != kDataVersion)
        return Refuse(error, "Splicer Data does not match runtime code version number.");
    const uint64_t tableOffset = Word(data + 4);
    const uint64_t count = Word(data + 8);
    if (count == 0)
        return Refuse(error, "splice bank without entries");
    if (12 + count * 24 > size)
        return Refuse(error, "splice entries outside the data");
    Bank b;
    b.data = data;
    // Descriptors follow the entry table: with 2 entries they begin at byte 12 + 2 * 24 = 60. `at`
    // runs on through all entries, so an entry's descriptors lie after those of the entries before
    // it.
    uint64_t at = 12 + count * 24;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t n = data[12 + 24 * i + 7];
        if (n > uint32_t(kMaxVoices))
            return Refuse(error, "splice entry with more than 14 voices");
        if (at + uint64_t(n) * 44 > size)
            return Refuse(error, "splice voice descriptors outside the data");
        b.entries.push_back({uint32_t(b.voices.size()), n});
        for (uint32_t v = 0; v < n; ++v, at += 44) {
            const uint8_t* p = data + at;
            Descriptor d;
            std::memcpy(&d.sample, p, 2);
            d.bank = int8_t(bank);
            d.volume = Float(p + 4);
            d.pitch = Float(p + 8);
            d.delay = Float(p + 12);
            d.pan = Float(p + 16);
            d.fadeEnd = Float(p + 20);
            d.fadeIn = Float(p + 24);
            d.fadeStart = Float(p + 28);
            d.gainFloor = Float(p + 32);
            d.pitchRange = Float(p + 36);
            b.voices.push_back(d);
        }
    }
    // The stored offset counts from the end of the 12-byte header: 100 puts the table at byte 112.
    const uint64_t table = 12 + tableOffset;
    if (table + 4 > size)
        return Refuse(error, "splice sample table outside the data");
    const uint64_t samples = Word(data + table);
    if (table + 4 + 4 * samples > size)
        return Refuse(error, "splice sample offsets outside the data");
    const uint64_t base = table + 4 + 4 * samples;
    for (uint64_t s = 0; s < samples; ++s) {
        const uint64_t offset = Word(data + table + 4 + 4 * s);
        if (base + offset >= size)
            return Refuse(error, "splice sample outside the data");
        b.samples.push_back(data + base + offset);
        // The table holds no lengths, so this is the room up to the end of the data, not the
        // sample's own size.
        b.sampleBytes.push_back(size_t(size - (base + offset)));
    }
    for (const Descriptor& d : b.voices)
        if (d.sample >= b.samples.size())
            return Refuse(error, "splice voice names a sample outside the bank");
    *out = std::move(b);
    return true;
}

// ---- manager ----

SpliceManager* SpliceManager::Get() { return gCurrent; }

SpliceManager::SpliceManager(int monoVoices, int stereoVoices)
    : mMonoWanted(std::clamp(monoVoices, 0, kPoolCapacity)), mStereoWanted(std::clamp(stereoVoices, 0, kPoolCapacity))
{
    gCurrent = this;
}

// Deletes the pooled voices only. Voices held by samples come back through Release, which needs
// the current manager, so destroy voice sets first.
SpliceManager::~SpliceManager()
{
    for (SpliceVoice* v : mMonoFree)
        DeleteVoice(v);
    for (SpliceVoice* v : mStereoFree)
        DeleteVoice(v);
    if (gCurrent == this)
        gCurrent = nullptr;
}

// Counts on from the voices already made, so a repeated call adds only what is missing: with 20
// wanted and 18 made it tries 2. A voice that cannot be made is skipped and left for a later call.
void SpliceManager::FillPools()
{
    for (int i = mMonoCreated; i < mMonoWanted; ++i)
        if (SpliceVoice* v = NewVoice(false)) {
            mMonoFree.push_back(v);
            ++mMonoCreated;
        }
    for (int i = mStereoCreated; i < mStereoWanted; ++i)
        if (SpliceVoice* v = NewVoice(true)) {
            mStereoFree.push_back(v);
            ++mStereoCreated;
        }
}

// Swaps the bank in only after a full decode. The data is not copied, so the caller keeps it
// loaded until the bank is cleared or replaced and no voice plays from it.
bool SpliceManager::LoadBank(const void* data, size_t size, int bank)
{
    Bank decoded;
    if (!DecodeBank(static_cast<const uint8_t*>(data), size, bank, &decoded, &mError)) {
        std::fprintf(stderr, "sound: splice bank %d refused: %s\n", bank, mError.c_str());
        return false;
    }
    mError.clear();
    mBanks[bank] = std::move(decoded);
    return true;
}

void SpliceManager::ClearBank(int bank)
{
    if (bank >= 0 && bank < kBankCount)
        mBanks[bank] = Bank();
}

// Takes the voice returned to the pool last, or makes one when the pool is empty. The caller keeps
// `owned` and hands it to ReleaseVoice, which chooses by it between destroying and pooling.
SpliceVoice* SpliceManager::AcquireVoice(bool stereo, bool* owned)
{
    std::vector<SpliceVoice*>& pool = stereo ? mStereoFree : mMonoFree;
    *owned = false;
    if (!pool.empty()) {
        SpliceVoice* v = pool.back();
        pool.pop_back();
        return v;
    }
    SpliceVoice* v = NewVoice(stereo);
    *owned = v != nullptr;
    return v;
}

void SpliceManager::ReleaseVoice(SpliceVoice* voice, bool owned)
{
    if (voice == nullptr)
        return;
    StopVoice(voice);
    if (owned) {
        DeleteVoice(voice);
        ++mOnDemand;
    } else {
        (voice->stereo ? mStereoFree : mMonoFree).push_back(voice);
    }
}

// Builds the chain player, resample, pan, send for mono; stereo leaves out the pan. Returns null
// when the audio core or a needed plug-in is absent, and FillPools and AcquireVoice go on without
// the voice.
SpliceVoice* SpliceManager::NewVoice(bool stereo)
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    if (system == nullptr || registry == nullptr)
        return nullptr;
    const core::PlugInDescriptor* player = registry->Find(core::FourCc("SnP1"));
    const core::PlugInDescriptor* resample = registry->Find(core::FourCc("Rsp0"));
    const core::PlugInDescriptor* send = registry->Find(core::FourCc("Sen0"));
    const core::PlugInDescriptor* pan = registry->Find(core::FourCc("Pn21"));
    if (player == nullptr || resample == nullptr || send == nullptr || (!stereo && pan == nullptr))
        return nullptr;
    const float playerValue[1] = {stereo ? 2.0f : 1.0f};
    struct PanValues {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    core::PlugInSpec mono[4] = {{playerValue, player, 1}, {nullptr, resample, 1}, {&panValues, pan, 6}, {nullptr, send, 6}};
    core::PlugInSpec two[3] = {{playerValue, player, 2}, {nullptr, resample, 2}, {nullptr, send, 2}};
    Sound::AudioCoreLockGuard lock;
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(kSpliceMixOrder, stereo ? 3 : 4, stereo ? two : mono, &instances, system);
    if (voice == nullptr)
        return nullptr;
    voice->name = stereo ? "SpliceSample Stereo voice" : "SpliceSample Mono voice";
    auto* v = new SpliceVoice();
    v->voice = voice;
    v->stereo = stereo;
    v->player = instances[0];
    v->resample = instances[1];
    v->pan = stereo ? nullptr : instances[2];
    v->send = instances[stereo ? 2 : 3];
    return v;
}

void SpliceManager::DeleteVoice(SpliceVoice* voice)
{
    if (voice == nullptr)
        return;
    // A voice of an audio core that has gone went with it.
    core::System* system = core::System::GetSingleton();
    if (voice->voice != nullptr && system != nullptr && voice->voice->system == system) {
        Sound::AudioCoreLockGuard lock;
        core::Voice::Destroy(voice->voice);
    }
    delete voice;
}

// Update calls this after SetVoiceParams, so the zero pitch, angle and gain set here are the last
// values of the starting frame; the sample's own go out with the next Update. Without a target the
// voice goes to the master submix.
uint32_t SpliceManager::StartVoice(SpliceVoice* voice, const uint8_t* sample, size_t bytes, core::PlugIn* target)
{
    if (voice == nullptr || voice->player == nullptr)
        return 0;
    Sound::AudioCoreLockGuard lock;
    core::SndPlayer1::PlayParams play;
    play.residentData = sample;
    play.residentBytes = double(bytes);
    voice->player->SendEvent(core::SndPlayer1::EVENT_PLAY, &play);
    voice->resample->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, 0.0f);
    if (voice->pan != nullptr)
        voice->pan->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, 0.0f);
    if (target == nullptr)
        if (QvXSound* sound = QvXSound::Get(); sound != nullptr && sound->GetWrapper() != nullptr)
            target = sound->GetWrapper()->GetMasterSubMix();
    if (target != nullptr)
        voice->send->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    voice->send->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
    uint32_t request;
    std::memcpy(&request, &play.requestHandle, 4);
    return request;
}

void SpliceManager::StopVoice(SpliceVoice* voice)
{
    if (voice == nullptr || voice->player == nullptr)
        return;
    Sound::AudioCoreLockGuard lock;
    voice->player->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
}

// A missing voice or player counts as finished, so a sample asking about it is released instead of
// waiting on.
bool SpliceManager::VoiceFinished(SpliceVoice* voice, uint32_t request)
{
    if (voice == nullptr || voice->player == nullptr)
        return true;
    Sound::AudioCoreLockGuard lock;
    core::SndPlayer1::IsRequestDoneParams q;
    std::memcpy(&q.requestHandle, &request, 4);
    voice->player->SendEvent(core::SndPlayer1::EVENT_ISREQUESTDONE, &q);
    return q.isRequestDone != 0 || (voice->voice != nullptr && voice->voice->state == core::kVoiceStopped);
}

void SpliceManager::SetVoiceParams(SpliceVoice* voice, float gain, float ratio, float angle)
{
    if (voice == nullptr || voice->send == nullptr)
        return;
    Sound::AudioCoreLockGuard lock;
    voice->send->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, gain);
    voice->resample->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, ratio);
    if (voice->pan != nullptr)
        voice->pan->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, angle);
}

// ---- samples ----

SpliceSample::~SpliceSample() { Release(); }

// When no voice can be had, mVoice stays null and StartPending false, and the set deletes the
// sample at its next update: the sound is dropped, not queued.
void SpliceSample::Acquire()
{
    SpliceManager* m = SpliceManager::Get();
    bool owned = false;
    mVoice = m != nullptr ? m->AcquireVoice(false, &owned) : nullptr;
    OwnsVoice = owned;
    StartPending = mVoice != nullptr;
}

void StereoSpliceSample::Acquire()
{
    SpliceManager* m = SpliceManager::Get();
    bool owned = false;
    mVoice = m != nullptr ? m->AcquireVoice(true, &owned) : nullptr;
    OwnsVoice = owned;
    StartPending = mVoice != nullptr;
}

// Takes two draws in a fixed order, gain then pitch. With a seed shared by the set, changing their
// order or number changes the values of the voices after it too.
void SpliceSample::Start(float pitch, uint32_t* seed)
{
    const auto draw = [seed] { return seed != nullptr ? bRandomWithSeed(32768, seed) : bRandom(32768); };
    const float d = 2.0f * float(draw()) / 32767.0f - 1.0f;
    const float g = mDescriptor.gainFloor;
    // The gain spans gainFloor to its reciprocal: with 0.5, d = -1 gives 0.5, d = 0 gives 1 and d
    // = 1 gives 2. A floor of 0 has no reciprocal, so positive draws give a flat 4.
    if (d > 0.0f)
        RandomGain = g == 0.0f ? 4.0f : 1.0f + d * (1.0f / g - 1.0f);
    else
        RandomGain = 1.0f - std::fabs(d) * (1.0f - g);
    RandomPitch = float(draw()) / 32767.0f * mDescriptor.pitchRange + mDescriptor.pitch;
    Pitch = RandomPitch * pitch;
    if (mDescriptor.delay == 0.0f) {
        Acquire();
        Delay = -1.0f;
    } else {
        Delay = mDescriptor.delay;
    }
}

// May run twice, as when the destructor follows an end: the cleared mVoice makes the second call
// skip the manager.
void SpliceSample::Release()
{
    if (mVoice != nullptr)
        if (SpliceManager* m = SpliceManager::Get())
            m->ReleaseVoice(mVoice, OwnsVoice);
    mVoice = nullptr;
    StartPending = false;
    OwnsVoice = false;
    mTarget = nullptr;
    Request = 0;
}

void SpliceSample::Update(float volume, float pitch, float angle, float dt, float panScale)
{
    if (mVoice == nullptr && Delay < 0.0f)
        return;
    float v = mDescriptor.volume * RandomGain * volume;
    const float previous = Pitch;
    Pitch = pitch;
    const float ratio = RandomPitch * pitch;
    const float a = mDescriptor.pan * panScale + angle;
    // The delay runs in plain `dt`, not scaled by pitch. The update that ends it only acquires the
    // voice; the play event goes out in the next one.
    if (Delay > 0.0f) {
        Delay -= dt;
        if (Delay <= 0.0f)
            Acquire();
        return;
    }
    // Advances by the pitch the previous call stored: at pitch 2 and dt 0.02 the clock gains 0.04,
    // so fades pass twice as fast.
    VoiceTime += previous * dt;
    // The fade-in goes before the fade-out. With fadeStart 1 and fadeEnd 2, a time of 1.5 gives
    // FadeCurve(0.5) = 0.29 and times past 2 give 0. A fadeStart of 0 means no fade-out; equal
    // start and end divide by 1, not 0.
    if (mDescriptor.fadeIn > VoiceTime)
        v *= FadeCurve(VoiceTime / mDescriptor.fadeIn);
    else if (mDescriptor.fadeStart != 0.0f && VoiceTime > mDescriptor.fadeStart)
        v *= FadeCurve(1.0f - (VoiceTime - mDescriptor.fadeStart) /
                                  (mDescriptor.fadeEnd - mDescriptor.fadeStart == 0.0f
                                       ? 1.0f
                                       : mDescriptor.fadeEnd - mDescriptor.fadeStart));
    SpliceManager* m = SpliceManager::Get();
    if (m == nullptr || mVoice == nullptr)
        return;
    // Until the play event is sent there is no request to ask about, so a pending start skips this
    // test.
    if (!StartPending && m->VoiceFinished(mVoice, Request)) {
        Release();
        mEnded = true;
        return;
    }
    m->SetVoiceParams(mVoice, v, ratio, a);
    LastVolume = v;
    LastRatio = ratio;
    LastAngle = a;
    if (StartPending) {
        // Looked up now, not at Play, so the pointer comes from what the bank holds after any
        // delay.
        const Bank* bank = m->GetBank(mDescriptor.bank);
        const uint8_t* sample = nullptr;
        size_t bytes = 0;
        if (bank != nullptr && mDescriptor.sample < bank->samples.size()) {
            sample = bank->samples[mDescriptor.sample];
            bytes = bank->sampleBytes[mDescriptor.sample];
        }
        Request = m->StartVoice(mVoice, sample, bytes, mTarget);
        StartPending = false;
    }
}

// ---- voice sets ----

void SpliceVoiceSet::Play(int bank, int entry, core::PlugIn* target)
{
    Destroy();
    SpliceManager* m = SpliceManager::Get();
    const Bank* b = m != nullptr ? m->GetBank(bank) : nullptr;
    if (b == nullptr || b->entries.empty())
        return;
    // Out-of-range entries are clamped: 9 in a bank of 4 plays entry 3, -1 plays entry 0.
    mEntry = std::clamp(entry, 0, int(b->entries.size()) - 1);
    const Bank::Entry& e = b->entries[size_t(mEntry)];
    for (uint32_t i = 0; i < e.count && i < uint32_t(kMaxVoices); ++i) {
        const Descriptor& d = b->voices[e.first + i];
        mSlots[i] = d.Stereo() ? static_cast<SpliceSample*>(new StereoSpliceSample(d, target)) : new SpliceSample(d, target);
    }
    ++gSplicesPlayed;
}

// Call once after Play. Only the pitch is used here; volume and angle take effect with the
// per-frame update.
void SpliceVoiceSet::SetAllVoiceParams(float volume, float pitch, float angle, float unused)
{
    (void)volume, (void)angle, (void)unused;
    for (SpliceSample* s : mSlots)
        if (s != nullptr)
            s->Start(pitch, mSeed);
}

// Deletes samples that neither hold a voice nor wait for one. Samples made by Play but not yet
// started are in that state, so SetAllVoiceParams has to come first.
void SpliceVoiceSet::SetAllVoiceParams5(float volume, float pitch, float angle, float dt, float panScale)
{
    for (SpliceSample*& s : mSlots) {
        if (s == nullptr)
            continue;
        s->Update(volume, pitch, angle, dt, panScale);
        if ((!s->HasVoice() && !s->Waiting()) || s->Ended()) {
            delete s;
            s = nullptr;
        }
    }
}

// Still false between Play and SetAllVoiceParams, when no sample waits or holds a voice.
bool SpliceVoiceSet::IsPlaying() const
{
    for (const SpliceSample* s : mSlots)
        if (s != nullptr && (s->Waiting() || (s->HasVoice() && !s->Ended())))
            return true;
    return false;
}

// Deleting a sample releases its voice, so this also stops a splice that is still sounding.
void SpliceVoiceSet::Destroy()
{
    for (SpliceSample*& s : mSlots) {
        delete s;
        s = nullptr;
    }
}

int SpliceVoiceSet::VoiceCount() const
{
    return int(std::count_if(std::begin(mSlots), std::end(mSlots), [](const SpliceSample* s) { return s != nullptr; }));
}

} // namespace Splicer
