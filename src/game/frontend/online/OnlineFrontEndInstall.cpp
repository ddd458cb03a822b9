// The online front end at start-up: the login screens join the screen table, the pause menu's
// private match is the matchmaking flow, and the online
// services' notices reach the front end (its "{0}" formatter over the localised texts, and the
// chyron banner).
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/frontend/online/FEOnlineMatchmakingStateManager.h"
#include "game/frontend/online/PCOnlineLoginScreens.h"
#include "game/online/OnlineFrontEndHooks.h"

namespace {

class FEOnlineFrontEndHooks final : public OnlineFrontEndHooks {
public:
    void FormatLocalized(char* out, size_t size, uint32_t key, int32_t value) override
    {
        if (out == nullptr || size == 0)
            return;
        // The localised text is a "{0}" pattern, never a printf format.
        FEFormatStringN(out, size, FELocalizer::GetString(key), value);
    }
    void PostChyron(const char* text, int32_t kind) override { FE::PostChyronMessage(text, kind, false); }
    const char* Summary() override
    {
        return "login flow and PC login screens 16, 27-31 ready (typed passwords kept for the run only), "
               "the pause menu's private match searches through matchmaking; online notices go to the chyron banner";
    }
};

FEOnlineFrontEndHooks gOnlineFrontEndHooks;

void InstallOnlineFrontEnd()
{
    FE::RegisterPCOnlineLoginScreens();
    FE::RegisterOnlineGameroomScreens();
    OnlineFrontEndHooks::Install(&gOnlineFrontEndHooks);
    FEFlowHooks& hooks = FEGetFlowHooks();
    if (hooks.createMatchmaking == nullptr)
        hooks.createMatchmaking = [] { return FE::CreateOnlineMatchmakingStateManager(FE::FEOnlineMatchmakingStateManager::kPrivate, 0); };
}

} // namespace

[[maybe_unused]] const bool gOnlineFrontEndInstalled = (InstallOnlineFrontEnd(), true);
