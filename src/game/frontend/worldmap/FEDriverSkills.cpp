/*
 * Runs a ten-bar skills screen and the message dialogs that can come before it. Start reads
 * current and stored progress, queues a dialog for each skill that is newly non-zero, and has the
 * dialogs shown one at a time before the screen goes up. Once the screen has entered, the bars go
 * to the movie as text arguments, in one pass for kind 0 and in two for kind 1. The flow reaches
 * the screen through a file-level pointer that the screen's constructor sets and its destructor
 * clears. Career data, saved bits, sounds and texts come through a replaceable services object.
 */
#include "game/frontend/worldmap/FEDriverSkills.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/frontend/worldmap/PostRaceServices.h"

#include <cstdio>
#include <cstring>

namespace FE {

// ---- the default services ----

bool IDriverSkillsServices::HasCareer()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    return gameplay.HasCareerGame() || gameplay.HasCareer();
}
float IDriverSkillsServices::Progress(int32_t word) { return Seam<IGameplay>::Get().DriverSkill(word); }
float IDriverSkillsServices::StoredProgress(int32_t stat) { return Seam<IGameplay>::Get().SkillSnapshot(stat); }
int32_t IDriverSkillsServices::SkillLevel(int32_t stat) { return Seam<IGameplay>::Get().SkillRewardLevel(stat); }
int32_t IDriverSkillsServices::StoredLevel(int32_t stat)
{
    (void)stat;
    return 0; // the data layer keeps no level of the previous tally yet
}
void IDriverSkillsServices::RefreshRewards() { PostRaceServices().RefreshCareerRewards(); }
uint32_t IDriverSkillsServices::AwardBits()
{
    // The bits are stored as a signed database integer. The casts here and in SetAwardBits carry
    // the 32-bit pattern across, and both must use the same key.
    return uint32_t(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", bStringHash("DRIVER_SKILLS_AWARDED")));
}
void IDriverSkillsServices::SetAwardBits(uint32_t bits)
{
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", bStringHash("DRIVER_SKILLS_AWARDED"), int32_t(bits));
}
bool IDriverSkillsServices::GameRunning()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    return gameplay.GameStatus() != nullptr || gameplay.HasMissionStatus();
}
void IDriverSkillsServices::PlaySound(const char* name) { Seam<IFrontEnd>::Get().PlayUISound(bStringHash(name)); }
std::string IDriverSkillsServices::Text(uint32_t key) { return FELocalize(key); }

namespace {
IDriverSkillsServices gDefaultDriverSkills;
IDriverSkillsServices* gDriverSkillsServices = nullptr;
FEDriverSkills* gDriverSkillsScreen = nullptr;

constexpr uint32_t kPercentKey = 0x8429ED62;
// Columns follow DriverSkillRow: stat, maximum, format key, message key, award bit. The row index
// is the bar number sent to the movie, so bar 0 shows stat 3 and bar 7 shows stat 0. The award
// bits run from 0x1 to 0x200 without overlap and leave 0x400 to the introduction. They are saved,
// so giving a row another bit would make existing saves answer for the wrong skill.
constexpr DriverSkillRow kRows[kDriverSkillCount] = {
    {3, 25, kPercentKey, 0xC5EB8ABE, 0x1},   {4, 25, kPercentKey, 0xBF030A92, 0x2},
    {5, 25, kPercentKey, 0xD83685DC, 0x4},   {6, 25, kPercentKey, 0xAC5EE3F5, 0x8},
    {7, 25, kPercentKey, 0x4EFFC9DF, 0x10},  {8, 25, kPercentKey, 0xCF74C940, 0x20},
    {9, 25, kPercentKey, 0x9581A58F, 0x40},  {0, 20, kPercentKey, 0xD40AED1F, 0x80},
    {10, 25, 0x148C97E4, 0x641D6852, 0x100}, {1, 30, kPercentKey, 0x233139C4, 0x200},
};

MoxMenuScreen* MakeDriverSkills(int32_t screenId, const char* movieName)
{
    // The file-level pointer can follow only one screen, so a second request gets null.
    if (gDriverSkillsScreen != nullptr)
        return nullptr;
    return new FEDriverSkills(screenId, movieName);
}

void CallSkills(const char* function, std::initializer_list<const char*> args)
{
    // Calls are dropped silently when the screen object is gone or the manager does not find the
    // screen. The arguments point into the caller's buffers, which live until this returns.
    if (gDriverSkillsScreen == nullptr || FEScreenManager::Get().FindScreen(FEDriverSkills::kScreenId) == nullptr)
        return;
    gDriverSkillsScreen->CallScreenFunctionV(function, nullptr, 0, int32_t(args.size()), args.begin());
}
} // namespace

void SetDriverSkillsServices(IDriverSkillsServices* services) { gDriverSkillsServices = services; }
IDriverSkillsServices& DriverSkillsServices()
{
    return gDriverSkillsServices != nullptr ? *gDriverSkillsServices : gDefaultDriverSkills;
}

// An index outside 0 to 9 gives row 0 instead of reading past the table: bar 12 returns the row of
// stat 3.
const DriverSkillRow& DriverSkill(int32_t bar) { return kRows[bar >= 0 && bar < kDriverSkillCount ? bar : 0]; }

// ---- the screen ----

FEDriverSkills::FEDriverSkills(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gDriverSkillsScreen = this;
}

FEDriverSkills::~FEDriverSkills()
{
    if (gDriverSkillsScreen == this)
        gDriverSkillsScreen = nullptr;
}

FEDriverSkills* FEDriverSkills::Get() { return gDriverSkillsScreen; }

void FEDriverSkills::RegisterScreen() { FEScreenTable::Register(kScreenId, kMovie, &MakeDriverSkills); }

// ---- the flow ----

FEDriverSkillsStateManager::FEDriverSkillsStateManager(int32_t kind) : mKind(kind) {}

FEStateManager* MakeDriverSkillsFlow(int32_t kind)
{
    return kind == 0 || kind == 1 ? new FEDriverSkillsStateManager(kind) : nullptr;
}

// A skill earns its message when its previous progress is 0, its current progress is not, and its
// saved bit is clear. Going from 0 to 0.25 with bit 0x4 unset queues bar 2's message and sets 0x4.
// The bit is set when the message is queued, not when its dialog closes, so a later flow does not
// queue it again.
void FEDriverSkillsStateManager::QueueAwardMessages()
{
    IDriverSkillsServices& services = DriverSkillsServices();
    uint32_t bits = services.AwardBits();
    const uint32_t before = bits;
    for (int32_t bar = 0; bar < kDriverSkillCount; ++bar) {
        const DriverSkillRow& row = kRows[bar];
        if (mPrevious[bar] == 0.0f && mCurrent[bar] != 0.0f && (bits & row.awardBit) == 0) {
            mMessages.push_back(row.messageKey);
            bits |= row.awardBit;
        }
    }
    // Must be pushed after the skills, because EnterState takes from the back. The skills then
    // appear from the highest bar down: bars 1 and 4 earned together give introduction, bar 4, bar
    // 1.
    if ((bits & kDriverSkillsIntroBit) == 0) {
        mMessages.push_back(kDriverSkillsIntroKey);
        bits |= kDriverSkillsIntroBit;
    }
    if (bits != before)
        services.SetAwardBits(bits);
}

void FEDriverSkillsStateManager::Start()
{
    IDriverSkillsServices& services = DriverSkillsServices();
    // Without a career the current values stay 0, so no skill message can be queued.
    if (services.HasCareer())
        for (int32_t bar = 0; bar < kDriverSkillCount; ++bar)
            mCurrent[bar] = services.Progress(kRows[bar].stat);
    for (int32_t bar = 0; bar < kDriverSkillCount; ++bar) {
        const float stored = services.StoredProgress(kRows[bar].stat);
        // The award test compares with exactly 0, so a negative stored value left as it is would
        // suppress the message.
        mPrevious[bar] = stored < 0.0f ? 0.0f : stored;
    }
    QueueAwardMessages();
    // With no message the screen goes up at once. Otherwise the dialogs come first and closing the
    // last one brings the screen up; ready stays false until OnEnterComplete sets it.
    if (mMessages.empty()) {
        PushScreenWithState(FEDriverSkills::kScreenId, kEntering, 0);
        return;
    }
    FEScreenManager& screens = FEScreenManager::Get();
    screens.CallOnAllScreens("FadeBack");
    screens.ready = false;
    SetStateAndEnter(kMessages);
}

void FEDriverSkillsStateManager::EnterState()
{
    if (GetState() == kIntro) {
        FEDialogOneButton(kDriverSkillsIntroKey, 1, 0);
    } else if (GetState() == kMessages) {
        if (mMessages.empty()) {
            SetState(kShown);
            return;
        }
        // Last in, first shown: the introduction before the skills.
        const uint32_t key = mMessages.back();
        // Removed before the dialog opens, so an empty list tells OnDialogButton that this was the
        // last message.
        mMessages.pop_back();
        FEDialogOneButton(key, 1, 0);
    }
}

void FEDriverSkillsStateManager::OnDialogButton(int32_t button)
{
    (void)button;
    if (GetState() == kIntro) {
        SetState(kShown);
    } else if (GetState() == kMessages) {
        // Entering kMessages again from kMessages is what opens the next dialog.
        if (mMessages.empty())
            SwitchScreen(FEDriverSkills::kScreenId, kEntering, 1, 0);
        else
            SetStateAndEnter(kMessages);
    }
}

// Sends one bar to the movie. SetBarDelta carries the new level itself, not the difference: with
// stored level 0 and current level 3, kind 1 first sends SetBarLevel "0.000000", then SetBarDelta
// "3.000000" with the regular animation. An unchanged level sends the delta "0" and the instant
// animation. The table is indexed unchecked, so bar must be 0 to 9.
void FEDriverSkillsStateManager::SetBar(int32_t bar, bool delta, bool usePrevious)
{
    IDriverSkillsServices& services = DriverSkillsServices();
    if (gDriverSkillsScreen == nullptr || !services.HasCareer())
        return;
    const DriverSkillRow& row = kRows[bar];
    const int32_t level = services.SkillLevel(row.stat);
    const int32_t previous = services.StoredLevel(row.stat);
    char percent[64];
    // The product is truncated, so progress 0.755 is shown as 75.
    FEFormatStringN(percent, sizeof percent, services.Text(row.formatKey).c_str(),
                    int32_t(100.0f * services.Progress(row.stat)));
    percent[7] = '\0'; // at most seven characters
    char barText[16], levelText[32], maxText[16];
    std::snprintf(barText, sizeof barText, "%d", int(bar));
    std::snprintf(maxText, sizeof maxText, "%d", int(row.maximum));
    const bool changed = previous != level;
    if (delta && !changed)
        std::snprintf(levelText, sizeof levelText, "0");
    else
        std::snprintf(levelText, sizeof levelText, "%f", double(usePrevious ? previous : level));
    CallSkills(delta ? "SetBarDelta" : "SetBarLevel", {barText, levelText, maxText});
    CallSkills("SetBarText", {barText, percent});
    if (delta && changed) {
        CallSkills("PlayRegularAnim", {barText});
        // The flag lives on the screen, so several changed bars still play the tally sound once
        // per screen.
        if (!gDriverSkillsScreen->tallySoundPlayed) {
            gDriverSkillsScreen->tallySoundPlayed = true;
            services.PlaySound("MENU_DRIVER_SKILLS_TALLY");
        }
    } else {
        CallSkills("PlayInstantAnim", {barText});
    }
}

void FEDriverSkillsStateManager::OnEnterComplete()
{
    // The state leaves kEntering below, so a later enter notification in kShown does not send the
    // bars again.
    if (GetState() != kEntering)
        return;
    IDriverSkillsServices& services = DriverSkillsServices();
    FEScreenManager::Get().ready = true;
    SetState(kShown);
    services.PlaySound("SOUND_SCREEN_APPEAR");
    CallSkills("ClearDeltas", {});
    // Kind 1 gives every bar its old level before the first delta is sent, hence two full loops.
    // The rewards are refreshed after both, when the stored and current levels have been read.
    if (mKind == 1) {
        for (int32_t bar = 0; bar < kDriverSkillCount; ++bar)
            SetBar(bar, false, true);
        for (int32_t bar = 0; bar < kDriverSkillCount; ++bar)
            SetBar(bar, true, false);
        services.RefreshRewards();
        CallSkills("SetHelpContinue", {});
    } else {
        for (int32_t bar = 0; bar < kDriverSkillCount; ++bar)
            SetBar(bar, false, false);
        CallSkills("SetHelpBack", {});
    }
}

void FEDriverSkillsStateManager::OnPadButton4()
{
    if (GetState() == kShown)
        SetStateAndEnter(kIntro);
}

void FEDriverSkillsStateManager::OnPadButton3()
{
    if (GetState() != kShown || DriverSkillsServices().GameRunning())
        return;
    // The movie is faded back with its fade animation off while the messenger is up; OnChildExited
    // undoes both in the opposite order.
    CallSkills("FadeBack", {});
    CallSkills("DisableFadeAnimation", {});
    PushChildManager(CreateMessengerOverlayStateManager(0), kMessenger);
}

void FEDriverSkillsStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (GetState() != kMessenger)
        return;
    CallSkills("EnableFadeAnimation", {});
    CallSkills("FadeFront", {});
    SetState(kShown);
}

void FEDriverSkillsStateManager::OnPadBack()
{
    if (FEDialogScreenActive() != nullptr)
        return;
    if (GetState() == kIntro) {
        DriverSkillsServices().PlaySound("MENU_DRIVER_SKILLS_BACK");
        SetState(kShown);
        return;
    }
    // Back does not leave the tally; OnPadAccept ends it.
    if (mKind != 1)
        ExitToParent();
}

void FEDriverSkillsStateManager::OnPadAccept()
{
    if (mKind != 1)
        return;
    DriverSkillsServices().PlaySound("MENU_DRIVER_SKILLS_CONTINUE");
    ExitToParent();
}

} // namespace FE
