/*
 * Checks the reference-counted objects that drawing works with and how their host objects are
 * handed back. Releases reach the host at once when no render side is running, and wait for
 * MoxRender when the runtime has been started. Further cases cover the direct push of an item's
 * transform on top of its parent's, and a custom control that replaces a sprite in the tree. Host
 * objects are small integers cast to pointers, so the recorded text can name them.
 */
#include "packages/mox/player/RenderFixtures.h"

#include <gtest/gtest.h>

using namespace moxtest;

TEST(MoxRenderable, LastReleaseDestroysAndHandsTheHostObjectBack)
{
    RecordingHost host;
    RenderScope scope(host);
    auto* unit = new MoxRenderableGeometry(reinterpret_cast<void*>(3), nullptr);
    auto* text = new MoxRenderableString(reinterpret_cast<void*>(4));
    // Counted after both objects exist, so each count has to drop by exactly one at the last
    // release.
    const int32_t units = MoxRenderableGeometry::GetLiveCount(), strings = MoxRenderableString::GetLiveCount();
    host.TakeCalls();
    // A new object starts with one reference, so this pair goes 1, 2, 1 and must not reach the
    // host.
    unit->AddRef();
    unit->Release();
    EXPECT_EQ(unit->GetRefCount(), 1);
    EXPECT_TRUE(host.TakeCalls().empty());
    unit->Release();
    text->Release();
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"FreeRenderingUnit", "DeallocateString"}));
    EXPECT_EQ(MoxRenderableGeometry::GetLiveCount(), units - 1);
    EXPECT_EQ(MoxRenderableString::GetLiveCount(), strings - 1);
}

TEST(MoxRenderable, CustomControlDrawsThroughItsHostObjectOrItsNames)
{
    RecordingHost host;
    RenderScope scope(host);
    // The hooks below are lambdas without captures, so what they record needs static storage. It
    // outlives a run of the test and is therefore cleared first.
    static std::vector<std::string> drawn;
    drawn.clear();
    gMoxFuncs.pfnDrawGeometry = [](void* control, void* shape, const MoxDrawState*) {
        drawn.push_back("geometry " + std::to_string(reinterpret_cast<uintptr_t>(control)) + " " +
                        std::to_string(reinterpret_cast<uintptr_t>(shape)));
    };
    gMoxFuncs.pfnCustomControlRender = [](const char* a, const char* b, void* shape, const char* c, const MoxDrawState*) {
        drawn.push_back(std::string("render ") + a + " " + b + " " + c + " " +
                        std::to_string(reinterpret_cast<uintptr_t>(shape)));
    };
    auto* shape = new MoxRenderableGeometry(reinterpret_cast<void*>(8), nullptr);
    auto* control = new MoxRenderableCustomControl(nullptr);
    MoxDrawState state{};
    control->Draw(&state, shape);
    EXPECT_TRUE(drawn.empty()) << "no host object and no type name";
    // Names alone are enough to draw: the control then goes through pfnCustomControlRender with
    // its names and the shape's host object.
    control->SetNames("Gauge", "needle", "");
    const size_t allocations = host.AllocCalls();
    const size_t pooled = gpMoxGeneralPool->GetItemsAllocated();
    control->SetNames("Gauge", "needle", "");
    EXPECT_EQ(gpMoxGeneralPool->GetItemsAllocated(), pooled) << "equal names are kept";
    EXPECT_EQ(host.AllocCalls(), allocations);
    control->Draw(&state, shape);
    // Once a host object is set, pfnDrawGeometry is preferred and receives control 5 with shape 8.
    control->SetControl(reinterpret_cast<void*>(5));
    control->Draw(&state, shape);
    // Without that hook the control falls back to its names, even though the host object is still
    // set. The empty third name accounts for the two spaces in the expected text.
    gMoxFuncs.pfnDrawGeometry = nullptr;
    control->Draw(&state, shape);
    EXPECT_EQ(drawn, (std::vector<std::string>{"render Gauge needle  8", "geometry 5 8", "render Gauge needle  8"}));
    host.TakeCalls();
    control->Release();
    EXPECT_EQ(host.TakeCalls(), (std::vector<std::string>{"ReleaseRenderData"}))
        << "without a render side there is no queue to wait in";
    shape->Release();
}

// The render-data queue plans for 512 objects: the 513th is reported, still queued, and every
// object reaches pfnReleaseRenderData exactly once on the render side.
TEST(MoxRenderable, RenderDataBeyondTheQueueIsReportedAndStillReleasedOnce)
{
    RecordingHost host;
    MoxInitAllocator(1 << 20, 1 << 16, 1 << 20, 1 << 16);
    // Unlike the cases built on RenderScope, this one starts the runtime, so releases are queued
    // until MoxRender runs.
    MoxStartup(nullptr, false);
    static std::vector<uintptr_t> released;
    released.clear();
    gMoxFuncs.pfnReleaseRenderData = [](void* object) { released.push_back(reinterpret_cast<uintptr_t>(object)); };
    // Counting from 1 keeps every host object non-null and makes the release order checkable:
    // entry i - 1 must hold i.
    for (uintptr_t i = 1; i <= 513; ++i) {
        auto* control = new MoxRenderableCustomControl(reinterpret_cast<void*>(i));
        control->Release();
    }
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"(!bOverflow)"}));
    EXPECT_TRUE(released.empty()) << "nothing is released on the update side";
    MoxRender(0, ~0u);
    ASSERT_EQ(released.size(), 513u);
    for (uintptr_t i = 1; i <= 513; ++i)
        EXPECT_EQ(released[i - 1], i);
    // A second render pass must find the queue empty; otherwise objects would be released twice.
    MoxRender(0, ~0u);
    EXPECT_EQ(released.size(), 513u);
    // The runtime is shut down before the allocator, the reverse of the order they were started
    // in.
    MoxShutdown();
    MoxShutdownAllocator();
    host.TakeDebugLines();
    host.TakeCalls();
}

// With no extras and no colour transform, the pushed top is the item's matrix times the parent,
// with z translation 0 and exactly the parent's colours.
TEST(MoxRenderable, DirectItemPushCombinesWithTheParent)
{
    RecordingHost host;
    RenderScope scope(host);
    MoxTransformState* parent = MoxTransformStack::PushIdentity();
    const MoxMatrix2x3 parent2x3 = {0, 2, -2, 0, 10, 20};
    // The pushed entry is edited in place, so it serves as the parent for the item push below.
    MoxMatrix::From2x3(parent->matrix, parent2x3);
    parent->matrix[14] = 7;
    parent->multiplyWord = 0x80402010u;
    parent->addWord = 0x01020304u;
    MoxRenderItem* item = MoxRenderItem::Make(scope.Character(MoxCharacterType_Sprite), 0);
    // Holds the item for the whole test; the Release at the end matches it.
    item->AddRef();
    *item->GetMatrixForWrite() = MoxMatrix2x3{1, 0, 0, 1, 3, 0};
    PushItemTransformDirect(item);
    const MoxTransformState* top = MoxTransformStack::Top();
    EXPECT_EQ(MoxTransformStack::GetCount(), 2);
    EXPECT_FLOAT_EQ(top->matrix[12], 10.0f); // (3, 0) turned to (0, 6), then moved by (10, 20)
    EXPECT_FLOAT_EQ(top->matrix[13], 26.0f);
    EXPECT_FLOAT_EQ(top->matrix[14], 7.0f) << "the parent's z carries through the product";
    EXPECT_EQ(top->multiplyWord, 0x80402010u);
    EXPECT_EQ(top->addWord, 0x01020304u);
    MoxTransformStack::Pop();
    // A colour transform combines channel by channel with the parent's.
    item->GetColourTransformForWrite()->mMultiply.SetChannel(0, 128);
    item->GetColourTransformForWrite()->mAdd.SetChannel(3, 255);
    PushItemTransformDirect(item);
    // Only multiply channel 0 changes: half of 0x80 is 0x40. In the add word, channel 3 would be 4
    // + 255 = 259; it ends at 0xFF and the neighbouring 03 stays as it was.
    EXPECT_EQ(MoxTransformStack::Top()->multiplyWord, 0x40402010u);
    EXPECT_EQ(MoxTransformStack::Top()->addWord, 0x010203FFu);
    MoxTransformStack::Pop();
    // The first pop removed the item's entry, this one the parent's, which leaves the stack as the
    // test found it.
    MoxTransformStack::Pop();
    item->Release();
}

// A custom-control instance draws one entry with its renderable and its shape's geometry, inside
// masks as outside.
TEST(MoxRenderable, CustomControlInstanceAddsOneEntry)
{
    RecordingHost host;
    RenderScope scope(host);
    TreeNode* level = scope.Sprite(nullptr, 0);
    TreeNode* mask = scope.Shape(level, 1, 1, /*clipDepth*/ 5);
    (void)mask;
    TreeNode* sprite = scope.Sprite(level, 2);
    scope.Shape(sprite, 1, 40);
    // The control is made from the sprite item, so this has to happen before that item is released
    // below.
    auto* control = MoxRenderItemCustomControl::MakeFromSprite(*static_cast<MoxRenderItemSprite*>(sprite->item), 0);
    control->AddRef();
    control->SetDepth(2);
    control->maParameters[0] = "Dial";
    // The node's item is swapped: the sprite item's reference is dropped and the control, with the
    // reference taken above, takes its place.
    sprite->item->Release();
    sprite->item = control;
    static std::vector<std::string> drawn;
    drawn.clear();
    gMoxFuncs.pfnCustomControlRender = [](const char* a, const char*, void* shape, const char*, const MoxDrawState* s) {
        drawn.push_back(std::string(a) + " " + std::to_string(reinterpret_cast<uintptr_t>(shape)) + " m" +
                        std::to_string(s->nMaskLevel));
    };
    // The control's entry shows character 0, and child shape 40 gets no entry of its own. Its
    // geometry instead reaches the render hook as the shape argument.
    EXPECT_EQ(scope.Order(), "1 L0 m0 p1\n0 L0 m1 p0\n1 L0 m0 p-1\n");
    RenderFrameList(~0u);
    EndRenderFrameList();
    EXPECT_EQ(drawn, (std::vector<std::string>{"Dial 40 m1"}));
}
