// Controllers: slot times and wrapping, events, fades, clip choice and driven cycles; the
// blend-array controllers; the layers and the layer manager.
#include "game/camera/anim/AnimBlendArray.h"
#include "game/camera/anim/AnimLayerMan.h"
#include "tests/game/camera/AnimTestSupport.h"

using animtest::AnimSysFixture;
using animtest::SimpleClip;

namespace {

// Hash of the bank that AnimCtrlFixture loads. Tests that need other clips add banks under 0xC1
// and 0xC2, because a second bank with a registered hash is refused.
constexpr uint32_t kCtrlBank = 0xC0;

// x and y are the blend positions, which the line and plane controllers compare with their
// parameters. Fields not named here keep the defaults of the spec.
nrtools::AnimClipEntrySpec CtrlEntry(int clip, int weight = 1, float x = 0, float y = 0)
{
    nrtools::AnimClipEntrySpec e;
    e.clip = clip;
    e.weight = weight;
    e.x = x;
    e.y = y;
    return e;
}

// Loads one bank with an animation for each behaviour under test, so that a test just names the
// animation and a controller type. The expected numbers below all rest on the clip lengths set
// here.
class AnimCtrlFixture : public AnimSysFixture {
protected:
    void SetUp() override
    {
        // The base has to set up the animation system before a bank can be added.
        AnimSysFixture::SetUp();
        nrtools::AnimBankSpec bank;
        bank.hash = kCtrlBank;
        // 21 frames at 10 per second last (21 - 1) / 10 = 2.0 s.
        bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 21, 10.0f)); // 2.0 s
        bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 21, 10.0f)); // 2.0 s
        bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 11, 10.0f)); // 1.0 s
        bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 1, 10.0f));  // no length
        nrtools::AnimRecordSpec once = animtest::Anim("once", "OneShot", {CtrlEntry(0)});
        nrtools::AnimRecordSpec loop = animtest::Anim("loop", "Cycle", {CtrlEntry(0)});
        // The two times are different so that a layer test can see which one was used: 0.3 s into
        // an empty layer and 0.6 s over something playing.
        loop.attrs = {nrtools::AnimFloatAttr("BlendInSec", 0.6f), nrtools::AnimFloatAttr("BlendInEmptyLayerSec", 0.3f)};
        nrtools::AnimRecordSpec other = animtest::Anim("other", "Cycle", {CtrlEntry(1)});
        other.attrs = {nrtools::AnimFloatAttr("BlendInSec", 0.5f)};
        nrtools::AnimRecordSpec snap = animtest::Anim("snap", "Cycle", {CtrlEntry(2)});
        nrtools::AnimRecordSpec still = animtest::Anim("still", "Cycle", {CtrlEntry(3)});
        // Weights 1 and 3 add up to 4, so a draw of 0 takes the first clip and 1 to 3 take the
        // second.
        nrtools::AnimRecordSpec pick = animtest::Anim("pick", "Cycle", {CtrlEntry(0, 1), CtrlEntry(1, 3)});
        nrtools::AnimRecordSpec line =
            animtest::Anim("line", "Blend", {CtrlEntry(0, 1, 0.0f), CtrlEntry(1, 1, 1.0f), CtrlEntry(2, 1, 2.0f)});
        // The corners of the unit square and, as entry 4, its centre. Clips 0 and 1 appear twice
        // because the triangles are made of entries, not clips.
        nrtools::AnimRecordSpec plane = animtest::Anim(
            "plane", "Blend2D",
            {CtrlEntry(0, 1, 0, 0), CtrlEntry(1, 1, 1, 0), CtrlEntry(2, 1, 0, 1), CtrlEntry(0, 1, 1, 1),
             CtrlEntry(1, 1, 0.5f, 0.5f)});
        // Three positions on one line enclose no area, so no triangle can be formed from them.
        nrtools::AnimRecordSpec flat =
            animtest::Anim("flat", "Blend2D", {CtrlEntry(0, 1, 0, 0), CtrlEntry(1, 1, 1, 0), CtrlEntry(2, 1, 2, 0)});
        bank.anims = {once, loop, other, snap, still, pick, line, plane, flat};
        ASSERT_TRUE(AddBank(bank));
    }
    // Begin fills the slots, so the controller comes back ready to update at time 0. The caller
    // owns it, and variables that `def` points to must outlive it.
    std::unique_ptr<cAnimControllerBase> Make(const char* anim, cAnimControllerDef def)
    {
        std::unique_ptr<cAnimControllerBase> c(MakeAnimController(kCtrlBank, AnimHash(anim), def));
        c->Begin(0.0f, nullptr);
        return c;
    }
    // Loop word 0 stops a clip at its end, 1 wraps it round.
    static cAnimControllerDef Def(int type, int loopWord)
    {
        cAnimControllerDef d;
        d.type = type;
        d.loopWord = loopWord;
        return d;
    }
};

// Looks at the events of the latest update. `fired` keeps a bit once it is set, while `newlyFired`
// shows it for one update.
bool CtrlNewly(const cAnimAssembler& a, int bit) { return (a.newlyFired >> bit) & 1; }

} // namespace

TEST_F(AnimCtrlFixture, OneShotEndsAtItsDurationAndReportsExpiryOnce)
{
    auto c = Make("once", Def(kAnimClipController, 0));
    ASSERT_TRUE(c->slots[0].active);
    EXPECT_FLOAT_EQ(c->slots[0].duration, 2.0f);
    // Starts the case just before the end: 1.9 + 0.2 = 2.1 is past the 2.0 s of the clip and is
    // held at 2.0.
    c->slots[0].time = 1.9f;
    c->timeSet = 0;
    c->Update(0.2f);
    EXPECT_FLOAT_EQ(c->slots[0].time, 2.0f);
    // Bit 63 reports the expiry. The second update stays at the end and must not report it again,
    // though the bit remains in `fired`.
    EXPECT_TRUE(CtrlNewly(*c, 63));
    EXPECT_TRUE(c->ended);
    c->Update(0.2f);
    EXPECT_FLOAT_EQ(c->slots[0].time, 2.0f);
    EXPECT_FALSE(CtrlNewly(*c, 63));
    EXPECT_TRUE((c->fired >> 63) & 1);
}

TEST_F(AnimCtrlFixture, LoopingSlotWrapsAndFiresTheEventsItPasses)
{
    // Times wrap at 2.0 s. 1.9 + 0.2 = 2.1 becomes 0.1 and passes 1.95 and 0.05; 0.1 - 0.2 = -0.1
    // becomes 1.9 and passes the same two in the opposite order.
    struct Case {
        float from, dt, to;
        bool bit1, bit2, bit3; // events at 1.95, 0.05 and 1.0
    } cases[] = {
        {1.9f, 0.2f, 0.1f, true, true, false},  // across the end
        {0.0f, 5.0f, 1.0f, true, true, true},   // two and a half durations: one full pass
        {0.1f, -0.2f, 1.9f, true, true, false}, // backwards across the start
        {0.5f, 0.7f, 1.2f, false, false, true}, // inside
    };
    for (const Case& k : cases) {
        // A new controller for each case, so that events fired in one case can't count in the
        // next.
        auto c = Make("loop", Def(kAnimClipController, 1));
        c->AddEvent(1, false, 1.95f);
        c->AddEvent(2, false, 0.05f);
        c->AddEvent(3, false, 1.0f);
        c->slots[0].time = k.from;
        c->timeSet = 0;
        c->Update(k.dt);
        EXPECT_NEAR(c->slots[0].time, k.to, 1e-5f) << k.from << " + " << k.dt;
        EXPECT_EQ(CtrlNewly(*c, 1), k.bit1) << k.from << " + " << k.dt;
        EXPECT_EQ(CtrlNewly(*c, 2), k.bit2) << k.from << " + " << k.dt;
        EXPECT_EQ(CtrlNewly(*c, 3), k.bit3) << k.from << " + " << k.dt;
        EXPECT_FALSE(CtrlNewly(*c, 63)); // a looping "Cycle" arms no expiry
    }
}

TEST_F(AnimCtrlFixture, ClipWithoutLengthPlaysStill)
{
    // A single frame lasts (1 - 1) / 10 = 0 s, which leaves no length to wrap or clamp within.
    // Both modes must hold time 0, forwards and backwards, and still write a track.
    for (int loopWord : {0, 1}) {
        auto c = Make("still", Def(kAnimClipController, loopWord));
        c->Update(0.5f);
        c->Update(-3.0f);
        EXPECT_EQ(c->slots[0].time, 0.0f);
        cAnimTrack t[3];
        ASSERT_EQ(c->CollectTracks(t, 3), 1);
        EXPECT_EQ(t[0].time, 0.0f);
    }
}

TEST_F(AnimCtrlFixture, DrivenCycleStepsOnceWhenTheDriverWraps)
{
    // The result is (driver + index) / cycleCount, so with 3 cycles in the clip one run of the
    // driver covers a third of it.
    AnimClipEntry e;
    e.cycleCount = 3;
    cAnimCycle cycle;
    cycle.entry = &e;
    cycle.index = 0;
    cycle.last = 0.95f;
    // The driver falls from 0.95 to 0.02, which counts as a wrap. The index goes from 0 to 1 and
    // the result is 1.02 / 3 = 0.34.
    EXPECT_NEAR(cycle.Map(0.02f), (0.02f + 1.0f) / 3.0f, 1e-6f);
    EXPECT_EQ(cycle.index, 1);
    // 0.02 to 0.3 is a rise, so the index stays at 1 and the result is 1.3 / 3, about 0.433.
    EXPECT_NEAR(cycle.Map(0.3f), (0.3f + 1.0f) / 3.0f, 1e-6f);
    EXPECT_EQ(cycle.index, 1);
    // With a single cycle the driver passes through unchanged. The cycle reads the count through
    // its entry pointer, so the change takes effect at once.
    e.cycleCount = 1;
    EXPECT_FLOAT_EQ(cycle.Map(0.7f), 0.7f);
}

TEST_F(AnimCtrlFixture, FadeMovesByItsShareAndCompletes)
{
    cAnimAssembler a;
    a.weight = 0.0f;
    a.targetWeight = 1.0f;
    a.fadeTime = 0.5f;
    a.removeWhenFaded = 1;
    // A step covers dt / fadeTime of the remaining distance and shortens fadeTime by dt. 0.2 / 0.5
    // gives 0.4, then 0.2 / 0.3 of the missing 0.6 gives 0.8, and the third step outlasts the 0.1
    // s left.
    EXPECT_FALSE(a.Fade(0.2f));
    EXPECT_NEAR(a.weight, 0.4f, 1e-6f);
    EXPECT_FALSE(a.Fade(0.2f));
    // True is returned on the completing step, which tells the owner that a controller marked
    // removeWhenFaded may go. The weight is then exactly the target.
    EXPECT_TRUE(a.Fade(0.2f));
    EXPECT_FLOAT_EQ(a.weight, 1.0f);
}

TEST_F(AnimCtrlFixture, RandomClipChoiceFollowsTheWeights)
{
    auto c = Make("pick", Def(kAnimClipController, 1));
    ASSERT_EQ(c->clipCount, 2);
    EXPECT_EQ(c->ChooseRandomClip(0), &c->clips[0]);
    for (int r : {1, 2, 3})
        EXPECT_EQ(c->ChooseRandomClip(r), &c->clips[1]) << r;
    // A clip of weight 0 must not be chosen, not even by the lowest draw.
    c->clips[0].weight = 0;
    c->clips[1].weight = 2;
    for (int r : {0, 1})
        EXPECT_EQ(c->ChooseRandomClip(r), &c->clips[1]) << r;
    // The draw comes from the installed source: the same source, the same clip.
    SetAnimRandomSource([](int range) { return range - 1; });
    auto d = Make("pick", Def(kAnimClipController, 1));
    EXPECT_EQ(d->slots[0].clipIndex, 1);
    SetAnimRandomSource([](int) { return 0; });
    auto e = Make("pick", Def(kAnimClipController, 1));
    EXPECT_EQ(e->slots[0].clipIndex, 0);
}

TEST_F(AnimCtrlFixture, MergeControllerRunsItsClipsInStepFromTheLongest)
{
    nrtools::AnimBankSpec bank;
    bank.hash = 0xC1;
    bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 11, 10.0f)); // 1.0 s
    bank.clips.push_back(SimpleClip(AnimHash("meta"), 1, 21, 10.0f)); // 2.0 s
    bank.anims.push_back(animtest::Anim("car", "Merge", {CtrlEntry(0), CtrlEntry(1)}));
    ASSERT_TRUE(AddBank(bank));
    std::unique_ptr<cAnimControllerBase> c(MakeAnimController(0xC1, AnimHash("car"), Def(kAnimClipMergeController, 2)));
    c->Begin(0.0f, nullptr);
    // The longest clip takes slot 0 whatever its place in the animation, so the slots are in the
    // reverse order of the entries here.
    EXPECT_EQ(c->slots[0].clipIndex, 1);
    EXPECT_EQ(c->slots[1].clipIndex, 0);
    // In step means the same seconds, not the same share: slot 1 is held at the end of its 1.0 s
    // clip while slot 0 goes on to 1.5 s.
    c->Update(1.5f);
    EXPECT_FLOAT_EQ(c->slots[0].time, 1.5f);
    EXPECT_FLOAT_EQ(c->slots[1].time, 1.0f);
}

TEST_F(AnimCtrlFixture, LineBlendFindsTheSegmentAndItsWeights)
{
    // The positions are 0, 1 and 2. For 1.5 the upper weight is (1.5 - 1) / (2 - 1) = 0.5. A
    // parameter exactly on 1 belongs to the segment that ends there, and below the first position
    // both indices are 0.
    struct Case {
        float p;
        int lower, upper;
        float wl, wu;
        int tracks;
    } cases[] = {
        {1.5f, 1, 2, 0.5f, 0.5f, 2},
        {3.0f, 1, 2, 0.0f, 1.0f, 1}, // clamped to 2; the weight-0 slot writes no track
        {1.0f, 0, 1, 0.0f, 1.0f, 1}, // exactly on a position
        {-4.0f, 0, 0, 1.0f, 0.0f, 1},
    };
    for (const Case& k : cases) {
        // The controller keeps the address and reads the value again in Update, so the variable is
        // declared first and outlives it.
        float parameter = k.p;
        cAnimControllerDef d = Def(kAnimBlendArrayController, 1);
        d.parameter = &parameter;
        auto c = Make("line", d);
        // The cast is valid because the definition asked for this controller type.
        auto* b = static_cast<cAnimBlendArrayController*>(c.get());
        EXPECT_EQ(b->lower, k.lower) << k.p;
        EXPECT_EQ(b->upper, k.upper) << k.p;
        EXPECT_NEAR(b->lowerWeight, k.wl, 1e-6f) << k.p;
        EXPECT_NEAR(b->upperWeight, k.wu, 1e-6f) << k.p;
        cAnimTrack t[3];
        EXPECT_EQ(c->CollectTracks(t, 3), k.tracks) << k.p;
        // Moving across a position switches the clips; both keep the shared normalised time.
        parameter = 0.5f;
        c->Update(0.5f);
        EXPECT_EQ(b->lower, 0);
        EXPECT_EQ(b->upper, 1);
        EXPECT_NEAR(c->slots[0].time / c->slots[0].duration, c->slots[1].time / c->slots[1].duration, 1e-5f);
    }
}

TEST_F(AnimCtrlFixture, PlaneBlendTriangulatesTheSquareAroundItsCentre)
{
    float px = 0.5f, py = 0.5f;
    cAnimControllerDef d = Def(kAnimBlendArray2DController, 1);
    d.parameter = &px;
    d.parameterY = &py;
    auto c = Make("plane", d);
    auto* b = static_cast<cAnimBlendArray2DController*>(c.get());
    // Five points with four of them on the outline give 2 * 5 - 2 - 4 = 4 triangles, a fan around
    // the centre.
    ASSERT_EQ(b->triangleCount, 4);
    for (int t = 0; t < 4; ++t) {
        const auto& tri = b->triangles[t];
        EXPECT_TRUE(tri.v[0] == 4 || tri.v[1] == 4 || tri.v[2] == 4) << "every triangle uses the centre";
    }
    // `current` is an index into the triangles, so it must be known not to be negative before the
    // loop uses it.
    ASSERT_GE(b->current, 0);
    for (int k = 0; k < 3; ++k) {
        // The four triangles meet at the centre and any of them may be current. In each, entry 4
        // has the whole weight.
        const int v = b->triangles[b->current].v[k];
        EXPECT_NEAR(b->weights[k], v == 4 ? 1.0f : 0.0f, 1e-5f);
    }
    // A point in the lower triangle: weights of its three corners, summing to one.
    px = 0.5f, py = 0.1f;
    c->Update(0.1f);
    const auto& tri = b->triangles[b->current];
    float sum = 0.0f, centre = 0.0f;
    for (int k = 0; k < 3; ++k) {
        sum += b->weights[k];
        EXPECT_TRUE(tri.v[k] == 0 || tri.v[k] == 1 || tri.v[k] == 4);
        if (tri.v[k] == 4)
            centre = b->weights[k];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // The triangle is 0.5 high at the centre entry, so a point at y = 0.1 gives it 0.1 / 0.5 =
    // 0.2, and the two lower corners share the remaining 0.8.
    EXPECT_NEAR(centre, 0.2f, 1e-5f);
}

TEST_F(AnimCtrlFixture, CollinearPlanePositionsPlayTheFirstClipStill)
{
    // The parameter lies between the second and third positions, so playing the first clip shows
    // that this is the fallback and not the nearest entry.
    float px = 1.5f, py = 0.0f;
    cAnimControllerDef d = Def(kAnimBlendArray2DController, 1);
    d.parameter = &px;
    d.parameterY = &py;
    auto c = Make("flat", d);
    auto* b = static_cast<cAnimBlendArray2DController*>(c.get());
    EXPECT_EQ(b->triangleCount, 0);
    c->Update(0.1f);
    cAnimTrack t[3];
    ASSERT_EQ(c->CollectTracks(t, 3), 1);
    EXPECT_EQ(t[0].clipIndex, 0);
    EXPECT_FLOAT_EQ(t[0].weight, 1.0f);
}

// ---- layers ----

namespace {

// A manager with a single layer, number 0. It binds "Cycle" and "OneShot" but deliberately not
// "Blend", which lets a test ask for an animation whose definition has no controller.
class AnimLayerFixture : public AnimCtrlFixture {
protected:
    void SetUp() override
    {
        AnimCtrlFixture::SetUp();
        const int32_t ids[1] = {0};
        man = std::make_unique<cAnimLayerMan>(ids, 1);
        // The manager takes over the definition: it frees one that it doesn't keep, so the caller
        // must not.
        man->AddControllerDef(AnimHash("Cycle"), MakeControllerDefA(nullptr, 1));
        man->AddControllerDef(AnimHash("OneShot"), MakeControllerDefA(nullptr, 0));
    }
    void TearDown() override
    {
        // The layers hold controllers that play from the loaded bank, so they go before the base
        // takes the animation system down.
        man.reset();
        AnimCtrlFixture::TearDown();
    }
    std::unique_ptr<cAnimLayerMan> man;
};

} // namespace

TEST_F(AnimLayerFixture, BlendInTimeDependsOnWhetherTheLayerIsEmpty)
{
    ASSERT_EQ(man->BlendTo(0, AnimHash("loop")), AnimHash("loop"));
    EXPECT_FLOAT_EQ(man->Layer(0).head->fadeTime, 0.3f);
    // Blending to the animation already playing starts a second controller instead of keeping the
    // first. The new one becomes the head, and the layer is no longer empty, hence 0.6 s.
    man->BlendTo(0, AnimHash("loop"));
    EXPECT_FLOAT_EQ(man->Layer(0).head->fadeTime, 0.6f);
    EXPECT_EQ(man->Layer(0).count, 2);
}

TEST_F(AnimLayerFixture, BlendInZeroLeavesOneControllerAtFullWeight)
{
    man->BlendTo(0, AnimHash("loop"));
    man->BlendTo(0, AnimHash("other"));
    man->BlendTo(0, AnimHash("snap")); // no blend-in attribute: 0
    // With no fade to wait for, the two older controllers are removed at once instead of fading
    // out.
    EXPECT_EQ(man->Layer(0).count, 1);
    EXPECT_EQ(man->Layer(0).GetCurrentAnim(), AnimHash("snap"));
    EXPECT_FLOAT_EQ(man->Layer(0).head->weight, 1.0f);
    EXPECT_FLOAT_EQ(man->Layer(0).GetCurrentDuration(), 1.0f);
}

TEST_F(AnimLayerFixture, CrossFadeKeepsAShorterFadeAlreadyRunning)
{
    man->BlendTo(0, AnimHash("loop"));
    cAnimControllerBase* first = man->Layer(0).head;
    man->BlendTo(0, AnimHash("other")); // the first fades out over 0.5 s
    man->Update(0.3f);
    // 0.3 s of the 0.5 s fade have passed, which leaves 0.2 s.
    EXPECT_NEAR(first->fadeTime, 0.2f, 1e-6f);
    man->BlendTo(0, AnimHash("other")); // another 0.5 s cross-fade
    // The new cross-fade would set 0.5 s, but the shorter time left wins. Otherwise repeated
    // blends could keep an old controller alive without end.
    EXPECT_NEAR(first->fadeTime, 0.2f, 1e-6f);
    EXPECT_EQ(man->Layer(0).count, 3);
    man->Update(0.25f); // completes the first one's fade: it goes
    EXPECT_EQ(man->Layer(0).count, 2);
    // `first` has been freed by now, so it is compared as an address and not read.
    for (cAnimControllerBase* c = man->Layer(0).head; c != nullptr; c = c->next)
        EXPECT_NE(c, first);
}

TEST_F(AnimLayerFixture, SwitchToThePlayingAnimationCarriesTimeAndWeightOver)
{
    man->BlendTo(0, AnimHash("loop"));
    man->Update(0.15f); // half of the 0.3 s blend-in
    cAnimControllerBase* old = man->Layer(0).head;
    // Copied before the switch, because SwitchTo removes the old controller and the pointer can't
    // be read afterwards.
    const float time = old->slots[0].time, weight = old->weight;
    ASSERT_GT(weight, 0.0f);
    ASSERT_LT(weight, 1.0f);
    man->SwitchTo(0, AnimHash("loop"));
    EXPECT_EQ(man->Layer(0).count, 1);
    cAnimControllerBase* now = man->Layer(0).head;
    EXPECT_FLOAT_EQ(now->slots[0].time, time);
    EXPECT_FLOAT_EQ(now->weight, weight);
    EXPECT_FLOAT_EQ(now->targetWeight, 1.0f);
    // The fade is shortened to the weight still missing: at weight 0.5 it takes 0.5 * 0.6 = 0.3 s,
    // so the blend goes on without a jump.
    EXPECT_NEAR(now->fadeTime, (1.0f - weight) * 0.6f, 1e-6f);
}

TEST_F(AnimLayerFixture, TracksOfTheLayerAndAnimationsThatCannotPlay)
{
    // 0 means that nothing was started. The three calls fail for an unknown animation, an unbound
    // definition and a layer that doesn't exist.
    EXPECT_EQ(man->BlendTo(0, AnimHash("nothing")), 0u);
    EXPECT_EQ(man->BlendTo(0, AnimHash("line")), 0u); // "Blend" is not bound here
    EXPECT_EQ(man->BlendTo(3, AnimHash("loop")), 0u);
    man->BlendTo(0, AnimHash("loop"));
    man->Update(0.3f);
    cAnimTrack t[32];
    ASSERT_EQ(man->CollectTracks(t, 32), 1);
    EXPECT_EQ(t[0].bankHash, kCtrlBank);
    EXPECT_FLOAT_EQ(t[0].weight, 1.0f);
    // A capacity of 0 must write nothing, even with a controller playing.
    EXPECT_EQ(man->CollectTracks(t, 0), 0);
    // Makes a track straight from the animation without starting a controller, so the layer is not
    // changed.
    const cAnimTrack made = man->MakeTrack(AnimHash("snap"), 0.25f);
    EXPECT_EQ(made.clipIndex, 2);
    EXPECT_FLOAT_EQ(made.time, 0.25f);
    // A second definition under a bound name is freed and the first stays.
    man->AddControllerDef(AnimHash("Cycle"), MakeControllerDefA(nullptr, 0));
    EXPECT_EQ(man->FindControllerDef(AnimHash("Cycle"))->loopWord, 1);
}

TEST_F(AnimLayerFixture, OneShotStopsAtItsEndAndAReplacedOneReportsNoExpiry)
{
    man->BlendTo(0, AnimHash("once"));
    cAnimControllerBase* c = man->Layer(0).head;
    // 2.5 s overshoot the 2.0 s clip. The controller stays in the layer after its end, which is
    // why it can still be read here.
    man->Update(2.5f);
    EXPECT_FLOAT_EQ(c->slots[0].time, 2.0f);
    EXPECT_TRUE(CtrlNewly(*c, 63));
    man->BlendTo(0, AnimHash("once"));
    // The second blend made a new controller, so the pointer has to be fetched again.
    c = man->Layer(0).head;
    man->BlendTo(0, AnimHash("loop")); // replaces it with a 0.6 s fade: its expiry hook is removed
    man->Update(5.0f);
    EXPECT_EQ(man->Layer(0).count, 1);
    EXPECT_EQ(man->Layer(0).GetCurrentAnim(), AnimHash("loop"));
}

TEST_F(AnimCtrlFixture, DrivenAndSelectionControllersFollowTheirDrivers)
{
    // "FramePercent": the slot time is the driver's share of the clip.
    float driver = 0.25f;
    // The slot time is driver * duration: 0.25 * 2.0 = 0.5 s, then 0.75 * 2.0 = 1.5 s. The 0.016 s
    // passed to Update plays no part.
    cAnimControllerDef d = Def(kAnimClipController, 2);
    d.timeDriver = &driver;
    auto c = Make("loop", d);
    EXPECT_FLOAT_EQ(c->slots[0].time, 0.5f);
    driver = 0.75f;
    c->Update(0.016f);
    EXPECT_FLOAT_EQ(c->slots[0].time, 1.5f);
    // The selection controller plays the entry whose blend position is nearest.
    float choice = 0.9f;
    cAnimControllerDef s = Def(kAnimSelectionClipController, 1);
    s.parameter = &choice;
    auto sel = Make("line", s);
    EXPECT_EQ(sel->slots[0].clipIndex, 1);
    EXPECT_EQ(sel->GetClip()->clipIndex, 1);
    // A type outside the table makes nothing.
    EXPECT_EQ(MakeAnimController(kCtrlBank, AnimHash("loop"), Def(9, 1)), nullptr);
}

TEST_F(AnimCtrlFixture, GraftControllersPlayTheirClipsOnTheirMasks)
{
    cAnimControllerDef g = Def(kAnimClipGraftController, 1);
    // Mask i goes to slot i, so the three clips play side by side on different parts of the body
    // instead of being blended.
    g.mask[0] = 4, g.mask[1] = 5, g.mask[2] = 6;
    auto c = Make("line", g);
    cAnimTrack t[3];
    ASSERT_EQ(c->CollectTracks(t, 3), 3);
    EXPECT_EQ(t[0].maskB, 4);
    EXPECT_EQ(t[2].maskB, 6);
    EXPECT_EQ(t[2].clipIndex, 2);
    // Slot 0 moves to 0.5 of its 2.0 s, a share of 0.25, which puts slot 2 at 0.25 of its 1.0 s.
    c->Update(0.5f);
    // Every slot runs at slot 0's normalised time.
    EXPECT_NEAR(c->slots[2].time / c->slots[2].duration, c->slots[0].time / c->slots[0].duration, 1e-5f);

    // The blend graft: the entry marked 1 at +20 leaves the line and plays on its own mask.
    nrtools::AnimBankSpec bank;
    bank.hash = 0xC2;
    bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 21, 10.0f));
    bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 11, 10.0f));
    // The graft stands between the two line entries, so taking it out has to close the gap. Its
    // position of 5.0 must not stretch the line.
    nrtools::AnimClipEntrySpec graft = CtrlEntry(1, 1, 5.0f);
    graft.graft = true;
    bank.anims.push_back(animtest::Anim("g", "G", {CtrlEntry(0, 1, 0.0f), graft, CtrlEntry(0, 1, 1.0f)}));
    ASSERT_TRUE(AddBank(bank));
    // Unlike the plain line blend, which clamps 3.0 to its last position, this controller doesn't
    // move to the upper end.
    float p = 7.0f; // outside the line: the previous lower entry alone
    cAnimControllerDef bg = Def(kAnimBlendArrayGraftController, 1);
    bg.parameter = &p;
    bg.mask[0] = 1, bg.mask[1] = 2;
    std::unique_ptr<cAnimControllerBase> b(MakeAnimController(0xC2, AnimHash("g"), bg));
    b->Begin(0.0f, nullptr);
    auto* ba = static_cast<cAnimBlendArrayGraftController*>(b.get());
    EXPECT_TRUE(ba->HasGraft());
    EXPECT_EQ(ba->clipCount, 2);
    EXPECT_EQ(ba->lower, 0);
    EXPECT_FLOAT_EQ(ba->lowerWeight, 1.0f);
    // Slot 2 is kept for the graft and uses the second mask, while the line slots use the first.
    EXPECT_EQ(b->slots[2].clipIndex, 1);
    EXPECT_EQ(b->slots[2].mask, 2);
    EXPECT_EQ(b->slots[0].mask, 1);
    p = 0.5f;
    b->Update(0.2f);
    // The index counts the entries left on the line, so 1 is the one listed third in the
    // animation. A parameter of 0.5 lies midway between positions 0 and 1.
    EXPECT_EQ(ba->upper, 1);
    EXPECT_NEAR(ba->lowerWeight, 0.5f, 1e-6f);
}
