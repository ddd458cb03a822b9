// A screen's movie comes in some updates after its push. What the screen's flow sends it before
// then (function calls, clip calls, clip messages) is kept in order and sent once the movie is in,
// before the screen's next tick; calls whose results are read are made at once and give nothing.
// A screen popped before its movie came in sends nothing, and at most kMaxKeptCalls wait.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A UI host whose screen objects exist only once a test says their movie is in: a call on any
// other object is refused (not made, not recorded).
class ArrivalMovie : public FrameworkMovieRecorder {
public:
    bool HasObject(const char* objectPath) override { return Present(objectPath); }
    bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args, char* result,
              uint32_t size, bool* undefined) override
    {
        if (!Present(objectPath)) {
            if (result != nullptr && size > 0)
                result[0] = '\0';
            if (undefined != nullptr)
                *undefined = true;
            return false;
        }
        return FrameworkMovieRecorder::Call(objectPath, name, count, args, result, size, undefined);
    }
    // The calls made on screen objects (the root's push and pop calls left out).
    std::vector<std::string> ScreenCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("_level0.OVERLAY_", 0) == 0)
                out.push_back(c);
        return out;
    }
    std::set<std::string> in; // screen objects whose movie is in ("_level0.OVERLAY_1.Screen")

private:
    bool Present(const char* objectPath) const
    {
        const std::string path = objectPath != nullptr ? objectPath : "";
        if (path == "_level0")
            return root;
        for (const std::string& object : in)
            if (path == object || path.rfind(object + ".", 0) == 0)
                return true;
        return false;
    }
};

// Sends its screen's entry calls when it hears the screen enter, and counts its ticks' view.
class ArrivalEntryFlow : public FEStateManager {
public:
    void OnEnterComplete() override
    {
        FE::MoxMenuScreen* s = FEScreenManager::Get().FindScreen(62);
        if (s == nullptr)
            return;
        ++entered;
        s->CallScreenFunction("Setup", nullptr, 0, 1, "first");
        s->SetClipText("mContent.txtTitle", "^Title");
        const char* args[1] = {"true"};
        s->CallClipFunction("mContent.mcArrow", "Show", 1, args);
        selectionMeanwhile = s->GetCurSelection(); // a result cannot wait: none yet
        s->SetClipVisible("mContent.mcIcon", false);
        s->CallScreenFunction("UpdateStatus", nullptr, 0, 1, "second");
    }
    int32_t entered = 0;
    int32_t selectionMeanwhile = 99;
};

class FrameworkMovieArrival : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::SetScreenMovie(&arrival);
    }
    ArrivalMovie arrival;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(FrameworkMovieArrival, AMovieTwoUpdatesLateStillGetsTheEntryCallsInOrder)
{
    FEScreenManager& screens = FEScreenManager::Get();
    ArrivalEntryFlow flow;
    FE::MoxMenuScreen* s = screens.PushScreen(62, -1, &flow);
    ASSERT_NE(s, nullptr);
    screens.Update(); // pushed and entered in the same update; the movie is not in
    EXPECT_EQ(flow.entered, 1);
    EXPECT_EQ(flow.selectionMeanwhile, -1);
    EXPECT_TRUE(arrival.ScreenCalls().empty());
    EXPECT_FALSE(s->MovieIn());
    screens.Update(); // still not in: nothing reaches the movie, nothing is lost
    EXPECT_TRUE(arrival.ScreenCalls().empty());
    EXPECT_EQ(s->KeptCalls(), 5);

    arrival.in.insert(s->GetScreenPath());
    screens.Update();
    EXPECT_TRUE(s->MovieIn());
    EXPECT_EQ(s->KeptCalls(), 0);
    // The order a movie already in would have seen: the calls as made, the clip messages at the
    // update after them; the selection, asked at once, is not sent again.
    EXPECT_EQ(arrival.ScreenCalls(),
              (Calls{"_level0.OVERLAY_1.Screen.Setup(first)", "_level0.OVERLAY_1.Screen.mContent.mcArrow.Show(true)",
                     "_level0.OVERLAY_1.Screen.UpdateStatus(second)",
                     "_level0.OVERLAY_1.Screen.SetClipText(mContent.txtTitle,^Title)",
                     "_level0.OVERLAY_1.Screen.SetClipVisible(mContent.mcIcon,false)"}));
}

TEST_F(FrameworkMovieArrival, CallsAfterTheMovieCameInGoStraightThroughAndAfterTheKeptOnes)
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* s = screens.PushScreen(32, -1);
    screens.Update();
    EXPECT_FALSE(s->CallScreenFunction("One", nullptr, 0, 0)); // kept: false
    arrival.in.insert(s->GetScreenPath());
    // The movie came in between updates: the kept call goes first, then this one.
    arrival.results["_level0.OVERLAY_1.Screen.Two"] = "done";
    EXPECT_TRUE(s->CallScreenFunction("Two", nullptr, 0, 0));
    EXPECT_EQ(arrival.ScreenCalls(), (Calls{"_level0.OVERLAY_1.Screen.One()", "_level0.OVERLAY_1.Screen.Two()"}));
    // Once the movie was in, a refused call is not kept.
    arrival.in.clear();
    EXPECT_FALSE(s->CallScreenFunction("Three", nullptr, 0, 0));
    EXPECT_EQ(s->KeptCalls(), 0);
    screens.Update();
    EXPECT_EQ(arrival.ScreenCalls().size(), 2u);
}

TEST_F(FrameworkMovieArrival, AScreenPoppedBeforeItsMovieCameInSendsNothing)
{
    FEScreenManager& screens = FEScreenManager::Get();
    ArrivalEntryFlow flow;
    FE::MoxMenuScreen* s = screens.PushScreen(62, -1, &flow);
    screens.Update();
    EXPECT_EQ(flow.entered, 1);
    const std::string path = s->GetScreenPath();
    ASSERT_TRUE(screens.LeaveScreen(0));
    screens.Update(); // "LeaveScreen" kept as well
    screens.Update(); // popped
    EXPECT_EQ(screens.Depth(), 0);
    arrival.in.insert(path);
    for (int i = 0; i < 3; ++i)
        screens.Update();
    EXPECT_TRUE(arrival.ScreenCalls().empty());
    EXPECT_EQ(FE::MoxMenuScreen::LiveCount(), 0);
}

TEST_F(FrameworkMovieArrival, AtMostTheBoundWaitsAndTheEarliestAreKept)
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* s = screens.PushScreen(32, -1);
    screens.Update();
    const int32_t total = FE::MoxMenuScreen::kMaxKeptCalls + 5;
    for (int32_t i = 0; i < total; ++i) {
        const int32_t value[1] = {i};
        EXPECT_FALSE(s->CallScreenFunctionValues("Row", nullptr, 0, 1, value));
    }
    EXPECT_EQ(s->KeptCalls(), FE::MoxMenuScreen::kMaxKeptCalls);
    EXPECT_EQ(s->DroppedCalls(), 5);
    arrival.in.insert(s->GetScreenPath());
    screens.Update();
    const Calls sent = arrival.ScreenCalls();
    ASSERT_EQ(int32_t(sent.size()), FE::MoxMenuScreen::kMaxKeptCalls);
    for (int32_t i = 0; i < FE::MoxMenuScreen::kMaxKeptCalls; ++i)
        EXPECT_EQ(sent[size_t(i)], "_level0.OVERLAY_1.Screen.Row(" + std::to_string(i) + ")");
}

TEST_F(FrameworkMovieArrival, WithoutARootMovieNothingIsKept)
{
    arrival.root = false;
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* s = screens.PushScreen(32, -1);
    screens.Update();
    EXPECT_FALSE(s->CallScreenFunction("Show", nullptr, 0, 0));
    EXPECT_EQ(s->KeptCalls(), 0);
}

namespace {

// Forwards to the UI host's movies and records the calls that reached them.
class ArrivalHostRecorder final : public FE::IScreenMovie {
public:
    explicit ArrivalHostRecorder(FE::IScreenMovie& host) : real(host) {}
    bool HasRootMovie() override { return real.HasRootMovie(); }
    bool HasObject(const char* objectPath) override { return real.HasObject(objectPath); }
    bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args, char* result,
              uint32_t size, bool* undefined) override
    {
        const bool made = real.Call(objectPath, name, count, args, result, size, undefined);
        if (made)
            made_.push_back(std::string(objectPath) + "." + name);
        return made;
    }
    FE::IScreenMovie& real;
    std::vector<std::string> made_;
};

class FrameworkMovieArrivalHost : public FrameworkHostRoot {};

} // namespace

TEST_F(FrameworkMovieArrivalHost, TheHostsScreenObjectIsThereOnlyOnceTheLoadedMovieIsIn)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->HasRootMovie());
    FE::IScreenMovie& real = FE::ScreenMovie();
    ArrivalHostRecorder recorder(real);
    FE::SetScreenMovie(&recorder);
    FEScreenManager& screens = FEScreenManager::Get();
    screens.Clear();
    FE::MoxMenuScreen* s = screens.PushScreen(3, -1);
    screens.Update(); // the push asks the host to load "Options" into level 1
    const std::string path = s->GetScreenPath();
    EXPECT_FALSE(real.HasObject(path.c_str()));
    EXPECT_FALSE(s->CallScreenFunction("Reload", nullptr, 0, 0));
    EXPECT_EQ(s->KeptCalls(), 1);
    int updates = 0;
    for (; updates < 30 && !real.HasObject(path.c_str()); ++updates)
        host->Update();
    EXPECT_TRUE(real.HasObject(path.c_str()));
    EXPECT_GT(updates, 0); // the movie came in later than its push
    screens.Update();
    EXPECT_TRUE(s->MovieIn());
    EXPECT_EQ(s->KeptCalls(), 0);
    EXPECT_NE(std::find(recorder.made_.begin(), recorder.made_.end(), path + ".Reload"), recorder.made_.end());
    screens.Clear();
    FE::SetScreenMovie(&real);
}
