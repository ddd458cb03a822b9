/*
 * Turns each queued moment into an audio core voice of five plug-ins and hands back a number that
 * stands for it. Queue finds the sample in the banks, builds the voice and posts a play request
 * whose start time is far off; Start moves that time to the present, and Done, SetParams,
 * SetPaused and Stop act on the same request. The slots are the shared state: a slot owns its
 * voice and the strings the core points into, and a handle of 0 marks it free. The plug-ins are
 * driven under AudioCoreLockGuard, and a handle that matches no slot leads to a neutral result
 * instead of an error.
 */
#include "game/audio/moments/MomentVoice.h"

#include "game/audio/AudioAttributes.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/objects/SndBase.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Pause.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace core = zt::audio::core;

namespace Sound {

namespace {

// Owned by InstallMomentVoices and RemoveMomentVoices; null while no voice player is installed.
VoiceMomentPlayer* gInstalled = nullptr;

// Three channels are refused, as are zero and anything above six, so Queue turns such samples away
// before it builds a voice.
bool PannerTakes(int channels) { return channels == 1 || channels == 2 || (channels >= 4 && channels <= 6); }

// Null when there is no sound object or it has no wrapper yet; Queue treats both as a refusal.
ZTAudioCoreWrapper* Wrapper()
{
    QvXSound* sound = QvXSound::Get();
    return sound != nullptr ? sound->GetWrapper() : nullptr;
}

} // namespace

VoiceMomentPlayer::~VoiceMomentPlayer()
{
    for (Slot& s : mSlots)
        Release(s);
}

// Handle 0 has to be turned away before the search, because free slots carry 0 and the first of
// them would otherwise match.
VoiceMomentPlayer::Slot* VoiceMomentPlayer::Find(uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    for (Slot& s : mSlots)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

const VoiceMomentPlayer::Slot* VoiceMomentPlayer::Find(uint32_t handle) const
{
    return const_cast<VoiceMomentPlayer*>(this)->Find(handle);
}

// Checks everything it can before it creates the voice, and fills the slot only once the voice
// exists, so these early refusals leave the slots as they were.
uint32_t VoiceMomentPlayer::Queue(const MomentData& moment, uint32_t bufferId)
{
    if (!moment.Playable())
        return 0;
    ZTAudioCoreWrapper* wrapper = Wrapper();
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    VodoSampleBankManager* banks = wrapper != nullptr ? wrapper->GetSampleBankManager() : nullptr;
    if (system == nullptr || registry == nullptr || banks == nullptr || banks->Core() == nullptr)
        return 0;
    // FindSample takes the sample key first and the bank key second, the reverse of their order in
    // MomentData.
    const core::SampleLocation where = banks->Core()->FindSample(moment.sample, moment.bank);
    if (where.entry == nullptr)
        return 0;
    core::StreamInfo info;
    core::SampleBank::GetStreamInfo(&info, where);
    // The header's first 64 bits (12 bytes behind a block head) give the channel count.
    if (info.header == nullptr || info.headerBytes < (info.header[0] == 'H' ? 12u : 8u))
        return 0;
    core::FileInfo file{};
    core::SndPlayer1::GetFileInfo(info.header, &file);
    const int k = file.channels;
    if (!PannerTakes(k))
        return 0;
    // Keeps the first free slot. It is not marked as taken here; that happens when the handle is
    // assigned below.
    Slot* slot = nullptr;
    for (Slot& s : mSlots)
        if (s.handle == 0 && slot == nullptr)
            slot = &s;
    if (slot == nullptr)
        return 0;

    // The plug-ins are found by four-character code, and one missing descriptor refuses the whole
    // request.
    const core::PlugInDescriptor* player = registry->Find(core::FourCc("SnP1"));
    const core::PlugInDescriptor* resample = registry->Find(core::FourCc("Rsp0"));
    const core::PlugInDescriptor* pause = registry->Find(core::FourCc("Pau0"));
    const core::PlugInDescriptor* pan = registry->Find(core::FourCc("Pn21"));
    const core::PlugInDescriptor* send = registry->Find(core::FourCc("Sen0"));
    if (player == nullptr || resample == nullptr || pause == nullptr || pan == nullptr || send == nullptr)
        return 0;
    const float playerValue[1] = {kPlayerValue};
    struct PanValues {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    const uint8_t channels = uint8_t(k);
    // The order here fixes the plugIns indices used in the other methods: 0 player, 1 resample, 2
    // pause, 3 pan, 4 send. The first three run at the sample's channel count and the last two at
    // 6, so a mono sample gives 1, 1, 1, 6, 6.
    const core::PlugInSpec specs[5] = {{playerValue, player, channels},
                                       {nullptr, resample, channels},
                                       {nullptr, pause, channels},
                                       {&panValues, pan, 6},
                                       {nullptr, send, 6}};
    // Held until the return, so the voice is created, connected and given its request under one
    // lock.
    AudioCoreLockGuard lock;
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(0, 5, specs, &instances, system);
    if (voice == nullptr || instances == nullptr)
        return 0;
    ++mMade;
    Slot& s = *slot;
    s.voice = voice;
    for (int i = 0; i < 5; ++i)
        s.plugIns[i] = instances[i];
    s.channels = k;
    // Skips 0 when the counter wraps: after 0xFFFFFFFF the first increment gives 0 and the second
    // gives 1. A handle of 0 would read as a free slot and as a refusal.
    s.handle = ++mNext == 0 ? ++mNext : mNext;
    // The voice's debug name is the moment's (the slot keeps the text while the voice lives).
    s.name = moment.name.empty() ? "Moment voice" : moment.name;
    s.sample = moment.sample;
    voice->name = s.name.c_str();
    // The event takes the address of the submix pointer, not the submix itself. Without a master
    // submix the send is left unconnected and the request still goes ahead.
    core::PlugIn* master = wrapper->GetMasterSubMix();
    if (master != nullptr)
        s.plugIns[4]->SendEvent(core::EVENT_CONNECTBYPOINTER, &master);
    // Mono gets a pan distance of 1, every other accepted channel count 0.
    s.plugIns[3]->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANDISTANCE, k == 1 ? 1.0f : 0.0f);
    s.plugIns[1]->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, 1.0f);

    core::SndPlayer1::PlayParams play;
    play.startTime = kFarFuture;
    play.residentData = info.header;
    play.residentBytes = double(info.headerBytes);
    // A streamed sample still passes its resident header above; the file path, offset and buffer
    // id are added only when the bank also names a stream file.
    if (moment.stream && info.streamFileName != nullptr) {
        // The name field may lack its terminator: copy what it holds.
        s.streamPath.assign(info.streamFileName, strnlen(info.streamFileName, info.streamFileNameBytes));
        play.streamFilePath = s.streamPath.c_str();
        play.streamFileOffset = double(info.streamOffset);
        play.streamPoolId = bufferId;
    }
    s.plugIns[0]->SendEvent(core::SndPlayer1::EVENT_PLAY, &play);
    // Read after the event, because the player writes the request handle into the parameter block.
    // Later queries need it to name this request.
    s.request = play.requestHandle;
    return s.handle;
}

// Asks the player whether the request is fully buffered; the block carries the request handle in
// and the answer out. An unknown handle reports false.
bool VoiceMomentPlayer::Buffered(uint32_t handle)
{
    Slot* s = Find(handle);
    if (s == nullptr || s->plugIns[0] == nullptr)
        return false;
    AudioCoreLockGuard lock;
    core::SndPlayer1::GetRequestBufferedParams q;
    q.requestHandle = s->request;
    s->plugIns[0]->SendEvent(core::SndPlayer1::EVENT_GETREQUESTBUFFERED, &q);
    return q.isFullyBuffered != 0;
}

// Replaces the far-off start time with the system's current stream time, which lets the buffered
// request sound. Report and time change happen under the same lock.
void VoiceMomentPlayer::Start(uint32_t handle)
{
    Slot* s = Find(handle);
    if (s == nullptr || s->plugIns[0] == nullptr || s->voice == nullptr)
        return;
    AudioCoreLockGuard lock;
    core::SndPlayer1::ModifyStartTimeParams m;
    m.startTime = s->voice->system != nullptr ? s->voice->system->streamTime.load() : 0.0;
    m.requestHandle = s->request;
    s->plugIns[0]->SendEvent(core::SndPlayer1::EVENT_MODIFYSTARTTIME, &m);
    ReportStart(*s);
}

// The run's report: each moment as it starts to sound, with where it lands in the sound output
// (the first hundred).
void VoiceMomentPlayer::ReportStart(const Slot& slot)
{
    // Static, so the count runs across all players and is not reset when one is removed and
    // installed again.
    static int listed = 0;
    if (!SndBase::ReportListed(listed, 100, "moments"))
        return;
    bool onOutput = false;
    const double at = SndBase::ReportSeconds(&onOutput);
    std::printf("sound: the moment \"%s\" (sample %u) plays from %.3f s of %s\n", slot.name.c_str(), slot.sample, at,
                onOutput ? "the sound output" : "sound time");
}

// An unknown handle counts as done, the opposite of Buffered, so a caller waiting for the end is
// not held up by a request that has gone. A stopped voice also counts, even if the player does not
// report the request as done.
bool VoiceMomentPlayer::Done(uint32_t handle)
{
    Slot* s = Find(handle);
    if (s == nullptr || s->plugIns[0] == nullptr)
        return true;
    AudioCoreLockGuard lock;
    core::SndPlayer1::IsRequestDoneParams q;
    q.requestHandle = s->request;
    s->plugIns[0]->SendEvent(core::SndPlayer1::EVENT_ISREQUESTDONE, &q);
    return q.isRequestDone != 0 || (s->voice != nullptr && s->voice->state == core::kVoiceStopped);
}

// A level or angle that is NaN or infinite is replaced by 0 before it reaches the panner.
void VoiceMomentPlayer::SetParams(uint32_t handle, float level, float panDegrees)
{
    Slot* s = Find(handle);
    if (s == nullptr || s->plugIns[3] == nullptr)
        return;
    AudioCoreLockGuard lock;
    s->plugIns[1]->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, 1.0f);
    s->plugIns[3]->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, std::isfinite(panDegrees) ? panDegrees : 0.0f);
    s->plugIns[3]->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETMAINLEVEL, std::isfinite(level) ? level : 0.0f);
}

void VoiceMomentPlayer::SetPaused(uint32_t handle, bool paused)
{
    Slot* s = Find(handle);
    if (s == nullptr || s->plugIns[2] == nullptr)
        return;
    AudioCoreLockGuard lock;
    s->plugIns[2]->SetParameterDeferred(core::Pause::ATTRIBUTE_SETPAUSECONTROL, paused ? 1.0f : 0.0f);
}

// After this the handle is unknown, so a second Stop with it does nothing.
void VoiceMomentPlayer::Stop(uint32_t handle)
{
    if (Slot* s = Find(handle))
        Release(*s);
}

void VoiceMomentPlayer::Release(Slot& s)
{
    if (s.voice != nullptr) {
        // A voice of an audio core that has gone went with it.
        core::System* system = core::System::GetSingleton();
        if (system != nullptr && s.voice->system == system) {
            AudioCoreLockGuard lock;
            s.voice->name = "Moment voice"; // the slot's text goes with the slot
            if (s.plugIns[0] != nullptr)
                s.plugIns[0]->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
            core::Voice::Destroy(s.voice);
        }
    }
    // Clears the slot whether or not the voice was destroyed here; the zero handle makes it free
    // for Queue again.
    s = Slot{};
}

int VoiceMomentPlayer::Live() const
{
    int n = 0;
    for (const Slot& s : mSlots)
        n += s.handle != 0 ? 1 : 0;
    return n;
}

core::Voice* VoiceMomentPlayer::VoiceOf(uint32_t handle) const
{
    const Slot* s = Find(handle);
    return s != nullptr ? s->voice : nullptr;
}

// An index outside 0 to 4 gives null, as an unknown handle does.
core::PlugIn* VoiceMomentPlayer::PlugInOf(uint32_t handle, int i) const
{
    const Slot* s = Find(handle);
    return s != nullptr && i >= 0 && i < 5 ? s->plugIns[i] : nullptr;
}

int VoiceMomentPlayer::ChannelsOf(uint32_t handle) const
{
    const Slot* s = Find(handle);
    return s != nullptr ? s->channels : 0;
}

void InstallMomentVoices()
{
    if (gInstalled != nullptr)
        return;
    gInstalled = new VoiceMomentPlayer();
    SetMomentPlayer(gInstalled);
}

// The player is unregistered before it is deleted, so the moments are not left with a dangling
// pointer. If another player has been set since, that one stays in place. The destructor releases
// the remaining voices.
void RemoveMomentVoices()
{
    if (gInstalled == nullptr)
        return;
    if (&GetMomentPlayer() == gInstalled)
        SetMomentPlayer(nullptr);
    delete gInstalled;
    gInstalled = nullptr;
}

VoiceMomentPlayer* InstalledMomentVoices() { return gInstalled; }

} // namespace Sound
