#pragma once
// File players of the legacy library: an AIFF or WAVE file, as an image in memory or read in
// blocks through a stream reader, played through a stream, a sound and the mixer. The file's PCM
// is converted by a PCM reader into four decode buffers that go out as packets and come back when
// the voices have played them. An MPEG audio file in memory is walked frame by frame, each frame
// a packet that the sound's MPEG source decodes.
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/legacy/Sonk9PcmReader.h"

#include <cstdint>

namespace zt::core::filesys {
class StreamReader;
struct StreamBlock;
}

namespace Sonk9 {

struct PlayerSettings {
    float volume = 1.0f;     // 0…1
    float pitch = 1.0f;      // ratio
    float mixVolume = 1.0f;  // 0…1
    const float* effectSends = nullptr;
    float lowpassCutoff = 65535.0f;
    float highpassCutoff = 0.0f;
};

class FilePlayer {
public:
    enum FileFormat : uint8_t { kAiff = 0, kWave = 1, kMpeg = 2 };
    static constexpr int kBuffers = 4;
    static constexpr uint32_t kBufferBytes = 4096;
    static constexpr int kPackets = 12;
    static constexpr int kMpegPackets = 11;
    // Bytes of file data a reader-fed player holds between blocks; its header must fit.
    static constexpr uint32_t kStagingBytes = 8192;

    enum PlayerState : int { kFailed = -1, kWaitingForHeader = 0, kPlaying = 1, kAllQueued = 2 };

    // Null when the image's header cannot be read, its sample width has no reader, or memory or
    // a stream slot is missing. The image must outlive the player.
    static FilePlayer* Create(FileFormat format, const PlayerSettings& settings, const uint8_t* data, uint32_t length);
    // A player fed by `reader`, which stays the caller's and on which the caller queues the file
    // (with any parser). The header is read from the first blocks (at most kStagingBytes before
    // the sample data); a header that cannot be read puts the player in kFailed. Null when memory
    // or a stream slot is missing.
    // (AIFF and WAVE only.)
    static FilePlayer* CreateWithReader(FileFormat format, const PlayerSettings& settings,
                                        zt::core::filesys::StreamReader* reader);
    // Stops the sound and frees the stream, the buffers and the player (giving back a block it
    // holds).
    void Close();

    // Fills free decode buffers from the image or the reader's blocks and queues them; starts the
    // sound on first use (for a reader-fed player once its header is read).
    void Service();
    PlayerState State() const;
    void Pause();
    void Resume();
    void SetPitch(float pitch);
    void SetVolume(float volume);
    void SetMixVolume(float value);
    // The send level of effect slot `slot` as round(level x 127), clamped to 0..127. The
    // library's sounds carry one send level (slot 0, no effect slot is active): false for any
    // other slot. A playing sound's members take the new level as their send target.
    bool SetEffectSend(int slot, float level);
    int EffectSend() const { return m_effectSend; }
    void SetLowpass(float hz);
    void SetHighpass(float hz);
    // Samples played / sample rate; the whole image's length (-1 when unknown).
    double Position() const;
    double Duration() const;
    // Puts a caller's stage of `size` bytes (at least a stage header) into the chain of every
    // member voice, ordered like the library's own stages; its destroy runs when the voice stops.
    // MPEG players only, once the sound has started, with an order below the source's. False when
    // it cannot be placed.
    bool AddFilter(uint32_t size, uint16_t order, StageProcess process, StageDestroy destroy);
    bool Paused() const { return m_paused; }
    int32_t Sound() const { return m_sound; }
    const StreamFormat& GetFormat() const { return m_format; }

private:
    FilePlayer() = default;
    bool ParseAiff();
    bool ParseWave();
    bool ParseMpeg();
    bool Parse() { return m_fileFormat == kAiff ? ParseAiff() : m_fileFormat == kWave ? ParseWave() : ParseMpeg(); }
    void ServiceMpeg();
    void ApplyEffectSend();
    bool AllocateStream();
    void StartIfNeeded();
    void ServiceReader();
    void FillStaging();
    bool Submit(int buffer, int16_t* const* channel, uint32_t n);
    static void OnRelease(void* data, void* user);
    static void OnConsumed(int stream, int32_t samples, void* user);

    ::Sonk9::PlayerSettings m_settings;
    StreamFormat m_format{};
    HeaderInfo m_info{};
    SoundParams m_params{};
    int8_t m_effectSend = 0; // slot 0, x 127
    const uint8_t* m_image = nullptr;
    uint32_t m_length = 0;
    const uint8_t* m_samples = nullptr;
    uint32_t m_sampleBytes = 0;
    uint32_t m_frames = 0;
    uint32_t m_framesQueued = 0;
    uint32_t m_framesPlayed = 0;
    uint32_t m_width = 0;
    PcmReader m_reader{PcmReader::kNative16};
    bool m_hasReader = false;
    uint8_t* m_buffers = nullptr;
    bool m_bufferBusy[kBuffers] = {};
    void* m_streamMemory = nullptr;
    int m_stream = -1;
    int32_t m_sound = -1;
    bool m_paused = false;
    bool m_started = false;
    FileFormat m_fileFormat = kAiff;
    // Reader-fed players.
    zt::core::filesys::StreamReader* m_source = nullptr;
    zt::core::filesys::StreamBlock* m_block = nullptr;
    uint64_t m_blockOffset = 0;
    uint8_t* m_staging = nullptr;
    uint32_t m_staged = 0;
    uint32_t m_framesLeft = 0;
    bool m_headerDone = false;
    bool m_failed = false;
    // MPEG players: the image offset of the next frame to queue, -1 past the last.
    int64_t m_nextFrame = -1;
};

} // namespace Sonk9
