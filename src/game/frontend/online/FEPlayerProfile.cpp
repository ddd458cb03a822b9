/*
 * Runs two flows about another player: one fetches and shows that player's online statistics, the
 * other sends a report. The profile flow shows a loading dialog in state 1, sends the request once
 * that state is entered, and moves on to the screen or the failure dialog from the request's
 * callback. The movie reads the figures through gProfile, which the newest profile flow takes
 * over. Exits of the profile go through Leave, and those asked during a state change are put off
 * until it completes. The feedback flow goes from the option list to a question, whose answer
 * decides whether ReportUser is called.
 */
#include "game/frontend/online/FEPlayerProfile.h"

#include "game/engine/Seam.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/QvMessenger.h"
#include "game/online/QvMessengerUser.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cmath>
#include <cstring>

namespace FE {

namespace {

constexpr uint32_t kLoadingTextKey = 0x2BC2E6FF;
constexpr uint32_t kFailedTextKey = 0x66F64599;
constexpr uint32_t kCashTextKey = 0x1AC20237;
constexpr uint32_t kFeedbackQuestionKey = 0x4C0965A0;

FEPlayerProfileStateManager* gProfile = nullptr;

// Rounds to the nearest whole number or drops the fraction: 66.6 gives "67" with round and "66"
// without. The callers round percentages and completion, and cut counts and levels.
std::string Number(float value, bool round)
{
    char text[32];
    const int64_t n = round ? int64_t(std::lround(value)) : int64_t(value);
    FEFormatString(text, "{0:d}", n);
    return text;
}

MoxValue* ProfileGetConfig(MoxValue*, int32_t)
{
    FEPlayerProfileStateManager* flow = FEPlayerProfileStateManager::Get();
    IOnline& online = Seam<IOnline>::Get();
    const char* name = flow != nullptr ? flow->PlayerName() : "";
    // The local player's own profile shows the local user name instead of the name passed in. The
    // test for a positive id comes before the cast, which would turn -1 into a huge unsigned
    // number.
    if (flow != nullptr && IsOnlineLoggedIn() && online.HasOnlineDB() && flow->UserId() > 0 &&
        uint64_t(flow->UserId()) == online.LocalUserId())
        name = online.LocalUserName();
    const auto members = PlayerProfileConfig(name, flow != nullptr ? flow->Stats() : nullptr);
    MoxObject* out = new MoxObject(MoxVFT_Object, int32_t(members.size()));
    for (const auto& [member, value] : members)
        MoxSetMemberText(out, member.c_str(), value.c_str());
    return out;
}

class ProfileCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdPlayerProfile"; }
    void RegisterCommands() override { SetMember("GetConfig", MoxNativeFunction::Create(&ProfileGetConfig)); }
};

template <class T>
MoxMenuScreen* MakeScreen(int32_t screenId, const char* movieName)
{
    return new T(screenId, movieName);
}

} // namespace

std::vector<std::pair<std::string, std::string>> PlayerProfileConfig(const char* playerName,
                                                                      const DALOnlineStats::GetUserStatsCommand* stats)
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("PlayerName", playerName != nullptr ? playerName : "");
    // These names and their order must match the members added below; otherwise the screen would
    // get different members with and without data.
    static constexpr const char* kNames[] = {"CareerCompletion", "BountyLevel",  "RankedRaces",
                                             "RankedWins",       "WinPercent",   "WinStreak",
                                             "TotalCash",        "Achievements", "DisconnectPercent"};
    if (stats == nullptr) {
        for (const char* name : kNames)
            out.emplace_back(name, "...");
        return out;
    }
    char cash[64];
    FEFormatLocalized(cash, kCashTextKey, int64_t(stats->highestCareerCash));
    out.emplace_back("CareerCompletion", Number(stats->careerCompletion, true));
    out.emplace_back("BountyLevel", Number(stats->highestCareerLevel, false));
    out.emplace_back("RankedRaces", Number(stats->rankedRaces, false));
    out.emplace_back("RankedWins", Number(stats->rankedWins, false));
    out.emplace_back("WinPercent", Number(stats->rankedWinPercentage, true));
    out.emplace_back("WinStreak", Number(stats->bestRankedWinStreak, false));
    out.emplace_back("TotalCash", cash);
    out.emplace_back("Achievements", Number(stats->achievementsUnlocked, false));
    out.emplace_back("DisconnectPercent", Number(stats->disconnectPercentage, true));
    return out;
}

int32_t PlayerFeedbackCode(int32_t option)
{
    switch (option) {
    case 1: return 50;
    case 2: return 14;
    case 3: return 21;
    case 4: return 12;
    case 5: return 11;
    case 6: return 13;
    default: return 60;
    }
}

void RegisterPlayerScreens()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(PlayerProfile::kScreenId, "PlayerProfile", &MakeScreen<PlayerProfile>);
    FEScreenTable::Register(PlayerFeedback::kScreenId, "PlayerFeedback", &MakeScreen<PlayerFeedback>);
}

void PlayerProfile::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<ProfileCommands>("cmdPlayerProfile");
}

// ---- the profile flow ----

FEStateManager* CreatePlayerProfileStateManager(int64_t userId, const char* name, int32_t type)
{
    return new FEPlayerProfileStateManager(userId, name, type);
}

FEStateManager* CreatePlayerProfileStateManagerForUser(const QvMessengerUser* user, int32_t type)
{
    // Without a user the id is -1 and the name empty; OnEnterComplete then leaves before sending a
    // request.
    return new FEPlayerProfileStateManager(user != nullptr ? user->GetUserId() : -1,
                                           user != nullptr ? user->GetName() : "", type);
}

FEPlayerProfileStateManager::FEPlayerProfileStateManager(int64_t userId, const char* name, int32_t type)
    : FEStateManager(type), mUserId(userId)
{
    RegisterPlayerScreens();
    // strncpy writes no terminator for a name of 32 bytes or more. mName has 33 zeroed bytes, so
    // the last one still ends the text; a 40-byte name keeps its first 32 bytes.
    if (name != nullptr)
        std::strncpy(mName, name, kNameBytes);
    gProfile = this;
}

FEPlayerProfileStateManager::~FEPlayerProfileStateManager()
{
    // The request's callback holds a pointer to this flow, so the request is cancelled before the
    // flow goes away.
    if (mRequest != nullptr)
        mRequest->Cancel();
    if (gProfile == this)
        gProfile = nullptr;
}

FEPlayerProfileStateManager* FEPlayerProfileStateManager::Get() { return gProfile; }

void FEPlayerProfileStateManager::Leave()
{
    // Several events can ask to leave; the flag lets Exit run once, and OnStatsDone drops answers
    // after it.
    if (mExiting)
        return;
    mExiting = true;
    Exit();
}

void FEPlayerProfileStateManager::RequestExit()
{
    // State 4 means the switch to the screen is under way. The exit then waits until
    // OnEnterComplete runs in state 0.
    if (GetState() == 4)
        mExitDeferred = true;
    else
        Leave();
}

void FEPlayerProfileStateManager::Start()
{
    if (GetType() > 2) {
        Leave();
        return;
    }
    mBusy = false;
    SetStateAndEnter(1);
}

void FEPlayerProfileStateManager::EnterState()
{
    switch (GetState()) {
    case 1:
        FEDialogConfig::CreateMessageOnly(FEDialogText(kLoadingTextKey));
        FEDialogShow(0);
        break;
    case 2: {
        char text[FEDialogConfig::kMessageSize];
        FEFormatLocalized(text, kFailedTextKey, static_cast<const char*>(mName));
        FEDialogConfig::Create(text, FEDialogText(kDialogKeyOk));
        FEDialogShow(0);
        break;
    }
    default: break;
    }
}

void FEPlayerProfileStateManager::OnEnterComplete()
{
    mEnterComplete = true;
    // Despite its name, mBusy is false between a started state change and its OnEnterComplete, and
    // true once the state is entered. OnExitRequest relies on this: in the gap it sets
    // mExitAtNextTick, else it asks for the exit at once.
    mBusy = true;
    if (GetState() == 1) {
        if (!IsOnlineLoggedIn() || mUserId <= 0) {
            Leave();
            return;
        }
        mRequest = std::make_unique<DALOnlineStats::GetUserStatsCommand>(
            [this](DALOnlineStats::RVarRetrieverCommand& command) { OnStatsDone(command); }, uint64_t(mUserId));
        // mRequest is already set when Execute runs, so Cancel and Stats() find the request even
        // if the answer comes during the call.
        mRequest->Execute();
    } else if (GetState() == 0) {
        if (mExitDeferred)
            Leave();
    }
}

void FEPlayerProfileStateManager::OnStatsDone(DALOnlineStats::RVarRetrieverCommand& command)
{
    // An answer counts just for a flow that is still loading and is the current one; a late one
    // must not switch screens.
    if (mExiting || GetState() != 1 || gProfile != this)
        return;
    if (command.status == kDLCommandCancelled)
        return;
    mBusy = false;
    mEnterComplete = false;
    if (command.status == kDLCommandFailed) {
        SetStateAndEnter(2);
        return;
    }
    // Set before the switch because GetConfig gives the figures only when Stats() is no longer
    // null.
    mHaveData = true;
    SetState(4);
    SwitchScreen(PlayerProfile::kScreenId, 0, 1, 1);
    if (GetType() != 1 && GetType() != 2)
        FEScreenManager::Get().CallOnAllScreens("FadeBack");
}

void FEPlayerProfileStateManager::OnDialogButton(int32_t button)
{
    (void)button;
    if (GetState() == 1) {
        if (mRequest != nullptr)
            mRequest->Cancel();
        Leave();
    } else if (GetState() == 2) {
        Leave();
    }
}

void FEPlayerProfileStateManager::OnPadBack()
{
    if (GetState() == 0 && !mExiting && !mExitDeferred && !mExitAtNextTick)
        RequestExit();
}

void FEPlayerProfileStateManager::OnExitRequest()
{
    if (mRequest != nullptr)
        mRequest->Cancel();
    if (!mBusy)
        mExitAtNextTick = true;
    else
        RequestExit();
}

void FEPlayerProfileStateManager::Update()
{
    // The flag stays set, so later ticks ask again; mExiting keeps a second Exit from running.
    // Without the mEnterComplete test the flow could leave in the middle of a state change.
    if (mExitAtNextTick && mEnterComplete)
        RequestExit();
}

void FEPlayerProfileStateManager::OnPadButton3()
{
    if (GetState() != 0)
        return;
    // With a messenger manager already in the table the profile closes instead of opening an
    // overlay; otherwise the overlay runs as state 3 and OnChildExited returns to 0.
    if (FEManagerTableEntry(FEManagerKind::kMessenger) != nullptr) {
        RequestExit();
        return;
    }
    PushChildManager(CreateMessengerOverlayStateManager(0), 3);
}

void FEPlayerProfileStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (GetState() == 3)
        SetState(0);
}

// ---- the feedback flow ----

FEStateManager* CreatePlayerFeedbackStateManager(int32_t type, int64_t userId)
{
    return new FEPlayerFeedbackStateManager(type, userId);
}

FEPlayerFeedbackStateManager::FEPlayerFeedbackStateManager(int32_t type, int64_t userId)
    : FEStateManager(type), mUserId(userId)
{
    RegisterPlayerScreens();
}

void FEPlayerFeedbackStateManager::Start()
{
    if (GetType() == 0)
        PushScreenWithState(PlayerFeedback::kScreenId, 0, 0);
}

void FEPlayerFeedbackStateManager::OnOptionSelected(int32_t a, int32_t b, int32_t c)
{
    (void)b, (void)c;
    // A choice made while the question is up is ignored, so mOption stays the one the player is
    // asked about.
    if (GetState() != 0)
        return;
    mOption = a;
    SetStateAndEnter(1);
}

void FEPlayerFeedbackStateManager::EnterState()
{
    if (GetState() == 1)
        FEDialogTwoButtons(kFeedbackQuestionKey, 0);
}

void FEPlayerFeedbackStateManager::OnDialogButton(int32_t button)
{
    if (GetState() != 1)
        return;
    QvMessenger* messenger = GetQvMessenger();
    if (mUserId <= 0 || messenger == nullptr) {
        Exit();
        return;
    }
    // Button 1 confirms: option 3 sends code 21 and the flow ends. Any other button returns to the
    // list, where another option can be chosen.
    if (button == 1) {
        messenger->ReportUser(mUserId, PlayerFeedbackCode(mOption));
        Exit();
        return;
    }
    LeaveScreenToState(0, 0);
}

void FEPlayerFeedbackStateManager::OnPadBack()
{
    if (GetState() == 0)
        Exit();
}

} // namespace FE
