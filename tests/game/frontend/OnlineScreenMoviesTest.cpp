// The demo's online screen movies on the UI host: each loads into a screen level, makes the
// "Screen" object the front end calls, records the calls the screen makes on it and sends its
// widgets' hashed names to the front end as an option answer.
#include "FrameworkHostSupport.h"

#include "demo/DemoOnlineMovies.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/IScreenMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class OsmOptionRecorder final : public FEStateManager {
public:
    void OnOptionSelected(int32_t a, int32_t, int32_t) override { options.push_back(a); }
    std::vector<int32_t> options;
};

class OnlineScreenMovies : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        WriteDemoFrontEnd();
        host = StartHost();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(FERegisterScreenCommands());
        FEScreenInput::Clear();
    }
    void TearDown() override
    {
        FEScreenInput::Clear();
        FrameworkHostRoot::TearDown();
    }
    // Loads `movie` into level 1 and updates the host until its first frame has run.
    bool Load(const char* movie)
    {
        host->LoadMovieInto(movie, "_level0.OVERLAY_1");
        for (int i = 0; i < 20; ++i) {
            host->Update();
            if (Variable("OVERLAY_1.ready") == "true")
                return true;
        }
        return false;
    }
    bool Call(const char* name, std::vector<const char*> args = {})
    {
        return FE::ScreenMovie().Call("_level0.OVERLAY_1.Screen", name, int32_t(args.size()), args.empty() ? nullptr : args.data(),
                                      nullptr, 0, nullptr);
    }
    MoxManager* host = nullptr;
};

TEST_F(OnlineScreenMovies, EveryOnlineScreenHasAPackageInTheDemoFrontEnd)
{
    std::vector<std::string> paths;
    for (const nrtools::DemoFile& f : nrtools::DemoFrontEndFiles())
        paths.push_back(f.path);
    for (const char* movie : {"PCOnlineLoginSelection", "PCOnlineLogin", "PCCreateAccount", "PCForgotPassword",
                              "PCOnlinePersona", "CountrySelection", "OnlineTOS", "OnlineGameRoom", "OnlineGRSettings",
                              "PlayerProfile", "PlayerFeedback", "MessengerScreen", "MessengerChat", "LeaderboardScreen",
                              "NewsScreen"}) {
        const std::string path = std::string("FRONTEND\\UI\\") + movie + ".BIG";
        EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1) << path;
    }
}

TEST_F(OnlineScreenMovies, EachScreenRecordsTheCallsItsScreenMakes)
{
    for (const nrtools::DemoOnlineScreen& screen : nrtools::DemoOnlineScreens()) {
        SCOPED_TRACE(screen.movie);
        ASSERT_TRUE(Load(screen.movie));
        EXPECT_EQ(Variable("OVERLAY_1.Screen.last"), "");
        std::vector<const char*> functions = nrtools::DemoOnlineCommonFunctions();
        functions.insert(functions.end(), screen.functions.begin(), screen.functions.end());
        for (const char* name : functions) {
            SCOPED_TRACE(name);
            const std::string count = std::string("OVERLAY_1.Screen.") + name + "Count";
            EXPECT_EQ(Variable(count.c_str()), "0");
            EXPECT_TRUE(Call(name, {"first", "second"}));
            EXPECT_TRUE(Call(name, {"again"}));
            EXPECT_EQ(Variable(count.c_str()), "2");
            EXPECT_EQ(Variable((std::string("OVERLAY_1.Screen.") + name + "Arg").c_str()), "again");
            EXPECT_EQ(Variable("OVERLAY_1.Screen.last"), name);
        }
        // A function the screen never calls is not there: the call is refused as without a movie.
        char result[8];
        bool undefined = false;
        FE::ScreenMovie().Call("_level0.OVERLAY_1.Screen", "NoSuchFunction", 0, nullptr, result, sizeof result, &undefined);
        EXPECT_TRUE(undefined);
        host->UnloadMovieFrom("_level0.OVERLAY_1");
        host->Update();
    }
}

TEST_F(OnlineScreenMovies, AWidgetSendsItsHashedNameAsTheOptionAnswer)
{
    OsmOptionRecorder root;
    for (const nrtools::DemoOnlineScreen& screen : nrtools::DemoOnlineScreens()) {
        if (screen.widgets.empty())
            continue;
        SCOPED_TRACE(screen.movie);
        ASSERT_TRUE(Load(screen.movie));
        for (const char* widget : screen.widgets) {
            const char* dot = std::strrchr(widget, '.');
            root.options.clear();
            Call(dot != nullptr ? dot + 1 : widget);
            ASSERT_EQ(FEScreenInput::Pending(), 1) << widget;
            FEScreenInput::Run(root);
            EXPECT_EQ(root.options, std::vector<int32_t>{int32_t(bStringHash(widget))}) << widget;
        }
        host->UnloadMovieFrom("_level0.OVERLAY_1");
        host->Update();
    }
}

TEST_F(OnlineScreenMovies, AScreenWithoutItsFlowAsksItsNativesAndStillBecomesReady)
{
    // No login flow runs: the natives answer undefined and the movie goes on to its ready mark.
    ASSERT_TRUE(Load("CountrySelection"));
    EXPECT_EQ(Variable("OVERLAY_1.countries"), "undefined");
}

} // namespace
