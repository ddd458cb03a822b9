/*
 * Checks the animation-target wrapper by replacing the target functions below it with ones that
 * log their arguments as text. A test calls the wrapper, the wrapper calls the installed forms,
 * and the test compares TargetLog::calls with the expected lines, order included. Time comes from
 * sTicks, so update steps are exact and do not depend on how fast the test runs. Forms, time
 * source, game interface and host functions are process-wide, so the fixture sets them up before
 * each test and resets them after it. The last two tests do without the fake target: one has no
 * forms at all, the other uses the runtime's own.
 */
#include "packages/mox/player/FakeGameHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimationTarget.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxTarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace moxtest;

namespace {

// Target forms that log what reaches the runtime.
struct TargetLog {
    // The forms are plain function pointers, so their lambdas can capture nothing; the log and the
    // movie size have to be static for them to reach.
    static inline std::vector<std::string> calls;
    static inline int32_t width = 0, height = 0;
    // A made-up address that is only compared, never followed. Forms that get some other target
    // add " ?" to their line, which makes the comparison in the test fail.
    static MoxTarget* Target() { return reinterpret_cast<MoxTarget*>(uintptr_t(0x7A)); }
    static void Install()
    {
        calls.clear();
        // Value initialisation leaves the forms that are not assigned below null.
        MoxTargetForms f{};
        f.create = [](const AnimationTargetSizes& s) {
            // Two of the sizes are enough to tell the policy's values (11 and 66) from the
            // defaults (64 and 256).
            calls.push_back("create " + std::to_string(s.a[0]) + " " + std::to_string(s.a[5]));
            return Target();
        };
        f.destroy = [](MoxTarget* t) { calls.push_back(t == Target() ? "destroy" : "destroy ?"); };
        f.setUpdateTarget = [](MoxTarget*) { calls.push_back("setUpdateTarget"); };
        f.update = [](MoxTarget*, uint32_t ms, uint32_t mask) {
            calls.push_back("update " + std::to_string(ms) + " " + std::to_string(mask));
        };
        f.render = [](MoxTarget*, uint32_t ms, uint32_t) { calls.push_back("render " + std::to_string(ms)); };
        f.addInput = [](MoxTarget*, uint32_t code, uint32_t state, uint32_t controller) {
            calls.push_back("input " + std::to_string(code) + " " + std::to_string(state) + " " + std::to_string(controller));
        };
        f.setMousePosition = [](MoxTarget*, uint32_t x, uint32_t y) {
            calls.push_back("mouse " + std::to_string(x) + " " + std::to_string(y));
        };
        f.addInputEvent = [](MoxTarget*, const MoxInputEvent& e) {
            char text[96];
            // %g keeps the expected lines short: 0.25 prints as "0.25" and 1.0 as "1", where
            // std::to_string would give six decimals.
            std::snprintf(text, sizeof text, "event %g %g %u %u", double(e.x), double(e.y), e.controller, e.code);
            calls.push_back(text);
        };
        f.loadMovie = [](MoxTarget*, const char* file, const char* path) {
            calls.push_back(std::string("load '") + file + "' " + path);
        };
        f.getMovieSize = [](MoxTarget*, int32_t* w, int32_t* h) {
            *w = width;
            *h = height;
        };
        f.setFileData = [](MoxTarget* t, MoxFile* file, const uint8_t* data, size_t, const uint8_t*, size_t,
                           uintptr_t host) {
            calls.push_back(std::string("fileData") + (t == Target() ? "" : " ?") + (data ? " data" : " none"));
            // Drops the reference that was handed over with the request. Whoever makes a request
            // must add one first, or the file would be gone while the test still holds it.
            file->Release();
            // The runtime keeps the host word until the movie goes; this target lets it go now.
            if (host)
                gMoxFuncs.pfnFreeAnimation(host);
            return data != nullptr;
        };
        f.callFunctionV = [](MoxTarget* t, const char* name, char* result, uint32_t size, const char* path,
                             int32_t count, const char* const* texts) {
            std::string line = std::string("call ") + name + (t == Target() ? "" : " ?") + " " + (path ? path : "-");
            for (int32_t i = 0; i < count; ++i)
                line += std::string(" ") + texts[i];
            calls.push_back(line);
            // The text carries the count back, so a test sees that its own buffer and size came
            // through the wrapper as well as the arguments.
            std::snprintf(result, size, "done %d", int(count));
            return true;
        };
        f.callFunctionValuesV = [](MoxTarget* t, const char* name, char* result, uint32_t size, const char* path,
                                   int32_t count, MoxValue* const* values) {
            // The values are tested for null but never followed, so tests can pass made-up
            // pointers. Looking at the last one shows that the list really reaches as far as its
            // count says.
            calls.push_back(std::string("callValues ") + name + (t == Target() ? "" : " ?") + " " + (path ? path : "-") +
                            " " + std::to_string(count) + (count > 0 && values[count - 1] ? "" : " null"));
            std::snprintf(result, size, "values %d", int(count));
            return true;
        };
        MoxSetTargetForms(&f);
    }
};

// The fake clock, in microseconds: the fixture registers it with 1000 ticks to the millisecond.
uint64_t sTicks = 0;

class MoxWrapper : public ::testing::Test {
protected:
    MoxWrapper()
    {
        // The whole table is kept by value and put back in the destructor, so host functions
        // installed for one test do not leak into the next.
        mSaved = gMoxFuncs;
        gMoxFuncs = MoxFuncsT{};
        SetGameInterface(&game);
        policy.pPackageFactory = &world;
        policy.targetSizes.a[0] = 11;
        policy.targetSizes.a[5] = 66;
        core = CreateCore(CoreConfig{}, &policy);
        sTicks = 1000000;
        // Set after sTicks has its start value, so the first reading a wrapper takes is already
        // 1000000.
        AnimationTargetImpl::SetTimeSource([] { return sTicks; }, 1000.0);
        TargetLog::Install();
    }
    ~MoxWrapper() override
    {
        MoxSetTargetForms(nullptr);
        AnimationTargetImpl::SetTimeSource(nullptr, 0.0);
        // The core has to go before the count is read, since what it still held in game.aux would
        // show up as live. The game interface is withdrawn only after that.
        DestroyCore();
        EXPECT_EQ(game.aux.Live(), 0u);
        SetGameInterface(nullptr);
        gMoxFuncs = mSaved;
    }

    // The core and the game interface are given pointers to these members. They stay valid because
    // the destructor body ends both uses before the members are destroyed.
    FakeGame game;
    PackageWorld world;
    AnimationPolicy policy;
    ICore* core = nullptr;
    MoxFuncsT mSaved;
};

} // namespace

// The first update gets 1 ms; later ones the whole milliseconds since the last that consumed
// time, at most 100; under a millisecond gives 0 and the time is kept for the next.
TEST_F(MoxWrapper, UpdatesGetTheMeasuredTime)
{
    IAnimationTarget* wrapper = core->CreateAnimationTarget(nullptr);
    struct Step {
        uint64_t advanceUs;
        uint32_t ms;
    };
    // 250 ms are cut to 100. 16.5 ms give 16 and the half millisecond is dropped, otherwise the
    // next 0.6 ms would make 1.1 and give 1 instead of 0. After that 0 the time is kept, so 0.6 +
    // 0.6 = 1.2 gives 1.
    for (const Step& s : {Step{0, 1}, Step{250000, 100}, Step{16500, 16}, Step{600, 0}, Step{600, 1}, Step{3000, 3}}) {
        sTicks += s.advanceUs;
        TargetLog::calls.clear();
        wrapper->Update(5);
        // The last line is compared because setUpdateTarget is logged before the update. The mask
        // 5 must arrive unchanged.
        EXPECT_EQ(TargetLog::calls.back(), "update " + std::to_string(s.ms) + " 5") << "after " << s.advanceUs << " us";
    }
    delete wrapper;
}

TEST_F(MoxWrapper, FixedStepsWithoutMeasuring)
{
    // A policy passed here is used in place of the core's, which shows in the default sizes 64 and
    // 256. The update step of 16 is a default too; only the render step is set.
    AnimationPolicy fixed;
    fixed.bMeasureTime = 0;
    fixed.iRenderStepMS = 33;
    IAnimationTarget* wrapper = core->CreateAnimationTarget(&fixed);
    for (int i = 0; i < 2; ++i) {
        // Half a second passes before each update, yet the step stays at 16: with measuring off
        // the clock has no say.
        sTicks += 500000;
        wrapper->Update(1);
        wrapper->Render(1);
    }
    EXPECT_EQ(TargetLog::calls, (std::vector<std::string>{"create 64 256", "setUpdateTarget", "update 16 1", "render 33",
                                                          "setUpdateTarget", "update 16 1", "render 33"}));
    delete wrapper;
    EXPECT_EQ(TargetLog::calls.back(), "destroy");
}

// Input from the host waits for the next update and reaches the target in queue order as the
// runtime's words: state 0 pressed, 1 released, 3 wheel up, 4 wheel down; controller 0 keys,
// 1 the pointer, game controller n as n + 2.
TEST_F(MoxWrapper, InputReachesTheTargetAtTheNextUpdate)
{
    IAnimationTarget* wrapper = core->CreateAnimationTarget(nullptr);
    // Forgets the line from the creation, so that the check before the update can expect an empty
    // log.
    TargetLog::calls.clear();
    // The flag is turned round on the way: 1 for pressed becomes state 0, and 0 for released
    // becomes state 1.
    wrapper->AddKeyInput(65, 1);
    wrapper->AddKeyInput(65, 0);
    wrapper->AddMouseWheel(3, 1);
    wrapper->AddMouseWheel(3, 2);
    wrapper->AddMouseButton(1);
    wrapper->SetMousePosition(10, 20);
    // Controller 1 arrives as 1 + 2 = 3, and the flag 0 as state 1, released.
    wrapper->AddControllerButton(1, 7, 0);
    // Sticks travel as events with both axes; the code is 501 plus the stick's index, so stick 1
    // gives 502.
    wrapper->AddControllerStick(0, 1, 0.25f, -0.5f);
    wrapper->AddControllerStick(2, 0, 1.0f, 0.0f);
    // Code 308 puts its value in x and 309 in y. Any other code, such as 300 here, still arrives,
    // but with both at 0.
    for (uint32_t code : {308u, 309u, 300u})
        wrapper->AddControllerAnalog(1, code, 0.5f);
    // More than the 16 reserved entries: the store grows.
    for (uint32_t i = 0; i < 10; ++i)
        wrapper->AddKeyInput(100 + i, 1);
    EXPECT_TRUE(TargetLog::calls.empty());
    // Twelve entries of mixed kinds and ten keys. The pointer position takes a place in the queue
    // like the rest, so it keeps its order among the buttons.
    EXPECT_EQ(static_cast<AnimationTargetImpl*>(wrapper)->GetQueuedInputCount(), 22);
    wrapper->Update(1);
    // The target is made current first, then gets its input, and only then the time step, so the
    // step already sees the new input.
    std::vector<std::string> expected = {"setUpdateTarget", "input 65 0 0", "input 65 1 0", "input 3 3 1", "input 3 4 1",
                                         "input 0 0 1", "mouse 10 20", "input 7 1 3", "event 0.25 -0.5 2 502",
                                         "event 1 0 4 501", "event 0.5 0 3 308", "event 0 0.5 3 309", "event 0 0 3 300"};
    for (uint32_t i = 0; i < 10; ++i)
        expected.push_back("input " + std::to_string(100 + i) + " 0 0");
    expected.push_back("update 1 1");
    EXPECT_EQ(TargetLog::calls, expected);
    EXPECT_EQ(static_cast<AnimationTargetImpl*>(wrapper)->GetQueuedInputCount(), 0);
    wrapper->AddKeyInput(1, 1); // never delivered: freed with the wrapper
    delete wrapper;
}

TEST_F(MoxWrapper, MoviesAndSizesGoThroughTheWrappersTarget)
{
    IAnimationTarget* wrapper = core->CreateAnimationTarget(nullptr);
    EXPECT_EQ(TargetLog::calls.front(), "create 11 66") << "the target takes the policy's sizes";
    TargetLog::calls.clear();
    wrapper->LoadMovie("menu");
    wrapper->LoadMovieInto("hud", "_level2");
    wrapper->UnloadMovie();
    wrapper->UnloadMovieFrom("_level2");
    // An unload is a load with an empty file name, and calls that name no path go to _level0.
    EXPECT_EQ(TargetLog::calls, (std::vector<std::string>{"load 'menu' _level0", "load 'hud' _level2", "load '' _level0",
                                                          "load '' _level2"}));
    struct Case {
        int32_t w, h;
        bool has;
    };
    // Both sides must be above zero: 640x0 counts as no movie.
    for (const Case& c : {Case{0, 0, false}, Case{640, 0, false}, Case{640, 480, true}}) {
        TargetLog::width = c.w;
        TargetLog::height = c.h;
        EXPECT_EQ(wrapper->HasMovie(), c.has) << c.w << "x" << c.h;
    }
    // A movie answered on another thread reaches the wrapper's target at its next update.
    world.Add("menu", nrtools::MovieDescription{});
    // pfnLoadAnimation takes no target, so the wrapper that is to get the answer must be made
    // current before the request.
    static_cast<AnimationTargetImpl*>(wrapper)->MakeCurrent();
    MoxFile* file = MoxFile::Create("menu");
    file->AddRef(); // the reference the runtime hands the host
    gMoxFuncs.pfnLoadAnimation("menu", file);
    TargetLog::calls.clear();
    wrapper->Update(1);
    // The answer is delivered between making the target current and the time step.
    EXPECT_EQ(TargetLog::calls, (std::vector<std::string>{"setUpdateTarget", "fileData data", "update 1 1"}));
    // This is the reference from Create; the one added above was dropped by the setFileData form.
    file->Release();
    delete wrapper;
}

// The four script calls reach the wrapper's target, the variadic ones gathered into lists; the
// placeholder slots do nothing.
TEST_F(MoxWrapper, ScriptCallsGoThroughTheWrappersTarget)
{
    IAnimationTarget* wrapper = core->CreateAnimationTarget(nullptr);
    TargetLog::calls.clear();
    char result[16] = {};
    EXPECT_TRUE(wrapper->CallFunction("go", result, sizeof result, "hud", 2, "a", "b"));
    EXPECT_STREQ(result, "done 2");
    const char* texts[] = {"x"};
    EXPECT_TRUE(wrapper->CallFunctionV("go", result, sizeof result, nullptr, 1, texts));
    // Nothing on this path follows the pointer, so an arbitrary non-null address will do.
    MoxValue* fake = reinterpret_cast<MoxValue*>(uintptr_t(0x40));
    EXPECT_TRUE(wrapper->CallFunctionValues("set", result, sizeof result, nullptr, 2, fake, fake));
    EXPECT_STREQ(result, "values 2");
    MoxValue* values[] = {fake};
    EXPECT_TRUE(wrapper->CallFunctionValuesV("set", result, sizeof result, "car", 1, values));
    EXPECT_EQ(TargetLog::calls, (std::vector<std::string>{"call go hud a b", "call go - x", "callValues set - 2",
                                                          "callValues set car 1"}));
    TargetLog::calls.clear();
    wrapper->Reserved25(1);
    wrapper->Reserved32(2);
    EXPECT_TRUE(wrapper->Reserved33());
    wrapper->Reserved34(3);
    wrapper->Reserved35(4);
    EXPECT_TRUE(TargetLog::calls.empty());
    // Without targets a call answers false and an empty text.
    MoxSetTargetForms(nullptr);
    // Old text is put in the buffer to show that a failed call empties it and does not just leave
    // it alone.
    std::strcpy(result, "old");
    EXPECT_FALSE(wrapper->CallFunction("go", result, sizeof result, nullptr, 0));
    EXPECT_STREQ(result, "");
    delete wrapper;
}

// Without targets the wrapper drives the runtime as a whole.
TEST_F(MoxWrapper, WithoutTargetsUpdatesDriveTheRuntime)
{
    MoxSetTargetForms(nullptr);
    IAnimationTarget* wrapper = core->CreateAnimationTarget(nullptr);
    // Read as a starting point, because earlier tests may have moved the clock. One update and one
    // render together move it by one.
    const uint32_t clock = MoxGetFrameClock();
    wrapper->Update(~0u);
    wrapper->Render(~0u);
    EXPECT_EQ(MoxGetFrameClock(), clock + 1);
    EXPECT_FALSE(wrapper->HasMovie());
    delete wrapper;
}

// With the runtime's own targets, each wrapper drives a target of its own.
TEST_F(MoxWrapper, WrappersFeedTheirOwnTargets)
{
    // Replaces the logging forms the fixture installed, so TargetLog sees nothing in this test.
    MoxInstallTargets(true);
    IAnimationTarget* first = core->CreateAnimationTarget(nullptr);
    IAnimationTarget* second = core->CreateAnimationTarget(nullptr);
    MoxTarget* a = static_cast<AnimationTargetImpl*>(first)->GetTarget();
    MoxTarget* b = static_cast<AnimationTargetImpl*>(second)->GetTarget();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // These two fields are a[0] and a[5] of the policy's sizes.
    EXPECT_EQ(a->sizes.iMaxIntervalTimers, 11);
    EXPECT_EQ(a->sizes.iActionQueueSize, 66);
    // The runtime's update empties the queue of a target with nothing on level 0: what each
    // target received is read as its update starts.
    static std::vector<std::pair<MoxTarget*, std::vector<uint32_t>>> seen;
    static void (*runtimeUpdate)(MoxTarget*, uint32_t, uint32_t) = nullptr;
    seen.clear();
    // Starts from the installed forms and changes update alone, so creating, input and destroying
    // stay the runtime's own.
    MoxTargetForms forms = MoxGetTargetForms();
    runtimeUpdate = forms.update;
    forms.update = [](MoxTarget* t, uint32_t ms, uint32_t mask) {
        std::vector<uint32_t> words;
        // The words are copied before the runtime's update is called, since that call empties the
        // queue.
        for (int32_t i = 0; i < t->pAnimationTarget->input.GetCount(); ++i)
            words.push_back(t->pAnimationTarget->input.GetWord(i));
        seen.push_back({t, words});
        runtimeUpdate(t, ms, mask);
    };
    MoxSetTargetForms(&forms);
    first->AddKeyInput(13, 1);
    second->SetMousePosition(10, 20);
    first->Update(~0u);
    second->Update(~0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, a);
    ASSERT_EQ(seen[0].second.size(), 1u);
    EXPECT_EQ(seen[0].second[0] >> 17, 13u);
    EXPECT_EQ(seen[1].first, b);
    // A pointer position is packed as x from bit 17 and y from bit 2 with the two low bits clear:
    // 10 and 20 give 1310720 + 80 = 1310800.
    EXPECT_EQ(seen[1].second, std::vector<uint32_t>{10u << 17 | 20u << 2});
    EXPECT_EQ(a->pAnimationTarget->input.GetCount(), 0);
    forms.update = runtimeUpdate;
    MoxSetTargetForms(&forms);
    delete first;
    delete second;
    // Deleting a wrapper must also destroy the target it created.
    EXPECT_EQ(MoxGetTargetsCreated(), 0);
}
