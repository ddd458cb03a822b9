#pragma once
// The sound output on the machine's speakers: SDL's audio device plays the ring of 16-bit PCM the
// Dac writes. SDL's callback takes the ring's frames in order from Play on, looping over the ring;
// the play and write cursors are the frame the callback takes next (all before it has left the
// ring, all from it on is safe to write). Mono, stereo, quad and 5.1 at any rate from 8 to 192 kHz
// are accepted (SDL converts to what the speakers take; quad and 5.1 keep the extensible format's
// speaker order, which is SDL's own). What the callback sends can also go to a WAV file beside
// the speakers. SDL's audio starts with the first playing buffer; a machine without sound output
// refuses Play, and the Dac then runs on its own clock.
#include "host/SoundOutput.h"

#include <cstdint>
#include <string>

namespace host {

struct SpeakerOptions {
    // Also written: the frames sent to the speakers, to this WAV file (null or empty: none).
    const char* wavPath = nullptr;
    // Frames SDL asks for in one callback (its device buffer).
    uint16_t callbackFrames = 512;
};
SoundDevice* CreateSpeakerDevice(const SpeakerOptions& options);

// The device of the factory the program installs for the speakers: NIGHTRUN_AUDIO_WAV, when set,
// names the WAV file beside them.
SoundDevice* CreateSpeakerDeviceFromEnvironment();

// Frames the speakers' callbacks have taken so far in the process, and the reason the last
// buffer could not play ("" when none failed).
uint64_t SpeakerFramesSent();
std::string SpeakerLastError();

} // namespace host
