#include "game/frontend/framework/FEHostFrontEnd.h"

#include "game/data/dal/FEPlayerCarDB.h"

#include "game/core/file/bFile.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/ControllerSettings.h"
#include "game/frontend/framework/FECarNameLabels.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEKeyHooks.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/FETextServices.h"
#include "game/frontend/framework/FETimer.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/framework/LanguageManager.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/hud/FEngine.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "host/DebugOutput.h"

#include <cstdio>

namespace {

bool gServices = false;

void MovieLayerReset() { FENotifyMovieLayerReset(); }

// The front-end layer of the frame: while the UI host runs, the frame program records the host's
// render, which the render thread runs with the rest of the frame.
bool FrontEndLayerActive() { return MoxManager::Get() != nullptr && MoxManager::Get()->IsReady(); }

struct UIRenderRecord {
    CommandRecord head;
};

void RenderUIOnRenderThread(CommandRecord*)
{
    if (MoxManager* host = MoxManager::Get())
        host->Render();
    FEDrawList::RenderRan();
}

void RecordUIRender()
{
    UIRenderRecord r{};
    FEDrawList::RenderRecorded();
    if (!eAddFrameRecord(&r.head, &RenderUIOnRenderThread, sizeof r))
        FEDrawList::RenderRan(); // refused: it will never run
}

// The front-end camera records: the showroom's cameras.
constexpr const char* kFrontEndCameras[] = {"Showroom", "CarLot", "CarShop", "Customize", "PhotoMode"};

} // namespace

void FEInitialiseServices()
{
    if (gServices)
        return;
    gServices = true;
    FEInstallTimeFormatter();
    // The boot's progress stages set the boot loading screen's percentage.
    GameFlow::StageServices stages = GameFlow::InstalledStageServices();
    stages.setLoadingProgress = &FELoadingScreen::SetProgress;
    GameFlow::SetStageServices(stages);
    eSetRenderHook(eRenderHook::NotifyMovieLayer, &MovieLayerReset);
    eFrameProgramHooks& frame = eGetFrameProgramHooks();
    frame.frontEndLayerActive = &FrontEndLayerActive;
    frame.drawFrontEnd = &RecordUIRender;
    // The game window's key messages: Esc, the keyboard's page and caret keys, typed characters.
    FEInstallKeyHooks();
    const bool fonts = bFileExists(FontManager::kFontTablePath) && FontManager::Get().LoadTableFile();
    FEInstallCarNameLabels(); // the drivers' names over the cars, in these fonts
    const bool sounds = bFileExists(FEUISoundTable::kTablePath) && FEUISoundTable::LoadTablesFile();
    // A mapped UI sound is the sound system's front-end sound of that number.
    FEUISoundTable::SetPlayer(&FESound::PlayFrontEndSound);
    const bool routes = bFileExists(FERouteTable::kPath) && FERouteTable::Get().LoadFile();
    FEICECameraGroups::Create(kFrontEndCameras, sizeof kFrontEndCameras / sizeof kFrontEndCameras[0]);
    char line[256];
    std::snprintf(line, sizeof line,
                  "nightrun: front-end services: %zu font(s)%s, %zu UI sound table(s)%s, %zu race route(s)%s, %zu "
                  "camera group(s) in \"%s\"\n",
                  FontManager::Get().FontCount(), fonts ? "" : " (no font table)", FEUISoundTable::TableCount(),
                  sounds ? "" : " (no sound table)", FERouteTable::Get().Count(), routes ? "" : " (no route table)",
                  FEICECameraGroups::Keys().size(), FEICECameraGroups::kContext);
    host::DebugOutput(line);
}

bool FEServicesInitialised() { return gServices; }

bool FEHostFrontEnd::IsFullScreenMoviePlaying() { return MoviePlayerZT::IsMoviePlaying(); }
bool FEHostFrontEnd::PlayUISound(uint32_t soundKey) { return FEUISoundTable::PlayMapped(soundKey); }
const ControllerSettings* FEHostFrontEnd::GetControllerSettings(int playerIndex)
{
    return FEGetControllerSettings(playerIndex);
}

void FEHostFrontEnd::StopUIRuntime() { MoxManager::Shutdown(); }

void FEHostFrontEnd::CreateUIRuntime()
{
    FEInitialiseServices();
    if (MoxManager::Get() != nullptr)
        return;
    if (MoxManager::Create() != nullptr)
        host::DebugOutput("nightrun: UI host: runtime started, loading the root movie\n");
}

bool FEHostFrontEnd::HasUIHost() { return MoxManager::Get() != nullptr; }
bool FEHostFrontEnd::UIRuntimeReady() { return MoxManager::Get() != nullptr && MoxManager::Get()->IsReady(); }

void FEHostFrontEnd::UpdateUIHost()
{
    if (MoxManager* host = MoxManager::Get())
        host->Update();
}

void FEHostFrontEnd::CreateControllerInput() { CreateUiControllerInput(); }

void FEHostFrontEnd::CreateAttributeTable()
{
    const bool vault = bFileExists(FEFrontEndVault::kPath) && FEFrontEndVault::LoadFrontendVault();
    // The profile's garage was built before the cars' front-end attributes were there: the
    // dealer's stock needs them, so a garage nothing has changed yet is built again.
    FEPlayerCarDB* garage = vault ? GetPlayerCarDB() : nullptr;
    if (garage != nullptr && garage->RebuildIfAsBuilt()) {
        int cars = 0;
        for (const FECarRecord& car : garage->cars)
            cars += car.InUse() ? 1 : 0;
        char built[96];
        std::snprintf(built, sizeof built, "nightrun: the garage is built again with the cars' front-end data (%d cars)\n",
                      cars);
        host::DebugOutput(built);
    }
    const size_t rows = FELoadStartupTable();
    // The vault's cinematic cameras join the front end's camera groups.
    const size_t cinematics = FEICECameraGroups::AddCinematicTable();
    char line[200];
    std::snprintf(line, sizeof line, "nightrun: front-end table: %zu row(s)%s; %zu cinematic camera(s)\n", rows,
                  vault ? ", vault \"frontend\" registered" : "", cinematics);
    host::DebugOutput(line);
}

void FEHostFrontEnd::PreloadMovie(const char* name, PreloadDoneCallback callback, void* context)
{
    if (MoxManager* host = MoxManager::Get())
        host->PreloadMovie(name, callback, context, 0);
    else if (callback != nullptr)
        callback(context); // no host: nothing to wait for
}

bool FEHostFrontEnd::PushPackage(const char* name, uint32_t flags)
{
    return cFEng::Get().PushPackage(name, flags);
}

bool FEHostFrontEnd::IsPackageLoaded(const char* name)
{
    return cFEng::Get().IsPackageLoaded(name);
}

void FEHostFrontEnd::PopPackage(const char* name)
{
    cFEng::Get().PopPackage(name);
}

bool FEHostFrontEnd::StartBlackCurtain()
{
    FETimer::Start(0.0f, 1);
    return true;
}

void FEHostFrontEnd::StopBlackCurtain() { FETimer::Stop(); }

bool FEHostFrontEnd::ShowLoadingScreen(uint32_t collectionKey, int32_t p0, int32_t p1)
{
    return FELoadingScreen::Show(collectionKey, p0, p1);
}

void FEHostFrontEnd::DismissLoadingScreen(int32_t flag) { FELoadingScreen::Dismiss(flag); }

// Up, or nothing to wait for: no loading screen was asked for (the monitor is off), so none will
// come.
bool FEHostFrontEnd::LoadingScreenUp() { return LoadingScreenShown() || !LoadingMonitor::IsOn(); }

void FEHostFrontEnd::StartLanguages()
{
    LanguageManager* m = LanguageManager::Create();
    m->Load(false); // the front end's texts come first; a race loads the game's in their place
    char line[160];
    std::snprintf(line, sizeof line, "nightrun: language %s loaded: %d text(s) (global and front end)\n",
                  FELanguageTable::Find(m->Language()) ? FELanguageTable::Find(m->Language())->name : "?",
                  int(m->TextCount()));
    host::DebugOutput(line);
}

bool FEHostFrontEnd::LanguagesBusy() { return LanguageManager::Get() != nullptr && LanguageManager::Get()->IsBusy(); }
bool FEHostFrontEnd::HasLanguageManager() { return LanguageManager::Get() != nullptr; }

void FEHostFrontEnd::LoadLanguageTexts(bool inGame)
{
    if (LanguageManager* m = LanguageManager::Get())
        m->Load(inGame);
}

int32_t FEHostFrontEnd::GetCurrentLanguage() { return FEGetCurrentLanguage(); }
const char* FEHostFrontEnd::GetString(uint32_t key) { return FELocalizer::FindString(key); }

int FEHostFrontEnd::GetControllerKind()
{
    const ControllerSettings* s = FEGetControllerSettings(0);
    return s != nullptr ? s->controllerKind : 0;
}

uint32_t FEHostFrontEnd::GlyphFor(int32_t value, uint32_t actionKey, int controllerKind)
{
    return FEButtonGlyphFor(value, actionKey, controllerKind);
}

FEHostFrontEnd& FEGetHostFrontEnd()
{
    static FEHostFrontEnd host;
    return host;
}
