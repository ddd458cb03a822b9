/*
 * Simulates a playing sound device from the sound clock alone and picks which device the program
 * gets. No thread moves the cursor: a clock buffer works out the frames played from the time since
 * Play, and copies newly played audio to the WAV file when it is locked, asked for its position or
 * destroyed. The device checks a format before making such a buffer. The start time of the playing
 * buffer is also kept process-wide, so its elapsed seconds can be read without access to the
 * buffer.
 */
#include "host/SoundOutput.h"

#include "host/SoundClock.h"
#include "host/SpeakerOutput.h"
#include "host/WavFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace {

std::atomic<SoundDeviceFactory> gFactory{nullptr};
// The sound clock (ns) at which the clock device's playing buffer started, -1 while none plays.
std::atomic<int64_t> gPlayingSince{-1};

class ClockBuffer final : public SoundBuffer {
public:
    ClockBuffer(const WaveFormat& format, uint32_t bytes, const ClockSoundDeviceOptions& options)
        : m_format(format), m_ring(bytes, 0), m_options(options)
    {
        m_ringFrames = bytes / format.BlockAlign();
        if (m_options.counters)
            ++m_options.counters->buffersCreated;
    }
    ~ClockBuffer() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_playing) {
            Consume();
            if (m_options.counters)
                --m_options.counters->buffersPlaying;
            // Clears the shared start only if it is still this buffer's; a buffer started later
            // keeps its own mark.
            int64_t mine = int64_t(m_start);
            gPlayingSince.compare_exchange_strong(mine, -1);
        }
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* b1, void** p2, uint32_t* b2) override
    {
        const uint32_t size = uint32_t(m_ring.size());
        if (offset >= size || bytes > size)
            return false;
        // The mutex stays held after a successful return until Unlock, so every successful Lock
        // needs its Unlock, and asking for the position in between on the same thread would
        // deadlock.
        m_lock.lock();
        Consume(); // what the device played before this write is taken first
        return SplitRingLock(m_ring.data(), size, offset, bytes, p1, b1, p2, b2);
    }
    bool Unlock(void*, uint32_t, void*, uint32_t) override
    {
        m_lock.unlock();
        return true;
    }
    bool Play() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_playing)
            return true;
        m_playing = true;
        m_start = SoundClockNanoseconds();
        gPlayingSince.store(int64_t(m_start));
        m_consumed = 0;
        if (m_options.wavPath && *m_options.wavPath)
            m_wav.Open(m_options.wavPath, m_format);
        if (m_options.counters)
            ++m_options.counters->buffersPlaying;
        return true;
    }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        uint64_t frames = PlayedFrames();
        Consume();
        uint32_t p = uint32_t(frames % m_ringFrames);
        // The write cursor leads by 10 ms. At 48000 Hz stereo with a 4800-frame ring and 4500
        // frames played, play is frame 4500 (byte 18000) and write is 4980 % 4800 = 180 (byte
        // 720).
        uint32_t ahead = m_format.sampleRate / 100;
        uint32_t w = uint32_t((frames + ahead) % m_ringFrames);
        if (play)
            *play = p * m_format.BlockAlign();
        if (write)
            *write = w * m_format.BlockAlign();
        return true;
    }
    uint32_t Size() const override { return uint32_t(m_ring.size()); }

private:
    // Counts frames since Play without wrapping at the ring, rounded down.
    uint64_t PlayedFrames() const
    {
        if (!m_playing)
            return 0;
        double seconds = double(SoundClockNanoseconds() - m_start) * 1e-9;
        return uint64_t(seconds * m_format.sampleRate * m_options.cursorSpeed);
    }
    // Hands what was played since the last look to the WAV file (at most one ring).
    void Consume()
    {
        uint64_t frames = PlayedFrames();
        if (frames <= m_consumed)
            return;
        // Audio older than one ring is no longer there to copy, so a late look skips it. With a
        // 1000-frame ring, 500 consumed and 2700 played, copying starts at 1700: 300 frames from
        // position 700, then 700 from position 0.
        uint64_t from = frames - m_consumed > m_ringFrames ? frames - m_ringFrames : m_consumed;
        const uint32_t bpf = m_format.BlockAlign();
        for (uint64_t f = from; f < frames;) {
            uint32_t at = uint32_t(f % m_ringFrames);
            uint32_t run = uint32_t(std::min<uint64_t>(frames - f, m_ringFrames - at));
            m_wav.Write(m_ring.data() + size_t(at) * bpf, run * bpf);
            f += run;
        }
        // Skipped frames count as played too: 2200 in that example.
        if (m_options.counters)
            m_options.counters->framesPlayed += frames - m_consumed;
        m_consumed = frames;
    }

    WaveFormat m_format;
    std::vector<uint8_t> m_ring;
    ClockSoundDeviceOptions m_options;
    uint32_t m_ringFrames = 1;
    // Guards the ring and the playback state; Consume and PlayedFrames expect the caller to hold
    // it.
    std::mutex m_lock;
    bool m_playing = false;
    uint64_t m_start = 0;
    uint64_t m_consumed = 0;
    WavFile m_wav;
};

class ClockDevice final : public SoundDevice {
public:
    explicit ClockDevice(const ClockSoundDeviceOptions& options) : m_options(options)
    {
        if (options.wavPath)
            m_path = options.wavPath;
        // Points into this device's own copy, so the caller's string may go away, but the device
        // must still exist when its buffer starts playing. An empty path means no file.
        m_options.wavPath = m_path.empty() ? nullptr : m_path.c_str();
    }
    bool SetCooperativeLevel() override { return true; }
    bool GetCaps(uint32_t* minRate, uint32_t* maxRate) override
    {
        *minRate = m_options.minSampleRate;
        *maxRate = m_options.maxSampleRate;
        return true;
    }
    SoundBuffer* CreateBuffers(const WaveFormat& format, uint32_t ringBytes) override
    {
        // The bound comes first because shifting a 32-bit value by 32 or more is undefined. Six
        // channels test bit 0x40.
        if (format.channels >= 32 || !(m_options.channelsMask & (1u << format.channels)))
            return nullptr;
        if (format.sampleRate < m_options.minSampleRate || format.sampleRate > m_options.maxSampleRate)
            return nullptr;
        // Whole frames only, so that a wrap lands on a frame boundary.
        if (ringBytes == 0 || ringBytes % format.BlockAlign() != 0)
            return nullptr;
        return new ClockBuffer(format, ringBytes, m_options);
    }

private:
    ClockSoundDeviceOptions m_options;
    std::string m_path;
};

} // namespace

void SetSoundDeviceFactory(SoundDeviceFactory factory)
{
    gFactory.store(factory);
}

SoundDevice* CreateSoundDevice()
{
    // An installed factory has the last word: if it returns null, the environment is not
    // consulted.
    if (SoundDeviceFactory f = gFactory.load())
        return f();
    const char* output = std::getenv("NIGHTRUN_AUDIO");
    if (output && std::strcmp(output, "speakers") == 0)
        return CreateSpeakerDeviceFromEnvironment();
    const char* path = std::getenv("NIGHTRUN_AUDIO_WAV");
    if (path && *path) {
        ClockSoundDeviceOptions options;
        options.wavPath = path;
        return new ClockDevice(options);
    }
    return nullptr;
}

SoundDevice* CreateClockSoundDevice(const ClockSoundDeviceOptions& options)
{
    return new ClockDevice(options);
}

double ClockDevicePlayedSeconds()
{
    const int64_t since = gPlayingSince.load();
    if (since < 0)
        return -1.0;
    const uint64_t now = SoundClockNanoseconds();
    // A clock reset to 0 after Play can be behind the start; this gives 0 rather than a huge
    // unsigned difference.
    return now > uint64_t(since) ? double(now - uint64_t(since)) * 1e-9 : 0.0;
}

} // namespace host
