// The loading monitor shows the screen of the loading request with the highest priority.
#include "game/engine/services/AttribServices.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/public/IFrontEnd.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Attrib;
using attribtest::Def;
using attribtest::Key;

namespace {

struct Shown {
    uint32_t key;
    int p0, p1;
};

// Stands in for the front end the monitor draws on. Each call adds one entry, so the size of the
// list tells whether an update asked for a screen again, not just which one is up.
struct RecordingFrontEnd : IFrontEnd {
    bool ShowLoadingScreen(uint32_t key, int32_t p0, int32_t p1) override
    {
        shown.push_back({key, p0, p1});
        return true;
    }
    std::vector<Shown> shown;
};

// A request whose answers the test sets by hand. A screen key of 0 means it is not loading. The
// key is public so that a test can end the loading between two updates without destroying the
// request.
class ScreenRequest : public LoadingMonitor::IRequest {
public:
    ScreenRequest(const char* name, uint32_t screen, int p0 = 0, int p1 = 0)
        : mScreen(screen), mName(name), mP0(p0), mP1(p1)
    {
    }
    uint32_t IsLoading() override { return mScreen; }
    const char* GetName() const override { return mName; }
    int32_t GetParameter(int index) const override { return index == 0 ? mP0 : mP1; }
    uint32_t mScreen;

private:
    const char* mName;
    int mP0, mP1;
};

// The fixture builds a small database of loading screens with known priorities and puts the
// recording front end behind the monitor. A test then creates requests, calls Update and reads
// what was recorded.
class LoadingScreenChoice : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        Seam<IFrontEnd>::Install(&mFrontEnd);
        MakeDatabase();
        // The screens below are filed under a class made from this name, so the monitor's constant
        // has to be the same key for its lookups to reach them.
        EXPECT_EQ(kLoadingScreenClass, Key("loadingscreen"));
        Class* screens = MakeClass("loadingscreen", {Def("Priority", "int32_t", 0, 4, 0)}, 0);
        struct {
            const char* name;
            int32_t priority;
        } made[] = {{"five_a", 5}, {"five_b", 5}, {"six", 6}, {"two", 2}};
        for (const auto& m : made) {
            // The attribute is added before its pointer is asked for, because the four bytes of
            // the priority are copied straight into its storage.
            Collection* c = Collection::CreateDynamic(screens, nullptr, Key(m.name), 1);
            EXPECT_TRUE(c->Add(Key("Priority"), 1));
            std::memcpy(c->GetAttributePointer(Key("Priority"), 0), &m.priority, 4);
            mScreens.push_back(c);
        }
        mScreens.push_back(Collection::CreateDynamic(screens, nullptr, Key("plain"), 0)); // no "Priority"
    }
    void TearDown() override
    {
        // The monitor is used through static calls, so a screen left on would carry over into the
        // next test. It is turned off while the front end is still installed.
        LoadingMonitor::UpdateOff();
        Seam<IFrontEnd>::Install(nullptr);
        for (Collection* c : mScreens)
            c->Release();
        AttribFixture::TearDown();
    }
    RecordingFrontEnd mFrontEnd;
    std::vector<Collection*> mScreens;
};

} // namespace

TEST_F(LoadingScreenChoice, PrioritiesComeFromTheScreensAndMissingOnesReadZero)
{
    struct Case {
        const char* name;
        int32_t priority;
    } cases[] = {{"five_a", 5}, {"six", 6}, {"two", 2}, {"plain", 0}, {"nosuchscreen", 0}};
    // A screen without the attribute and a key with no screen at all both read 0.
    for (const Case& c : cases)
        EXPECT_EQ(LoadingMonitor::GetScreenPriority(Key(c.name)), c.priority) << c.name;
}

TEST_F(LoadingScreenChoice, NothingIsShownWhileNoRequestIsLoading)
{
    ScreenRequest idle("idle", 0);
    LoadingMonitor::Update();
    EXPECT_TRUE(mFrontEnd.shown.empty());
    EXPECT_FALSE(LoadingMonitor::IsOn());
}

TEST_F(LoadingScreenChoice, TiesKeepTheEarlierRequestAndTheShownScreen)
{
    // Both screens have priority 5, so only the order of the requests can decide, and the
    // parameters 1 and 2 show whose call it was.
    ScreenRequest first("first", Key("five_a"), 1, 2);
    ScreenRequest second("second", Key("five_b"), 3, 4);
    LoadingMonitor::Update();
    ASSERT_EQ(mFrontEnd.shown.size(), 1u);
    EXPECT_EQ(mFrontEnd.shown[0].key, Key("five_a"));
    EXPECT_EQ(mFrontEnd.shown[0].p0, 1);
    EXPECT_EQ(mFrontEnd.shown[0].p1, 2);
    EXPECT_EQ(LoadingMonitor::CurrentScreen(), Key("five_a"));

    // Another priority-5 screen does not replace the shown one; a priority-6 one does.
    first.mScreen = 0;
    // Only the second request is loading now. Its 5 does not exceed the 5 of the shown screen, so
    // nothing new is recorded.
    LoadingMonitor::Update();
    EXPECT_EQ(mFrontEnd.shown.size(), 1u);
    ScreenRequest better("better", Key("six"));
    LoadingMonitor::Update();
    ASSERT_EQ(mFrontEnd.shown.size(), 2u);
    EXPECT_EQ(mFrontEnd.shown[1].key, Key("six"));
    EXPECT_EQ(LoadingMonitor::CurrentScreen(), Key("six"));
    // The best request is the one already shown, so a repeated update makes no further call.
    LoadingMonitor::Update();
    EXPECT_EQ(mFrontEnd.shown.size(), 2u);
}

TEST_F(LoadingScreenChoice, TheHighestPriorityWinsWhateverItsPlaceInTheList)
{
    // The priorities in list order are 2, 0, 6 and 5. The winner is neither first nor last, so
    // picking either end would fail.
    ScreenRequest low("low", Key("two"));
    ScreenRequest none("none", Key("plain"));
    ScreenRequest high("high", Key("six"), 7, 8);
    ScreenRequest mid("mid", Key("five_a"));
    LoadingMonitor::Update();
    ASSERT_EQ(mFrontEnd.shown.size(), 1u);
    EXPECT_EQ(mFrontEnd.shown[0].key, Key("six"));
    EXPECT_EQ(mFrontEnd.shown[0].p0, 7);
}

TEST_F(LoadingScreenChoice, TheListHoldsTwentyRequests)
{
    std::vector<std::unique_ptr<ScreenRequest>> many;
    for (uint32_t i = 0; i < LoadingMonitor::kMaxRequests; ++i)
        many.push_back(std::make_unique<ScreenRequest>("r", 0));
    EXPECT_EQ(LoadingMonitor::RequestCount(), LoadingMonitor::kMaxRequests);
    // This request would win with priority 6 if it were listed. The update that shows nothing
    // proves that the full list left it out.
    ScreenRequest extra("extra", Key("six"));
    EXPECT_FALSE(extra.IsListed());
    EXPECT_EQ(LoadingMonitor::RequestCount(), LoadingMonitor::kMaxRequests);
    LoadingMonitor::Update();
    EXPECT_TRUE(mFrontEnd.shown.empty());
    // Destroying the requests takes them off the list.
    many.clear();
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
}
