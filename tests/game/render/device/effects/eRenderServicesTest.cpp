/*
 * Checks helper services that need no graphics device: timed proximity triggers, the choice of
 * focus values for a view, list splicing, aligned buffers and references that carry printable
 * names. The trigger registry and the focus overrides are shared state, so their tests reset them
 * before use.
 */
#include "game/render/device/effects/eRenderServices.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderServices, TimedTriggerFiresOnEntryAndReArmsAfterItsOwnerAndDelay)
{
    TimedTriggers::Clear();
    bool active = true;
    int owner = 0;
    eTimedTrigger always;
    always.ownerActive = &active;
    always.owner = &owner;
    always.radius = 5.0f;
    always.delay = 1.0f;
    // The threshold decides whether an entry fires: 0xFFFF fires here and 0 does not. Both
    // triggers share one owner and radius, so a query result of 1 must come from the first.
    always.threshold = 0xFFFF;
    eTimedTrigger never = always;
    never.threshold = 0;
    // The registry keeps the addresses of these locals, which is why the test clears it before
    // they go out of scope.
    TimedTriggers::Add(&always);
    TimedTriggers::Add(&never);
    const void* owners[4];
    const bVector3 inside{1, 0, 0}, outside{50, 0, 0};
    EXPECT_EQ(TimedTriggers::Query(inside, owners, 4), 1u);
    EXPECT_EQ(owners[0], &owner);
    EXPECT_EQ(always.state, 2);
    EXPECT_EQ(never.state, 1);
    // Leaving and entering again does not fire while the owner is active.
    TimedTriggers::Query(outside, owners, 4);
    TimedTriggers::Update(0);
    EXPECT_EQ(TimedTriggers::Query(inside, owners, 4), 0u);
    active = false;
    TimedTriggers::Update(4000);  // 1 s: stamped, state 3
    EXPECT_EQ(always.state, 3);
    // Time runs at 4000 ticks a second. The trigger was stamped at 4000 and its 1 s delay is 4000
    // ticks, so at 8001 the elapsed 4001 is just past it and the state returns to 1.
    TimedTriggers::Update(4000 + 4001);  // past the 1 s delay
    EXPECT_EQ(always.state, 1);
    // Firing needs a step from outside to inside, and the last query was inside, so the position
    // has to leave first.
    TimedTriggers::Query(outside, owners, 4);
    EXPECT_EQ(TimedTriggers::Query(inside, owners, 4), 1u);
    TimedTriggers::Clear();
}

TEST(RenderServices, ViewFocusOverridesAndDisabledViews)
{
    eViewFocus view;
    view.focusDistance = 10.0f;
    view.focusRange = 3.0f;
    view.blurFloor = 0.1f;
    view.blurScale = 0.5f;
    eFocusOverrides& o = eGetFocusOverrides();
    o = eFocusOverrides{};
    EXPECT_FALSE(HasViewFocus(view));
    o.focusDistance = 4.0f;
    EXPECT_FALSE(HasViewFocus(view));  // disabled even with overrides set
    view.enabled = true;
    bVector4 out{};
    ASSERT_TRUE(GetViewFocus(view, &out));
    // The override replaces the view's distance of 10 and is doubled, 4 to 8. The range passes
    // through as 3, and the blur floor is doubled from 0.1 to 0.2.
    EXPECT_FLOAT_EQ(out.x, 8.0f);
    EXPECT_FLOAT_EQ(out.y, 3.0f);
    EXPECT_FLOAT_EQ(out.z, 0.2f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);  // raised to 1 under the distance override
    o = eFocusOverrides{};
    view.focusDistance = view.focusRange = 0.0f;
    // Being enabled is not enough: with distance and range both 0 and no override, the view has no
    // focus.
    EXPECT_FALSE(HasViewFocus(view));
}

TEST(RenderServices, SpliceMovesEveryNode)
{
    eCountedList a, b;
    eListNode n1, n2, n3;
    // The list is circular with its head as a sentinel, so appending before the head needs no
    // special case for an empty list.
    auto push = [](eCountedList& l, eListNode& n) {
        n.previous = l.head.previous;
        n.next = &l.head;
        l.head.previous->next = &n;
        l.head.previous = &n;
        ++l.count;
    };
    push(a, n1);
    push(b, n2);
    push(b, n3);
    SpliceList(&a, &b);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(b.count, 0u);
    // An emptied list must point back at its own head; otherwise it would still lead into nodes
    // that now belong to the other list.
    EXPECT_EQ(b.head.next, &b.head);
    EXPECT_EQ(a.head.next, &n1);
    EXPECT_EQ(n1.next, &n2);
    EXPECT_EQ(n3.next, &a.head);
    EXPECT_EQ(a.head.previous, &n3);
    SpliceList(&a, &b);  // empty B: nothing
    EXPECT_EQ(a.count, 3u);
}

} // namespace

#include "game/render/device/effects/eRenderSupport.h"

namespace {

TEST(RenderServices, TripleBufferAlignedAndNamedReferenceNamed)
{
    eTripleBuffer t;
    ASSERT_TRUE(ResetTripleBuffer(&t, 40));
    for (uint8_t* b : t.buffers) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 2048, 0u);
    }
    EXPECT_EQ(t.capacity, 40u);
    NamedRefSpec r;
    // Set stores the keys and builds both texts from them, class key first, each as eight hex
    // digits.
    r.Set(0x11223344u, 0x55667788u);
    EXPECT_EQ(r.ref.GetClassKey(), 0x11223344u);
    EXPECT_STREQ(r.names.pairName, "NameHash_0x11223344_55667788");
    EXPECT_STREQ(r.names.className, "NameHash_0x11223344");
}

} // namespace
