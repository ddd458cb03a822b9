#pragma once
// The sound output the audio core's Dac writes to, in place of DirectSound: a device that reports
// its sample-rate range and creates a looping ring buffer of 16-bit PCM in a given format, whose
// play and write cursors say where the device is reading. Headless by default: without a device
// factory there is no device (the Dac then runs on its own virtual clock); with NIGHTRUN_AUDIO_WAV
// set, a device on the sound clock plays the ring and writes what it plays to that WAV file; with
// NIGHTRUN_AUDIO=speakers the ring plays on the speakers (SpeakerOutput.h), the WAV file beside.
#include <cstdint>

namespace host {

struct WaveFormat {
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    // Speaker mask of the extensible format (0x33 quad, 0x3F 5.1); 0 for the plain PCM format.
    uint32_t channelMask = 0;
    uint16_t BlockAlign() const { return uint16_t(channels * 2); }
};

// The two parts of a lock of `bytes` from `offset` in a ring of `size` bytes at `ring`: the run to
// the ring's end, then the rest from its start (null and 0 when the lock does not wrap). False,
// with nothing written, for an offset or a length outside the ring.
inline bool SplitRingLock(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t bytes, void** part1,
                          uint32_t* bytes1, void** part2, uint32_t* bytes2)
{
    if (offset >= size || bytes > size)
        return false;
    const uint32_t first = bytes < size - offset ? bytes : size - offset;
    *part1 = ring + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < bytes ? ring : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    return true;
}

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    // Gives access to `bytes` from `offset` (wrapping at the end: the second part may be empty).
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                      uint32_t* bytes2) = 0;
    virtual bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    // Starts looping playback.
    virtual bool Play() = 0;
    // Byte offsets of the play cursor and of the write cursor (where writing is safe from).
    virtual bool GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual uint32_t Size() const = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual bool SetCooperativeLevel() = 0;
    virtual bool GetCaps(uint32_t* minSampleRate, uint32_t* maxSampleRate) = 0;
    // Sets the primary format and creates the looping ring of `ringBytes` in that format (with an
    // accurate play position, audible without focus); null when the device refuses. The caller
    // deletes the buffer.
    virtual SoundBuffer* CreateBuffers(const WaveFormat& format, uint32_t ringBytes) = 0;
};

// Makes the device the Dac opens (the caller deletes it); null when there is none.
using SoundDeviceFactory = SoundDevice* (*)();
void SetSoundDeviceFactory(SoundDeviceFactory factory);
// The installed factory's device; without one, the speakers when NIGHTRUN_AUDIO is "speakers",
// else the clock device writing NIGHTRUN_AUDIO_WAV when that is set, else null.
SoundDevice* CreateSoundDevice();

// A device on the sound clock (SoundClock.h: the program's clock, or the stepped clock of a run of
// fixed frames): the play cursor moves at `cursorSpeed` times the sample rate from Play on; the write cursor runs 10 ms ahead of it. Only the channel counts whose bit is set
// in `channelsMask` (bit n for n channels) and rates within the range are accepted. Played audio
// goes to `wavPath` when it is set.
struct ClockSoundDeviceOptions {
    uint32_t channelsMask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 6);
    uint32_t minSampleRate = 8000;
    uint32_t maxSampleRate = 192000;
    double cursorSpeed = 1.0;
    const char* wavPath = nullptr;
    // Counts every buffer created and every frame played, for tests (may be null).
    struct Counters {
        int buffersCreated = 0;
        int buffersPlaying = 0;
        uint64_t framesPlayed = 0;
    }* counters = nullptr;
};
SoundDevice* CreateClockSoundDevice(const ClockSoundDeviceOptions& options);

// The seconds the clock device's playing buffer has played (where in its WAV file the sound
// mixed now begins to land, less the output's lead of a few milliseconds); -1 while none plays.
double ClockDevicePlayedSeconds();

} // namespace host
