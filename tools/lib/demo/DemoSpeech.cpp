/*
 * Runs the demo's lines through the speech writer once and pairs each of the five results with its
 * path, so all the files describe the same lines.
 */
#include "demo/DemoSpeech.h"

#include "formats/speech/SpeechContentWriter.h"
#include "formats/speech/SpeechDataWriter.h"

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoSpeechFiles()
{
    SpeechContentSpec spec;
    spec.lines = DemoSpeechLines();
    const SpeechContent c = WriteSpeechContent(spec);
    return {{kSpeechEventsPath, c.events},
            {kSpeechDreskPath, c.dresk},
            {kSpeechHdrPath, c.hdr},
            {kSpeechSthPath, c.sth},
            {kSpeechArchivePath, c.archive}};
}

} // namespace nrtools
