// Entering: every screen a manager pushes enters once, and the manager that pushed it hears
// OnEnterComplete. Without transitions the stack enters a screen once its push has run and nothing
// is queued; with movies that report the end of their entry, each report enters the oldest screen
// still waiting. A screen that pops first, or whose manager is leaving or gone, enters for nobody.
#include "FrameworkTestSupport.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> gEnterLog;

// Logs each entry it hears, with the state it was in.
class EnterProbeFlow : public FEStateManager {
public:
    explicit EnterProbeFlow(std::string name) : mName(std::move(name)) {}
    void OnEnterComplete() override { gEnterLog.push_back(mName + " entered in " + std::to_string(GetState())); }
    // Pushes a screen; with `child`, starts that child in the same frame.
    void PushAndStart(int32_t screen, int32_t state, FEStateManager* child = nullptr)
    {
        PushScreenWithState(screen, state, -1);
        if (child != nullptr)
            PushChildManager(child, state);
    }

private:
    std::string mName;
};

class FrameworkEnter : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        gEnterLog.clear();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }
    EnterProbeFlow* StartProbe(const char* name)
    {
        auto* flow = new EnterProbeFlow(name);
        EXPECT_TRUE(Root().PushChildManager(flow, 0));
        return flow;
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(FrameworkEnter, APushedScreensManagerHearsItEnterOnceWhenTheStackIsIdle)
{
    EnterProbeFlow* flow = StartProbe("flow");
    flow->PushScreenWithState(3, 7, -1);
    EXPECT_TRUE(gEnterLog.empty()); // nothing before the push has run
    Frames(Root(), 1);
    EXPECT_EQ(gEnterLog, (Log{"flow entered in 7"}));
    EXPECT_EQ(FEScreenManager::Get().Entering(), 0);
    Frames(Root(), 5);
    EXPECT_EQ(gEnterLog.size(), 1u); // once per push
    EXPECT_FALSE(FEScreenManager::Get().EnterComplete());

    // A push whose run leaves more work queued waits until the stack is idle.
    gEnterLog.clear();
    flow->PushScreenWithState(39, 8, -1);
    FEScreenManager::Get().LeaveScreen(0); // runs after the push: the new screen leaves at once
    FEScreenManager::Get().Update();
    EXPECT_TRUE(gEnterLog.empty());
    flow->PushScreenWithState(40, 9, -1);
    FEScreenManager::Get().Update(); // 39's pop and 40's push: nothing queued after them
    EXPECT_EQ(gEnterLog, (Log{"flow entered in 9"})); // 39 popped before it entered
    EXPECT_EQ(FEScreenManager::Get().Depth(), 2);
}

TEST_F(FrameworkEnter, ASecondPushBeforeTheFirstEnteredEntersEachOnceInOrder)
{
    EnterProbeFlow* flow = StartProbe("flow");
    flow->PushScreenWithState(3, 1, -1);
    flow->PushScreenWithState(39, 2, -1);
    Frames(Root(), 3);
    EXPECT_EQ(gEnterLog, (Log{"flow entered in 2", "flow entered in 2"}));

    // The same with reporting movies: the oldest waiting screen enters first, one per report.
    gEnterLog.clear();
    FEScreenManager& screens = FEScreenManager::Get();
    screens.moviesReportEnter = true;
    flow->PushScreenWithState(40, 3, -1);
    auto* second = new EnterProbeFlow("child");
    flow->PushAndStart(58, 4, second); // the child starts in the same frame; the screen is the parent's
    second->PushScreenWithState(3, 5, -1);
    Frames(Root(), 3);
    EXPECT_TRUE(gEnterLog.empty());
    EXPECT_EQ(screens.Entering(), 3);
    EXPECT_TRUE(screens.EnterComplete());
    EXPECT_TRUE(screens.EnterComplete());
    EXPECT_TRUE(screens.EnterComplete());
    EXPECT_FALSE(screens.EnterComplete());
    EXPECT_EQ(gEnterLog, (Log{"flow entered in 4", "flow entered in 4", "child entered in 5"}));
}

TEST_F(FrameworkEnter, AManagerLeavingOrGoneHearsNoEntry)
{
    FEScreenManager& screens = FEScreenManager::Get();
    screens.moviesReportEnter = true;
    // Exiting: the manager is on its way out when its screen would enter.
    EnterProbeFlow* leaving = StartProbe("leaving");
    leaving->PushScreenWithState(3, 1, -1);
    Frames(Root(), 1);
    leaving->ExitToParent(0);
    EXPECT_FALSE(screens.EnterComplete());
    Frames(Root(), 4);
    EXPECT_EQ(Root().GetChild(), nullptr);

    // Deleted before its screen ran: the stack forgets it (no call on a dead manager).
    auto* gone = new EnterProbeFlow("gone");
    gone->PushScreenWithState(39, 1, -1);
    delete gone;
    Frames(Root(), 2);
    EXPECT_FALSE(screens.EnterComplete());
    EXPECT_TRUE(gEnterLog.empty());

    // A screen pushed by no manager (no root, no current manager) enters for nobody.
    FEManager::Destroy();
    screens.Clear();
    screens.moviesReportEnter = false;
    screens.PushScreen(3, -1);
    screens.Update();
    EXPECT_EQ(screens.Entering(), 0);
    EXPECT_TRUE(gEnterLog.empty());
}
