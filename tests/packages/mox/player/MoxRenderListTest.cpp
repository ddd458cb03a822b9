#include "packages/mox/player/MovieHost.h"
#include "packages/mox/player/RenderFixtures.h"

#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace moxtest;

namespace {

MoxDrawState State(int32_t level, int32_t maskLevel = 0, int32_t pass = 0)
{
    MoxDrawState d{};
    MoxMatrix::Identity(d.state.matrix);
    d.state.multiplyWord = 0xFFFFFFFFu;
    d.nLevel = level;
    d.nMaskLevel = maskLevel;
    d.nMaskPass = pass;
    return d;
}

// A frame of `n` entries, each drawing geometry `unit`.
void FrameOf(uint32_t n, MoxRenderable* renderable = nullptr)
{
    ASSERT_TRUE(BeginFrameList());
    for (uint32_t i = 0; i < n; ++i)
        AddRenderEntry(State(0), nullptr, renderable, nullptr);
    EndFrameList();
}

// An item that counts its draw preparations.
class PreparedItem : public MoxRenderItem {
public:
    PreparedItem() : MoxRenderItem(nullptr, kMoxItemLevel, 0) {}
    void PrepareDraw() override { ++prepared; }
    int prepared = 0;
};

} // namespace

TEST(MoxRenderList, WithoutManagerNothingIsBuiltAndReleasedFilesDieAtOnce)
{
    RecordingHost host;
    RenderScope scope(host, /*withLists*/ false);
    EXPECT_FALSE(BeginFrameList());
    AddRenderEntry(State(0), nullptr, nullptr, nullptr);
    EndFrameList();
    RenderFrameList(~0u);
    EndRenderFrameList();
    EXPECT_EQ(MoxDumpPublishedRenderList(), "");
    const int32_t live = MoxFile::GetLiveCount();
    MoxFile* file = MoxFile::Create("gone");
    EXPECT_EQ(MoxFile::GetLiveCount(), live + 1);
    file->Release();
    EXPECT_EQ(MoxFile::GetLiveCount(), live);
}

TEST(MoxRenderList, FifthEntryDoublesTheCapacity)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderList list;
    for (int i = 0; i < 4; ++i)
        list.Add(State(0), nullptr, nullptr, nullptr);
    EXPECT_EQ(list.GetCapacity(), 4u);
    list.Add(State(0), nullptr, nullptr, nullptr);
    EXPECT_EQ(list.GetCapacity(), 8u);
    EXPECT_EQ(list.GetSize(), 5u);
}

// After a peak of 9 entries (capacity 16) and ten frames whose largest list had 5 entries, the
// peak's list is trimmed to 5 when it completes with 2 entries (5 > 3 x 1.5), but not with 3.
TEST(MoxRenderList, CapacityIsTrimmedTowardsTheRecentPeak)
{
    struct Case {
        uint32_t lastSize;
        uint32_t capacity;
    };
    for (const Case& c : {Case{2, 5}, Case{3, 16}}) {
        RecordingHost host;
        RenderScope scope(host);
        MoxRenderListManager* m = MoxGetRenderListManager();
        FrameOf(9); // list 1
        EXPECT_EQ(m->GetList(1).GetCapacity(), 16u);
        for (int frame = 2; frame <= 21; ++frame)
            FrameOf(5);
        EXPECT_EQ(MoxGetRecommendedListCapacity(), 5u);
        EXPECT_EQ(m->GetList(1).GetCapacity(), 16u);
        FrameOf(c.lastSize); // frame 22 uses list 1 again
        EXPECT_EQ(m->GetWriteIndex() % 3, 1u);
        EXPECT_EQ(m->GetList(1).GetCapacity(), c.capacity) << c.lastSize << " entries";
        EXPECT_EQ(m->GetList(1).GetSize(), c.lastSize);
    }
}

TEST(MoxRenderList, UpdateSkipsTheListTheRenderSideStillDraws)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderableGeometry* units[5];
    for (uintptr_t i = 0; i < 5; ++i)
        units[i] = new MoxRenderableGeometry(reinterpret_cast<void*>(i + 1), nullptr);
    FrameOf(1, units[0]); // list 1
    RenderFrameList(~0u); // the render side holds list 1
    FrameOf(1, units[1]); // list 2
    FrameOf(1, units[2]); // list 0
    EXPECT_FALSE(BeginFrameList()) << "list 1 is being drawn";
    AddRenderEntry(State(0), nullptr, units[3], nullptr);
    EndFrameList();
    EXPECT_EQ(units[3]->GetRefCount(), 1) << "no entry was made";
    EndRenderFrameList();
    scope.draws.clear();
    RenderFrameList(~0u);
    EndRenderFrameList();
    EXPECT_EQ(scope.draws, (std::vector<std::string>{"unit 3 L0 m0 p0"})) << "the last published list";
    FrameOf(1, units[4]); // list 1 is free again
    scope.draws.clear();
    RenderFrameList(~0u);
    EndRenderFrameList();
    EXPECT_EQ(scope.draws, (std::vector<std::string>{"unit 5 L0 m0 p0"}));
    DestroyRenderLists();
    for (MoxRenderableGeometry* u : units)
        u->Release();
}

// Drawing an entry: colour transform, item-done, then the renderable, for entries whose level
// is in the mask; the draw preparation runs for every entry; null optional members are skipped.
TEST(MoxRenderList, EntriesDrawInOrderForTheLevelMask)
{
    RecordingHost host;
    RenderScope scope(host);
    auto* unit = new MoxRenderableGeometry(reinterpret_cast<void*>(7), nullptr);
    auto* item = new PreparedItem();
    item->AddRef();
    ASSERT_TRUE(BeginFrameList());
    for (int32_t level : {0, 1, 32, 33})
        AddRenderEntry(State(level, 2, -1), item, unit, nullptr);
    EndFrameList();
    host.TakeCalls();
    struct Case {
        bool optional;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{true, {"SetColourTransform", "RenderItemDone", "unit 7 L0 m2 p-1", "SetColourTransform",
                                      "RenderItemDone", "unit 7 L32 m2 p-1"}},
                          Case{false, {"unit 7 L0 m2 p-1", "unit 7 L32 m2 p-1"}}}) {
        if (!c.optional) {
            gMoxFuncs.pfnSetColourTransform = nullptr;
            gMoxFuncs.pfnRenderItemDone = nullptr;
        }
        const int before = item->prepared;
        scope.draws.clear();
        std::vector<std::string> seen;
        static std::vector<std::string>* sink;
        sink = &seen;
        gMoxFuncs.pfnDrawRenderingUnit = [](void* u, const MoxDrawState* s) {
            for (auto& call : RecordingHost::Current().TakeCalls())
                sink->push_back(call);
            sink->push_back("unit " + std::to_string(reinterpret_cast<uintptr_t>(u)) + " L" + std::to_string(s->nLevel) +
                            " m" + std::to_string(s->nMaskLevel) + " p" + std::to_string(s->nMaskPass));
        };
        RenderFrameList(1u);
        EndRenderFrameList();
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(item->prepared - before, 4) << "masked-out entries are prepared too";
    }
    DestroyRenderLists();
    item->Release();
    unit->Release();
}

// A movie file loaded through the file list, whose one shape's geometry names it as owner.
class LoadedFile {
public:
    LoadedFile()
    {
        MoxCreateFileList();
        movies.answerAtOnce = true;
        nrtools::MovieDescription d;
        d.characters.resize(2);
        d.characters[1].type = 1;
        d.timeline.frames.resize(1);
        movies.Add("drawn", d);
        MoxPreloadFile("drawn")->Release();
        MoxLock(); // as in an update: the runtime lock, then the file list's mutex
        gpMoxFiles->ProcessFiles();
        MoxUnlock();
        gpMoxFiles->ClearPending(); // nothing places it: the loader lets go, as after an update
        file = gpMoxFiles->FindFile("drawn");
        EXPECT_EQ(file->GetState(), MoxFile::Resolved);
        geometry = file->GetAnimation()->GetCharacter(1)->shape.pRenderUnit;
        EXPECT_EQ(geometry->GetOwnerFile(), file);
    }
    ~LoadedFile() { MoxDestroyFileList(); }
    // Drops the list's reference; the test's own is then the last.
    void Unlist() { gpMoxFiles->RemoveFile(file); }

    MovieHost movies;
    MoxFile* file = nullptr;
    MoxRenderableGeometry* geometry = nullptr;
};

// A released file stays while any list draws from it and dies at the first completion after
// all three lists stopped using it.
TEST(MoxRenderList, ReleasedMovieFileWaitsForTheListsThatDrawFromIt)
{
    RecordingHost host;
    RenderScope scope(host);
    LoadedFile loaded;
    MoxFile* file = loaded.file;
    FrameOf(1, loaded.geometry); // list 1
    loaded.Unlist();
    const int32_t live = MoxFile::GetLiveCount();
    file->Release();
    MoxRenderListManager* m = MoxGetRenderListManager();
    EXPECT_TRUE(m->IsPending(file));
    EXPECT_EQ(MoxFile::GetLiveCount(), live);
    FrameOf(0); // list 2
    FrameOf(0); // list 0
    EXPECT_EQ(MoxFile::GetLiveCount(), live) << "list 1 still draws from it";
    FrameOf(0); // list 1 cleared; the completion purges
    EXPECT_EQ(MoxFile::GetLiveCount(), live - 1);
    EXPECT_EQ(m->GetPendingCount(), 0u);
    // A file that never got its data has nothing to draw: it goes at once.
    MoxFile* empty = MoxFile::Create("empty");
    empty->Release();
    EXPECT_EQ(MoxFile::GetLiveCount(), live - 1);
    host.TakeDebugLines();
}

// A file taken up again while it waited is left to its new holder.
TEST(MoxRenderList, PendingFileTakenUpAgainIsNotDeleted)
{
    RecordingHost host;
    RenderScope scope(host);
    LoadedFile loaded;
    MoxFile* file = loaded.file;
    FrameOf(1, loaded.geometry);
    loaded.Unlist();
    file->Release();
    file->AddRef(); // found again while pending
    const int32_t live = MoxFile::GetLiveCount();
    for (int i = 0; i < 3; ++i)
        FrameOf(0);
    EXPECT_EQ(MoxFile::GetLiveCount(), live);
    EXPECT_EQ(file->GetRefCount(), 1);
    file->Release();
    EXPECT_EQ(MoxFile::GetLiveCount(), live - 1);
    host.TakeDebugLines();
}

TEST(MoxRenderingContext, ColourTransformsCombineAndClamp)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderingContext context;
    context.CXForm().mAdd.SetChannel(1, 100);
    MoxColourTransform cx = MoxColourTransform::Identity();
    cx.mMultiply.SetChannel(0, 128);
    cx.mAdd.SetChannel(1, 200);
    context.PushCXForm();
    context.MultiplyCXForm(&cx);
    EXPECT_EQ(context.CXForm().mMultiply.GetChannel(0), 128);
    EXPECT_EQ(context.CXForm().mAdd.GetChannel(1), 255);
    context.PopCXForm();
    EXPECT_EQ(context.CXForm().mMultiply.GetChannel(0), 255);
    EXPECT_EQ(context.CXForm().mAdd.GetChannel(1), 100);
}

// Both stacks hold 16; the 17th push is reported and refused, and its pop is refused with it,
// so the 16 saved states come back in order.
TEST(MoxRenderingContext, SeventeenthPushIsRefused)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxRenderingContext context;
    float m[16];
    for (int i = 0; i < 17; ++i) {
        MoxMatrix::Identity(m);
        m[12] = float(i);
        context.SetMatrix(m);
        context.CXForm().mAdd.SetChannel(0, i);
        context.PushMatrix();
        context.PushCXForm();
    }
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"nVertexMatrixStack < MOX_ARRAYSIZE(aVertexMatrixStack)",
                                                            "nCXFormStack < MOX_ARRAYSIZE(aCXFormStack)"}));
    EXPECT_EQ(context.GetMatrixDepth(), 16);
    EXPECT_EQ(context.GetCXFormDepth(), 16);
    context.PopMatrix();
    context.PopCXForm();
    EXPECT_EQ(context.Matrix()[12], 16.0f) << "the refused push's pop restores nothing";
    for (int i = 15; i >= 0; --i) {
        context.PopMatrix();
        context.PopCXForm();
        EXPECT_EQ(context.Matrix()[12], float(i));
        EXPECT_EQ(context.CXForm().mAdd.GetChannel(0), i);
    }
    context.PopMatrix();
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"nVertexMatrixStack > 0"}));
}

TEST(MoxRenderingContext, MatrixProductsApplyTheRightOperandFirst)
{
    const MoxMatrix2x3 A = {2, 0.5f, -1, 3, 10, 20};
    const MoxMatrix2x3 B = {0.25f, 1, 2, -0.5f, -3, 4};
    auto apply = [](const MoxMatrix2x3& m, float x, float y) {
        return std::pair<float, float>{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
    };
    MoxMatrix2x3 AB;
    MultiplyMatrix2x3(&A, &B, &AB);
    const auto viaB = apply(B, 3, -7);
    const auto expected = apply(A, viaB.first, viaB.second);
    const auto got = apply(AB, 3, -7);
    EXPECT_FLOAT_EQ(got.first, expected.first);
    EXPECT_FLOAT_EQ(got.second, expected.second);
    MoxMatrix2x3 copy = B;
    MultiplyMatrix2x3(MoxIdentityMatrix(), &copy, &copy);
    EXPECT_EQ(std::memcmp(&copy, &B, sizeof B), 0);

    // 4x4: out = B x A, aliasing the output with an operand.
    float M[16], N[16], out[16];
    MoxMatrix::From2x3(M, A);
    MoxMatrix::From2x3(N, B);
    Multiply4x4(M, N, out);
    MoxMatrix2x3 back;
    MoxMatrix::To2x3(back, out);
    EXPECT_FLOAT_EQ(back.tx, AB.tx);
    EXPECT_FLOAT_EQ(back.d, AB.d);
    Multiply4x4(M, N, N);
    EXPECT_EQ(std::memcmp(N, out, sizeof out), 0);

    MoxRect bounds = {0, 0, 0, 0};
    const MoxMatrix2x3 turn = {0, 1, -1, 0, 5, 0}; // quarter turn, then right by 5
    ExtendBoundsByRect(MoxRect{1, 2, 3, 4}, &turn, bounds);
    EXPECT_EQ(bounds.xMin, 0.0f) << "bounds are widened, never reset";
    EXPECT_EQ(bounds.yMin, 0.0f);
    EXPECT_EQ(bounds.xMax, 3.0f); // 5 - y for y in 2..4
    EXPECT_EQ(bounds.yMax, 3.0f); // x for x in 1..3
    ExtendBoundsByRect(MoxRect{-6, 0, 0, 0}, MoxIdentityMatrix(), bounds);
    EXPECT_EQ(bounds.xMin, -6.0f);
}

// The update side builds lists on one thread while another draws them: every draw sees a
// whole list (each frame holds three entries), never a half-built one.
TEST(MoxRenderList, SecondThreadDrawsWhileUpdatesBuild)
{
    RecordingHost host;
    RenderScope scope(host);
    auto* unit = new MoxRenderableGeometry(reinterpret_cast<void*>(1), nullptr);
    static std::atomic<int> sDrawn{0};
    sDrawn = 0;
    gMoxFuncs.pfnDrawRenderingUnit = [](void*, const MoxDrawState*) { sDrawn.fetch_add(1, std::memory_order_relaxed); };
    gMoxFuncs.pfnSetColourTransform = nullptr;
    gMoxFuncs.pfnRenderItemDone = nullptr;
    std::atomic<bool> done{false};
    std::atomic<int> renders{0};
    int bad = 0;
    std::thread render([&] {
        while (!done.load()) {
            const int before = sDrawn.load();
            RenderFrameList(~0u);
            EndRenderFrameList();
            const int n = sDrawn.load() - before;
            if (n != 0 && n != 3)
                ++bad;
            ++renders;
        }
    });
    int built = 0;
    // Updates run until the render side has drawn a few hundred times.
    for (int frame = 0; frame < 2000 || renders.load() < 300; ++frame) {
        if (BeginFrameList()) {
            ++built;
            for (int i = 0; i < 3; ++i)
                AddRenderEntry(State(0), nullptr, unit, nullptr);
        }
        EndFrameList();
    }
    done = true;
    render.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(built, 0);
    EXPECT_GT(renders, 0);
    DestroyRenderLists();
    unit->Release();
}

// The render lists go away while the render side still holds the list it drew: their
// destruction waits for the end of that draw, and the end of the draw still lets the list go.
TEST(MoxRenderList, DestructionWaitsForTheDrawInProgress)
{
    RecordingHost host;
    RenderScope scope(host);
    FrameOf(1);
    MoxRenderListManager* manager = MoxGetRenderListManager();
    RenderFrameList(~0u);
    std::atomic<bool> destroyed{false};
    std::thread teardown([&] {
        DestroyRenderLists();
        destroyed = true;
    });
    while (MoxGetRenderListManager() != nullptr)
        std::this_thread::yield();
    EXPECT_FALSE(destroyed.load());
    EndRenderFrameList();
    for (int i = 0; i < 5000 && !destroyed.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!destroyed.load()) {
        ADD_FAILURE() << "the end of the draw did not let the list go";
        MoxRenderList& held = manager->GetList(manager->GetPublishedIndex());
        held.SetRendering(false);
        held.GetLock().Unlock();
    }
    teardown.join();
}
