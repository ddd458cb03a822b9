// Script functions of the player's senses and the world: music and audio flags, scene cameras, the
// far camera, the weather, the simulation clock and random numbers. Messages are queued and events
// posted on queue 0, so their effect follows in the same frame's event pump.
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/render/public/IRenderWorld.h"

#include <algorithm>
#include <cstring>

namespace GameCore::Lua::Natives {

namespace {

bool gFarCamera = false;

void SendMusicFlow(const char* port, int value)
{
    Messages::MNotifyMusicFlow m;
    m.fParam = value;
    Pellian::PortMessage::Send(&m.header, UCrc32::HashString(port), 0);
}

// The audio game-state names scripts may raise: their event id and, for some, the bit of the audio
// system's game state they set and the label it is set with (bit -1: none).
struct AudioFlag {
    const char* name;
    int id;
    int bit;
    const char* label;
};
constexpr AudioFlag kAudioFlags[] = {
    {"eSYS_Error", 0, 16, "LuaCall:error"},
    {"eFMV_Active", 1, -1, nullptr},
    {"eNIS_Start", 2, -1, nullptr},
    {"eNIS_321GO", 3, -1, nullptr},
    {"eNIS_Busted", 4, -1, nullptr},
    {"eNIS_EndofRace", 5, 7, "LuaCall:end of race"},
    {"eFE_PostRaceScreen", 6, 18, "LuaCall: Postrace screen, NIS_CAM state"},
    {"eFE_CameraScreen", 7, 1, "LuaCall:fe cam"},
    {"eFE_PauseMenu", 8, 1, "LuaCall:fe cam"},
    {"eLOAD_GeneralLoading", 9, 0, "LuaCall:loading"},
    {"eLOAD_BustedLoading", 10, 14, "LuaCall:bust load"},
    {"eFE_DemoCongrats", 11, -1, nullptr},
    {"eFE_SMSMessaging", 12, 5, "LuaCall:sms"},
    {"eFE_RaceOver", 13, 3, "LuaCall:raceover"},
    {"eMAX_GameFlowStates", 15, -1, nullptr},
};

} // namespace

bool FarCameraActive() { return gFarCamera; }

void MusicRequestTransition()
{
    Messages::MNotifyAudioTransitionDone m;
    Pellian::PortMessage::Send(&m.header, PostOffice::kGameplayPort, 0);
}

void MusicSetWaitState(bool on) { SendMusicFlow("Wait", on ? 1 : 0); }
void MusicIssueTermination(int value) { SendMusicFlow("Terminate", value); }
void MusicNotifyTriumph(int value) { SendMusicFlow("Triumph", value); }

void AudioSetFlag(const char* name, bool on)
{
    if (name == nullptr)
        return;
    for (const AudioFlag& flag : kAudioFlags) {
        if (std::strcmp(flag.name, name) != 0)
            continue;
        EventSys::Post<ESndGameState>(0, uint32_t(flag.id), uint32_t(on ? 1 : 0));
        if (flag.bit >= 0)
            Seam<IAudio>::Get().SetGameStateFlag(flag.bit, on, flag.label);
    }
}

void NISFreezeCamera(bool on)
{
    Messages::MFreezeCamera m;
    m.fIsFrozen = on;
    Pellian::PortMessage::Send(&m.header, UCrc32::HashString("CameraMessagePort"), 0);
}

void ActivateFarCamera(bool on) { gFarCamera = on; }

void SetChanceOfRain(float chance)
{
    // NaN counts as no chance.
    const float clamped = chance > 0.0f ? std::min(chance, 1.0f) : 0.0f;
    Seam<IRenderWorld>::Get().SetRainOverride(clamped < 0.01f ? -1.0f : 0.0f);
}

float GetSimTime() { return Sim::GetTime(); }

int RandomInt(int n) { return bRandom(n) + 1; }

} // namespace GameCore::Lua::Natives
