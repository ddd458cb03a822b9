#pragma once
// Shared by the framework's flow, screen and dialog tests: a recording movie host for the
// screens, and a fixture that gives each test a clean screen stack and root manager, with flows
// deleted at once when they exit. Pushed screens enter by themselves once the stack is idle; a test
// that wants to act before a screen has entered sets the stack's `moviesReportEnter` and enters
// it with FEScreenManager::EnterComplete.
#include "game/engine/events/MainEventSchedule.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Records every call as "<object>.<name>(a,b)"; answers from `results` by "<object>.<name>" (no
// entry: undefined).
class FrameworkMovieRecorder : public FE::IScreenMovie {
public:
    bool HasRootMovie() override { return root; }
    bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args, char* result,
              uint32_t size, bool* undefined) override
    {
        std::string call = std::string(objectPath) + "." + name + "(";
        for (int32_t i = 0; i < count; ++i)
            call += std::string(i ? "," : "") + (args[i] != nullptr ? args[i] : "");
        call += ")";
        calls.push_back(call);
        if (result != nullptr && size > 0)
            result[0] = '\0';
        auto it = results.find(std::string(objectPath) + "." + name);
        if (undefined != nullptr)
            *undefined = it == results.end();
        if (it != results.end() && result != nullptr && size > 0) {
            std::strncpy(result, it->second.c_str(), size - 1);
            result[size - 1] = '\0';
        }
        return root;
    }
    bool Called(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }
    bool root = true;
    std::vector<std::string> calls;
    std::map<std::string, std::string> results;
};

class FrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FE::SetScreenMovie(&movie);
        FEStateManager::SetChildDeleter([](FEStateManager* child) { delete child; });
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().log.clear();
        FEScreenManager::Get().keepLog = true;
        FEScreenManager::Get().moviesReportEnter = false;
        FEGetFlowHooks() = FEFlowHooks{};
        FEGetFlowStandInLog() = FEFlowStandInLog{};
        // The on-screen keyboard is one for the process: no earlier test's entry is still open.
        FE::FEKeyboard::Get().SetListener(nullptr);
        FE::FEKeyboard::Get().Cancel();
    }
    void TearDown() override
    {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().SetCurrentManager(nullptr);
        FEScreenManager::Get().keepLog = false;
        FEScreenManager::Get().moviesReportEnter = false;
        FEStateManager::SetChildDeleter(nullptr);
        FE::SetScreenMovie(nullptr);
        FEGetFlowHooks() = FEFlowHooks{};
        // A confirmed quit asks the program to end; the next test starts with no such request.
        SetQuitRequested(false);
        // A screen that blocks the movies' input while it leaves unblocks it in the screen it
        // hands over to; a test that ends before that screen does not leave the next one deaf.
        FEUnblockMovieInput();
        EXPECT_EQ(FE::MoxMenuScreen::LiveCount(), 0);
    }
    // Runs the root's frames.
    void Frames(FEManager& root, int n)
    {
        for (int i = 0; i < n; ++i) {
            root.Update();
            root.UpdateActiveState();
        }
    }
    FrameworkMovieRecorder movie;
};
