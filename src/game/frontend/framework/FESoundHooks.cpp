/*
 * Passes the front end's sound requests on to the audio seam, keeps the pause-menu flag and posts
 * music-flow messages to ports. PlayFrontEndSound goes through ForwardToController, so table
 * sounds and controller cues share one path.
 */
#include "game/frontend/framework/FESoundHooks.h"

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/PellianSystem.h"

namespace FESound {
namespace {
bool gPauseMenu = false;
} // namespace

void OnLanguageChanged(int32_t language) { Seam<IAudio>::Get().OnLanguageChanged(language); }

void SetGameStateFlag(int32_t flag, bool raised, const char* label)
{
    Seam<IAudio>::Get().SetGameStateFlag(flag, raised, label);
}

void ForwardToController(int32_t cue) { Seam<IAudio>::Get().ForwardToController(cue); }

void PlayFrontEndSound(uint32_t sound) { ForwardToController(int32_t(sound)); }

void SetPauseMenu(bool on) { gPauseMenu = on; }
bool PauseMenu() { return gPauseMenu; }

} // namespace FESound

void FENotifyMusicFlow(const char* flow, uint32_t value)
{
    if (flow == nullptr)
        return;
    MNotifyMusicFlow message;
    message.fValue = value;
    // The port is found by the hash of its name, so the exact spelling of the flow decides who
    // receives the message.
    Pellian::PortMessage::Post(&message.header, UCrc32::HashString(flow));
}
