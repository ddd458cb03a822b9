// Pose evaluation: frame sampling, the channel decoders, the uniform and layered blends, and the
// decisive comparison with a plain reference (normalised lerp of the decoded keys).
#include "game/camera/anim/AnimEvaluator.h"
#include "game/camera/anim/Rig.h"
#include "tests/game/camera/AnimTestSupport.h"

#include <random>

using animtest::AnimSysFixture;
using animtest::ChainPart;
using animtest::ExpectQuatNear;
using animtest::SimpleClip;

namespace {

// Runs the animation evaluator over small hand-made clips and checks the bone values it leaves.
// The first two tests call the sampling and decoding functions directly. The others share a
// fixture that registers a part and a bank, creates an entity, hands tracks to its evaluator and
// reads the result from the pose's local transforms. Index 0 there is the rig's root, so part bone
// n is read at n + 1. One test rebuilds the whole blend in double precision and compares the two
// over random tracks.
AnimClip EvalTestClip(int frames, float fps)
{
    AnimClip c;
    c.frameCount = frames;
    c.framesPerSecond = fps;
    return c;
}

} // namespace

TEST(AnimFrameSampling, TimesMapToFramesAndFractions)
{
    // 31 frames at 30 per second put the last frame, 30, at 1.0 s, so 1.5 s is held at the end and
    // has no next frame to blend with.
    const AnimClip clip = EvalTestClip(31, 30.0f);
    AnimFrameSample s = AnimFrameAt(clip, 1.5f);
    EXPECT_EQ(s.frame, 30);
    EXPECT_FALSE(s.interpolate);
    s = AnimFrameAt(clip, 0.5f);
    EXPECT_EQ(s.frame, 15);
    EXPECT_FALSE(s.interpolate);
    // A fraction of 0.002 is small enough to snap to the whole frame, while 0.004 below is not.
    // The cut lies between them, and the reference further down uses 0.003.
    s = AnimFrameAt(clip, 10.002f / 30.0f);
    EXPECT_EQ(s.frame, 10);
    EXPECT_FALSE(s.interpolate);
    s = AnimFrameAt(clip, 10.004f / 30.0f);
    EXPECT_EQ(s.frame, 10);
    EXPECT_TRUE(s.interpolate);
    EXPECT_EQ(s.nextFrame, 11);
    EXPECT_NEAR(s.fraction, 0.004f, 1e-4f);
    // Negative times, one-frame clips and clips without a rate sample frame 0 only.
    EXPECT_EQ(AnimFrameAt(clip, -3.0f).frame, 0);
    EXPECT_FALSE(AnimFrameAt(EvalTestClip(1, 30.0f), 2.0f).interpolate);
    EXPECT_EQ(AnimFrameAt(EvalTestClip(10, 0.0f), 2.0f).frame, 0);
    EXPECT_EQ(AnimFrameAt(EvalTestClip(10, -5.0f), 2.0f).frame, 0);
}

TEST(AnimChannelDecoding, PublishedValues)
{
    // Word 0 puts each angle at its positive end: half-angles of 90, 45 and 90 degrees about x, y
    // and z. Their product is (0, 0.7071, 0, 0.7071), and mirroring flips the signs of x and y.
    ExpectQuatNear(DecodeBoneRotComp(0), 0.0f, 0.7071068f, 0.0f, 0.7071068f);
    ExpectQuatNear(DecodeBoneRotCompMirrored(0), 0.0f, -0.7071068f, 0.0f, 0.7071068f);
    const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    // All zeros decode to a half turn about x, not to the identity; the identity is at all ones.
    ExpectQuatNear(DecodeBoneRot(zero), 1, 0, 0, 0);
    ExpectQuatNear(DecodeBoneRot(one), 0, 0, 0, 1);
    const float t[3] = {1, 2, 3};
    const bVector4 m = MakeBoneTransMirrored(t, 1.0f);
    EXPECT_FLOAT_EQ(m.x, 1.0f);
    EXPECT_FLOAT_EQ(m.y, 2.0f);
    EXPECT_FLOAT_EQ(m.z, -3.0f);
    EXPECT_FLOAT_EQ(m.w, 1.0f);
    const bVector4 s = MakeBoneTrans(t, 2.0f);
    EXPECT_FLOAT_EQ(s.z, 6.0f);
    // The mid-range word: every field at its middle gives nearly no rotation.
    const uint32_t mid = (1023u << 21) | (511u << 11) | 1023u;
    const bVector4 q = DecodeBoneRotComp(mid);
    // The fields have an even number of steps and so no exact middle. Each half-angle stays about
    // 0.0008 rad off zero, hence a tolerance instead of equality.
    EXPECT_NEAR(q.w, 1.0f, 1e-3f);
}

class AnimEvalFixture : public AnimSysFixture {
protected:
    // One part "body" of `bones` chained bones, its rig and pose.
    void MakeRig(int bones)
    {
        ASSERT_TRUE(AddPart(ChainPart("body", bones)));
        const uint32_t id = AnimHash("body");
        entity = AnimSys::Get()->CreateEntity(0x06000010u, &id, 1);
        ASSERT_NE(entity, nullptr);
    }
    void TearDown() override
    {
        // The entity is still null when a test stopped before creating it. Otherwise it is
        // released before the base fixture's own teardown runs.
        if (entity != nullptr)
            AnimSys::Get()->ReleaseEntity(0x06000010u);
        AnimSysFixture::TearDown();
    }
    void Evaluate(std::vector<cAnimTrack> tracks)
    {
        // The vector lives only for this call, so the track list is cleared again before
        // returning. The pose keeps the result for the test to read.
        entity->evaluator->SetTracks(tracks.data(), int(tracks.size()));
        entity->evaluator->Evaluate();
        entity->evaluator->SetTracks(nullptr, 0);
    }
    cAnimTrack Track(int clip, float time, float weight, int layer = 0, bool mirror = false)
    {
        cAnimTrack t;
        // The same hash that the tests give their banks; a track with another value would not find
        // their clips.
        t.bankHash = 0xE0;
        t.clipIndex = clip;
        t.time = time;
        t.weight = weight;
        t.layerId = layer;
        t.mirror = mirror ? 1 : 0;
        return t;
    }
    cAnimEntity* entity = nullptr;
};

// Weights are shares of a running total, not absolute amounts: 0.7 and 0.7 sum to 1.4, the second
// track gets 0.7 / 1.4 = 0.5, and x goes from 1 to 1 + (11 - 1) * 0.5 = 6.
TEST_F(AnimEvalFixture, TwoTracksOfEqualWeightAverage)
{
    MakeRig(2);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    bank.clips.push_back(SimpleClip(AnimHash("body"), 2, 3, 1.0f));
    bank.clips.push_back(SimpleClip(AnimHash("body"), 2, 3, 1.0f));
    for (float& v : bank.clips[1].channels[0].trans)
        v += 10.0f;
    ASSERT_TRUE(AddBank(bank));
    Evaluate({Track(0, 1.0f, 0.7f), Track(1, 1.0f, 0.7f)});
    // Clip 0 bone 1 at frame 1: (1, 1, 0); clip 1: (11, 11, 10).
    EXPECT_NEAR(entity->pose->local[2].translation.x, 6.0f, 1e-5f);
    EXPECT_NEAR(entity->pose->local[2].translation.y, 6.0f, 1e-5f);
    EXPECT_NEAR(entity->pose->local[2].translation.z, 5.0f, 1e-5f);
    // A track below 0.03 is ignored; with none left the bind pose stays.
    Evaluate({Track(0, 1.0f, 0.02f)});
    // The 6 from the previous evaluation is gone, so each evaluation has to start again from the
    // bind pose instead of from its last result.
    EXPECT_FLOAT_EQ(entity->pose->local[2].translation.x, 1.0f);
    // A clip without a channel for the part leaves it as bound.
    Evaluate({Track(5, 1.0f, 1.0f)});
    // Index 5 is beyond the two clips of this bank, so the track finds no keys and adds nothing.
    EXPECT_FLOAT_EQ(entity->pose->local[2].translation.x, 1.0f);
}

TEST_F(AnimEvalFixture, MirroredTrackUsesTheMirroredMapAndDecoders)
{
    nrtools::SkeletonPartSpec part = ChainPart("body", 2);
    // Swaps the two bones for mirrored translation. The part is built here by hand because MakeRig
    // takes the plain chain, which has no such swap.
    part.transMirrored = {1, 0};
    ASSERT_TRUE(AddPart(part));
    const uint32_t id = AnimHash("body");
    entity = AnimSys::Get()->CreateEntity(0x06000010u, &id, 1);
    ASSERT_NE(entity, nullptr);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    nrtools::AnimClipSpec clip;
    clip.frameCount = 1;
    nrtools::AnimChannelSpec ch;
    ch.partId = id;
    // One frame with two bones: (1, 2, 3) for channel bone 0 and (4, 5, 6) for channel bone 1.
    ch.trans = {1, 2, 3, 4, 5, 6};
    clip.channels.push_back(ch);
    bank.clips.push_back(clip);
    ASSERT_TRUE(AddBank(bank));
    Evaluate({Track(0, 0.0f, 1.0f, 0, true)});
    // Channel bone 0 drives part bone 1 when mirrored.
    EXPECT_FLOAT_EQ(entity->pose->local[2].translation.x, 1.0f);
    EXPECT_FLOAT_EQ(entity->pose->local[2].translation.z, -3.0f);
    EXPECT_FLOAT_EQ(entity->pose->local[1].translation.z, -6.0f);
    bVector4 root;
    // This track is not mirrored, so the z of channel bone 0 comes back as 3 with its sign kept.
    cAnimEvaluator::SampleRootTranslation(&root, Track(0, 0.0f, 1.0f), 0, *entity->rig);
    EXPECT_FLOAT_EQ(root.z, 3.0f);
    cAnimEvaluator::SampleRootRotation(&root, Track(0, 0.0f, 1.0f), 0, *entity->rig);
    EXPECT_FLOAT_EQ(root.w, 1.0f); // no "BoneRot": the bind rotation
}

TEST_F(AnimEvalFixture, ChannelShorterThanItsCountsLeavesTheComponentAlone)
{
    MakeRig(3);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    // A clip that claims 1000 frames but holds four: its values would run past the bank.
    nrtools::AnimClipSpec clip = SimpleClip(AnimHash("body"), 3, 4, 1.0f);
    clip.frameCount = 1000;
    bank.clips.push_back(clip);
    ASSERT_TRUE(AddBank(bank));
    // Frame 3 is among the four that are held, yet nothing is applied: the channel is judged by
    // its claimed size as a whole, not by the one frame asked for.
    Evaluate({Track(0, 3.0f, 1.0f)});
    for (int b = 1; b < 4; ++b) {
        EXPECT_FLOAT_EQ(entity->pose->local[b].translation.x, 1.0f);
        EXPECT_FLOAT_EQ(entity->pose->local[b].scale.x, 1.0f);
    }
}

TEST_F(AnimEvalFixture, HigherLayerCoversALowerOneAndLowerFirstBlendsUnderIt)
{
    MakeRig(1);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 1, 1.0f));
    bank.clips.push_back(SimpleClip(AnimHash("body"), 1, 1, 1.0f));
    bank.clips[0].channels[0].trans = {3, 0, 0};
    bank.clips[1].channels[0].trans = {9, 0, 0};
    ASSERT_TRUE(AddBank(bank));
    // The order of the tracks matters. With the higher layer first at full weight, the lower one
    // adds nothing and x stays 3.
    Evaluate({Track(0, 0, 1.0f, 1), Track(1, 0, 0.5f, 0)});
    EXPECT_NEAR(entity->pose->local[1].translation.x, 3.0f, 1e-5f);
    Evaluate({Track(1, 0, 0.5f, 0), Track(0, 0, 1.0f, 1)});
    // With the lower layer first, the higher one blends over it by its share of the running
    // weight: 9 - 6 * (1 / 1.5) = 5.
    EXPECT_NEAR(entity->pose->local[1].translation.x, 9.0f + (3.0f - 9.0f) * (1.0f / 1.5f), 1e-5f);
}

// ---- the decisive comparison ----

namespace {

// Doubles keep the reference's own rounding far below the tolerances of the comparison.
struct RefQuat {
    double x, y, z, w;
};

// Hamilton product: the result turns by b first, then by a. Swapping the arguments gives another
// rotation.
RefQuat RefMul(const RefQuat& a, const RefQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Unpacks 11, 10 and 11 bits into half-angles, which go straight into sin and cos. The outer
// fields run from pi/2 at 0 to -pi/2 at 2047, the middle one from pi/4 at 0 to -pi/4 at 1023. The
// product applies x first, then y, then z.
RefQuat RefRotComp(uint32_t w, bool mirror)
{
    const double pi = 3.14159265358979323846;
    const double a = pi / 2 - double((w >> 21) & 0x7FF) * pi / 2047;
    const double b = pi / 4 - double((w >> 11) & 0x3FF) * pi / 2046;
    const double g = pi / 2 - double(w & 0x7FF) * pi / 2047;
    RefQuat q = RefMul(RefMul({0, 0, std::sin(g), std::cos(g)}, {0, std::sin(b), 0, std::cos(b)}),
                       {std::sin(a), 0, 0, std::cos(a)});
    // Reflecting z reverses turns about x and y but keeps those about z, which matches the negated
    // z of mirrored translations.
    if (mirror)
        q.x = -q.x, q.y = -q.y;
    return q;
}

// Normalised lerp from a towards b by t, on the shorter side.
RefQuat RefNlerp(const RefQuat& a, RefQuat b, double t)
{
    // q and -q are the same rotation, so b is flipped onto a's side. This also keeps the length
    // below at 0.707 or more for t from 0 to 1, so the division never meets zero.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0)
        b = {-b.x, -b.y, -b.z, -b.w};
    RefQuat m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const double l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z + m.w * m.w);
    return {m.x / l, m.y / l, m.z / l, m.w / l};
}

} // namespace

TEST_F(AnimEvalFixture, RandomClipsAgreeWithAPlainReference)
{
    constexpr int kBones = 6, kFrames = 9, kClips = 4;
    MakeRig(kBones);
    // A fixed seed keeps the sequence repeatable, so a failing round can be run again.
    std::mt19937 rng(20261220);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
    std::uniform_int_distribution<uint32_t> word;
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    for (int c = 0; c < kClips; ++c) {
        nrtools::AnimClipSpec clip;
        clip.frameCount = kFrames;
        clip.framesPerSecond = 24.0f;
        nrtools::AnimChannelSpec ch;
        ch.partId = AnimHash("body");
        // Keys are stored frame by frame with all bones of a frame together, the layout that the
        // index f * kBones + b relies on. Any 32-bit word is a valid rotation, since the three
        // fields use every bit.
        for (int i = 0; i < kFrames * kBones; ++i) {
            ch.trans.insert(ch.trans.end(), {coord(rng), coord(rng), coord(rng)});
            ch.rotComp.push_back(word(rng));
        }
        clip.channels.push_back(ch);
        bank.clips.push_back(clip);
    }
    ASSERT_TRUE(AddBank(bank));
    const float duration = float(kFrames - 1) / 24.0f;
    // Times run to 1.2 times the duration, so about one in six falls past the end and exercises
    // the clamp.
    std::uniform_real_distribution<float> timeOf(0.0f, duration * 1.2f), weightOf(0.0f, 1.0f);
    for (int round = 0; round < 200; ++round) {
        std::vector<cAnimTrack> tracks;
        const int n = 1 + round % 3;
        for (int k = 0; k < n; ++k)
            tracks.push_back(Track(int(rng() % kClips), timeOf(rng), weightOf(rng), 0, rng() % 2 == 0));
        Evaluate(tracks);
        for (int b = 0; b < kBones; ++b) {
            // The reference: bind pose, then each counted track's interpolated keys blended in by
            // its share of the running weight.
            double tx = 1, ty = 0, tz = 0, total = 0;
            // Together with the translation (1, 0, 0) this is the bind transform of a chain bone.
            // It is the expected result when every track is skipped.
            RefQuat rot{0, 0, 0, 1};
            for (const cAnimTrack& t : tracks) {
                // Skipped before the total is touched, so an ignored track does not dilute the
                // others.
                if (t.weight < 0.03f)
                    continue;
                const auto& ch = bank.clips[t.clipIndex].channels[0];
                const double time = std::min(double(t.time), double(duration));
                // The product is taken in single precision: at the end of the clip 24 * 0.33333334
                // rounds to exactly 8, the last frame.
                const double p = double(24.0f * float(time));
                const int f = std::min(int(std::floor(p)), kFrames - 1);
                const double u = p - f;
                // At 0.1 s p is 2.4, so frames 2 and 3 blend by 0.4. A fraction up to 0.003, or
                // the last frame, uses one key alone.
                const int g = (u > 0.003 && f < kFrames - 1) ? f + 1 : f;
                const double uu = g == f ? 0.0 : u;
                const float* k0 = &ch.trans[3 * (f * kBones + b)];
                const float* k1 = &ch.trans[3 * (g * kBones + b)];
                // Only z changes sign. Bone b is read for mirrored tracks too, which relies on the
                // chain's mirrored map leaving bones in place.
                const double sign = t.mirror ? -1.0 : 1.0;
                const double vx = k0[0] + (k1[0] - k0[0]) * uu, vy = k0[1] + (k1[1] - k0[1]) * uu;
                const double vz = sign * (k0[2] + (k1[2] - k0[2]) * uu);
                const RefQuat q = RefNlerp(RefRotComp(ch.rotComp[f * kBones + b], t.mirror),
                                           RefRotComp(ch.rotComp[g * kBones + b], t.mirror), uu);
                total += t.weight;
                // The first counted track gets share 1 and replaces the bind pose. Weights 0.2
                // then 0.6 give shares 1 and 0.75, which for translations equals the plain
                // weighted mean. The total is at least 0.03 here.
                const double k = t.weight / total;
                tx += (vx - tx) * k, ty += (vy - ty) * k, tz += (vz - tz) * k;
                rot = RefNlerp(rot, q, k);
            }
            const bBoneTransform& got = entity->pose->local[b + 1];
            ASSERT_NEAR(got.translation.x, tx, 2e-4) << "round " << round << " bone " << b;
            ASSERT_NEAR(got.translation.y, ty, 2e-4);
            ASSERT_NEAR(got.translation.z, tz, 2e-4);
            const double dot = got.rotation.x * rot.x + got.rotation.y * rot.y + got.rotation.z * rot.z +
                               got.rotation.w * rot.w;
            // The absolute value accepts q and -q alike. A dot product within 1e-4 of 1 allows
            // about 1.6 degrees of difference.
            ASSERT_NEAR(std::fabs(dot), 1.0, 1e-4) << "round " << round << " bone " << b;
        }
    }
}

TEST_F(AnimEvalFixture, MaskedTrackBlendsOnlyItsBones)
{
    MakeRig(2);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xE0;
    bank.clips.push_back(SimpleClip(AnimHash("body"), 2, 1, 1.0f));
    bank.clips.push_back(SimpleClip(AnimHash("body"), 2, 1, 1.0f));
    bank.clips[0].channels[0].trans = {2, 0, 0, 2, 0, 0};
    bank.clips[1].channels[0].trans = {6, 0, 0, 6, 0, 0};
    ASSERT_TRUE(AddBank(bank));
    const uint64_t masks[1] = {0x1}; // part bone 0 only
    // The rig borrows this local array through a raw pointer, so the pointer is cleared at the end
    // of the test, before the array dies and the fixture releases the entity.
    entity->rig->parts[0].maskTable = masks;
    entity->rig->parts[0].maskCount = 1;
    cAnimTrack masked = Track(1, 0, 1.0f);
    masked.maskB = 0;
    Evaluate({Track(0, 0, 1.0f), masked});
    EXPECT_NEAR(entity->pose->local[1].translation.x, 4.0f, 1e-5f); // both tracks, half each
    EXPECT_NEAR(entity->pose->local[2].translation.x, 2.0f, 1e-5f); // the first alone
    // A mask index the part has no table entry for selects no bones.
    masked.maskB = 3;
    Evaluate({Track(0, 0, 1.0f), masked});
    // The masked track also adds no weight here: bone 0 keeps the full 2 of the first track
    // instead of the 4 seen above.
    EXPECT_NEAR(entity->pose->local[1].translation.x, 2.0f, 1e-5f);
    entity->rig->parts[0].maskTable = nullptr;
    entity->rig->parts[0].maskCount = 0;
}
