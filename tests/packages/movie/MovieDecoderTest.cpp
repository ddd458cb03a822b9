/*
 * Runs MovieDecoder with a scripted decoder and heap-allocated planes, so tests can read from
 * frame numbers and plane bytes which picture a slot holds. The pipeline's thread fills empty
 * slots through DecodeFrame and queues them; the test thread picks one with GetFrameForTime. Slots
 * the clock has passed return to the empty list, or wait in the sent list while they are
 * referenced, until ReleaseRenderable recycles them. The decoder and renderable operations must be
 * set before Start and outlive the pipeline. The closing tests check plane sizes and the SList
 * container on their own.
 */
#include "packages/movie/MovieDecoder.h"
#include "packages/movie/SList.h"
#include "packages/movie/VideoRenderable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace zt::movie;

namespace {

// Planes on the heap; plane 0's first byte keeps the number the decoder gave the picture.
class PipelineRenderables final : public IVideoRenderableOperations {
public:
    bool Create(VideoRenderable* r, int32_t width, int32_t height, int32_t format, int32_t planeCount) override
    {
        GetPlaneLayout(width, height, format, planeCount, r->planeSizes);
        for (int i = 0; i < 3; ++i) {
            // The trailing parentheses zero the plane, so its first byte is defined before a
            // picture is written. A plane of size 0 gets no memory.
            r->planes[i] = r->planeSizes[i] ? new uint8_t[r->planeSizes[i]]() : nullptr;
            r->pitches[i] = i == 0 ? width : width / 2;
        }
        r->width = width;
        r->height = height;
        r->format = format;
        r->planeCount = planeCount;
        ++created;
        return true;
    }
    void Init(Allocator*) override { ++inits; }
    void Shutdown() override { ++shutdowns; }
    // Clearing each pointer means a second call frees nothing, though it would still be counted.
    void Destroy(VideoRenderable* r) override
    {
        for (uint8_t*& p : r->planes) {
            delete[] p;
            p = nullptr;
        }
        ++destroyed;
    }
    void BeginWrite(VideoRenderable*) override { ++writes; }
    void EndWrite(VideoRenderable*) override {}

    int created = 0, destroyed = 0, inits = 0, shutdowns = 0;
    std::atomic<int> writes{0};
};

// Gives the frames of a script: each entry is a picture number, kRepeat for an empty frame or
// kFail for a corrupt one; past the script it has nothing (false) until `more` is raised.
class PipelineDecoder final : public IVideoDecoder {
public:
    static constexpr int kRepeat = -1;
    static constexpr int kFail = -2;

    explicit PipelineDecoder(std::vector<int> script) : mScript(std::move(script)) {}
    void Init(Allocator*, int32_t, int32_t) override { ++inits; }
    void Destroy() override { ++destroys; }
    int32_t GetOutputFormat() override { return 0; }
    void SetStream(zt::core::filesys::StreamReader*) override {}
    // False has two meanings, told apart by slot->decoded: left alone when the script has run out,
    // 1 when the frame was corrupt.
    bool DecodeFrame(int32_t, VideoRenderable* slot) override
    {
        std::lock_guard<std::mutex> g(mLock);
        if (mNext >= mScript.size())
            return false;
        const int entry = mScript[mNext++];
        slot->decoded = 1;
        if (entry == kFail) {
            // A corrupt frame still uses up a number, so the next picture is numbered as if this
            // one had been there.
            ++mCounter;
            return false;
        }
        slot->repeat = entry == kRepeat ? 1 : 0;
        // Repeats are numbered as well: the script {5, kRepeat, 7} starting at 5 gives the numbers
        // 5, 6 and 7.
        slot->frameNumber = mFirstNumber + mCounter++;
        // A repeat leaves the plane as it was, so its first byte is not a picture number to check.
        if (entry != kRepeat)
            slot->planes[0][0] = uint8_t(entry);
        slot->ready = 1;
        return true;
    }
    int32_t GetFrameCounter() override { return mCounter; }
    void SetFirstNumber(int n) { mFirstNumber = n; }
    int inits = 0, destroys = 0;

private:
    std::mutex mLock;
    std::vector<int> mScript;
    size_t mNext = 0;
    int mCounter = 0;
    int mFirstNumber = 0;
};

struct PipelineRig {
    explicit PipelineRig(std::vector<int> script, int firstNumber = 0) : decoder(std::move(script))
    {
        decoder.SetFirstNumber(firstNumber);
        pipeline.SetVideoDecoder(&decoder);
        pipeline.SetRenderableOperations(&renderables);
    }
    // Stop may already have been called by the test, so it has to accept a second call.
    ~PipelineRig()
    {
        pipeline.Stop();
    }
    // Starts and waits until `decoded` frames are in (Start itself returns once primed, possibly
    // with a frame still being decoded).
    void Start(int frames, int slots, int decoded = -1)
    {
        pipeline.Start(32, 16, frames, 0, 0, 0, -1, slots, 3);
        // The thread can get no further than the smaller of the two while no slot is freed: 8
        // frames with 2 slots means waiting for 2.
        const int want = decoded >= 0 ? decoded : std::min(frames, slots);
        // The limited number of yields turns a stuck pipeline into a failed assertion instead of
        // an endless wait.
        for (int i = 0; i < 200000 && pipeline.FramesDecoded() < want; ++i)
            std::this_thread::yield();
        ASSERT_GE(pipeline.FramesDecoded(), want);
    }

    PipelineRenderables renderables;
    PipelineDecoder decoder;
    // Declared last and so destroyed first, while the decoder and renderables it points to still
    // exist.
    MovieDecoder pipeline{nullptr};
};

TEST(MovieDecoder, APictureStaysUpForTheFramesThatRepeatIt)
{
    // Filled [5, 6 (repeat), 7], target 6: renumbered [6, 6 (repeat), 7]; picture 5 is shown.
    PipelineRig rig({5, PipelineDecoder::kRepeat, 7}, 5);
    rig.Start(3, 3);
    ASSERT_EQ(rig.pipeline.Queue().FilledCount(), 3u);
    VideoRenderable* shown = rig.pipeline.GetFrameForTime(6);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->planes[0][0], 5);
    EXPECT_EQ(shown->frameNumber, 6);
    // The repeat stays queued behind the shown picture, and both now carry number 6.
    EXPECT_EQ(rig.pipeline.Queue().FilledAt(1)->frameNumber, 6);
    EXPECT_EQ(rig.pipeline.Queue().FilledAt(2)->frameNumber, 7);
    // GetFrameForTime hands the slot out with a reference, which is given back through
    // ReleaseRenderable.
    EXPECT_EQ(shown->referenceCount, 1);
}

struct FrameChoice {
    std::vector<int> script;
    int firstNumber;
    int target;
    int shown;
    // Frames dropped without being shown have no references and go straight to the empty list:
    // with {1, 2, 3} and target 99, 1 and 2 are dropped and 3 stays.
    uint32_t emptyAfter;
};

TEST(MovieDecoder, ShowsTheOldestFrameNotBehindTheClockAndKeepsTheNewest)
{
    const FrameChoice cases[] = {
        {{7, 8}, 7, 10, 8, 1}, // 7 is popped to the empty list, 8 stays
        {{4, 5}, 4, 2, 4, 0},  // a frame ahead of the clock is shown early
        {{1, 2, 3}, 1, 2, 2, 1},
        {{1, 2, 3}, 1, 99, 3, 2},
    };
    for (const FrameChoice& c : cases) {
        PipelineRig rig(c.script, c.firstNumber);
        // Frames, slots and script entries are equal in number, so freed slots are not filled
        // again and EmptyCount holds still.
        rig.Start(int(c.script.size()), int(c.script.size()));
        VideoRenderable* shown = rig.pipeline.GetFrameForTime(c.target);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->frameNumber, c.shown) << c.target;
        EXPECT_EQ(rig.pipeline.Queue().EmptyCount(), c.emptyAfter) << c.target;
    }
}

TEST(MovieDecoder, ReleasedSlotsGoBackOneAtATime)
{
    PipelineRig rig({1, 2, 3, 4}, 0);
    rig.Start(4, 4);
    // Frames 0, 1 and 2 are each presented and still held when the clock passes them.
    VideoRenderable* a = rig.pipeline.GetFrameForTime(0);
    VideoRenderable* b = rig.pipeline.GetFrameForTime(1);
    VideoRenderable* c = rig.pipeline.GetFrameForTime(2);
    ASSERT_TRUE(a && b && c);
    // Slots a and b have been passed but are still referenced, so they wait in the sent list; c is
    // the current frame and is not there.
    EXPECT_EQ(rig.pipeline.Queue().SentCount(), 2u);
    EXPECT_EQ(rig.pipeline.Queue().EmptyCount(), 0u);
    // Releasing a slot with a reference left recycles nothing.
    b->AddReference();
    // The count goes from 1 to 2 and back to 1, so b is still held.
    MovieDecoder::ReleaseRenderable(b, &rig.pipeline);
    EXPECT_EQ(rig.pipeline.Queue().SentCount(), 2u);
    // Each call recycles at most one slot, the first unreferenced one in the sent list.
    a->referenceCount = 0;
    b->referenceCount = 1;
    MovieDecoder::ReleaseRenderable(b, &rig.pipeline);
    EXPECT_EQ(rig.pipeline.Queue().SentCount(), 1u);
    // c is not in the sent list, but releasing it recycles the slot still waiting there: the slot
    // recycled need not be the one released.
    MovieDecoder::ReleaseRenderable(c, &rig.pipeline);
    EXPECT_EQ(rig.pipeline.Queue().SentCount(), 0u);
}

TEST(MovieDecoder, StartReturnsForMoviesWithFewerFramesThanSlots)
{
    PipelineRig rig({1, 2}, 0);
    // Six of the eight slots can never be filled, so Start must not wait for a full queue.
    rig.Start(2, 8);
    EXPECT_EQ(rig.pipeline.SlotsCreated(), 8);
    EXPECT_EQ(rig.pipeline.Queue().FilledCount(), 2u);
    EXPECT_EQ(rig.pipeline.Queue().EmptyCount(), 6u);
}

TEST(MovieDecoder, AFailedFrameLeavesAGapInTheNumbers)
{
    PipelineRig rig({1, PipelineDecoder::kFail, 3}, 0);
    rig.Start(2, 2, 2);
    ASSERT_EQ(rig.pipeline.Queue().FilledCount(), 2u);
    EXPECT_EQ(rig.pipeline.Queue().FilledAt(0)->frameNumber, 0);
    // Number 1 went to the corrupt frame, which takes no place in the filled list.
    EXPECT_EQ(rig.pipeline.Queue().FilledAt(1)->frameNumber, 2);
}

TEST(MovieDecoder, StopEndsAThreadWaitingForAnEmptySlot)
{
    PipelineRig rig({1, 2, 3, 4, 5, 6, 7, 8}, 0);
    rig.Start(8, 2); // two slots filled, the thread waits on the semaphore
    EXPECT_EQ(rig.pipeline.GetState(), MovieDecoder::kRunning);
    rig.pipeline.Stop();
    EXPECT_EQ(rig.pipeline.GetState(), MovieDecoder::kStopping);
    EXPECT_EQ(rig.decoder.destroys, 1);
    EXPECT_EQ(rig.renderables.shutdowns, 1);
    // Two frames were filled before Stop, yet none is handed out afterwards.
    EXPECT_EQ(rig.pipeline.GetFrameForTime(0), nullptr);
}

TEST(MovieDecoder, DestructionDestroysEverySlot)
{
    PipelineRenderables renderables;
    {
        PipelineDecoder decoder({1, 2, 3});
        MovieDecoder pipeline(nullptr);
        pipeline.SetVideoDecoder(&decoder);
        pipeline.SetRenderableOperations(&renderables);
        pipeline.Start(16, 16, 3, 0, 0, 0, 2, 3, 3);
        // The slot returned here is never released, so the pipeline is destroyed with a reference
        // outstanding and must still destroy all three slots.
        pipeline.GetFrameForTime(2);
        pipeline.Stop();
    }
    EXPECT_EQ(renderables.created, 3);
    EXPECT_EQ(renderables.destroyed, 3);
}

TEST(MovieDecoder, PlaneLayoutsOfEachFormat)
{
    struct Case {
        int format, planes;
        // With one plane, format 0 packs everything together: 640 * 480 / 2 * 3 = 460800, the sum
        // of the three separate planes, 307200 + 76800 + 76800.
        uint32_t sizes[3];
    } cases[] = {
        {0, 3, {640 * 480, 640 * 480 / 4, 640 * 480 / 4}},
        {1, 3, {640 * 480, 640 * 480 / 4, 640 * 480 / 4}},
        {0, 1, {640 * 480 / 2 * 3, 0, 0}},
        {2, 1, {3 * 640 * 480, 0, 0}},
        {3, 1, {4 * 640 * 480, 0, 0}},
        {2, 3, {7, 7, 7}},
        {5, 1, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        // The 7s are markers: a combination without a layout leaves them untouched, while a known
        // one writes 0 for planes it does not use.
        uint32_t sizes[3] = {7, 7, 7};
        GetPlaneLayout(640, 480, c.format, c.planes, sizes);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sizes[i], c.sizes[i]) << c.format << " " << c.planes << " " << i;
    }
}

// Copies the values out because the list hands over untyped bytes. Comparing instead of
// subtracting avoids overflow for values far apart.
int PipelineCompareInts(const void* a, const void* b, void*)
{
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y ? 0 : (x > y ? 1 : -1);
}

TEST(MovieDecoder, ListsKeepOrderTailAndCount)
{
    SList list(nullptr, sizeof(int));
    // `v` is gone after each round, so the list must keep its own copy. The second 5 checks that
    // duplicates are kept.
    for (int v : {5, 1, 9, 5, 3})
        ASSERT_EQ(list.InsertSorted(&v, &PipelineCompareInts), 0);
    std::vector<int> got;
    for (SNode* n = list.Head(); n; n = n->next) {
        int v;
        std::memcpy(&v, n->Data(), sizeof v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<int>{1, 3, 5, 5, 9}));
    EXPECT_EQ(list.Tail(), list.NodeAt(4));
    EXPECT_EQ(list.NodeAt(5), nullptr);
    const int seven = 7;
    // Valid positions run from 0 to Count: with five elements, 6 is refused, while 5 appends and
    // has to move the tail.
    EXPECT_EQ(list.InsertAt(6, &seven), -1);
    EXPECT_EQ(list.InsertAt(5, &seven), 0);
    EXPECT_EQ(list.Tail(), list.NodeAt(5));
    list.Reverse();
    int front = 0;
    // Reversing puts the appended 7 at the front, and popping it leaves 9, 5, 5, 3, 1.
    ASSERT_TRUE(list.PopFront(&front));
    EXPECT_EQ(front, 7);
    EXPECT_EQ(list.Count(), 5u);
    const int nine = 9;
    SNode* n = list.Find(&nine);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(list.Remove(n), 0);
    // The node has already left the list, so the second removal is refused and the count stays at
    // 4.
    EXPECT_EQ(list.Remove(n), -1);
    EXPECT_EQ(list.Count(), 4u);
}

} // namespace
