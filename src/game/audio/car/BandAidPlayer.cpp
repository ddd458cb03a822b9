/*
 * Turns the source levels of an evaluated track block into audio-core voices. Sources arrive
 * through AddSource, and the source at place i owns the voice record at place i, so voices have to
 * go before the source list is cleared or refilled. Render compares each source's level with its
 * record and creates, drives or destroys the voice to match. SetData always starts from an empty
 * player, then decodes through the registry or on its own.
 */
#include "game/audio/car/BandAidPlayer.h"

#include "game/audio/AudioAttributes.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/audiolibs/granular/MorvanePlayer.h"

#include <algorithm>
#include <cstring>

namespace core = zt::audio::core;

namespace {

// The granular image's speed range (header floats at 0x08 and 0x0C), 0 when it is too short.
float GranularSpeed(const TMIX::BlockTables::Source& s, size_t at)
{
    // The whole four-byte float has to fit: reading at 0x0C needs at least 16 bytes of data.
    if (s.data == nullptr || s.dataBytes < at + 4)
        return 0.0f;
    float v;
    std::memcpy(&v, s.data + at, 4);
    return v;
}

} // namespace

// During destruction the virtual DestroyVoice resolves to this class's version, so a subclass that
// overrides it must empty its records in its own destructor.
BandAidPlayer::~BandAidPlayer()
{
    DestroyAll();
    Unregister();
}

// Keeps the address, not a copy, and Render later subtracts the start of the table from it. The
// source must therefore be an element of this block's own sources table and stay in place while it
// is listed.
void BandAidPlayer::AddSource(const TMIX::BlockTables::Source& source, int index)
{
    (void)index;
    if (mSourceCount < TMIX::kMaxSourcePlaces)
        mSources[mSourceCount++] = &source;
}

void BandAidPlayer::DestroyAll()
{
    for (VoiceRecord& r : mRecords)
        if (r.live) {
            DestroyVoice(r);
            r = VoiceRecord();
            ++mDestroyed;
        }
}

void BandAidPlayer::Reset()
{
    DestroyAll();
    mSourceCount = 0;
}

// Destroys no voices, yet clears Valid, after which Render does nothing. The destructor and
// SetData therefore empty the records before calling it.
void BandAidPlayer::Unregister()
{
    if (!Registered)
        return;
    if (TMIX::Sys* sys = TMIX::Sys::Get(); sys != nullptr && sys->Unregister(this) == 0)
        TMIX::Sys::Destroy();
    Registered = false;
    Valid = false;
    mSourceCount = 0;
}

bool BandAidPlayer::SetData(const uint8_t* bytes, size_t size, bool registerBlock)
{
    Reset();
    if (registerBlock)
        return TMIX::Sys::Create()->Register(this, bytes, size);
    // A player that was registered before leaves the registry here, so a block decoded on its own
    // is not also listed there.
    Unregister();
    return Init(bytes, size);
}

int BandAidPlayer::LiveVoices() const
{
    return int(std::count_if(std::begin(mRecords), std::end(mRecords), [](const VoiceRecord& r) { return r.live; }));
}

float BandAidPlayer::LowestGrainRpm() const
{
    float v = 0.0f;
    // Without this flag the minimum would start from 0 and stay there. Sources starting at 900 and
    // 1200 give 900; one whose data is too short counts as 0.
    bool any = false;
    for (int i = 0; i < mSourceCount; ++i)
        if (mSources[i]->code == TMIX::kSourceGranular) {
            const float low = GranularSpeed(*mSources[i], 0x08);
            v = any ? std::min(v, low) : low;
            any = true;
        }
    return v;
}

float BandAidPlayer::HighestGrainRpm() const
{
    float v = 0.0f;
    bool any = false;
    for (int i = 0; i < mSourceCount; ++i)
        if (mSources[i]->code == TMIX::kSourceGranular) {
            const float high = GranularSpeed(*mSources[i], 0x0C);
            v = any ? std::max(v, high) : high;
            any = true;
        }
    return v;
}

void BandAidPlayer::Render(float pitchFactor, float secondControl)
{
    if (!Valid)
        return;
    Evaluate(0.0f);
    const float a = GetControl(ControlIndex, ControlElement);
    // Held until the function returns, so creating, setting and destroying voices all happen under
    // one lock.
    Sound::AudioCoreLockGuard lock;
    const int n = std::min(mSourceCount, kVoiceRecords);
    for (int i = 0; i < n; ++i) {
        const TMIX::BlockTables::Source& s = *mSources[i];
        VoiceRecord& r = mRecords[i];
        // The place in mSources need not equal the index in the block's table, so the table index
        // is recovered from the source's address.
        const float b = SourceValue(int(&s - Tables()->sources.data())) * MasterVolume;
        const bool playable = s.code == TMIX::kSourceGranular || s.code == TMIX::kSourceSample;
        if (b > 0.0f && playable) {
            if (!r.live) {
                // After a failure the record stays not live, so the next Render tries again while
                // the level is above 0.
                if (!CreateVoice(r, s))
                    continue;
                r.live = true;
                ++mCreated;
            }
            float ratio = pitchFactor;
            // A sample is repitched by the control relative to its base: control 3000 over base
            // 2000 with factor 1 gives 1.5. A base of 0 or less leaves the factor alone. Granular
            // sources take the factor unclamped, since their speed is set separately.
            if (s.code == TMIX::kSourceSample)
                ratio = std::clamp(pitchFactor * (s.base > 0.0f ? a / s.base : 1.0f), 0.0f, 12.0f);
            DriveVoice(r, s, a, secondControl, ratio, b);
        } else if (r.live) {
            DestroyVoice(r);
            r = VoiceRecord();
            ++mDestroyed;
        }
    }
}

bool BandAidPlayer::CreateVoice(VoiceRecord& record, const TMIX::BlockTables::Source& source)
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    // Everything needed is looked up before the voice is made, and the record is filled only
    // afterwards, so a false result leaves the record untouched.
    if (system == nullptr || registry == nullptr || Output == nullptr)
        return false;
    const bool granular = source.code == TMIX::kSourceGranular;
    const core::PlugInDescriptor* player = registry->Find(granular ? core::FourCc("Mrv0") : core::FourCc("SnP1"));
    if (granular && player == nullptr)
        player = wrapper->GranularPlayerDescriptor();
    const core::PlugInDescriptor* resample = registry->Find(core::FourCc("Rsp0"));
    const core::PlugInDescriptor* send = wrapper->SendDescriptor();
    if (player == nullptr || resample == nullptr || send == nullptr)
        return false;
    core::MorvanePlayer::ConstructorParams granularValues{source.data,
                                                          uint32_t(std::min<size_t>(source.dataBytes, 0xFFFFFFFFu))};
    const float sampleValues[1] = {2.0f};
    const void* values = granular ? static_cast<const void*>(&granularValues) : static_cast<const void*>(sampleValues);
    // The order here fixes the meaning of the instances below: 0 is the player, 1 the resampler, 2
    // the send.
    core::PlugInSpec specs[3] = {{values, player, 1}, {nullptr, resample, 1}, {nullptr, send, 1}};
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(kVoiceMixOrder, 3, specs, &instances, system);
    if (voice == nullptr)
        return false;
    voice->name = granular ? kGranularVoiceName : kSampleVoiceName;
    record.voice = voice;
    record.first = instances[0];
    record.second = instances[1];
    record.send = instances[2];
    // The event takes the address of a pointer to the target. Output is read only at creation, so
    // changing it later does not redirect a voice that already exists.
    core::PlugIn* target = Output;
    record.send->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    // The granular player got its data in the constructor values and needs none here; the sample
    // player receives its data with the play event.
    if (granular) {
        record.first->SendEvent(core::MorvanePlayer::EVENT_PLAY, nullptr);
    } else {
        core::SndPlayer1::PlayParams play;
        play.residentData = source.data;
        play.residentBytes = double(source.dataBytes);
        record.first->SendEvent(core::SndPlayer1::EVENT_PLAY, &play);
    }
    return true;
}

void BandAidPlayer::DriveVoice(VoiceRecord& record, const TMIX::BlockTables::Source& source, float control,
                               float secondControl, float ratio, float level)
{
    // A subclass may report a voice without filling one in, which leaves a live record with null
    // plug-ins.
    if (record.voice == nullptr)
        return;
    if (source.code == TMIX::kSourceGranular) {
        record.first->SetParameterDeferred(core::MorvanePlayer::ATTRIBUTE_RPM, control);
        record.first->SetParameterDeferred(core::MorvanePlayer::ATTRIBUTE_GRAINSPREAD, secondControl);
    }
    record.second->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, ratio);
    record.send->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, level);
}

// Leaves the record's pointers as they were; both callers overwrite it with an empty record
// straight away.
void BandAidPlayer::DestroyVoice(VoiceRecord& record)
{
    if (record.voice != nullptr)
        core::Voice::Destroy(record.voice);
}
