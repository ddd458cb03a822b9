/*
 * Switches the game-side effects of a loading screen on and off, keeping the HUD-shown flag and
 * the fade colour in file-level state that the getters read back. The audio flag itself is not
 * stored: both audio steps look it up from a collection key, so the off step clears the raised
 * flag only when it gets the key the on step had. A chunk loader object also registers here during
 * static initialisation, with one callback for both of its directions.
 */
#include "game/engine/flow/StageHooks.h"

#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/chunk/bChunk.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/public/IHud.h"

namespace GameFlow {
namespace {

constexpr const char* kUpdateOffLabel = "LoadingMonitor::UpdateOff";
constexpr const char* kUpdateOnLabel = "LoadingMonitor::UpdateOn";

bool gHudShown = true;
float gFadeColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

int AcceptChunk(bChunk* chunk)
{
    return AcceptIgnoredChunk(chunk);
}

// Registered before the program starts, like every chunk loader.
bChunkLoader gIgnoredChunkLoader(kIgnoredChunkId, &AcceptChunk, &AcceptChunk);

// The first player's HUD shown or hidden; false when there is no player.
bool ShowFirstPlayerHud(bool shown)
{
    IPlayer* player = PlayerList::First(PLAYER_ALL);
    if (player == nullptr)
        return false;
    UCOM::Object* hudObject = player->GetHud();
    if (IHud* hud = hudObject != nullptr ? FindOn<IHud>(hudObject) : nullptr)
        hud->Show(shown);
    // Also reached when the player has no HUD object or that object has no IHud, so the callers
    // still update gHudShown; without a player they leave it as it was.
    return true;
}

} // namespace

uint32_t LoadingAudioFlag(uint32_t collectionKey)
{
    const Attrib::Instance screen(Attrib::FindCollection(kLoadingScreenClass, collectionKey), nullptr);
    return screen.ValueOr<uint32_t>(kLoadingAudioFlagKey, 0);
}

int AcceptIgnoredChunk(void* chunk)
{
    (void)chunk;
    return 1;
}

void LoadingScreenSideOn(uint32_t collectionKey)
{
    Seam<IAudio>::Get().SetGameStateFlag(int32_t(LoadingAudioFlag(collectionKey)), true, kUpdateOnLabel);
    if (ShowFirstPlayerHud(false))
        gHudShown = false;
    gFadeColour[0] = gFadeColour[1] = gFadeColour[2] = 0.0f;
    gFadeColour[3] = 1.0f;
}

void LoadingScreenAudioOff(uint32_t boundCollectionKey)
{
    Seam<IAudio>::Get().SetGameStateFlag(int32_t(LoadingAudioFlag(boundCollectionKey)), false, kUpdateOffLabel);
}

void LoadingScreenSideRestore()
{
    if (ShowFirstPlayerHud(true))
        gHudShown = true;
    for (float& c : gFadeColour)
        c = 0.0f;
}

bool IsHudShown()
{
    return gHudShown;
}

const float* LoadingFadeColour()
{
    // This is the live array, not a copy: a caller that keeps the pointer sees later changes.
    return gFadeColour;
}

void ResetLoadingScreenSide()
{
    gHudShown = true;
    for (float& c : gFadeColour)
        c = 0.0f;
}

} // namespace GameFlow
