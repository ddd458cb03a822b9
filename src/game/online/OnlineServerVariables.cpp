/*
 * Keeps three lazily created singletons: the server's values, the payout of web cash and the
 * play-time telemetry, along with the replaceable front-end hooks they use. Answers from the two
 * retrievers all pass through OnlineServerVariables::Update, which stores the values and whether
 * they are valid. Before a save, the web cash step reads those stored values, credits the career
 * through the hooks and queues a zero for the server. Telemetry of every kind leaves through
 * SendTelemetryEvent, which turns table indices into codes. Create must come before Get gives
 * anything but null, and pointers taken earlier dangle after Destroy.
 */
#include "game/online/OnlineServerVariables.h"

#include "game/data/dal/DALManager.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "packages/vorn/telemetry/TelemetryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

// Statistic indices, used both as retriever keys and to look up a statistic's definition key and
// category flag when a value is written back. The first six belong to the player, the last two to
// the title.
constexpr int kSvSkillLevel = 5;
constexpr int kSvDisconnectPercentage = 67;
constexpr int kSvVirus = 7;
constexpr int kSvWebCash = 10;
constexpr int kSvRaceFinish = 3;
constexpr int kSvOnlineRankedWins = 0;
constexpr int kSvCommunityRaceDay = 8;
constexpr int kSvCashRewardSeed = 9;

OnlineServerVariables* gServerVariables = nullptr;
OnlineWebCash* gWebCash = nullptr;
Telemetry* gTelemetry = nullptr;
TelemetrySendObserver gTelemetryObserver = nullptr;

uint32_t SvSystemClock() { return uint32_t(std::time(nullptr)); }
Telemetry::Clock gTelemetryClock = &SvSystemClock;

OnlineFrontEndHooks gDefaultFrontEndHooks;
// Never null: Install puts the default hooks back when given null, so callers use Get() without a
// check.
OnlineFrontEndHooks* gFrontEndHooks = &gDefaultFrontEndHooks;

// The array reference accepts only literals of exactly four characters plus the terminator; any
// other length does not compile.
constexpr uint32_t SvCode(const char (&s)[5]) { return Vorn::TelemetryCode(s); }

// The position in this table is the category number callers pass, so reordering changes what is
// sent; SendRaceTelemetry, for one, relies on OPRF being at 10.
const uint32_t kSvCategories[kTelemetryCategories] = {
    SvCode("TIME"), SvCode("GAME"), SvCode("CARE"), SvCode("PURS"), SvCode("ACHI"), SvCode("CHET"), SvCode("PURC"),
    SvCode("AQUR"), SvCode("FEUI"), SvCode("WRLD"), SvCode("OPRF"), SvCode("OPTN"), SvCode("SELL")};

// Indexed by the event number in the same way: GAME is 0, and PPGN, PBLK and P2PC are 28 to 30.
const uint32_t kSvEvents[kTelemetryEvents] = {
    SvCode("GAME"), SvCode("BOSS"), SvCode("COMP"), SvCode("GOVR"), SvCode("PRCT"), SvCode("STRT"), SvCode("FINI"),
    SvCode("ENDS"), SvCode("EARN"), SvCode("CODE"), SvCode("PULC"), SvCode("CARS"), SvCode("PRT1"), SvCode("PRT2"),
    SvCode("AMP1"), SvCode("AMP2"), SvCode("VNL1"), SvCode("VNL2"), SvCode("SKUD"), SvCode("INVT"), SvCode("FNDM"),
    SvCode("PHOT"), SvCode("MESS"), SvCode("NEWS"), SvCode("BRKR"), SvCode("HIDE"), SvCode("COLL"), SvCode("SHCT"),
    SvCode("PPGN"), SvCode("PBLK"), SvCode("P2PC"), SvCode("CNTR"), SvCode("RSTR"), SvCode("ASVE"), SvCode("CAMR"),
    SvCode("TRAN"), SvCode("HINT"), SvCode("UNIT"), SvCode("RVMR"), SvCode("MMAP"), SvCode("SPED"), SvCode("LDRB"),
    SvCode("GAUG"), SvCode("AMUS"), SvCode("ASPC"), SvCode("ASFX"), SvCode("AEFX"), SvCode("AEMD"), SvCode("AHMS"),
    SvCode("AQLT"), SvCode("VPCR"), SvCode("VPCS"), SvCode("VPCD"), SvCode("VPCH"), SvCode("VPCW"), SvCode("VPCA"),
    SvCode("VBRT"), SvCode("VIBR"), SvCode("VTXF"), SvCode("VVSY"), SvCode("WLOD"), SvCode("VWFX"), SvCode("CLOD"),
    SvCode("VCFX"), SvCode("VSMK"), SvCode("CUST"), SvCode("STA0"), SvCode("STA1"), SvCode("STA2"), SvCode("END1"),
    SvCode("END2"), SvCode("PROM")};

int SvClamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

// ---- the front end's hooks ----

void OnlineFrontEndHooks::FormatLocalized(char* out, size_t size, uint32_t key, int32_t value)
{
    (void)value;
    if (out == nullptr || size == 0)
        return;
    const char* text = Seam<IFrontEnd>::Get().GetString(key);
    // The string goes through "%s" so that a percent sign in it is not taken as a format; a
    // missing string gives empty text.
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}
void OnlineFrontEndHooks::PostChyron(const char* text, int32_t kind) { (void)text, (void)kind; }
void OnlineFrontEndHooks::AddCareerCash(int32_t amount) { DALManager::Get().AddInt(OnlineWebCash::kCareerCashValue, amount); }
const char* OnlineFrontEndHooks::LanguageCode() { return "UNKNOWN"; }
void OnlineFrontEndHooks::WideToNarrow(const char32_t* wide, size_t count, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    size_t n = 0;
    // The n + 1 < size test keeps one byte for the terminator: with size 4, "ABCD" becomes "ABC".
    // Each character yields one byte, and those from 256 up become a question mark.
    for (size_t i = 0; i < count && n + 1 < size && wide[i] != 0; ++i)
        out[n++] = wide[i] < 256 ? char(uint8_t(wide[i])) : '?';
    out[n] = '\0';
}
OnlineFrontEndHooks& OnlineFrontEndHooks::Get() { return *gFrontEndHooks; }
// The hooks are not owned here, so an installed object must outlive its use or be replaced first.
void OnlineFrontEndHooks::Install(OnlineFrontEndHooks* hooks) { gFrontEndHooks = hooks != nullptr ? hooks : &gDefaultFrontEndHooks; }

// ---- server variables ----

OnlineServerVariables::OnlineServerVariables()
{
    // The listeners need their owner and retriever before Init hands them out, because an answer
    // dereferences both at once.
    mUserAnswer.owner = this;
    mUserAnswer.retriever = &mUser;
    mGlobalAnswer.owner = this;
    mGlobalAnswer.retriever = &mGlobal;
    mUser.SetOwnerCount(1);
    // The 6 and the 2 below match the number of keys AddKeys sets on each retriever; a new key
    // needs its count raised too.
    mUser.Init(6, &mUserAnswer, 1, nullptr, 1);
    const uint64_t global = kGlobalOwner;
    mGlobal.SetOwnerCount(1);
    mGlobal.Init(2, &mGlobalAnswer, 1, &global, kGlobalOwnerType);
    AddKeys();
    // Fills the fields from the still unanswered retrievers and marks both sets invalid, so
    // readers have values before the first answer.
    Update(mGlobal, false);
    Update(mUser, false);
}

void OnlineServerVariables::AddKeys()
{
    for (int index : {kSvSkillLevel, kSvDisconnectPercentage, kSvVirus, kSvWebCash, kSvRaceFinish, kSvOnlineRankedWins})
        mUser.SetKey(index);
    for (int index : {kSvCommunityRaceDay, kSvCashRewardSeed})
        mGlobal.SetKey(index);
}

OnlineServerVariables* OnlineServerVariables::Create()
{
    if (gServerVariables == nullptr)
        gServerVariables = new OnlineServerVariables();
    return gServerVariables;
}

void OnlineServerVariables::Destroy()
{
    delete gServerVariables;
    gServerVariables = nullptr;
}

OnlineServerVariables* OnlineServerVariables::Get() { return gServerVariables; }

// The valid flags are not cleared here; the earlier values stay in use until an answer reaches
// Update.
void OnlineServerVariables::Refresh(bool allowOffline)
{
    mUser.SetAllowOffline(allowOffline);
    mGlobal.SetAllowOffline(allowOffline);
    mUser.Request();
    mGlobal.Request();
}

void OnlineServerVariables::Update(const RVarRetriever& retriever, bool valid)
{
    // One function serves both retrievers, and the first owner's id tells them apart. A failed
    // answer also overwrites the values; only the flag shows the difference.
    if (retriever.OwnerId(0) == kGlobalOwner) {
        mCommunityRaceDay = int32_t(retriever.GetValue(0, kSvCommunityRaceDay));
        mCashRewardSeed = int32_t(retriever.GetValue(0, kSvCashRewardSeed));
        mGlobalValid = valid;
        return;
    }
    mSkillLevel = int32_t(retriever.GetValue(0, kSvSkillLevel));
    mDisconnectPercentage = retriever.GetValue(0, kSvDisconnectPercentage);
    mVirus = int32_t(retriever.GetValue(0, kSvVirus));
    mWebCash = retriever.GetValue(0, kSvWebCash);
    mRaceFinishes = int32_t(retriever.GetValue(0, kSvRaceFinish));
    mOnlineRankedWins = int32_t(retriever.GetValue(0, kSvOnlineRankedWins));
    mUserValid = valid;
}

// ---- web cash ----

OnlineWebCash* OnlineWebCash::Create()
{
    if (gWebCash == nullptr)
        gWebCash = new OnlineWebCash();
    return gWebCash;
}

void OnlineWebCash::Destroy()
{
    delete gWebCash;
    gWebCash = nullptr;
}

OnlineWebCash* OnlineWebCash::Get() { return gWebCash; }

void OnlineWebCash::BeforeSave()
{
    // Cleared before any early return, so LastPaid() speaks of the latest save only.
    mLastPaid = 0;
    OnlineServerVariables* variables = OnlineServerVariables::Get();
    if (!IsOnlineLoggedIn() || variables == nullptr || !variables->UserValuesValid() ||
        !variables->GlobalValuesValid())
        return;
    const float cash = variables->WebCash();
    // A value that is not a number, or beyond what the career can hold, pays nothing.
    if (!std::isfinite(cash) || cash < 1.0f || cash > 2147483520.0f)
        return;
    // The fraction is dropped, not carried over: 250.75 pays 250 and the stored value then becomes
    // 0.
    const int32_t amount = int32_t(cash);
    char text[128];
    OnlineFrontEndHooks& hooks = OnlineFrontEndHooks::Get();
    hooks.FormatLocalized(text, sizeof text, kNoticeKey, amount);
    hooks.PostChyron(text, kChyronKind);
    hooks.AddCareerCash(amount);
    mLastPaid = amount;
    // Zeroing the local copy keeps a second save from paying the same amount again before a new
    // answer arrives.
    variables->SetWebCash(0.0f);
    RVarStatsBuffer::Add(GetStatDefinitionKey(kSvWebCash), 0.0f, nullptr, 0, 0, 1, GetStatCategoryFlag(kSvWebCash),
                         "%s", "");
    RVarStatsBuffer::Flush(nullptr);
}

// ---- telemetry ----

uint32_t TelemetryCategoryCode(int index) { return index >= 0 && index < kTelemetryCategories ? kSvCategories[index] : 0; }
uint32_t TelemetryEventCode(int index) { return index >= 0 && index < kTelemetryEvents ? kSvEvents[index] : 0; }

void SetTelemetrySendObserver(TelemetrySendObserver observer) { gTelemetryObserver = observer; }

void SendTelemetryEvent(int category, int event, const char* format, ...)
{
    char text[Vorn::TelemetryManager::kTextBufferSize] = {};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    // Covers a null format as well as one that formats to nothing, since the buffer starts zeroed.
    if (text[0] == '\0')
        std::snprintf(text, sizeof text, "-");
    const uint32_t categoryCode = TelemetryCategoryCode(category);
    const uint32_t eventCode = TelemetryEventCode(event);
    // The observer is called even when no manager exists. The text lives on this stack frame, so
    // an observer that keeps it must copy it.
    if (gTelemetryObserver != nullptr)
        gTelemetryObserver(categoryCode, eventCode, text);
    if (Vorn::TelemetryManager* manager = Vorn::TelemetryManager::Get())
        manager->Send(categoryCode, eventCode, text);
}

void Telemetry::SetClock(Clock clock) { gTelemetryClock = clock != nullptr ? clock : &SvSystemClock; }

// Both times come from a single clock reading, which relies on mStartTime being declared first. A
// clock set after Create does not change the start time.
Telemetry::Telemetry() : mStartTime(gTelemetryClock()), mLastSaveTime(mStartTime) {}

Telemetry* Telemetry::Create()
{
    if (gTelemetry == nullptr)
        gTelemetry = new Telemetry();
    return gTelemetry;
}

void Telemetry::Destroy()
{
    delete gTelemetry;
    gTelemetry = nullptr;
}

Telemetry* Telemetry::Get() { return gTelemetry; }

void Telemetry::BeforeSave()
{
    const uint32_t now = gTelemetryClock();
    // Counts from the previous save, or from creation for the first one: a start at 1000 and saves
    // at 1060 and 1100 report 60, then 40.
    const uint32_t elapsed = now - mLastSaveTime;
    mLastSaveTime = now;
    SendTelemetryEvent(0, 0, "%08X~%06X", mStartTime, elapsed);
}

// Derives a percentage and two averages from the race statistics and sends them in two or three
// events. The clamps bound the field widths so that the texts fit the telemetry buffer: the PBLK
// text is at most 1+4+4+3 characters plus three separators, 15 in all.
void SendRaceTelemetry(const RaceTelemetryFigures& f)
{
    constexpr int kOprf = 10, kPpgn = 28, kPblk = 29, kP2pc = 30;
    const int a = SvClamp(f.roomValue, 0, 9);
    // Widened to 64 bits so the quotients are clamped before they are narrowed to int.
    const int64_t s2 = f.stats[2], s3 = f.stats[3], s4 = f.stats[4], s5 = f.stats[5];
    // s2 as a percentage of s4, rounded down: 3 of 8 gives 37. A zero or negative s4 gives 0
    // instead of a division by zero.
    const int p = s4 > 0 ? int(std::clamp<int64_t>(int64_t(double(s2) * 100.0 / double(s4)), 0, 999)) : 0;
    // Integer averages truncate toward zero, so -7 over 2 gives -3. The floor of -99 keeps the
    // sign within three characters.
    const int q = s4 > 0 ? int(std::clamp<int64_t>(s5 / s4, -99, 999)) : 0;
    const int r = s2 > 0 ? int(std::clamp<int64_t>(s3 / s2, -99, 999)) : 0;
    const int n2 = SvClamp(f.stats[2], 0, 9999);
    const int n6 = SvClamp(f.stats[6], 0, 9999);
    const int n7 = SvClamp(f.stats[7], 0, 9999);
    // Skipped when the percentage truncates to 0, which also happens with a positive s2: 1 of 200
    // is 0.5 and sends no PPGN event.
    if (p > 0)
        SendTelemetryEvent(kOprf, kPpgn, "%d~%d~%d~%d", a, n2, q, r);
    SendTelemetryEvent(kOprf, kPblk, "%d~%d~%d~%d", a, n6, n7, q);
    SendTelemetryEvent(kOprf, kP2pc, "%d~%d~%d~%d~%d", a, f.remotePlayers, f.directPlayers, p, n2);
}
