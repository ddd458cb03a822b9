// A menu screen of 500 clips (each with a shape), 50 buttons and 40 text fields on level 0:
// microseconds per MoxUpdate (whose render pass walks the tree and records one entry per shape
// and text) and per MoxRender (which draws the published list through the host table). Once warm
// a frame allocates nothing: the counters report host and pool allocations per frame, and the 1/60 s
// frame budget (budget_us) the table compares each pass with.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// The benchmark's own display tree. The runtime sees a node only as an opaque MoxCIH handle, which
// is the node's address cast, and reads the links through the query functions installed by Menu.
struct Node {
    MoxRenderItem* item = nullptr;
    Node* first = nullptr;
    Node* next = nullptr;
    Node* previous = nullptr;
    Node* parent = nullptr;
};

// Of and Handle are plain casts that undo each other, and a null link stays null, which is how the
// queries report that there is no child, sibling or parent.
Node* Of(const MoxCIH* h) { return reinterpret_cast<Node*>(const_cast<MoxCIH*>(h)); }
MoxCIH* Handle(Node* n) { return reinterpret_cast<MoxCIH*>(n); }

// Counts up for the whole program and is never reset, so the benchmarks take the difference
// between two readings.
size_t gHostAllocs = 0;
size_t gDraws = 0;

// Owns the runtime and the scene for one benchmark run. It fills global tables and the static
// sMenu, so only one Menu may exist at a time.
class Menu {
public:
    Menu()
    {
        gMoxFuncs = MoxFuncsT{};
        gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* {
            ++gHostAllocs;
            // malloc(0) may return null, which would look like a failed allocation, so an empty
            // request gets one byte.
            return std::malloc(size ? size : 1);
        };
        gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
        gMoxFuncs.pfnDrawRenderingUnit = [](void*, const MoxDrawState*) { ++gDraws; };
        gMoxFuncs.pfnDrawString = [](void*, const MoxDrawState*) { ++gDraws; };
        gMoxFuncs.pfnPushRenderFlags = [](const char*) {};
        gMoxFuncs.pfnPopRenderFlags = [](const char*) {};
        gMoxOptions = MOX_OPT_TRANSFORMSTACK;
        MoxInitAllocator(1 << 20, 1 << 18, 4 << 20, 1 << 20);
        MoxStartup(nullptr, false);
        // The query functions capture nothing, so renderRoot finds the menu through this pointer.
        // It reads mLevel at call time, which lets the queries be installed before the level
        // exists.
        sMenu = this;
        MoxRenderTreeQueries q{};
        q.firstChild = [](const MoxCIH* h) { return Handle(Of(h)->first); };
        q.next = [](const MoxCIH* h) { return Handle(Of(h)->next); };
        q.previous = [](const MoxCIH* h) { return Handle(Of(h)->previous); };
        q.parent = [](const MoxCIH* h) { return Handle(Of(h)->parent); };
        q.item = [](const MoxCIH* h) { return Of(h)->item; };
        q.renderRoot = []() { return Handle(sMenu->mLevel); };
        MoxSetRenderTreeQueries(&q);

        mLevel = Add(nullptr, Character(MoxCharacterType_Animation), 0);
        // Runs on through all three loops, so no two children of the level share a depth: clips
        // take 1 to 500, buttons 501 to 550 and texts 551 to 590.
        int16_t depth = 1;
        for (int i = 0; i < 500; ++i) {
            // Clips form a grid of 25 columns spaced 20 apart. Clip 37 has column 37 % 25 = 12 and
            // row 37 / 25 = 1, so it sits at (240, 20).
            Node* clip = Add(mLevel, Character(MoxCharacterType_Sprite), depth++);
            *clip->item->GetMatrixForWrite() = MoxMatrix2x3{1, 0, 0, 1, float(i % 25) * 20, float(i / 25) * 20};
            Add(clip, Shape(i), 1);
        }
        for (int i = 0; i < 50; ++i) {
            Node* button = Add(mLevel, Character(MoxCharacterType_Button), depth++);
            button->item->GetColourTransformForWrite()->mMultiply.SetChannel(0, 200);
            // Starting at 1000 keeps the buttons' unit handles (1001 to 1050) apart from the
            // clips' (1 to 500).
            Add(button, Shape(1000 + i), 1);
        }
        for (int i = 0; i < 40; ++i) {
            Node* text = Add(mLevel, Character(MoxCharacterType_DynamicText), depth++);
            auto* item = static_cast<MoxRenderItemDynamicText*>(text->item);
            // A made-up handle that is never dereferenced here: the draw callbacks ignore their
            // arguments and only count.
            item->SetTextRenderable(reinterpret_cast<void*>(uintptr_t(0x1000 + i)));
            item->State().nLayoutFlags |= 1u; // laid out and current
        }
    }
    ~Menu()
    {
        // Gives back the reference Add took on each item, then the shapes' render units, all
        // before the runtime and its allocator shut down.
        for (Node& n : mNodes)
            n.item->Release();
        for (MoxCharacter& c : mCharacters)
            if (c.eType == MoxCharacterType_Shape)
                c.shape.pRenderUnit->Release();
        MoxShutdown();
        MoxSetRenderTreeQueries(nullptr);
        MoxShutdownAllocator();
        gMoxOptions = 0;
    }

private:
    MoxCharacter* Character(uint32_t type)
    {
        MoxCharacter& c = mCharacters.emplace_back();
        // Clears the whole record, so every field not set afterwards reads as zero or null.
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.eType = type;
        c.m_nFlags = MoxCharacter::kMadeAtRunTime;
        return &c;
    }
    MoxCharacter* Shape(int unit)
    {
        MoxCharacter* c = Character(MoxCharacterType_Shape);
        c->m_nFlags = 0;
        // The + 1 keeps the handle of unit 0 from being null.
        c->shape.pRenderUnit = new MoxRenderableGeometry(reinterpret_cast<void*>(uintptr_t(unit + 1)), nullptr);
        return c;
    }
    Node* Add(Node* parent, MoxCharacter* character, int16_t depth)
    {
        Node& n = mNodes.emplace_back();
        n.item = MoxRenderItem::Make(character, 0);
        n.item->AddRef();
        n.item->SetDepth(depth);
        n.parent = parent;
        if (parent) {
            // Walks to the link that ends the sibling list, noting the last node passed. With
            // children A and B it stops at B's next and previous is B; with no children it stops
            // at the parent's first and previous stays null. New nodes therefore go last, in the
            // order they are added.
            Node** link = &parent->first;
            while (*link) {
                n.previous = *link;
                link = &(*link)->next;
            }
            *link = &n;
        }
        return &n;
    }

    // Deques, because items and nodes keep pointers to earlier elements, and emplace_back on a
    // deque does not move them.
    std::deque<MoxCharacter> mCharacters;
    std::deque<Node> mNodes;
    Node* mLevel = nullptr;
    static inline Menu* sMenu = nullptr;
};

// Host allocations are averaged over the frames, while pool growth is the total for the timed
// loop. It reads the published render list, so it must be called while the Menu is alive.
void Report(benchmark::State& state, size_t hostAllocs, uint32_t poolItems)
{
    const double frames = double(state.iterations());
    state.counters["host_allocs_per_frame"] = double(hostAllocs) / frames;
    state.counters["pool_items_grown"] = double(poolItems);
    state.counters["entries"] = double(MoxGetRenderListManager()->GetList(MoxGetRenderListManager()->GetPublishedIndex()).GetSize());
    // The frame budget the menu's update and render are parts of.
    state.counters["budget_us"] = 1e6 / 60.0;
}

void BM_MoxUpdate(benchmark::State& state)
{
    Menu menu;
    for (int i = 0; i < 10; ++i) // warm: the lists reach their size
        MoxUpdate(16, ~0u);
    // Read after the warm-up, so building the menu and growing the lists are left out of the
    // counters.
    const size_t allocs = gHostAllocs;
    const uint32_t items = gpMoxGeneralPool->GetItemsAllocated();
    for (auto _ : state)
        MoxUpdate(16, ~0u);
    Report(state, gHostAllocs - allocs, gpMoxGeneralPool->GetItemsAllocated() - items);
}
BENCHMARK(BM_MoxUpdate)->Unit(benchmark::kMicrosecond);

// Updates run only in the warm-up, so the timed loop measures MoxRender alone on an unchanging
// menu of 550 shapes and 40 texts.
void BM_MoxRender(benchmark::State& state)
{
    Menu menu;
    for (int i = 0; i < 10; ++i) {
        MoxUpdate(16, ~0u);
        MoxRender(0, ~0u);
    }
    const size_t allocs = gHostAllocs;
    const uint32_t items = gpMoxGeneralPool->GetItemsAllocated();
    // Drops the warm-up's draws, so that draws_per_frame divides only timed draws by timed frames.
    gDraws = 0;
    for (auto _ : state)
        MoxRender(0, ~0u);
    state.counters["draws_per_frame"] = double(gDraws) / double(state.iterations());
    Report(state, gHostAllocs - allocs, gpMoxGeneralPool->GetItemsAllocated() - items);
}
BENCHMARK(BM_MoxRender)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
