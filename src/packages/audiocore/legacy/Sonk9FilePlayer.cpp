#include "packages/audiocore/legacy/Sonk9FilePlayer.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9Internal.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Sonk9 {

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The first position of `id` in the image at or after `from`, or -1.
int64_t Find(const uint8_t* data, uint32_t length, const char* id, uint32_t from = 0)
{
    for (uint32_t i = from; i + 4 <= length; ++i)
        if (std::memcmp(data + i, id, 4) == 0)
            return i;
    return -1;
}

double Extended(const uint8_t* p)
{
    int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint32_t high = BE32(p + 2), low = BE32(p + 6);
    double v;
    if (exponent == 0x7FFF)
        v = HUGE_VAL;
    else if (exponent == 0 && high == 0 && low == 0)
        v = 0.0;
    else
        v = std::ldexp(double(high), exponent - 16414) + std::ldexp(double(low), exponent - 16446);
    return (p[0] & 0x80) ? -v : v;
}

} // namespace

bool FilePlayer::ParseAiff()
{
    int64_t comm = Find(m_image, m_length, "COMM");
    int64_t ssnd = Find(m_image, m_length, "SSND");
    if (comm < 0 || ssnd < 0 || uint64_t(comm) + 26 > m_length || uint64_t(ssnd) + 16 > m_length)
        return false;
    const uint8_t* c = m_image + comm;
    uint32_t channels = BE16(c + 8);
    m_frames = BE32(c + 10);
    uint32_t bits = BE16(c + 14);
    double rate = Extended(c + 16);
    m_width = bits == 0 ? 0 : (bits + 7) / 8;
    if (channels < 1 || channels > 6 || channels == 3 || channels == 5 || !(rate >= 1.0 && rate <= 65535.0))
        return false;
    m_format = {uint16_t(std::lround(rate)), uint8_t(channels), 8};
    m_samples = m_image + ssnd + 16;
    m_sampleBytes = m_length - uint32_t(ssnd) - 16;
    if (m_width == 2)
        m_reader = PcmReader(PcmReader::kSwapped16);
    else if (m_width == 3)
        m_reader = PcmReader(PcmReader::kBig24);
    else if (m_width == 1)
        m_reader = PcmReader(PcmReader::kSigned8);
    else
        return false;
    return true;
}

bool FilePlayer::ParseWave()
{
    int64_t fmt = Find(m_image, m_length, "fmt ");
    if (fmt < 0 || uint64_t(fmt) + 22 > m_length)
        return false;
    const uint8_t* f = m_image + fmt;
    uint32_t channels = LE16(f + 10);
    uint32_t rate = LE32(f + 12);
    uint32_t align = LE16(f + 20);
    if (channels < 1 || channels > 6 || channels == 3 || channels == 5 || rate == 0 || rate > 65535)
        return false;
    m_width = align / channels;
    int64_t data = -1;
    for (uint32_t from = 0;;) {
        data = Find(m_image, m_length, "data", from);
        if (data < 0 || uint64_t(data) + 8 > m_length)
            return false;
        if (LE32(m_image + data + 4) != 0)
            break;
        from = uint32_t(data) + 4; // an empty "data" is passed over
    }
    uint32_t size = LE32(m_image + data + 4);
    m_samples = m_image + data + 8;
    m_sampleBytes = m_length - uint32_t(data) - 8;
    if (size < m_sampleBytes)
        m_sampleBytes = size;
    if (m_width == 0)
        return false;
    m_frames = size / (channels * m_width);
    m_format = {uint16_t(rate), uint8_t(channels), 8};
    if (m_width == 2)
        m_reader = PcmReader(PcmReader::kNative16);
    else if (m_width == 3)
        m_reader = PcmReader(PcmReader::kLittle24);
    else if (m_width == 1)
        m_reader = PcmReader(PcmReader::kUnsigned8);
    else
        return false;
    return true;
}

FilePlayer* FilePlayer::Create(FileFormat format, const PlayerSettings& settings, const uint8_t* data, uint32_t length)
{
    if (!IsInitialised() || !data)
        return nullptr;
    void* memory = CoreAlloc(sizeof(FilePlayer), format == kAiff ? "AIFF Player Instance" : "WAVE Player Instance", 16);
    if (!memory)
        return nullptr;
    auto* p = new (memory) FilePlayer();
    p->m_settings = settings;
    p->m_image = data;
    p->m_length = length;
    bool ok = format == kAiff ? p->ParseAiff() : p->ParseWave();
    if (ok) {
        uint16_t channels = p->m_format.channels;
        p->m_reader.SetChannelCount(&channels);
        ok = p->m_reader.SetData(p->m_samples, 0, p->m_frames, p->m_sampleBytes) == 0 || p->m_frames == 0;
        p->m_frames = p->m_reader.FramesRemaining();
    }
    if (ok) {
        p->m_buffers = static_cast<uint8_t*>(CoreAlloc(kBuffers * kBufferBytes,
                                                       format == kAiff ? "Aiff Player decode buffers"
                                                                       : "Wave Player decode buffers",
                                                       16));
        p->m_streamMemory = CoreAlloc(StreamMemSize(kPackets), "Player Stream", 16);
        ok = p->m_buffers && p->m_streamMemory;
    }
    if (ok) {
        p->m_stream = RegisterStream(&OnRelease, &OnConsumed, p, p->m_streamMemory, StreamMemSize(kPackets));
        ok = p->m_stream >= 0;
    }
    if (!ok) {
        p->Close();
        return nullptr;
    }
    for (int c = 0; c < kOutputs; ++c)
        p->m_info.azimuths[c] = DefaultAzimuth(p->m_format.channels, c);
    p->m_info.headerVolume = 127;
    p->m_params.pitch = uint16_t(std::lround(settings.pitch * 4096.0f));
    p->m_params.volume = int8_t(std::lround(settings.volume * 127.0f));
    p->m_params.mixVolume = int8_t(std::lround(settings.mixVolume * 127.0f));
    p->m_params.timeStretchRatio = 4096;
    p->m_params.lowpassCutoff = settings.lowpassCutoff;
    p->m_params.highpassCutoff = settings.highpassCutoff;
    return p;
}

void FilePlayer::Close()
{
    if (m_stream >= 0) {
        StopStreamSound(m_stream);
        UnregisterStream(m_stream);
        m_stream = -1;
    }
    CoreFree(m_buffers);
    CoreFree(m_streamMemory);
    this->~FilePlayer();
    CoreFree(this);
}

void FilePlayer::OnRelease(void* data, void* user)
{
    auto* p = static_cast<FilePlayer*>(user);
    for (int b = 0; b < kBuffers; ++b)
        if (data == p->m_buffers + b * kBufferBytes)
            p->m_bufferBusy[b] = false;
}

void FilePlayer::OnConsumed(int, int32_t samples, void* user)
{
    auto* p = static_cast<FilePlayer*>(user);
    if (samples > 0)
        p->m_framesPlayed += uint32_t(samples);
}

void FilePlayer::Service()
{
    if (m_stream < 0)
        return;
    if (!m_started) {
        m_sound = StartSound(m_stream, m_format, m_info, &m_params);
        m_started = true;
    }
    const uint32_t channels = m_format.channels;
    const uint32_t perBuffer = kBufferBytes / (2 * channels);
    for (int b = 0; b < kBuffers; ++b) {
        if (m_bufferBusy[b] || m_reader.FramesRemaining() == 0 || FreePacketSlots(m_stream) <= 0)
            continue;
        uint8_t* buffer = m_buffers + b * kBufferBytes;
        int16_t* channel[kOutputs];
        for (uint32_t c = 0; c < channels; ++c)
            channel[c] = reinterpret_cast<int16_t*>(buffer) + c * perBuffer;
        uint32_t n = m_reader.Read(channel, perBuffer);
        if (n == 0)
            continue;
        Packet packet{};
        packet.samples = n | (m_framesQueued > 0 ? 0x80000000u : 0u);
        for (uint32_t c = 0; c < channels; ++c) {
            packet.data[c] = channel[c];
            packet.bytes[c] = n * 2;
        }
        if (SubmitPacket(m_stream, packet) < 0)
            continue;
        m_bufferBusy[b] = true;
        m_framesQueued += n;
    }
}

void FilePlayer::Pause()
{
    m_paused = true;
    if (IsValidHandle(m_sound))
        SetSoundPitch(m_sound, 0);
}

void FilePlayer::Resume()
{
    m_paused = false;
    if (IsValidHandle(m_sound))
        SetSoundPitch(m_sound, uint16_t(std::lround(m_settings.pitch * 4096.0f)));
}

void FilePlayer::SetPitch(float pitch)
{
    m_settings.pitch = pitch;
    m_params.pitch = uint16_t(std::lround(pitch * 4096.0f));
    if (!m_paused && IsValidHandle(m_sound))
        SetSoundPitch(m_sound, m_params.pitch);
}

void FilePlayer::SetVolume(float volume)
{
    m_settings.volume = volume;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i) {
        VoiceRecord* v = GetVoice(m->members[i]);
        if (!v)
            continue;
        v->volume = float(std::lround(volume * 127.0f)) / 127.0f;
        v->gain = volume * float(m_info.headerVolume) * 127.0f * 0.00006200012f;
        UpdateMixerGains(m->members[i]);
    }
}

void FilePlayer::SetMixVolume(float value)
{
    m_settings.mixVolume = value;
    m_params.mixVolume = int8_t(std::lround(value * 127.0f));
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i) {
        if (VoiceRecord* v = GetVoice(m->members[i])) {
            v->mixVolume = m_params.mixVolume;
            UpdateMixerGains(m->members[i]);
        }
    }
}

void FilePlayer::SetLowpass(float hz)
{
    m_settings.lowpassCutoff = hz;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    zt::audio::core::System* core = zt::audio::core::System::GetSingleton();
    float half = core ? core->sampleRate * 0.5f : 0.0f;
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i)
        SetMixerLowpass(m->members[i], half > 0.0f ? hz / half : 1.0f);
}

void FilePlayer::SetHighpass(float hz)
{
    m_settings.highpassCutoff = hz;
    if (!IsValidHandle(m_sound))
        return;
    VoiceRecord* m = GetVoice(m_sound & 0xFF);
    for (int i = 0; i < m->channelCount && i < kOutputs; ++i)
        SetMixerHighpass(m->members[i], hz);
}

double FilePlayer::Position() const
{
    return m_format.sampleRate ? double(m_framesPlayed) / m_format.sampleRate : 0.0;
}

double FilePlayer::Duration() const
{
    return m_format.sampleRate && m_frames ? double(m_frames) / m_format.sampleRate : -1.0;
}

} // namespace Sonk9
