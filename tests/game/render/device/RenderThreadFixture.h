#pragma once
// A render thread for tests: the shell events made, the calling thread registered as the main
// thread, eRenderThreadProc on a thread of its own with a scripted host (device results in order,
// calls counted), stopped and everything put back at the end.
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderThread.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

// The device's answers to the passes' TestCooperativeLevel, in order (then 0).
class ScriptedRenderHost final : public eRenderThreadHost {
public:
    void Startup() override { startups.fetch_add(1); }
    int32_t TestCooperativeLevel() override
    {
        std::lock_guard<std::mutex> guard(lock);
        tests.fetch_add(1);
        if (answers.empty())
            return 0;
        const int32_t hr = answers.front();
        answers.pop_front();
        return hr;
    }
    int32_t ResetDevice() override
    {
        resets.fetch_add(1);
        return resetAnswer.load();
    }
    void PumpMessages() override { pumps.fetch_add(1); }
    void ReadMouse() override { mouseReads.fetch_add(1); }
    void Shutdown() override { shutdowns.fetch_add(1); }

    void Script(std::initializer_list<int32_t> hrs)
    {
        std::lock_guard<std::mutex> guard(lock);
        answers.insert(answers.end(), hrs.begin(), hrs.end());
    }

    std::mutex lock;
    std::deque<int32_t> answers;
    std::atomic<int32_t> resetAnswer{0};
    std::atomic<int> startups{0}, tests{0}, resets{0}, pumps{0}, mouseReads{0}, shutdowns{0};
};

class RenderThreadRig {
public:
    explicit RenderThreadRig(bool start = true)
    {
        eResetHandOff();
        eResetRenderHooks();
        eClearDeferredCommands();
        for (auto& event : gShellEvents)
            event = std::make_shared<host::Event>(true, false);
        eRegisterMainThread();
        eSetRenderThreadHost(&host);
        if (start)
            Start();
    }
    ~RenderThreadRig()
    {
        Stop();
        eClearDeferredCommands();
        eResetHandOff();
        eResetRenderHooks();
        for (auto& event : gShellEvents)
            event.reset();
    }
    void Start()
    {
        thread = std::thread([] { eRenderThreadProc(nullptr); });
        gShellEvents[kShellEventRenderStarted]->Wait(host::kInfinite);
    }
    void Stop()
    {
        if (!thread.joinable())
            return;
        SignalShellEvent(kShellEventQuit);
        thread.join();
    }
    // Waits (bounded) until the condition holds; false when it never did.
    template <class Condition>
    static bool WaitFor(Condition condition, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    ScriptedRenderHost host;
    std::thread thread;
};
