#pragma once
// Plug-ins that take the signal out of the mix graph, or stand in for other hardware's outputs;
// none changes the signal that flows on. AiffWriter records the signal at its point in a voice
// into a 16-bit AIFF file (a debugging aid). SampleCapture converts the signal to a requested
// channel count and rate and hands 16-bit samples to a caller's function every frame.
// WiiRemoteSpeaker and UserMusicArbiter are accepted in voices and produce nothing here.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

namespace AiffWriter {
enum Event { EVENT_START = 0, EVENT_STOP = 1 };
constexpr uint32_t kHeaderBytes = 82;
constexpr uint32_t kMaxFileName = 1023;
// The 82-byte header for a finished file.
void WriteHeader(uint8_t header[kHeaderBytes], int channels, uint32_t frames, uint32_t sampleRate);
} // namespace AiffWriter

namespace SampleCapture {
enum Attribute { ATTRIBUTE_ISRECORDING = 0 };
enum Boolean { BOOLEAN_FALSE = 0, BOOLEAN_TRUE = 1 };
enum Event { EVENT_START = 0, EVENT_STOP = 1 };
enum StartParam {
    STARTPARAM_SAMPLERATE = 0,
    STARTPARAM_NUMCHANNELS = 1,
    STARTPARAM_FORMAT = 2,
    STARTPARAM_RECORDINGCALLBACK = 3,
    STARTPARAM_USERDATA = 4,
};
enum Format { FORMAT_16BIT_INT_LE = 0 };
// Called on the output thread every frame while recording, with the frame's samples.
using RecordingCallback = void (*)(const void* samples, uint32_t bytes, void* userData);
} // namespace SampleCapture

namespace WiiRemoteSpeaker {
enum ConstructorParam { CONSTRUCTORPARAM_REMOTESELECTOR = 0 };
enum Attribute { ATTRIBUTE_SETONCONTROL = 0 };
} // namespace WiiRemoteSpeaker

extern PlugInDescriptor gAiffWriterDescriptor;
extern PlugInDescriptor gSampleCaptureDescriptor;
extern PlugInDescriptor gWiiRemoteSpeakerDescriptor;
extern PlugInDescriptor gUserMusicArbiterDescriptor;

// The remotes a WiiRemoteSpeaker instance serves (indexes 0 to 3), for tests and tools.
int WiiRemoteSpeakerRemotes(const PlugIn* instance, uint8_t remotes[4]);

} // namespace zt::audio::core
