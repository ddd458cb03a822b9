#pragma once
// The streaming player: the stream implementation every music track plays through. It turns the
// music logic's segment requests into play requests of an audio core voice
// SndPlayer1 -> Rechannel -> Resample -> send slots -> final Send, which reads the track's music
// stream file through a stream pool; keeps a short queue of the segments it sent; derives the
// track's musical timing from the sample player's attributes; and applies gain, volume, output
// level, send level and rate to the voice's plug-ins. Every operation that touches plug-ins,
// voices or pools takes the audio core lock inside.
//
// The header of the stream file (read whole into a buffer from the library allocator on the first
// Play) names each segment's sample header and stream position; a segment is found in it by its
// position key and never past the buffer's end.
#include "packages/audiolibs/music/PathStreamImp.h"

#include <cstdint>

namespace zt::audio::core {
class StreamPool;
class System;
struct PlugIn;
struct Voice;
}

namespace raru {

class PathAudioBinding;

class PathStreamingPlayer final : public PathStreamImp {
public:
    static constexpr uint32_t kNoRead = 0xBEDFACEDu;
    static constexpr int kDefaultChannels = 6;

    // A player with `queueLength` (at least 1) empty queue entries, sending to `binding`'s output.
    PathStreamingPlayer(zt::audio::core::System* system, PathAudioBinding* binding, int queueLength);
    // Frees an owned header, releases a stream pool it holds, destroys its voice.
    ~PathStreamingPlayer() override;
    PathStreamingPlayer(const PathStreamingPlayer&) = delete;
    PathStreamingPlayer& operator=(const PathStreamingPlayer&) = delete;
    // False when the queue could not be allocated.
    bool Valid() const { return m_queue != nullptr; }
    int QueueLength() const { return m_queueLength; }

    // ---- the track's interface ----
    int Play(int node, uint32_t position, int beat, int reserved, uint32_t lengthMs) override;
    int Pause(int flag) override;
    int Stop() override;
    int SetGain(float gain) override;
    int GetVolume() override { return m_volume; }
    int SetVolume(int volume) override;
    int GetSendLevel() override { return m_sendLevel; }
    int SetSend(int key, int level) override;
    int SetOutputLevel(int level) override;
    int GetRate() override { return m_rate; }
    int SetRate(int rate) override;
    int GetTimeScale() override { return 4096; }
    int SetTimeScale(int) override { return -8; }
    void SetName(const char* name) override;
    void SetPath(const char* path) override;
    void SetTrackRecord(const uint8_t* record) override { m_record = record; }
    void SetHeaderBuffer(void* buffer, int32_t size) override;
    void TakeHeaderBuffer(void** buffer, int32_t* size, int take) override;
    void RefreshTiming() override;
    void MarkTimingDirty() override { m_dirty = true; }
    int GetStatus(int32_t* out) override;
    bool AcceptsSegment() override;
    int32_t QueuedMs() override { return QueuedTime(-1); }
    int LoadStream(int, bool unload) override { return unload ? -8 : -13; }

    // ---- the client's and the binding's ----
    float GetGain() const { return m_gain; }
    int GetOutputLevel() const { return m_outputLevel; }
    // i < 0: total queued ms; else the remaining ms of entry i, -8 when empty or past the queue.
    int32_t QueuedTime(int i);
    int GetPoolId() const { return m_poolId; }
    // -188 when a pool is attached; else the pool with that id is used from now on.
    int AttachPool(int32_t id);
    // -43 when none is attached; else forgets it, writes 0 to `out` and returns its id.
    int DetachPool(int32_t* out);
    // The pool object the player releases when it is destroyed (its own pool).
    void SetPool(zt::audio::core::StreamPool* pool) { m_pool = pool; }

    // The voice's plug-ins (null without a voice), for the binding's and tests' inspection.
    zt::audio::core::Voice* GetVoice() const { return m_voice; }
    zt::audio::core::PlugIn* SamplePlayer() const;
    zt::audio::core::PlugIn* Resampler() const;
    zt::audio::core::PlugIn* FinalSend() const;

private:
    struct Entry {
        int32_t lengthMs;
        float handle; // -1.0: empty
        int32_t remainingMs;
        int32_t node;
        int32_t beat;
    };
    struct SendSlot {
        int32_t key;
        int32_t level;
    };

    bool CreateVoiceSet();
    void DestroyVoiceSet();
    void ApplyOutputGain();
    void ApplyRate();
    int FindSendSlot(int key, bool create);
    int AssignSendSlot(int key);
    void ReleaseSendSlot(int slot);
    void Refresh();
    void PollHeader();
    uint32_t HeaderSizeOfRecord() const;

    zt::audio::core::System* m_system;
    PathAudioBinding* m_binding;
    int32_t m_poolId = -1;
    int32_t m_sendKey = -1;
    int32_t m_sendLevel = 0;
    float m_gain = 1.0f;
    int32_t m_outputLevel = 127;
    int32_t m_volume = 127;
    int32_t m_queueLength;
    Entry* m_queue = nullptr;
    int32_t m_inUse = 0;
    bool m_dirty = true;
    int32_t m_status[kStatusWords] = {};
    const uint8_t* m_record = nullptr;
    char m_name[16] = {};
    char m_path[128] = {};
    int32_t m_rate = 4096;
    int32_t m_rememberedRate = 4096;
    zt::audio::core::Voice* m_voice = nullptr;
    zt::audio::core::PlugIn** m_instances = nullptr;
    int m_finalSendIndex = -1;
    static constexpr int kSendSlots = 1;
    SendSlot m_slots[kSendSlots] = {{-1, -1}};
    zt::audio::core::StreamPool* m_pool = nullptr;
    uint8_t* m_header = nullptr;
    int32_t m_headerSize = 0;
    uint32_t m_pendingRead = kNoRead;
    bool m_headerOwned = false;
};

} // namespace raru
