// The online front end at start-up: the login screens join the screen table, the pause menu's
// private match is the matchmaking flow, and the online
// services' notices reach the front end (its "{0}" formatter over the localised texts, and the
// chyron banner).
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/FEChyron.h"
#include "game/frontend/garage/PhotoModePhoto.h"
#include "game/frontend/online/FEMessenger.h"
#include "game/frontend/online/FEOnlineLeaderboard.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/frontend/online/FEOnlineMatchmakingStateManager.h"
#include "game/frontend/online/FEOnlineOptionsStateManager.h"
#include "game/frontend/online/PCOnlineLoginScreens.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/OnlinePhotoUpload.h"

#include <cstdio>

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
    void FormatLocalizedTexts(char* out, size_t size, uint32_t key, const char* const* args, int count) override
    {
        if (out == nullptr || size == 0)
            return;
        constexpr int kMaxArgs = 10;
        FEFormatArg values[kMaxArgs] = {FEFormatArg(""), FEFormatArg(""), FEFormatArg(""), FEFormatArg(""),
                                        FEFormatArg(""), FEFormatArg(""), FEFormatArg(""), FEFormatArg(""),
                                        FEFormatArg(""), FEFormatArg("")};
        const int n = args != nullptr ? (count < 0 ? 0 : count > kMaxArgs ? kMaxArgs : count) : 0;
        for (int i = 0; i < n; ++i)
            values[i] = FEFormatArg(args[i] != nullptr ? args[i] : "");
        FEFormatStringV(out, size, FELocalizer::GetString(key), values, size_t(n));
    }
    void PostChyron(const char* text, int32_t kind) override { FE::PostChyronMessage(text, kind, false); }
    const char* Summary() override
    {
        return "login flow and PC login screens 16, 27-31 ready (typed passwords kept for the run only), "
               "the pause menu's private match searches through matchmaking; online notices go to the chyron banner; "
               "the messenger overlay opens messenger screens 20 and 21; the online manager is the front end's root "
               "(lost connections, failed joins and the messenger's invitations, messages and alerts become banners "
               "or online errors)";
    }
};

FEOnlineFrontEndHooks gOnlineFrontEndHooks;

// Photo mode's picture goes to the online service's blob store; photo mode hears of a finished
// or failed upload and of a full store, whose oldest photo the player may have replaced.
bool UploadPhotoOnline(const std::vector<uint8_t>& jpeg, const char*, uint32_t)
{
    // The photo carries the figures of the car it shows.
    GetOnlinePhoto().SetCar(GetPhoto().LastCarHandle());
    return UploadOnlinePhoto(jpeg);
}
bool ReplaceOldestPhotoOnline()
{
    // Only a full store the service listed has an oldest photo to replace.
    if (GetOnlinePhoto().ReplaceCandidate() < 0)
        return false;
    GetOnlinePhoto().ReplaceOldest();
    return true;
}
void OnOnlinePhotoState(int32_t state)
{
    if (state == OnlinePhoto::kSucceeded)
        GetPhoto().OnUploadDone();
    else if (state == OnlinePhoto::kFailed)
        GetPhoto().OnUploadFailed();
    else if (state == OnlinePhoto::kStorageFull)
        GetPhoto().OnStorageFull();
}

void InstallOnlineFrontEnd()
{
    FE::RegisterPCOnlineLoginScreens();
    FE::RegisterOnlineGameroomScreens();
    OnlineFrontEndHooks::Install(&gOnlineFrontEndHooks);
    Photo::SetUploader(&UploadPhotoOnline);
    Photo::SetReplacer(&ReplaceOldestPhotoOnline);
    OnlinePhoto::SetStateSink(&OnOnlinePhotoState);
    FEFlowHooks& hooks = FEGetFlowHooks();
    // The online manager is the front end's root: it hears the connection, the invitations and
    // the messenger and turns them into banners and online errors.
    if (hooks.createRoot == nullptr)
        hooks.createRoot = &FEOnlineManager::Create;
    FE::RegisterMessengerScreens();
    if (hooks.createMessenger == nullptr)
        hooks.createMessenger = &FE::CreateMessengerStateManager;
    if (hooks.createLeaderboard == nullptr)
        hooks.createLeaderboard = &FE::CreateOnlineLeaderboardStateManager;
    if (hooks.createOnlineOptions == nullptr)
        hooks.createOnlineOptions = &FE::CreateOnlineOptionsStateManager;
    // The flow the online manager queues for a remembered invitation (other keys keep the
    // framework's stand-in).
    if (hooks.createKeyedFlow == nullptr)
        hooks.createKeyedFlow = [](uint32_t key) -> FEStateManager* {
            if (key == FEOnlineManager::kInvitationFlow)
                return FEOnlineManager::CreateInvitationFlow();
            char what[48];
            std::snprintf(what, sizeof what, "flow 0x%08X", unsigned(key));
            return FECreateStandInFlow(what);
        };
    if (hooks.createMatchmaking == nullptr)
        hooks.createMatchmaking = [] { return FE::CreateOnlineMatchmakingStateManager(FE::FEOnlineMatchmakingStateManager::kPrivate, 0); };
}

} // namespace

[[maybe_unused]] const bool gOnlineFrontEndInstalled = (InstallOnlineFrontEnd(), true);
