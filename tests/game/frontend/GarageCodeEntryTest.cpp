// Bonus codes: the table by hash, one use per code, the rewards, the items they unlock, and the
// code-entry flow's states and dialogs, against a recording stand-in for the database, the cash,
// the car creation, telemetry and the auto-save.
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECodeEntry.h"
#include "tests/game/frontend/FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The table's code texts as players type them (the program keeps only their hashes).
constexpr const char* kCashCode = "NIGHTCASH";       // id 0: 10000
constexpr const char* kBigCashCode = "FULLTANK";     // id 5: 15000
constexpr const char* kCarCode = "REDLINEGIFT";      // id 4: a car
constexpr const char* kExcludedCode = "SILENTNIGHT"; // id 23: never accepted here
constexpr const char* kVinylCode = "GHOSTVINYL";     // id 22: an item

// Records what redeeming a code asks for and also plays the database: MarkCodeUsed writes to the
// same set that ReadUsedCodes returns, so a code accepted once is found used at the next read.
// Tests steer the outcome through used, carHandle and loggedIn.
class CodeEntryServices : public ICodeEntryServices {
public:
    bool ReadUsedCodes(std::vector<int32_t>* ids) override
    {
        // Counting the reads lets a test tell an answer given from the cache from one that went to
        // the store.
        ++reads;
        ids->assign(used.begin(), used.end());
        ids->push_back(99); // ids outside the table are ignored
        return true;
    }
    void MarkCodeUsed(uint32_t id) override { used.insert(static_cast<int32_t>(id)); }
    void AddCash(int32_t amount) override { cash += amount; }
    // The handle stays 0 unless a test sets it, and 0 stands for a car that could not be made, so
    // a car code is rejected by default.
    int32_t CreateRewardCar(uint32_t key) override
    {
        carKeys.push_back(key);
        return carHandle;
    }
    void SendTelemetry(const char* text) override { telemetry.push_back(text); }
    void PostAutoSave() override { ++autoSaves; }
    bool IsOnlineLoggedIn() override { return loggedIn; }

    std::set<int32_t> used;
    int reads = 0;
    int32_t cash = 0;
    std::vector<uint32_t> carKeys;
    int32_t carHandle = 0;
    std::vector<std::string> telemetry;
    int autoSaves = 0;
    bool loggedIn = false;
};

class GarageCodeEntry : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // Install hands back the services that were there before, and TearDown puts them back. The
        // cache is cleared after the switch, so ids read from the earlier services are not taken
        // for this test's.
        previous = Seam<ICodeEntryServices>::Install(&services);
        FECodeEntry::ResetCache();
    }
    void TearDown() override
    {
        // The manager goes first, so a flow that is still open ends while this fixture's services
        // are installed. Clearing the cache afterwards keeps codes used here from looking used in
        // the next test.
        FEManager::Destroy();
        Seam<ICodeEntryServices>::Install(previous);
        FECodeEntry::ResetCache();
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
    // The flow is handed to the root manager and is not deleted here. Once it has closed, Get()
    // returns null and the pointer returned here must not be used again, so a test opens a new
    // flow instead.
    FE::FECodeEntryStateManager* Open(int32_t kind)
    {
        auto* flow = new FE::FECodeEntryStateManager(kind);
        Root().PushChildManager(flow, 0);
        Frames(Root(), 4);
        return flow;
    }

    CodeEntryServices services;
    ICodeEntryServices* previous = nullptr;
};

} // namespace

TEST_F(GarageCodeEntry, TheSameValidCodeTwiceRewardsOnceThenReportsItUsed)
{
    const int index = FECodeEntry::FindEntry(kCashCode);
    ASSERT_GE(index, 0);
    EXPECT_EQ(FECodeEntry::Entry(index)->codeId, 0u);
    EXPECT_EQ(FECodeEntry::ApplyEntry(index), FECodeEntry::kStateAccepted);
    EXPECT_EQ(services.cash, 10000);
    EXPECT_EQ(services.used, std::set<int32_t>{0});
    // The telemetry text is the code's id followed by "~", so id 0 sends "0~".
    EXPECT_EQ(services.telemetry, std::vector<std::string>{"0~"});
    EXPECT_EQ(services.autoSaves, 1);
    EXPECT_EQ(FECodeEntry::ApplyEntry(index), FECodeEntry::kStateUsed);
    EXPECT_EQ(services.cash, 10000);
    EXPECT_EQ(services.telemetry.size(), 1u);
    EXPECT_EQ(services.autoSaves, 1);
    EXPECT_TRUE(FECodeEntry::IsCodeUsed(0));
    EXPECT_FALSE(FECodeEntry::IsCodeUsed(1));
    EXPECT_FALSE(FECodeEntry::IsCodeUsed(34));
    // The cache is read once until a code is used.
    const int reads = services.reads;
    // The count was taken after the checks above had filled the cache, so another read could come
    // only from these two calls.
    FECodeEntry::IsCodeUsed(2);
    FECodeEntry::IsCodeUsed(3);
    EXPECT_EQ(services.reads, reads);

    const int big = FECodeEntry::FindEntry(kBigCashCode);
    EXPECT_EQ(FECodeEntry::ApplyEntry(big), FECodeEntry::kStateAccepted);
    // The first code's 10000 plus this one's 15000; the refused second use of the first code added
    // nothing.
    EXPECT_EQ(services.cash, 25000);
    // An index that names no usable entry, such as -1, gets the same answer as a failed reward,
    // not a crash or a payment.
    EXPECT_EQ(FECodeEntry::ApplyEntry(-1), FECodeEntry::kStateRejected);
    EXPECT_EQ(FECodeEntry::ApplyEntry(34), FECodeEntry::kStateRejected);
}

TEST_F(GarageCodeEntry, ACarThatCannotBeMadeRejectsTheCodeAndLeavesItUnused)
{
    const int index = FECodeEntry::FindEntry(kCarCode);
    ASSERT_GE(index, 0);
    services.carHandle = 0;
    EXPECT_EQ(FECodeEntry::ApplyEntry(index), FECodeEntry::kStateRejected);
    // The car has to exist before the code is marked used, or a failed creation would cost the
    // player the code. Telemetry and the auto-save also wait for success.
    EXPECT_TRUE(services.used.empty());
    EXPECT_TRUE(services.telemetry.empty());
    EXPECT_EQ(services.autoSaves, 0);
    EXPECT_FALSE(FECodeEntry::IsCodeUsed(4));
    // Once the car can be made the same code works.
    services.carHandle = 812;
    EXPECT_EQ(FECodeEntry::ApplyEntry(index), FECodeEntry::kStateAccepted);
    // Looks at the last key asked for, so a request recorded during the failed try does not
    // matter.
    EXPECT_EQ(services.carKeys.back(), Attrib::StringToKey("code_reward_car"));
    EXPECT_TRUE(FECodeEntry::IsCodeUsed(4));
}

TEST_F(GarageCodeEntry, ItemsUnlockByTheirCodeAndThreeCarsNever)
{
    // There are three answers: -1 for a key the table does not know, 0 included, 0 for an item
    // that is known but locked, and 1 for an unlocked one. The three cars below give 0, not -1.
    EXPECT_EQ(FECodeEntry::IsItemUnlocked(0), -1);
    EXPECT_EQ(FECodeEntry::IsItemUnlocked(0x12345), -1);
    for (const char* car : {"diecast_vanguardconcept", "diecast_nakora", "diecast_portena901turbo"})
        EXPECT_EQ(FECodeEntry::IsItemUnlocked(Attrib::StringToKey(car)), 0) << car;
    const FECodeEntry::CodeRecord* vinyl = FECodeEntry::Entry(FECodeEntry::FindEntry(kVinylCode));
    ASSERT_NE(vinyl, nullptr);
    ASSERT_NE(vinyl->itemKey, 0u);
    EXPECT_EQ(FECodeEntry::IsItemUnlocked(vinyl->itemKey), 0);
    // This writes to the store behind the cache's back. Without the reset below, the answer would
    // still come from the ids read earlier and stay 0.
    services.used.insert(22);
    FECodeEntry::ResetCache();
    EXPECT_EQ(FECodeEntry::IsItemUnlocked(vinyl->itemKey), 1);
    EXPECT_TRUE(FECodeEntry::IsCodeUsed(22));
}

TEST_F(GarageCodeEntry, TheFlowShowsOneDialogPerResultAndClosesOnEmptyText)
{
    FE::FECodeEntryStateManager* flow = Open(0);
    ASSERT_EQ(FE::FECodeEntryStateManager::Get(), flow);
    EXPECT_EQ(flow->GetState(), FE::FECodeEntryStateManager::kStateTyping);
    EXPECT_TRUE(FE::FEKeyboard::Get().IsActive());
    EXPECT_EQ(FE::FEKeyboard::Get().MaxLength(), 27);

    // The order of the cases counts: the second kCashCode is reported used only because the first
    // one was accepted.
    struct Case {
        const char* text;
        int32_t state;
    } cases[] = {
        {kCashCode, FE::FECodeEntryStateManager::kStateAccepted},
        {kCashCode, FE::FECodeEntryStateManager::kStateUsed},
        {"nightcash", FE::FECodeEntryStateManager::kStateNotAccepted}, // letter case matters
        {kExcludedCode, FE::FECodeEntryStateManager::kStateNotAccepted},
        {"NO SUCH CODE", FE::FECodeEntryStateManager::kStateNotAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        flow->Submit(c.text);
        EXPECT_EQ(flow->GetState(), c.state);
        EXPECT_STREQ(flow->GetEnteredText(), c.text);
        EXPECT_NE(FEDialogScreenActive(), nullptr);
        EXPECT_EQ(FEDialogCallerValue(), 1);
        // An accepted code ends the flow, so this branch opens a new one for the remaining cases
        // and skips the return to typing. The other results keep the same flow.
        if (c.state == FE::FECodeEntryStateManager::kStateAccepted) {
            // Accepted: the answer ends the flow with exit code 0.
            EXPECT_EQ(services.cash, 10000);
            flow->OnDialogButton(0);
            Frames(Root(), 6);
            EXPECT_EQ(FE::FECodeEntryStateManager::Get(), nullptr);
            flow = Open(0);
            continue;
        }
        // Not accepted or used: back to typing.
        flow->OnDialogButton(0);
        Frames(Root(), 6);
        EXPECT_EQ(flow->GetState(), FE::FECodeEntryStateManager::kStateTyping);
    }
    // Of the five texts only the first paid out, so cash is still 10000 and id 0 is the only one
    // marked.
    EXPECT_EQ(services.cash, 10000);
    EXPECT_EQ(services.used, std::set<int32_t>{0});

    // An empty text from the keyboard closes the flow with exit code 1.
    flow->OnKeyboardDone(true, u"");
    // Read before the frames run, because after them the flow is gone and the pointer is no longer
    // valid.
    EXPECT_EQ(flow->GetExitCode(), 1);
    Frames(Root(), 6);
    EXPECT_EQ(FE::FECodeEntryStateManager::Get(), nullptr);
    // The keyboard the flow opened closed with it, so the next screen's back button is its own.
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
}

TEST_F(GarageCodeEntry, AnOnlineCodeIsLeftToTheParentAndNeedsALogin)
{
    services.loggedIn = false;
    // Built by hand because Open runs four frames, after which a flow that ends itself may be gone
    // before its exit code can be read. Kind 1 without a login sets exit code 2 as soon as it is
    // pushed.
    auto* lone = new FE::FECodeEntryStateManager(1);
    Root().PushChildManager(lone, 0);
    ASSERT_EQ(FE::FECodeEntryStateManager::Get(), lone);
    EXPECT_EQ(lone->GetExitCode(), 2);
    Frames(Root(), 6);
    EXPECT_EQ(FE::FECodeEntryStateManager::Get(), nullptr);

    services.loggedIn = true;
    FE::FECodeEntryStateManager* flow = Open(1);
    EXPECT_EQ(flow->GetState(), FE::FECodeEntryStateManager::kStateTyping);
    // The same text pays 10000 in a flow of kind 0. Here cash stays 0 and no id is marked, since
    // redeeming is not this flow's job.
    flow->Submit(kCashCode);
    EXPECT_EQ(services.cash, 0);
    EXPECT_TRUE(services.used.empty());
}
