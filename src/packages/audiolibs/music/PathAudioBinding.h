#pragma once
// The music library's binding to the audio core: the voice music plays into, the send targets
// by key, and a frame listener that requests the timer pass every 10 ms of mixed audio.
#include "packages/audiocore/System.h"

#include <cstdint>

namespace zt::audio::core {
struct Voice;
}

namespace raru {

class PathStreamingPlayer;

class PathAudioBinding : public zt::audio::core::FrameListener {
public:
    // Adds the frame listener to the process-wide audio system (when there is one).
    PathAudioBinding();
    // Frees the send-target list and removes the listener.
    ~PathAudioBinding() override;
    PathAudioBinding(const PathAudioBinding&) = delete;
    PathAudioBinding& operator=(const PathAudioBinding&) = delete;

    // Under the audio core lock: a streaming player (library allocator) with `queueLength` queue
    // entries, in `out`. With `seconds` != 0 it gets a stream pool of its own, one slot of
    // seconds x 1000 x rate bytes rounded up to 16 (rate 48 when 0), attached and released with
    // the player. 0, or -108 when the player or its pool cannot be made.
    int CreateStreamingPlayer(PathStreamingPlayer** out, int queueLength, float seconds, int rate);

    void SetOutputVoice(zt::audio::core::Voice* voice) { m_output = voice; }
    zt::audio::core::Voice* GetOutputVoice() const { return m_output; }
    // Adds or updates the {key, voice} entry (new entries go to the head of the list).
    void SetSendTarget(int key, zt::audio::core::Voice* voice);
    zt::audio::core::Voice* GetSendTarget(int key) const;
    void ClearSendTarget(int key) { SetSendTarget(key, nullptr); }

    struct SendTarget {
        int key;
        zt::audio::core::Voice* voice;
        SendTarget* next;
    };
    const SendTarget* SendTargets() const { return m_sends; }

    // Runs on the audio output thread inside the frame step (the core lock is held).
    void OnFrame(float frameDuration) override;

private:
    zt::audio::core::System* m_system = nullptr;
    zt::audio::core::Voice* m_output = nullptr;
    SendTarget* m_sends = nullptr;
    double m_time = 0.0;
    double m_lastTick = 0.0;
    double m_lastServiceTurn = 0.0; // the last service turn run by the frames (stepped sound clock)
};

} // namespace raru
