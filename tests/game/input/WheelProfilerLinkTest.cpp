// The wheel vendor profiler link against a fake router window that records every WM_COPYDATA and
// answers requests with the blocks a test gives it; the profiler program is a script whose file
// carries a version block.
#include "game/input/WheelProfilerLink.h"
#include "host/Registry.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace LumatecEZWheelWrapper;

namespace {

struct Message {
    uintptr_t kind;
    std::vector<uint8_t> bytes;
};

// The router: records what arrives and answers a 1202 with the block set for its product.
struct Router {
    host::Window window;
    std::vector<Message> received;
    std::map<uint32_t, ControllerProperties> blocks;
    bool answers = true;
    uint32_t replyLength = 52;
    static inline Router* current = nullptr;

    Router()
    {
        current = this;
        window.RegisterClass(kProfilerRouterClass, 0, &Procedure);
        window.Create("router", 0, host::Rect{});
    }
    ~Router()
    {
        window.Destroy();
        current = nullptr;
    }
    static intptr_t Procedure(host::Window* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (message != host::WM_COPYDATA || current == nullptr)
            return w->DefaultProcedure(message, wParam, lParam);
        const auto* data = reinterpret_cast<const host::CopyDataStruct*>(lParam);
        const auto* p = static_cast<const uint8_t*>(data->lpData);
        current->received.push_back({data->dwData, std::vector<uint8_t>(p, p + data->cbData)});
        if (data->dwData == kProfilerRequestProperties && current->answers) {
            uint32_t product;
            std::memcpy(&product, p + 8, 4);
            std::vector<uint8_t> reply(52, 0);
            const ControllerProperties block = current->blocks[product];
            std::memcpy(reply.data() + 12, block.data(), 40);
            host::CopyDataStruct answer;
            answer.dwData = kProfilerRequestProperties;
            answer.cbData = current->replyLength;
            answer.lpData = reply.data();
            reinterpret_cast<host::Window*>(wParam)->Send(host::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&answer));
        }
        return 1;
    }
    int Count(uintptr_t kind) const
    {
        int n = 0;
        for (const Message& m : received)
            n += m.kind == kind;
        return n;
    }
};

uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

struct ProfilerFixture : ::testing::Test {
    std::string folder;
    host::Window game;

    void SetUp() override
    {
        char pattern[] = "/tmp/profilerXXXXXX";
        folder = mkdtemp(pattern);
        host::registry::SetStoreFile(folder + "/registry");
        game.RegisterClass("GameFrame", 0, nullptr);
        game.Create("game", 0, host::Rect{});
    }
    void TearDown() override
    {
        game.Reset();
        host::registry::SetStoreFile("");
        std::system(("rm -rf " + folder).c_str());
    }

    // Installs the vendor software of the given version: a script that writes its arguments to
    // "launched" and, after its last line, the file's version block.
    std::string Install(uint16_t major, uint16_t minor)
    {
        const std::string path = folder + "/Lumatec Profiler";
        std::ofstream f(path, std::ios::binary);
        f << "#!/bin/sh\necho \"$@\" >> '" << folder << "/launched'\nexit 0\n";
        while (f.tellp() % 4 != 0)
            f << '#';
        const uint32_t block[4] = {0xFEEF04BD, 0x00010000, uint32_t(major) << 16 | minor, 7u << 16 | 9};
        f.write(reinterpret_cast<const char*>(block), sizeof(block));
        f.close();
        chmod(path.c_str(), 0755);
        host::registry::KeyHandle key = nullptr;
        host::registry::CreateKey(host::registry::Root::LocalMachine, kProfilerRegistryPath, &key);
        host::registry::SetValue(key, kProfilerRegistryValue, host::registry::kTypeString, path.c_str(),
                                 uint32_t(path.size() + 1));
        host::registry::CloseKey(key);
        return path;
    }
    std::string Launched(int waitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            std::ifstream f(folder + "/launched");
            std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (!text.empty() || std::chrono::steady_clock::now() > end)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

} // namespace

TEST_F(ProfilerFixture, ProfilerStartsOnceWithNoUiFromVersion53Only)
{
    Install(5, 2);
    {
        WheelProfilerLink link(&game);
        EXPECT_EQ(5, link.Version().major);
        EXPECT_EQ(2, link.Version().minor);
        EXPECT_EQ(7, link.Version().build);
        EXPECT_FALSE(link.Launched());
        EXPECT_EQ(0, link.Desired()[6]) << "property 6 is 0 from version 5.1 on";
        EXPECT_EQ(kProfilerNotImplemented, link.RequestProperties(0xC29B));
        EXPECT_EQ(kProfilerFail, link.SetProperties(0xC29B, link.Desired()));
    }
    EXPECT_EQ("", Launched(200));
    Install(5, 3);
    {
        WheelProfilerLink link(&game);
        EXPECT_TRUE(link.Launched());
        EXPECT_EQ("/noui\n", Launched(5000)) << "started once, with its path as the program";
    }
    {
        Router router; // running: no launch
        WheelProfilerLink link(&game);
        EXPECT_FALSE(link.Launched());
    }
}

TEST_F(ProfilerFixture, WithoutSoftwareTheDefaultsStandAndNothingIsSent)
{
    Router router;
    WheelProfilerLink link(&game);
    EXPECT_EQ(0, link.Version().major);
    EXPECT_EQ((ControllerProperties{1, 100, 100, 100, 0, 100, 1, 200, 0, 1}), link.Desired());
    EXPECT_EQ(kProfilerNotImplemented, link.RequestProperties(0xC29B));
    link.UpdateForProduct(0xC29B);
    EXPECT_TRUE(router.received.empty());
}

TEST_F(ProfilerFixture, OutOfRangeValuesAreRefusedAndTheDesiredBlockStays)
{
    Install(5, 3);
    WheelProfilerLink link(&game);
    const ControllerProperties before = link.Desired();
    struct Case {
        int index;
        int32_t value;
        int32_t result;
    };
    const Case cases[] = {
        {1, 151, kProfilerInvalidArgument}, {7, 30, kProfilerInvalidArgument}, {0, 2, kProfilerInvalidArgument},
        {5, -1, kProfilerInvalidArgument},  {7, 901, kProfilerInvalidArgument}, {8, 12345, kProfilerOk},
        {7, 900, kProfilerOk},              {1, 150, kProfilerOk},
    };
    for (const Case& c : cases) {
        ControllerProperties p = before;
        p[size_t(c.index)] = c.value;
        EXPECT_EQ(c.result, link.SetProperties(0xC29B, p)) << c.index << " = " << c.value;
        EXPECT_EQ(c.result == kProfilerOk ? p : before, link.Desired());
        if (c.result == kProfilerOk)
            link.SetProperties(0xC29B, before);
    }
}

TEST_F(ProfilerFixture, RequestsWaitForTheReplyAndAShortReplyIsIgnored)
{
    Install(5, 3);
    EXPECT_EQ(kProfilerFail, WheelProfilerLink(&game).RequestProperties(0xC294)) << "no router window";
    Router router;
    WheelProfilerLink link(&game);
    router.blocks[0xC294] = ControllerProperties{1, 90, 80, 70, 1, 60, 0, 540, 3, 1};
    router.replyLength = 51;
    EXPECT_EQ(kProfilerOk, link.RequestProperties(0xC294));
    ASSERT_EQ(1, router.Count(kProfilerRequestProperties));
    const std::vector<uint8_t>& request = router.received[0].bytes;
    ASSERT_EQ(52u, request.size());
    EXPECT_EQ(52u, Word(request, 0));
    EXPECT_EQ(2u, Word(request, 4));
    EXPECT_EQ(0xC294u, Word(request, 8));
    EXPECT_EQ(200u, Word(request, 12 + 4 * 7)) << "the base properties";
    EXPECT_EQ(kProfilerAccessDenied, link.RequestProperties(0xC294)) << "the short reply left it unanswered";
    ControllerProperties got;
    link.GetProperties(0xC294, &got);
    EXPECT_EQ(link.Desired(), got) << "nothing received: the defaults";
    // A whole reply answers it; with the refresh flag clear the block is then kept.
    router.replyLength = 52;
    link.RequestProperties(0xC29B);
    game.Send(host::WM_COPYDATA, 0, 0); // no block: passed on
    EXPECT_EQ(kProfilerOk, link.RequestProperties(0xC29B)) << "answered, nothing sent";
    EXPECT_EQ(2, router.Count(kProfilerRequestProperties));
    game.Send(host::WM_DEVICECHANGE, 7);
    EXPECT_EQ(kProfilerOk, link.RequestProperties(0xC29B));
    EXPECT_EQ(3, router.Count(kProfilerRequestProperties)) << "a device change asks again";
}

TEST_F(ProfilerFixture, RotationRangeIsComparedOnlyForTheShifterWheels)
{
    Install(5, 3);
    Router router;
    WheelProfilerLink link(&game);
    ControllerProperties reported = link.Desired();
    reported[7] = 900; // only the rotation range differs
    reported[9] = 1;
    router.blocks[0xC29B] = reported;
    router.blocks[0xC294] = reported;
    link.UpdateForProduct(0xC29B);
    ASSERT_EQ(1, router.Count(kProfilerApplyProperties));
    const std::vector<uint8_t>& push = router.received.back().bytes;
    ASSERT_EQ(56u, push.size());
    EXPECT_EQ(56u, Word(push, 0));
    EXPECT_EQ(2u, Word(push, 4));
    EXPECT_EQ(0xC29Bu, Word(push, 8));
    EXPECT_EQ(0u, Word(push, 12));
    EXPECT_EQ(200u, Word(push, 16 + 4 * 7)) << "the desired block";
    link.UpdateForProduct(0xC294);
    EXPECT_EQ(1, router.Count(kProfilerApplyProperties)) << "0xC294 does not compare property 7";
    // Property 9 at 0 in the router's block: nothing is pushed for any difference.
    reported[1] = 10;
    reported[9] = 0;
    router.blocks[0xC29B] = reported;
    game.Send(host::WM_DEVICECHANGE, 7);
    link.UpdateForProduct(0xC29B);
    EXPECT_EQ(1, router.Count(kProfilerApplyProperties));
}

TEST_F(ProfilerFixture, FocusRegainedAppliesTheBlockReceivedBeforeTheLoss)
{
    Install(5, 3);
    Router router;
    WheelProfilerLink link(&game);
    const ControllerProperties user{1, 80, 90, 100, 1, 50, 0, 720, 0, 0};
    router.blocks[0xC299] = user;
    link.UpdateForProduct(0xC299);
    EXPECT_NE(user, link.Desired());
    game.Send(host::WM_ACTIVATEAPP, 0);
    router.blocks[0xC299] = ControllerProperties{}; // changed while away
    game.Send(host::WM_ACTIVATEAPP, 1);
    link.UpdateForProduct(0xC299);
    EXPECT_EQ(user, link.Desired());
}
