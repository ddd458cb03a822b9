// Advertisement visibility: occlusion queries answered by the null device's script (pixels, not
// ready, lost) with the 0.05 ms wait on an injected ticker, the anti-aliasing divisors, the ring of
// blocks with its fallbacks, the screen-area measure, the element list's registrations, and the
// checks and upload of downloaded DXT1 ad images written by the tools.
#include "game/render/device/grade/AdVisibility.h"

#include "formats/VisualContentWriter.h"
#include "game/core/debug/bTicker.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eView.h"
#include "host/DebugOutput.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// The injected clock: every read moves it 10 microseconds.
uint64_t gAdTestClock = 0;
// One count is one microsecond, because SetUp registers this counter at 1,000,000 counts per
// second. Time passes only when the clock is read, so a wait loop ends after a fixed number of
// polls, however fast the machine is.
uint64_t AdTestCounter()
{
    gAdTestClock += 10;
    return gAdTestClock;
}

// Runs each query test against its own null device, put into the global gD3DDevice and taken out
// again in TearDown. The query manager, the ticker and the statistics are also global, so SetUp
// clears them to keep one test's state out of the next.
class AdQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dev.Ok());
        previous = gD3DDevice;
        gD3DDevice = dev.device;
        eGetAdQueryManager().Reset();
        bResetTicker();
        bSetTickerCounter(&AdTestCounter, 1000000);
        bInitTicker(60000.0f);
        dev.control->SetOcclusionQueryScript([this](uint32_t, uint32_t* pixels) {
            // An empty queue means "not ready" for as long as anyone polls. A test that queues
            // nothing therefore runs into the time-out.
            if (answers.empty())
                return HRESULT(S_FALSE);
            // Copied rather than referenced, since pop_front destroys the front element before its
            // fields are used.
            const Answer a = answers.front();
            answers.pop_front();
            *pixels = a.pixels;
            return a.result;
        });
        eGetAdVisibilityStats() = AdVisibilityStats{};
    }
    void TearDown() override
    {
        // The manager outlives the fixture while the device goes with it, so the manager is
        // emptied while the device still exists.
        eGetAdQueryManager().ReleaseAll();
        eGetAdQueryManager().Reset();
        bSetTickerCounter(nullptr, 0);
        bResetTicker();
        gD3DDevice = previous;
    }
    struct Answer {
        HRESULT result;
        uint32_t pixels;
    };
    // Replaces whatever is still queued, so answers left from an earlier step can't reach the next
    // query.
    void Answers(std::initializer_list<Answer> list) { answers.assign(list.begin(), list.end()); }

    eResourceTestDevice dev;
    IDirect3DDevice9* previous = nullptr;
    std::deque<Answer> answers;
};

TEST_F(AdQueryTest, PixelCountsAreDividedByTheAntiAliasingDivisor)
{
    // 600 divides evenly by all four divisors (600, 300, 150, 100), so rounding plays no part in
    // the expected values.
    struct Case {
        int32_t level, divisor;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 6}};
    for (const Case& c : cases) {
        IGAQuery q;
        q.Begin(7, c.level);
        EXPECT_EQ(q.divisor, c.divisor);
        q.End();
        Answers({{S_OK, 600}});
        EXPECT_EQ(q.GetResult(), 600 / c.divisor) << c.level;
        EXPECT_EQ(q.lastResult, 600 / c.divisor);
        // This IGAQuery is a local outside the manager's ring, so the test gives the device query
        // back itself.
        SafeRelease(q.query);
    }
}

TEST_F(AdQueryTest, NotReadyWithinTheWaitFallsBackToTheLastResultAndDropsTheQuery)
{
    IGAQuery q;
    q.Begin(7, 0);
    q.End();
    // Ready after two polls (20 microseconds of the injected clock): inside the wait.
    Answers({{S_FALSE, 0}, {S_FALSE, 0}, {S_OK, 480}});
    EXPECT_EQ(q.GetResult(), 480);
    EXPECT_NE(q.query, nullptr);
    // Never ready: after 0.05 ms the query is dropped and the slot's last result is reported.
    q.Begin(7, 0);
    q.End();
    // The queue ran dry with the 480 answer, so this second query is never ready. The 480 comes
    // from lastResult, which Begin kept because the key is still 7.
    EXPECT_EQ(q.GetResult(), 480);
    EXPECT_EQ(q.query, nullptr);
    EXPECT_EQ(eGetAdVisibilityStats().timeouts, 1u);
    // The next begin makes a new query.
    q.Begin(7, 0);
    EXPECT_NE(q.query, nullptr);
    q.End();
    SafeRelease(q.query);
}

TEST_F(AdQueryTest, ATimeOutWithoutALastResultTakesTheBlockCollectedBefore)
{
    // The ring has four blocks laid out in one flat array, so a slot is block * kPerBlock +
    // position and "& 3" wraps the block: from issue block 3 the next is block 0. Position 4 has
    // no special meaning, as the fallback finds the slot by its key.
    IGAQueryManager& m = eGetAdQueryManager();
    // The block after the issue block (collected one frame before) holds key 7 with 250 pixels.
    IGAQuery& earlier = m.slots[((m.issueIndex + 1) & 3) * IGAQueryManager::kPerBlock + 4];
    earlier.key = 7;
    earlier.lastResult = 250;
    IGAQuery q;
    q.Begin(7, 0);
    q.End();
    EXPECT_EQ(q.GetResult(), 250); // never ready, no result of its own
    EXPECT_EQ(q.query, nullptr);
    q.Begin(8, 0);
    q.End();
    EXPECT_EQ(q.GetResult(), 0); // no slot of key 8 anywhere
    SafeRelease(q.query);
}

TEST_F(AdQueryTest, ALostDeviceDropsTheQueryAndReportsNothing)
{
    IGAQuery q;
    q.Begin(9, 0);
    q.End();
    Answers({{S_OK, 100}});
    EXPECT_EQ(q.GetResult(), 100);
    q.Begin(9, 0);
    q.End();
    Answers({{D3DERR_DEVICELOST, 0}});
    // Unlike a time-out, a lost device does not fall back: the answer is 0 although lastResult
    // still holds 100 from the first query.
    EXPECT_EQ(q.GetResult(), 0);
    EXPECT_EQ(q.query, nullptr);
    EXPECT_EQ(eGetAdVisibilityStats().lost, 1u);
    EXPECT_EQ(q.lastResult, 100);
}

TEST_F(AdQueryTest, AChangedKeyClearsTheSlotsLastResult)
{
    IGAQuery q;
    q.Begin(1, 0);
    q.End();
    Answers({{S_OK, 50}});
    EXPECT_EQ(q.GetResult(), 50);
    q.Begin(1, 0);
    EXPECT_EQ(q.lastResult, 50);
    q.End();
    // A slot can pass to another element. Without the clearing, a time-out for key 2 would report
    // the 50 pixels that belong to key 1.
    q.Begin(2, 0);
    EXPECT_EQ(q.lastResult, 0);
    q.End();
    SafeRelease(q.query);
}

TEST_F(AdQueryTest, TheRingReadsBackQueriesBlocksLaterAndCapsThemAtThirtyFive)
{
    IGAQueryManager& m = eGetAdQueryManager();
    // First frames: the collect block was never issued.
    m.Collect();
    // Key 0 marks an empty result entry, which is why the keys below start at 1.
    for (const auto& r : m.results)
        EXPECT_EQ(r.key, 0u);
    // One frame's queries (block 3, two frames after the collect block that follows).
    m.Advance();
    EXPECT_EQ(m.issueIndex, 3);
    int begun = 0;
    for (uint32_t key = 1; key <= 40; ++key) {
        // Past the cap BeginElement returns null and opens nothing, so there is no EndElement to
        // pair with it. Keys 36 to 40 end here.
        if (m.BeginElement(key, 0) == nullptr)
            continue;
        ++begun;
        m.EndElement();
    }
    EXPECT_EQ(begun, IGAQueryManager::kMaxPerFrame);
    answers.clear();
    // One answer more than the cap, so no query goes without one. Key n should get 1000 + n - 1,
    // for example 1034 for key 35, which holds only if the empty blocks use up no answers and the
    // queries are read in the order they were issued.
    for (int i = 0; i < 36; ++i)
        answers.push_back({S_OK, uint32_t(1000 + i)});
    // Collect blocks 1 and 2 (empty), then block 3.
    m.Collect();
    m.Collect();
    EXPECT_EQ(m.FindResult(1), 0);
    // No Advance lies between these calls: each Collect moves on to the next block by itself.
    m.Collect();
    EXPECT_EQ(m.FindResult(1), 1000);
    EXPECT_EQ(m.FindResult(35), 1034);
    EXPECT_EQ(m.FindResult(77), 0);
    // The next frame: no second begin while one is open.
    m.Advance();
    ASSERT_NE(m.BeginElement(100, 0), nullptr);
    EXPECT_EQ(m.BeginElement(101, 0), nullptr);
    m.EndElement();
    // With the manager switched off, a lookup answers 0 for a key that was found before.
    m.enabled = 0;
    EXPECT_EQ(m.FindResult(1), 0);
}

// ---- the measure ----

class AdMeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Depth along y: clip = (x, z, y / 2, y); every frustum plane passes everything.
        bMatrix4 vp{};
        vp.v0 = {1, 0, 0, 0};
        vp.v1 = {0, 0, 0.5f, 1};
        vp.v2 = {0, 1, 0, 0};
        vp.v3 = {0, 0, 0, 0};
        view.Matrices().viewProjection = vp;
        bIdentityMatrix(&view.Matrices().inverseView);
        for (bVector4& p : view.Matrices().planes)
            p = {0, 0, 0, 1};
        // Saved before the first change, since TearDown writes this copy back over the global
        // settings.
        settings = eGetAdMeasureSettings();
        eGetAdMeasureSettings().view = &view;
        eGetAdMeasureSettings().screenWidth = 1280;
        eGetAdMeasureSettings().screenHeight = 720;
        eGetAdMeasureSettings().occlusionQueries = false;
        eGetAdMeasureSettings().isPaused = [] { return false; };
        // A flat 2 x 2 quad in the xz plane, ten units along the view axis. The inverse view is
        // the identity, so the eye is at the origin and the normal along -y points straight at it.
        element.boxMin = {-1, 0, -1, 0};
        element.boxMax = {1, 0, 1, 0};
        element.reference = {0, -1, 0, 0};
        element.normal = {0, -1, 0, 0};
        bIdentityMatrix(&element.world);
        element.world.v3 = {0, 10, 0, 1};
        element.key = 42;
    }
    void TearDown() override
    {
        eGetAdMeasureSettings() = settings;
        // The query test below writes into the shared manager's results, which must not reach
        // other tests.
        eGetAdQueryManager().Reset();
    }
    eView view{1};
    IGAAdElement element;
    IGAMeasureSettings settings;
};

// At depth 10 the corners at -1 and 1 project to -0.1 and 0.1. That is 0.2 of a clip range 2 wide,
// or a tenth of the screen each way: 1280 / 10 = 128 and 720 / 10 = 72.
TEST_F(AdMeasureTest, AFacingQuadInViewIsMeasuredByItsScreenArea)
{
    IGAVisibilityResult r;
    IGAMeasureVisibility(&r, element);
    EXPECT_FLOAT_EQ(r.facing, 1.0f);
    EXPECT_EQ(r.inView, 1);
    // 2/10 of the width and height: 128 x 72 pixels.
    EXPECT_NEAR(r.size, 128 * 72, 2);
}

TEST_F(AdMeasureTest, OffScreenPausedOrTurnedAwayIsNotInView)
{
    IGAVisibilityResult r;
    // The corners project to about 9.9 and 10.1, far past the screen edge at 1. The fixture's
    // planes pass everything, so it is the projected area that must reject the element.
    element.world.v3 = {100, 10, 0, 1};
    IGAMeasureVisibility(&r, element);
    EXPECT_EQ(r.inView, 0);
    EXPECT_EQ(r.size, 0);
    EXPECT_GT(r.facing, 0.0f);

    // Back in view, so the pause is the only thing left that can clear inView. The size is still
    // measured while paused.
    element.world.v3 = {0, 10, 0, 1};
    eGetAdMeasureSettings().isPaused = [] { return true; };
    IGAMeasureVisibility(&r, element);
    EXPECT_EQ(r.inView, 0);
    EXPECT_GT(r.size, 0);

    eGetAdMeasureSettings().isPaused = [] { return false; };
    element.normal = {0, 1, 0, 0};
    IGAMeasureVisibility(&r, element);
    EXPECT_LT(r.facing, 0.0f);
    EXPECT_EQ(r.inView, 0);
    EXPECT_EQ(r.size, 0);
}

TEST_F(AdMeasureTest, WithQueriesTheSizeIsTheElementsPixelsOverTheFacing)
{
    eGetAdMeasureSettings().occlusionQueries = true;
    IGAQueryManager& m = eGetAdQueryManager();
    // Written straight into the results, so no device or query is needed. The entry is found by
    // key 42, not by its position.
    m.results[3] = {42, 500};
    // The normal is used at its given length, so halving it halves the facing. The size then
    // becomes 500 / 0.5 = 1000, the pixels the element would cover if seen head on.
    element.normal = {0, -0.5f, 0, 0};
    IGAVisibilityResult r;
    IGAMeasureVisibility(&r, element);
    EXPECT_FLOAT_EQ(r.facing, 0.5f);
    EXPECT_EQ(r.size, 1000);
    EXPECT_EQ(r.inView, 1);
    // No pixels: not in view.
    m.results[3] = {42, 0};
    IGAMeasureVisibility(&r, element);
    EXPECT_EQ(r.inView, 0);
}

// ---- the element list ----

struct AdRecordingManager final : IGAManager {
    // Both kinds of call go into one list, "+" for register and "-" for unregister, so the order
    // between them can be checked too.
    std::vector<std::string> calls;
    void RegisterAdElement(const char* name, uint32_t key, const IGAAdElement*, int) override
    {
        calls.push_back("+" + std::string(name) + ":" + std::to_string(key));
    }
    void UnregisterAdElement(const char* name, uint32_t key) override
    {
        calls.push_back("-" + std::string(name) + ":" + std::to_string(key));
    }
};

TEST(AdElementListTest, RegistersReregistersAndRemovesAnOwnersElementsInOrder)
{
    AdRecordingManager manager;
    IGAManager* previous = Seam<IGAManager>::Install(&manager);
    AdElementList list;
    // Only the addresses matter, as owners are told apart by pointer.
    int ownerA = 0, ownerB = 0;
    const char* names[] = {"a", "b", "c", "d"};
    const void* owners[] = {&ownerA, &ownerB, &ownerA, &ownerB};
    for (int i = 0; i < 4; ++i) {
        IGAAdElement e;
        e.name = names[i];
        e.key = uint32_t(i + 1);
        e.owner = owners[i];
        list.Add(e);
    }
    list.ReregisterAll();
    // The first four entries come from Add, which registers at once. ReregisterAll then removes
    // every element before it adds the first one back, rather than handling them one at a time.
    const std::vector<std::string> afterReset = {"+a:1", "+b:2", "+c:3", "+d:4", "-a:1", "-b:2", "-c:3",
                                                 "-d:4", "+a:1", "+b:2", "+c:3", "+d:4"};
    EXPECT_EQ(manager.calls, afterReset);
    manager.calls.clear();
    EXPECT_EQ(list.RemoveOwner(&ownerA), 2);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"-a:1", "-c:3"}));
    // The elements that stay close the gaps and keep their order.
    EXPECT_EQ(list[0].name, "b");
    EXPECT_EQ(list[1].name, "d");
    Seam<IGAManager>::Install(previous);
}

// ---- ad images ----

std::string gAdTestMessages;
// Appends, so a message that arrives in several pieces can still be searched as a whole.
void AdTestSink(const char* text, void*) { gAdTestMessages += text; }

TEST(AdImageTest, ABadDownloadedImageIsRefusedWithAMessage)
{
    const std::vector<uint8_t> good = nrtools::WriteAdImageDds(64, 32, 4, 1);
    AdImage image;
    std::string error;
    ASSERT_TRUE(ParseAdImage(good.data(), good.size(), &image, &error)) << error;
    ASSERT_EQ(image.level.size(), 4u);
    EXPECT_EQ(image.level[3].width, 8u);
    // The four levels are 64 x 32, 32 x 16, 16 x 8 and 8 x 4. DXT1 stores each 4 x 4 block in 8
    // bytes, so the last level is two blocks, 16 bytes.
    EXPECT_EQ(image.level[3].size, 16u); // 8 x 4 texels

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case starts from the good file and breaks one thing, so a refusal points to one check.
    // The offsets count from the start of the file, with the 4-byte magic included.
    std::vector<Case> cases;
    // The magic and the header take 128 bytes together, so 100 bytes end inside the header.
    cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
    cases.push_back({"magic", good});
    cases.back().bytes[0] = 'X';
    cases.push_back({"description size", good});
    cases.back().bytes[4] = 100;
    cases.push_back({"not DXT1", good});
    // The last character of the format code at bytes 84 to 87, which turns DXT1 into DXT5.
    cases.back().bytes[87] = '5';
    cases.push_back({"level count", good});
    cases.back().bytes[28] = 200;
    // One byte less cuts into the smallest level while the header still promises all four.
    cases.push_back({"levels past the bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"zero width", good});
    std::memset(&cases.back().bytes[16], 0, 4);
    for (const Case& c : cases)
        EXPECT_FALSE(ParseAdImage(c.bytes.data(), c.bytes.size(), &image, &error)) << c.what;

    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    IDirect3DTexture9* texture = nullptr;
    // Two levels against the image's four: the upload must fill the sizes the texture has and pass
    // over 16 x 8 and 8 x 4.
    ASSERT_EQ(dev.device->CreateTexture(64, 32, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    gAdTestMessages.clear();
    host::SetDebugOutputSink(&AdTestSink, nullptr);
    // The last case, the one with zero width.
    EXPECT_FALSE(UploadAdImage(cases.back().bytes.data(), cases.back().bytes.size(), texture));
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_NE(gAdTestMessages.find("refused"), std::string::npos);

    // A good image replaces the levels of the same sizes.
    EXPECT_TRUE(UploadAdImage(good.data(), good.size(), texture));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // One comparison over the whole level works only while the locked pitch equals the packed row,
    // here 8 blocks * 8 bytes = 64. The offsets come from image, so its levels must still be
    // usable after the refused parses above.
    EXPECT_EQ(std::memcmp(locked.pBits, good.data() + image.level[1].offset, image.level[1].size), 0);
    texture->UnlockRect(1);
    // Absent image or texture: nothing to do.
    EXPECT_TRUE(UploadAdImage(nullptr, 0, texture));
    EXPECT_TRUE(UploadAdImage(good.data(), good.size(), nullptr));

    // A copy into a texture of the same levels.
    IDirect3DTexture9* copy = nullptr;
    ASSERT_EQ(dev.device->CreateTexture(64, 32, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &copy), D3D_OK);
    EXPECT_TRUE(CopyAdTexture(texture, copy));
    ASSERT_EQ(copy->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, good.data() + image.level[0].offset, image.level[0].size), 0);
    copy->UnlockRect(0);
    // Copying a texture onto itself counts as success.
    EXPECT_TRUE(CopyAdTexture(copy, copy));
    IDirect3DTexture9* other = nullptr;
    // One level against the source's two, so the copy is refused.
    ASSERT_EQ(dev.device->CreateTexture(64, 32, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &other), D3D_OK);
    EXPECT_FALSE(CopyAdTexture(texture, other));
    other->Release();
    copy->Release();
    texture->Release();
    // Checked after the releases, so errors they cause on the device count as well.
    EXPECT_EQ(dev.NewErrors(), 0u);
}

} // namespace
