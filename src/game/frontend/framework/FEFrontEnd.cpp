/*
 * Stands behind the IFrontEnd seam and hands its calls on to the root FEManager, the screen
 * functions and the flow helpers. The root manager exists only once InitFrontEnd or StartFrontEnd
 * has created it; until then the calls that need it do nothing or answer 0 or false. The one piece
 * of state that links two calls is the level of the last pushed screen, which PushScreen stores
 * and PushedScreenShown asks about.
 */
#include "game/frontend/framework/FEFrontEnd.h"

#include "game/data/save/MemcardManager.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace {
// -1 until the first push. PopScreen does not reset it, so the answer after a pop rests on
// FEGblLevelUp alone.
int32_t gPushedLevel = -1;
bool gSaidNoRootMovie = false;

void BusyScreen(bool push)
{
    if (push)
        FEShowBusyScreen();
    else
        FEHideBusyScreen();
}
} // namespace

FEFrontEnd& FEGetFrontEnd()
{
    // Built at the first call and kept until the program ends, so the pointer given to the seam
    // stays valid.
    static FEFrontEnd frontEnd;
    return frontEnd;
}

void FEFrontEnd::Install()
{
    Seam<IFrontEnd>::Install(&FEGetFrontEnd());
}

bool FEFrontEnd::IsStoryFlagSet()
{
    return StoryFlag();
}

bool FEFrontEnd::IsMemcardBusy()
{
    return FEIsMemcardBusy();
}

int FEFrontEnd::GetControllerPort(int player)
{
    FEManager* root = FEManager::Get();
    return root != nullptr ? root->GetControllerPort(player) : 0;
}

void FEFrontEnd::SetControllerPort(int player, int port)
{
    if (FEManager* root = FEManager::Get())
        root->SetControllerPort(player, port);
}

void FEFrontEnd::InitFrontEnd()
{
    FEInitialiseServices();
    FEManager::GetOrCreate();
    FEScreenManager::Get().sayScreens = true;
    // The save manager can show the busy screen through this front end only from here on.
    Qv::Memcard::MemcardManager::SetBusyScreenHook(&BusyScreen);
    std::printf("front end: manager created\n");
    std::fflush(stdout);
}

bool FEFrontEnd::HasManager()
{
    return FEManager::Get() != nullptr;
}

// Registration is tried at each update and before the root is looked up, so it does not wait for a
// manager.
void FEFrontEnd::UpdateManager()
{
    // The movies reach the flows through the screen natives once the UI host runs.
    FERegisterScreenCommands();
    if (FEManager* root = FEManager::Get())
        root->Update();
}

void FEFrontEnd::UpdateActiveState()
{
    if (FEManager* root = FEManager::Get())
        root->UpdateActiveState();
}

void FEFrontEnd::StartFrontEnd()
{
    FEManager::GetOrCreate().StartFrontEnd();
}

void FEFrontEnd::SetStateFlag(int32_t flag, int32_t value)
{
    FEStateFlag(flag, value);
}

// This really sends the message, so calling it together with DispatchMessage delivers the message
// twice. The two are not opposites either: without a root neither reports anything, this one
// answering false and the other 0.
bool FEFrontEnd::DeclinesMessage(int32_t message)
{
    FEManager* root = FEManager::Get();
    return root != nullptr && !root->DispatchMessage(message);
}

int32_t FEFrontEnd::DispatchMessage(int32_t message)
{
    FEManager* root = FEManager::Get();
    return root != nullptr && root->DispatchMessage(message) ? 1 : 0;
}

int32_t FEFrontEnd::GetPauseKind()
{
    FEManager* root = FEManager::Get();
    return root != nullptr ? root->GetPauseKind() : 0;
}

// The caller gives the message away with this call. Without a root nobody else would free it, so
// it is deleted here.
void FEFrontEnd::OnPauseRequest(uint32_t kind, uint8_t flag, uint32_t value, FE::FEMessage* message)
{
    FEManager* root = FEManager::Get();
    if (root == nullptr) {
        delete message;
        return;
    }
    root->OnPauseRequest(kind, flag, value, message);
}

void FEFrontEnd::QueueFlow(uint32_t flowKey, uint32_t a, uint32_t b, uint32_t c)
{
    if (FEManager* root = FEManager::Get())
        root->QueueFlow(flowKey, a, b, c);
}

void FEFrontEnd::ShowWorldMap(int mode)
{
    if (FEManager* root = FEManager::Get())
        root->ShowWorldMap(mode);
}

void FEFrontEnd::RequestWorldMapOpen()
{
    FEGetFlowStandInLog().requests.emplace_back("world map open request");
}

// The natives are registered ahead of the push so that the boot movie finds them when it starts.
void FEFrontEnd::PushScreen(const char* name, int32_t level)
{
    gPushedLevel = level;
    // The boot loading screen's movie reads the boot's progress from the loading screens' natives.
    if (name != nullptr && std::strcmp(name, FELoadingScreen::kBootMovie) == 0)
        FELoadingScreen::RegisterNatives();
    FEGblPushScreen(name, level);
}

bool FEFrontEnd::PushedScreenShown()
{
    if (gPushedLevel < 0 || !FEGblLevelUp(gPushedLevel))
        return false;
    // A missing root movie does not change the answer; it is only reported, once per run, as this
    // may be asked repeatedly.
    if (!FE::ScreenMovie().HasRootMovie() && !gSaidNoRootMovie) {
        gSaidNoRootMovie = true;
        host::DebugOutput("front end: no root movie; pushed screens count as shown without one\n");
    }
    return true;
}

// A screen still on its way in or out does not count: the manager must be idle with nothing
// entering, and the top movie's name must match exactly, case included.
bool FEFrontEnd::IsScreenUp(const char* movie)
{
    const FEScreenManager& screens = FEScreenManager::Get();
    const FE::MoxMenuScreen* top = screens.Top();
    return movie != nullptr && top != nullptr && screens.IsIdle() && screens.Entering() == 0 &&
           std::strcmp(top->GetMovieName(), movie) == 0;
}

void FEFrontEnd::PopScreen(int32_t level)
{
    FEGblPopScreen(level);
}

void FEFrontEnd::AddScreenListener(IScreenListener* listener)
{
    ScreenManagement::AddListener(listener);
}

void FEFrontEnd::RemoveScreenListener(IScreenListener* listener)
{
    ScreenManagement::RemoveListener(listener);
}
