#include "game/render/device/frame/eRenderStartup.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/assets/eTextureRef.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/flares/SunGlare.h"
#include "game/render/device/grade/eGradeFrame.h"
#include "game/render/device/sprites/XSpriteList.h"

#include <atomic>

namespace {

std::atomic<uint32_t> gHookUps{0};
uint32_t gFramesKicked = 0;

// A global list is set up now when it is not (the frame kick's ring step keeps it up afterwards).
void SetUpList(XSpriteList& list, uint32_t capacity)
{
    if (!list.Enabled())
        list.Init(capacity);
}

} // namespace

void eHookUpRenderTextures()
{
    SetUpList(eGetSparkList(), kSparkListSprites);
    SetUpList(eGetFlareList(), kFlareListSprites);
    eGetLensFlare().enabled = 1;
    RecreateSunGlareQueries();
    SetUpList(eGetSkidList(0), kSkidListSprites);
    SetUpList(eGetSkidList(1), kSkidListSprites);
    gHookUps.fetch_add(1, std::memory_order_relaxed);
}

void eFinishRenderStartup()
{
    // The renderer's global reference to "GREYMAP" (kept for the process, released at exit).
    static eTextureRef greyMap;
    eTextureRef::Attach(&greyMap, bStringHash("GREYMAP"), nullptr);
    eDisplayConfig& display = GetRenderDisplayConfig();
    if (display.DeviceState() == kDeviceReady)
        eCallOnRenderThread(&eHookUpRenderTextures);
    // The colour cubes are resident textures of the global bundles: they load now.
    eLoadGradeCubes();
    eSetRenderEngineReady(1);
    eSyncRenderThread();
    // Until the device can render, frames are kicked so that the render thread brings it up.
    while (display.DeviceState() == kDeviceRequested && !IsShellEventSignalled(kShellEventQuit) &&
           !IsShellEventSignalled(kShellEventRenderFinished)) {
        if (eGetFrameFlag() == 0) {
            eKickRenderPass();
            ++gFramesKicked;
        }
        eWaitForRenderThread();
    }
}

eRenderStartupStats eGetRenderStartupStats()
{
    eRenderStartupStats s;
    s.hookUps = gHookUps.load(std::memory_order_relaxed);
    s.framesKicked = gFramesKicked;
    return s;
}
