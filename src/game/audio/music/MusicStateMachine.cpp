/*
 * Hands every caller the same flags word, built on first use.
 */
#include "game/audio/music/MusicRequests.h"

namespace Sound {

MusicFlagWord& MusicFlags()
{
    static MusicFlagWord word;
    return word;
}

} // namespace Sound
