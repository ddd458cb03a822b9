/*
 * Plays a looping ring of PCM through an SDL audio device. A device object checks the format and
 * creates buffers; a buffer opens the SDL device only when it is first played, and from then on
 * SDL's audio thread pulls frames through the callback. Writer and callback share the ring under
 * one mutex per buffer, held from Lock to Unlock. The frame counter and last error are shared by
 * the whole process.
 */
#include "host/SpeakerOutput.h"

#include "host/WavFile.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace {

// Relaxed order is enough: the total stands alone and no other data is published through it.
std::atomic<uint64_t> gFramesSent{0};
std::mutex gErrorLock;
// Kept after a later Play succeeds, so it tells of the last failure, not of the present state.
std::string gLastError;

void SetLastError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(gErrorLock);
    gLastError = text;
}

bool Accepted(const WaveFormat& format)
{
    const uint16_t c = format.channels;
    return (c == 1 || c == 2 || c == 4 || c == 6) && format.sampleRate >= 8000 && format.sampleRate <= 192000;
}

class SpeakerBuffer final : public SoundBuffer {
public:
    SpeakerBuffer(const WaveFormat& format, uint32_t bytes, const SpeakerOptions& options, const std::string& wavPath)
        : m_format(format), m_ring(bytes, 0), m_callbackFrames(options.callbackFrames), m_wavPath(wavPath)
    {
        m_ringFrames = bytes / format.BlockAlign();
    }
    ~SpeakerBuffer() override
    {
        // Non-zero only after Play has succeeded, so the subsystem is released exactly when this
        // buffer still holds it.
        if (m_device != 0) {
            // Closing waits for a callback in progress; none runs afterwards.
            SDL_CloseAudioDevice(m_device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* b1, void** p2, uint32_t* b2) override
    {
        const uint32_t size = uint32_t(m_ring.size());
        if (offset >= size || bytes > size)
            return false;
        // Held after return until Unlock, so the callback waits meanwhile and never copies a
        // half-written region. Keep the span short, and don't call GetCurrentPosition within it on
        // the same thread: the mutex is not recursive. The range check comes first so that a
        // refused range leaves the mutex free.
        m_lock.lock();
        return SplitRingLock(m_ring.data(), size, offset, bytes, p1, b1, p2, b2);
    }
    bool Unlock(void*, uint32_t, void*, uint32_t) override
    {
        m_lock.unlock();
        return true;
    }
    bool Play() override
    {
        if (m_device != 0)
            return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetLastError(std::string("SDL audio: ") + SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = int(m_format.sampleRate);
        want.format = AUDIO_S16LSB;
        want.channels = uint8_t(m_format.channels);
        want.samples = m_callbackFrames;
        want.callback = &SpeakerBuffer::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts the ring's format to what the speakers take.
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            SetLastError(std::string("SDL audio device: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        {
            // SDL opens the device paused, so the position and the WAV file are ready before the
            // first callback can run.
            std::lock_guard<std::mutex> guard(m_lock);
            m_consumed = 0;
            if (!m_wavPath.empty() && !m_wav.IsOpen())
                m_wav.Open(m_wavPath.c_str(), m_format);
            m_device = device;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With 1024 ring frames of 4 bytes and 1500 frames consumed, the cursor is at frame 476,
        // byte 1904.
        const uint32_t at = uint32_t(m_consumed % m_ringFrames) * m_format.BlockAlign();
        if (play)
            *play = at;
        if (write)
            *write = at;
        return true;
    }
    uint32_t Size() const override { return uint32_t(m_ring.size()); }

private:
    // SDL's audio thread: the next `length` bytes of the ring, wrapping, go to the speakers (and
    // to the WAV file).
    static void Callback(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<SpeakerBuffer*>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        const uint32_t bpf = self->m_format.BlockAlign();
        uint32_t frames = uint32_t(length > 0 ? length : 0) / bpf;
        uint8_t* out = stream;
        const uint64_t sent = frames;
        while (frames > 0) {
            const uint32_t at = uint32_t(self->m_consumed % self->m_ringFrames);
            // Stops at the ring's end. With 1024 ring frames, 512 wanted and the position at 900,
            // the first pass copies 124 frames and the second 388 from the start.
            const uint32_t run = frames < self->m_ringFrames - at ? frames : self->m_ringFrames - at;
            std::memcpy(out, self->m_ring.data() + size_t(at) * bpf, size_t(run) * bpf);
            self->m_wav.Write(out, run * bpf);
            out += size_t(run) * bpf;
            frames -= run;
            self->m_consumed += run;
        }
        // A length that is not whole frames (never asked for) is silence.
        const size_t rest = size_t(length) - size_t(out - stream);
        // A negative length would turn into a huge unsigned rest, hence the test on length itself.
        if (length > 0 && rest > 0)
            std::memset(out, 0, rest);
        gFramesSent.fetch_add(sent, std::memory_order_relaxed);
    }

    WaveFormat m_format;
    std::vector<uint8_t> m_ring;
    uint16_t m_callbackFrames;
    std::string m_wavPath;
    uint32_t m_ringFrames = 1;
    std::mutex m_lock;
    SDL_AudioDeviceID m_device = 0;
    // Counts frames, not bytes, and is not wrapped; each use reduces it modulo the ring's frames.
    uint64_t m_consumed = 0;
    WavFile m_wav;
};

class SpeakerDevice final : public SoundDevice {
public:
    explicit SpeakerDevice(const SpeakerOptions& options) : m_options(options)
    {
        // A std::string can't be built from null. The copy frees the caller from keeping the text
        // alive.
        if (options.wavPath)
            m_wavPath = options.wavPath;
        if (m_options.callbackFrames == 0)
            m_options.callbackFrames = 512;
    }
    bool SetCooperativeLevel() override { return true; }
    bool GetCaps(uint32_t* minRate, uint32_t* maxRate) override
    {
        *minRate = 8000;
        *maxRate = 192000;
        return true;
    }
    SoundBuffer* CreateBuffers(const WaveFormat& format, uint32_t ringBytes) override
    {
        // Whole frames only, so the buffer's frame count is exact: with 4-byte frames 4096 bytes
        // pass and 4098 are refused.
        if (!Accepted(format) || ringBytes == 0 || ringBytes % format.BlockAlign() != 0)
            return nullptr;
        return new SpeakerBuffer(format, ringBytes, m_options, m_wavPath);
    }

private:
    SpeakerOptions m_options;
    std::string m_wavPath;
};

} // namespace

SoundDevice* CreateSpeakerDevice(const SpeakerOptions& options)
{
    return new SpeakerDevice(options);
}

SoundDevice* CreateSpeakerDeviceFromEnvironment()
{
    SpeakerOptions options;
    // Null when the variable is unset, which means no file.
    options.wavPath = std::getenv("NIGHTRUN_AUDIO_WAV");
    return new SpeakerDevice(options);
}

uint64_t SpeakerFramesSent()
{
    return gFramesSent.load(std::memory_order_relaxed);
}

std::string SpeakerLastError()
{
    std::lock_guard<std::mutex> guard(gErrorLock);
    return gLastError;
}

} // namespace host
