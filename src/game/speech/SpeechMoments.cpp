/*
 * Maps a moment speech id to its event name and two parameters, by formatting the name and looking
 * it up among the speech events.
 */
#include "game/speech/SpeechMoments.h"

#include "game/speech/SpeechEvents.h"
#include "game/speech/VoiceActor.h"

#include <cstdio>

namespace Speech {

MomentLine MomentLineFor(int32_t id, uint32_t p)
{
    char name[8];
    // Id 270 gives "M05", 310 gives "VO_C" and 390 gives "M00_I".
    if (id >= 266 && id <= 305)
        std::snprintf(name, sizeof name, "M%02d", int(id - 265));
    else if (id >= 308 && id <= 313)
        std::snprintf(name, sizeof name, "VO_%c", char('A' + (id - 308)));
    else if (id >= 381 && id <= 386)
        std::snprintf(name, sizeof name, "M00_%c", char('A' + (id - 381)));
    else if (id >= 388 && id <= 397)
        std::snprintf(name, sizeof name, "M00_%c", char('G' + (id - 388)));
    else
        return {};
    MomentLine line;
    const SpeechEventDescriptor* d = FindSpeechEvent(name);
    if (!d)
        return {};
    // The descriptor's name is used because the local buffer ends with this call.
    line.event = d->name;
    const uint32_t voice = uint32_t(kVoiceTypeMoment);
    // Id 394 formats as 'G' + 6, "M00_M", whose two parameters are swapped.
    if (id == 394) {
        line.parameters[0] = p;
        line.parameters[1] = voice;
    } else {
        line.parameters[0] = voice;
        line.parameters[1] = p;
    }
    return line;
}

} // namespace Speech
