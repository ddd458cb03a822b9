// The loading monitor shows the screen of the loading request with the highest priority.
#include "game/core/attrib/LoadingMonitor.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

using namespace Attrib;
using attribtest::Def;
using attribtest::Key;

namespace {

// Drives the loading monitor with fake requests and records each screen it shows. A Request adds
// itself to the monitor's list when built and removes itself when destroyed, so the scope of a
// local decides how long it competes. Update reports a change of screen through a callback that
// appends to gShown, from which the tests read how many screens were shown, in which order and for
// which request. The fixture supplies the screens as collections with priorities 5, 5, 6 and 2,
// and one without a priority.
struct Shown {
    uint32_t key;
    std::string name;
    int p0, p1;
};
std::vector<Shown> gShown;

class Request : public LoadingMonitor::IRequest {
public:
    Request(const char* name, uint32_t screen, int p0 = 0, int p1 = 0) : mScreen(screen), mName(name), mP0(p0), mP1(p1)
    {
        LoadingMonitor::AddRequest(this);
    }
    // Also runs for a request the full list turned away, such as "extra" in the twenty-request
    // test.
    ~Request() override { LoadingMonitor::RemoveRequest(this); }
    // A screen key of 0 means that nothing is loading.
    uint32_t IsLoading() override { return mScreen; }
    const char* GetName() override { return mName; }
    int GetParameter(int index) override { return index == 0 ? mP0 : mP1; }
    // Public so that a test can change or end the loading while the request keeps its place in the
    // list.
    uint32_t mScreen;

private:
    const char* mName;
    int mP0, mP1;
};

class LoadingMonitorTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        gShown.clear();
        LoadingMonitor::SetShowScreen([](uint32_t key, const char* name, int p0, int p1) {
            // A null name is stored as "", since a std::string must not be built from null.
            gShown.push_back({key, name ? name : "", p0, p1});
        });
        // Comes before MakeClass, which adds its class to the current database.
        MakeDatabase();
        EXPECT_EQ(LoadingMonitor::kLoadingScreenClassKey, Key("loadingscreen"));
        Class* screens = MakeClass("loadingscreen", {Def("Priority", "int32_t", 0, 4, 0)}, 0);
        struct {
            const char* name;
            int32_t priority;
        } made[] = {{"five_a", 5}, {"five_b", 5}, {"six", 6}, {"two", 2}};
        for (const auto& m : made) {
            Collection* c = Collection::CreateDynamic(screens, nullptr, Key(m.name), 1);
            // The attribute is added to each collection separately, which is what lets "plain" go
            // without it.
            EXPECT_TRUE(c->Add(Key("Priority"), 1));
            std::memcpy(c->GetAttributePointer(Key("Priority"), 0), &m.priority, 4);
            mScreens.push_back(c);
        }
        mScreens.push_back(Collection::CreateDynamic(screens, nullptr, Key("plain"), 0)); // no "Priority"
    }
    // The monitor is switched off while the screens still exist. They are released before the base
    // TearDown, which reports a failure for collections still referenced.
    void TearDown() override
    {
        LoadingMonitor::UpdateOff();
        LoadingMonitor::SetShowScreen(nullptr);
        for (Collection* c : mScreens)
            c->Release();
        AttribFixture::TearDown();
    }
    std::vector<Collection*> mScreens;
};

TEST_F(LoadingMonitorTest, PrioritiesComeFromTheScreensAndMissingOnesReadZero)
{
    struct Case {
        const char* name;
        int32_t priority;
    } cases[] = {{"five_a", 5}, {"six", 6}, {"two", 2}, {"plain", 0}, {"nosuchscreen", 0}};
    // "plain" exists but lacks the attribute, while "nosuchscreen" has no collection at all; both
    // read 0.
    for (const Case& c : cases)
        EXPECT_EQ(LoadingMonitor::GetScreenPriority(Key(c.name)), c.priority) << c.name;
}

TEST_F(LoadingMonitorTest, NothingIsShownWhileNoRequestIsLoading)
{
    Request idle("idle", 0);
    LoadingMonitor::Update();
    EXPECT_TRUE(gShown.empty());
    EXPECT_FALSE(LoadingMonitor::IsOn());
}

TEST_F(LoadingMonitorTest, TiesKeepTheEarlierRequestAndTheShownScreen)
{
    Request first("first", Key("five_a"), 1, 2);
    Request second("second", Key("five_b"), 3, 4);
    LoadingMonitor::Update();
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].key, Key("five_a"));
    EXPECT_EQ(gShown[0].name, "first");
    EXPECT_EQ(gShown[0].p0, 1);
    EXPECT_EQ(gShown[0].p1, 2);
    EXPECT_TRUE(LoadingMonitor::IsOn());
    EXPECT_EQ(LoadingMonitor::GetCurrentScreen().GetCollectionKey(), Key("five_a"));

    // Another priority-5 screen does not replace the shown one; a priority-6 one does.
    first.mScreen = 0;
    // Now only "second" is loading. Its five_b has priority 5, equal to the shown five_a, so the
    // count stays at 1.
    LoadingMonitor::Update();
    EXPECT_EQ(gShown.size(), 1u);
    Request better("better", Key("six"));
    LoadingMonitor::Update();
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[1].key, Key("six"));
    EXPECT_EQ(LoadingMonitor::GetCurrentScreen().GetCollectionKey(), Key("six"));
    LoadingMonitor::Update();
    EXPECT_EQ(gShown.size(), 2u);
}

// The priorities in list order are 2, 0, 6, 5, so taking the first or the last request would fail.
TEST_F(LoadingMonitorTest, TheHighestPriorityWinsWhateverItsPlaceInTheList)
{
    Request low("low", Key("two"));
    Request none("none", Key("plain"));
    Request high("high", Key("six"));
    Request mid("mid", Key("five_a"));
    LoadingMonitor::Update();
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].name, "high");
}

TEST_F(LoadingMonitorTest, TheListHoldsTwentyRequests)
{
    // Requests are registered by address, so they are held by pointer: growth of the vector must
    // not move them.
    std::vector<std::unique_ptr<Request>> many;
    for (int i = 0; i < LoadingMonitor::kMaxRequests; ++i)
        many.push_back(std::make_unique<Request>("r", 0));
    EXPECT_EQ(LoadingMonitor::GetNumRequests(), LoadingMonitor::kMaxRequests);
    Request extra("extra", Key("six"));
    EXPECT_EQ(LoadingMonitor::GetNumRequests(), LoadingMonitor::kMaxRequests);
    // "extra" is the only one with a screen, so an empty gShown proves that it never entered the
    // list.
    LoadingMonitor::Update();
    EXPECT_TRUE(gShown.empty());
    many.clear();
    EXPECT_EQ(LoadingMonitor::GetNumRequests(), 0);
}

} // namespace
