#include "game/frontend/online/FEOnlineLeaderboard.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FELeaderboardScreen.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/online/ConnectionSys.h"

#include <cstring>
#include <utility>
#include <vector>

namespace FE {

namespace {

constexpr int32_t kTexturesPriority = 0;
// Statistics are asked for over the lifetime period by players (owner type 1).
constexpr uint32_t kPeriod = 1;
constexpr int32_t kOwnerType = 1;

FEOnlineLeaderboardStateManager* gLeaderboard = nullptr;
uint32_t gNextSerial = 0;

// The read may finish after the flow has gone (or a new one has started): the context names the
// flow that asked.
void TexturesRead(uintptr_t context, int32_t code)
{
    FEOnlineLeaderboardStateManager* flow = FEOnlineLeaderboardStateManager::Get();
    if (flow != nullptr && flow->Serial() == uint32_t(context))
        flow->OnTexturesRead(code);
}

} // namespace

int32_t LeaderboardBoardKind(int32_t type)
{
    switch (type) {
    case 3: return 1;
    case 4: return 2;
    case 6: return -1;
    default: return 0;
    }
}

int32_t LeaderboardCategory(int32_t filterMode, uint32_t filterBit)
{
    if (filterMode == 2) {
        for (int32_t i = 0; i < 8; ++i)
            if (filterBit == (1u << i))
                return 23 + i;
    } else if (filterMode == 1) {
        if (filterBit == 1)
            return 33;
        if (filterBit == 2)
            return 32;
        if (filterBit == 4)
            return 31;
    }
    return 22;
}

FEStateManager* CreateOnlineLeaderboardStateManager(int32_t type, uint32_t data)
{
    return new FEOnlineLeaderboardStateManager(type, data);
}

FEOnlineLeaderboardStateManager::FEOnlineLeaderboardStateManager(int32_t type, uint32_t data)
    : FEStateManager(type), mData(data), mSerial(++gNextSerial)
{
    mRequest.Init(this, kWindow);
    gLeaderboard = this;
}

FEOnlineLeaderboardStateManager::~FEOnlineLeaderboardStateManager()
{
    // A read still open finishes before its flow goes; the bundle's textures go with the flow.
    if (mTexturesRequested && WorldMapContent().BundleOpen(kTexturesBundle))
        WorldMapContent().WaitForBundle(kTexturesBundle);
    if (gLeaderboard == this)
        gLeaderboard = nullptr;
    mRequest.Cancel();
}

FEOnlineLeaderboardStateManager* FEOnlineLeaderboardStateManager::Get() { return gLeaderboard; }

FELeaderboardScreen* FEOnlineLeaderboardStateManager::Screen() const { return FELeaderboardScreen::Get(); }

bool FEOnlineLeaderboardStateManager::InputIgnored() const { return mExiting || Screen() == nullptr; }

void FEOnlineLeaderboardStateManager::CancelRequest()
{
    if (IsOnlineLoggedIn() && mRequest.IsPending())
        mRequest.Cancel();
}

void FEOnlineLeaderboardStateManager::Leave(int32_t exitCode)
{
    if (mExiting)
        return;
    CancelRequest();
    mExiting = true;
    Exit(exitCode);
}

// ---- start and the children ----

void FEOnlineLeaderboardStateManager::Start()
{
    if (mExiting)
        return;
    if (!IsOnlineLoggedIn()) {
        PushChildManager(CreatePCOnlineLoginStateManager(FEPCOnlineLoginStateManager::kTypeFromFlow), kLogin);
        return;
    }
    if (!mTexturesRequested) {
        // The read may finish at once (and run Start again from its completion).
        mTexturesRequested = true;
        WorldMapContent().ReadBundle(kTexturesBundle, kTexturesPriority, &TexturesRead, uintptr_t(mSerial));
        return;
    }
    if (mScreenPushed)
        return;
    mScreenPushed = true;
    mBusy = true;
    PushScreenWithState(FELeaderboardScreen::kScreenId, kBrowsing, 0);
}

void FEOnlineLeaderboardStateManager::OnTexturesRead(int32_t code)
{
    if (mExiting || mTexturesRead)
        return;
    if (code != 0) {
        Leave(2);
        return;
    }
    mTexturesRead = true;
    // The login child may still be running; its exit starts the screen.
    if (GetChild() == nullptr && !mScreenPushed)
        Start();
}

void FEOnlineLeaderboardStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (mExiting)
        return;
    if (!IsOnlineLoggedIn()) {
        Leave(1);
        return;
    }
    FEScreenManager::Get().ready = true;
    if (GetState() == kLogin)
        Start();
    else if (GetState() == kMessenger)
        SetState(kBrowsing);
}

void FEOnlineLeaderboardStateManager::OnScreenConstructed(int32_t screenId)
{
    mBusy = false;
    if (mExiting || screenId != FELeaderboardScreen::kScreenId || GetState() != kBrowsing)
        return;
    FELeaderboardScreen* screen = Screen();
    if (screen == nullptr)
        return;
    FEScreenManager::Get().ready = true;
    screen->SetBoardKind(LeaderboardBoardKind(GetType()));
    if (screen->Rows().empty())
        screen->BuildRows();
    // An exit asked for while the screen was being built goes at the next update: no request (and
    // no notice of its failure) holds it up.
    if (!mExitDeferred)
        SetState(kRequest);
}

// ---- states ----

void FEOnlineLeaderboardStateManager::SendRequest()
{
    FELeaderboardScreen* screen = Screen();
    if (screen == nullptr) {
        SetState(kBrowsing);
        return;
    }
    CancelRequest();
    const int32_t category =
        LeaderboardCategory(GetLeaderboardEvents().Mode(), uint32_t(FELeaderboardScreen::kThirdFilters[screen->ThirdFilter()].value));
    // The event of the board: the flow's own, else the current event row's.
    uint32_t eventKey = mData;
    if (eventKey == 0 && screen->CurrentRow() >= 0 && size_t(screen->CurrentRow()) < screen->Rows().size())
        eventKey = screen->Rows()[size_t(screen->CurrentRow())].eventKey;
    // Waiting first: the service may refuse at once, which moves the wait on to the error.
    SetState(kWaiting);
    ++mRequestsSent;
    if (GetType() == kTypeByUser)
        mRequest.Request(kPeriod, RVarRankRequest::kAroundUser, kOwnerType, 0, 0, category);
    else
        mRequest.Request(kPeriod, FELeaderboardScreen::kSecondFilters[screen->SecondFilter()].value, kOwnerType, 0,
                         0, category, eventKey != 0, eventKey);
}

void FEOnlineLeaderboardStateManager::StoreResults()
{
    FELeaderboardScreen* screen = Screen();
    if (screen == nullptr)
        return;
    std::vector<LeaderboardRank> ranks;
    const int32_t count = mRequest.ResultCount() < mRequest.Capacity() ? mRequest.ResultCount() : mRequest.Capacity();
    for (int32_t i = 0; i < count; ++i) {
        const RVarRankRequest::Result& r = mRequest.GetResult(i);
        LeaderboardRank rank;
        rank.name.assign(r.name, strnlen(r.name, sizeof r.name));
        rank.rank = r.rank;
        rank.score = r.score;
        rank.text.assign(r.text, strnlen(r.text, sizeof r.text));
        rank.userId = r.userId;
        ranks.push_back(std::move(rank));
    }
    screen->StoreRanks(std::move(ranks));
}

void FEOnlineLeaderboardStateManager::OnStateChanged()
{
    if (mExiting)
        return;
    FELeaderboardScreen* screen = Screen();
    switch (GetState()) {
    case kRequest:
        if (!IsOnlineLoggedIn()) {
            SetStateAndEnter(kNotLoggedIn);
            return;
        }
        SendRequest();
        break;
    case kWaiting:
        if (screen != nullptr)
            screen->CallScreenFunction("ShowLoadingMessage", nullptr, 0, 0);
        break;
    case kReceived:
        StoreResults();
        if (screen != nullptr) {
            screen->CallScreenFunction("UpdateScreen", nullptr, 0, 0);
            screen->CallScreenFunction("HideLoadingMessage", nullptr, 0, 0);
        }
        SetState(kBrowsing);
        break;
    case kProfile: {
        const int32_t row = screen != nullptr ? screen->GetCurSelection() : -1;
        if (screen == nullptr || row < 0 || size_t(row) >= screen->Ranks().size()) {
            SetState(kBrowsing);
            return;
        }
        const LeaderboardRank& rank = screen->Ranks()[size_t(row)];
        PushChildManager(CreatePlayerProfileStateManager(rank.userId, rank.name.c_str(), 0), kBrowsing);
        break;
    }
    default: break;
    }
}

void FEOnlineLeaderboardStateManager::EnterState()
{
    switch (GetState()) {
    case kRankError:
        mBusy = true;
        if (FELeaderboardScreen* screen = Screen()) {
            screen->ClearRanks();
            screen->CallScreenFunction("UpdateScreen", nullptr, 0, 0);
            screen->CallScreenFunction("HideLoadingMessage", nullptr, 0, 0);
        }
        FEDialogOneButton(kRankErrorKey, 0, 0);
        break;
    case kNotLoggedIn:
        mBusy = true;
        FEDialogOneButton(kNotLoggedInKey, 1, 0);
        break;
    default: break;
    }
}

void FEOnlineLeaderboardStateManager::OnDialogButton(int32_t button)
{
    (void)button;
    // The dialog has gone with its answer.
    mBusy = false;
    if (mExiting)
        return;
    if (GetState() == kRankError)
        SetState(kBrowsing);
    else if (GetState() == kNotLoggedIn)
        Leave(1);
}

// ---- the ranks ----

void FEOnlineLeaderboardStateManager::OnRankReady(RVarRankRequest* request)
{
    if (mExiting || request != &mRequest)
        return;
    if (GetState() == kWaiting)
        SetState(kReceived);
}

void FEOnlineLeaderboardStateManager::OnRankFailed(RVarRankRequest* request, int32_t error)
{
    (void)error;
    if (mExiting || request != &mRequest)
        return;
    if (GetState() == kWaiting)
        SetStateAndEnter(kRankError);
}

// ---- exits ----

void FEOnlineLeaderboardStateManager::OnExitRequest()
{
    if (mExiting)
        return;
    if (!mBusy)
        Leave(1);
    else
        mExitDeferred = true;
}

void FEOnlineLeaderboardStateManager::Update()
{
    if (mExitDeferred && !mBusy && !mExiting)
        Leave(0);
}

bool FEOnlineLeaderboardStateManager::HandleMessage(int32_t message) { return message == 3; }

// ---- input ----

void FEOnlineLeaderboardStateManager::OnPadAccept()
{
    if (InputIgnored() || GetState() == kProfile)
        return;
    if (!IsOnlineLoggedIn()) {
        SetStateAndEnter(kNotLoggedIn);
        return;
    }
    if (Screen()->GetCurSelection() >= 0)
        SetState(kProfile);
}

void FEOnlineLeaderboardStateManager::OnPadBack()
{
    if (InputIgnored())
        return;
    if (GetState() == kProfile) {
        SetState(kBrowsing);
        return;
    }
    Leave(0);
}

void FEOnlineLeaderboardStateManager::OnPadLeft()
{
    if (!InputIgnored() && Screen()->SwitchLeaderboard(-1))
        SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadRight()
{
    if (!InputIgnored() && Screen()->SwitchLeaderboard(+1))
        SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadRTrigger()
{
    if (!InputIgnored() && Screen()->NextPage())
        SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadLTrigger()
{
    if (!InputIgnored() && Screen()->PreviousPage())
        SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadButton4()
{
    if (InputIgnored())
        return;
    Screen()->ChangeSecondFilter(+1);
    Screen()->CallScreenFunction("UpdateAutoSizeFilters", nullptr, 0, 0);
    SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadStart()
{
    if (InputIgnored())
        return;
    Screen()->ChangeThirdFilter(+1);
    Screen()->CallScreenFunction("UpdateAutoSizeFilters", nullptr, 0, 0);
    SetState(kRequest);
}

void FEOnlineLeaderboardStateManager::OnPadButton3()
{
    if (InputIgnored() || GetState() != kBrowsing)
        return;
    PushChildManager(CreateMessengerOverlayStateManager(0), kMessenger);
}

} // namespace FE
