/*
 * Turns a list of animation tracks into local bone transforms for a rig. Evaluate resets the pose
 * to its bind values, then goes through the rig's parts and works out how strongly each track
 * counts there, as a running average or, with several layers or masks, through bone groups. Both
 * routes end in EvalPartSampler::Blend, which decodes frame data and mixes it over what earlier
 * tracks left in the pose, so track order matters. SetTracks must come before Evaluate and stores
 * only the pointer, so the track array has to outlive the call. The root samplers are static and
 * touch no pose.
 */
#include "game/camera/anim/AnimEvaluator.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/Rig.h"

#include <cmath>
#include <cstring>

namespace {

// Tracks lighter than this are left out, and SamplePartMerged snaps a blend factor this close to 0
// or 1 to the end value.
constexpr float kEvalMinWeight = 0.03f;
constexpr float kEvalMinFraction = 0.003f;
constexpr float kEvalPi = 3.14159265358979323846f;

// Whether a channel attribute holds `elements` values of `bytes` each.
bool EvalAttrHolds(const AnimAttrEntry* e, size_t elements, size_t bytes)
{
    // Dividing the byte size, instead of multiplying the element count, keeps a large count from
    // overflowing the test.
    return e != nullptr && e->data != nullptr && elements <= e->dataBytes / bytes;
}

// The offset is in bytes and nothing is range-checked here, so callers run EvalAttrHolds first.
// memcpy also copes with data that is not aligned for float.
void EvalRead3(const AnimAttrEntry* e, size_t element, float out[3]) { std::memcpy(out, e->data + element * 12, 12); }

uint32_t EvalReadWord(const AnimAttrEntry* e, size_t element)
{
    uint32_t w;
    std::memcpy(&w, e->data + element * 4, 4);
    return w;
}

bVector4 EvalLerp(const bVector4& a, const bVector4& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Sc(v): a parabolic (sin, cos) of v quarter turns.
void EvalSc(float v, float* s, float* c)
{
    // Worked through for v = 2.5: k = 2 and f = 0.5, so sn = 1.5 * 0.5 = 0.75 and co = 0.661. Bit
    // 1 of k then makes the sine negative in quarters 2 and 3, and bit 1 of k + 1 makes the cosine
    // negative in quarters 1 and 2, giving (-0.75, -0.661).
    const float k = std::floor(v);
    const float f = v - 2.0f * std::floor(k * 0.5f);
    float sn = (2.0f - f) * f;
    const float under = 1.0f - sn * sn;
    // Deriving the cosine from the sine keeps the pair on the unit circle although the sine is
    // only approximate; the clamp stops rounding from feeding sqrt a negative number.
    float co = std::sqrt(under > 0.0f ? under : 0.0f);
    const long long ki = static_cast<long long>(k);
    if ((ki & 2) != 0)
        sn = -sn;
    if (((ki + 1) & 2) != 0)
        co = -co;
    *s = sn;
    *c = co;
}

// One track's sampling of one part: the frame, the channel and where its values go.
struct EvalPartSampler {
    const SkeletonPart* part;
    const std::vector<int32_t>* boneMap; // part bone -> rig bone
    const AnimClip* clip;
    const AnimChannel* channel;
    AnimFrameSample fs;
    bool mirror;
    float scale; // rig scale for translations

    // Writes into local[] with weight k for every bone, or per part bone from weights[] when given.
    void Blend(bBoneTransform* local, float k, const float* weights) const
    {
        const size_t frames = size_t(clip->frameCount);
        auto weightOf = [&](int partBone) { return weights != nullptr ? weights[partBone] : k; };
        // Scale and translation: lerp of all four lanes.
        for (int kind = 0; kind < 2; ++kind) {
            const eBoneChannel ck = kind == 0 ? kChannelScale : kChannelTrans;
            const AnimAttrEntry* e = kind == 0 ? channel->scale : channel->trans;
            // Entry i names the part bone that the channel's value i drives. Values lie frame
            // after frame, so with count = 20, frame 3 and i = 5 the element is 3 * 20 + 5 = 65.
            // Mirrored tracks use their own map, so a value can land on a different bone.
            const std::vector<int32_t>& map = mirror ? part->mirroredMap[ck] : part->map[ck];
            const size_t count = map.size();
            // This one test covers every frame, which is why the reads of frame and nextFrame
            // below need no check of their own.
            if (count == 0 || !EvalAttrHolds(e, frames * count, 12))
                continue;
            for (size_t i = 0; i < count; ++i) {
                const int pb = map[i];
                const float w = weightOf(pb);
                if (w == 0.0f)
                    continue;
                float a[3];
                EvalRead3(e, size_t(fs.frame) * count + i, a);
                bVector4 v = kind == 0 ? bVector4{a[0], a[1], a[2], 1.0f}
                                       : (mirror ? MakeBoneTransMirrored(a, scale) : MakeBoneTrans(a, scale));
                // The two frames are mixed before the track weight is applied, so the pose
                // receives one finished value per track.
                if (fs.interpolate) {
                    float b[3];
                    EvalRead3(e, size_t(fs.nextFrame) * count + i, b);
                    const bVector4 n = kind == 0 ? bVector4{b[0], b[1], b[2], 1.0f}
                                                 : (mirror ? MakeBoneTransMirrored(b, scale) : MakeBoneTrans(b, scale));
                    v = EvalLerp(v, n, fs.fraction);
                }
                bBoneTransform& out = local[(*boneMap)[pb]];
                bVector4& lane = kind == 0 ? out.scale : out.translation;
                // A full weight (the first counted track) replaces the bind value outright.
                lane = w >= 1.0f ? v : EvalLerp(lane, v, w);
            }
        }
        // Rotations, in either encoding.
        const std::vector<int32_t>& map = mirror ? part->mirroredMap[kChannelRot] : part->map[kChannelRot];
        const size_t count = map.size();
        if (count == 0)
            return;
        for (int enc = 0; enc < 2; ++enc) {
            const AnimAttrEntry* e = enc == 0 ? channel->rot : channel->rotComp;
            if (!EvalAttrHolds(e, frames * count, enc == 0 ? 12 : 4))
                continue;
            for (size_t i = 0; i < count; ++i) {
                const int pb = map[i];
                const float w = weightOf(pb);
                if (w == 0.0f)
                    continue;
                bVector4 v = DecodeAt(e, enc, size_t(fs.frame) * count + i);
                if (fs.interpolate) {
                    const bVector4 n = DecodeAt(e, enc, size_t(fs.nextFrame) * count + i);
                    // QuatNlerp leaves its result in the second argument: here v moves towards the
                    // next frame, and further down the bone's rotation moves towards v.
                    QuatNlerp(n, v, fs.fraction);
                }
                bVector4& rot = local[(*boneMap)[pb]].rotation;
                if (w >= 1.0f)
                    rot = v;
                else
                    QuatNlerp(v, rot, w);
            }
        }
    }

    bVector4 DecodeAt(const AnimAttrEntry* e, int enc, size_t element) const
    {
        if (enc == 0) {
            float a[3];
            EvalRead3(e, element, a);
            return mirror ? DecodeBoneRotMirrored(a) : DecodeBoneRot(a);
        }
        const uint32_t w = EvalReadWord(e, element);
        return mirror ? DecodeBoneRotCompMirrored(w) : DecodeBoneRotComp(w);
    }
};

// The clip and channel a track has for a part; false when it has none.
bool EvalFindChannel(const cAnimTrack& t, const SkeletonPart* part, const AnimClip** clip, const AnimChannel** channel)
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr)
        return false;
    *clip = bxa->FindClip(t.bankHash, t.clipIndex);
    // Refusing clips without frames lets callers size and index the data by frameCount. *clip may
    // already be written when false is returned, so both outputs count only on true.
    if (*clip == nullptr || (*clip)->frameCount < 1)
        return false;
    const int c = (*clip)->FindChannel(part->id);
    if (c < 0)
        return false;
    *channel = &(*clip)->channels[c];
    return true;
}

} // namespace

// At 30 frames per second a time of 0.35 within the duration gives p = 10.5, hence frame 10,
// nextFrame 11 and fraction 0.5. Times past the end hold the final pose; nothing loops here.
AnimFrameSample AnimFrameAt(const AnimClip& clip, float time)
{
    AnimFrameSample s;
    const float duration = clip.Duration();
    float t = time < duration ? time : duration;
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(t > 0.0f))
        t = 0.0f;
    const float p = duration > 0.0f ? clip.framesPerSecond * t : 0.0f;
    const float f = std::floor(p);
    const int last = clip.frameCount > 0 ? clip.frameCount - 1 : 0;
    int frame = int(f);
    if (frame > last)
        frame = last;
    s.frame = frame;
    s.fraction = p - f;
    // The last frame has no successor, so it is never interpolated and nextFrame stays a valid
    // index.
    s.interpolate = s.fraction > kEvalMinFraction && frame < last;
    s.nextFrame = s.interpolate ? frame + 1 : frame;
    return s;
}

bVector4 MakeBoneTrans(const float v[3], float s) { return {v[0] * s, v[1] * s, v[2] * s, 1.0f}; }

// Mirroring reflects across the plane z = 0. A position flips its z, while the matching rotation
// keeps z and w and flips the quaternion's x and y, as the mirrored decoders do.
bVector4 MakeBoneTransMirrored(const float v[3], float s) { return {v[0] * s, v[1] * s, -v[2] * s, 1.0f}; }

// The three values are angles in quarter turns that place a point on the unit 4D sphere, so the
// result has unit length without normalizing. For example (1, 1, 1) gives sines of 1 and cosines
// of 0, which is the identity (0, 0, 0, 1).
bVector4 DecodeBoneRot(const float v[3])
{
    float sp, cp, sq, cq, sr, cr;
    EvalSc(v[0], &sp, &cp);
    EvalSc(v[1], &sq, &cq);
    EvalSc(v[2], &sr, &cr);
    return {cp, sp * sq * cr, sp * cq, sp * sq * sr};
}

bVector4 DecodeBoneRotMirrored(const float v[3])
{
    bVector4 q = DecodeBoneRot(v);
    return {-q.x, -q.y, q.z, q.w};
}

namespace {

// The sines and cosines of every half angle a compressed rotation can name, computed once with
// the exact functions: the 11-bit x and z fields share one table, the 10-bit y field has its own.
struct RotCompTables {
    // The x and z half angles run from +pi/2 at index 0 to -pi/2 at 2047, the y half angles from
    // +pi/4 to -pi/4 at 1023. Both ranges have an even number of steps, so zero falls between two
    // of them: index 1023 for x is about 0.0008 radians.
    float sinXZ[2048], cosXZ[2048], sinY[1024], cosY[1024];
    RotCompTables()
    {
        for (int n = 0; n < 2048; ++n)
            ::sincosf(kEvalPi / 2.0f - float(n) * kEvalPi / 2047.0f, &sinXZ[n], &cosXZ[n]);
        for (int n = 0; n < 1024; ++n)
            ::sincosf(kEvalPi / 4.0f - float(n) * kEvalPi / 2046.0f, &sinY[n], &cosY[n]);
    }
};

const RotCompTables& RotComp()
{
    // Built on the first call; the language guarantees that this happens once even if several
    // threads arrive together.
    static const RotCompTables tables;
    return tables;
}

} // namespace

bVector4 DecodeBoneRotComp(uint32_t word)
{
    // The word holds x in bits 21 to 31, y in bits 11 to 20 and z in bits 0 to 10. The masks match
    // the table sizes, so no word can index past a table.
    const uint32_t nX = (word >> 21) & 0x7FFu;
    const uint32_t nY = (word >> 11) & 0x3FFu;
    const uint32_t nZ = word & 0x7FFu;
    const RotCompTables& t = RotComp();
    const float sa = t.sinXZ[nX], ca = t.cosXZ[nX], sb = t.sinY[nY], cb = t.cosY[nY];
    const float sg = t.sinXZ[nZ], cg = t.cosXZ[nZ];
    // This is the product qz * qy * qx of the three axis rotations written out, so x is applied
    // first and z last.
    return {cg * sa * cb - sg * ca * sb, sg * sa * cb + cg * ca * sb, sg * ca * cb - cg * sa * sb,
            cg * ca * cb + sg * sa * sb};
}

bVector4 DecodeBoneRotCompMirrored(uint32_t word)
{
    bVector4 q = DecodeBoneRotComp(word);
    return {-q.x, -q.y, q.z, q.w};
}

cAnimEvaluator::cAnimEvaluator(cRigPose* pose) : mRig(pose->rig), mPose(pose) {}

// Compares every track with the first, whatever its weight: even a track too light to be blended
// sends the evaluation down the merged path if it has a mask or another layer.
bool cAnimEvaluator::IsUniformLayer() const
{
    for (int i = 0; i < mTrackCount; ++i)
        if (mTracks[i].layerId != mTracks[0].layerId || mTracks[i].maskA >= 0 || mTracks[i].maskB >= 0)
            return false;
    return true;
}

void cAnimEvaluator::Evaluate()
{
    // Starting from the bind pose means that bones no track reaches keep their bind values, and
    // nothing carries over from the previous evaluation.
    std::memcpy(static_cast<void*>(mPose->local.data()), mRig->localBind.data(),
                sizeof(bBoneTransform) * size_t(mRig->boneCount));
    if (mTrackCount == 0 || mTracks == nullptr)
        return;
    const bool uniform = IsUniformLayer();
    for (int p = 0; p < int(mRig->parts.size()); ++p) {
        if (uniform)
            SamplePart(p);
        else
            SamplePartMerged(p);
    }
}

// Blends tracks one after another with a weight relative to the sum so far, which yields the
// weighted average without a pass to add up the weights first. Tracks without a channel for this
// part are not counted, so the others share the full weight.
void cAnimEvaluator::SamplePart(int partIndex)
{
    const cRig::PartEntry& entry = mRig->parts[partIndex];
    float total = 0.0f;
    for (int i = 0; i < mTrackCount; ++i) {
        const cAnimTrack& t = mTracks[i];
        // The negated comparison drops a NaN weight as well.
        if (!(t.weight >= kEvalMinWeight))
            continue;
        const AnimClip* clip;
        const AnimChannel* channel;
        if (!EvalFindChannel(t, entry.part, &clip, &channel))
            continue;
        total += t.weight;
        // Weights 0.5, 0.25 and 0.25 give k = 1, 1/3 and 1/4, and the final shares come out as
        // 0.5, 0.25 and 0.25. The first k is always 1, so a lone track replaces the bind pose
        // however small its weight.
        const float k = t.weight / total;
        const EvalPartSampler s{entry.part, &entry.boneMap, clip, channel, AnimFrameAt(*clip, t.time), t.mirror != 0,
                                mRig->scale};
        s.Blend(mPose->local.data(), k, nullptr);
    }
}

// Works in two passes: the first finds a factor for each track and bone group, the second samples
// the tracks with those factors in the same order. Tracks must arrive with layerId descending,
// because a layer is closed only when the id drops.
void cAnimEvaluator::SamplePartMerged(int partIndex)
{
    const cRig::PartEntry& entry = mRig->parts[partIndex];
    // A set of part bones that the tracks so far have treated alike. covered is the share already
    // claimed by higher layers, sum the weight seen in the current layer, and factor[j] the blend
    // weight of prepared track j.
    struct Group {
        uint64_t mask;
        float covered;
        float sum;
        float factor[kMaxAnimTracks];
    };
    Group groups[kMaxBoneGroups];
    int groupCount = 1;
    groups[0].mask = entry.part->boneMask;
    groups[0].covered = 0.0f;
    groups[0].sum = 0.0f;
    int prepared[kMaxAnimTracks];
    const AnimClip* clips[kMaxAnimTracks];
    const AnimChannel* channels[kMaxAnimTracks];
    int count = 0;
    int layer = mTracks[0].layerId;
    // A negative index means no mask, so all bones pass. A track's two masks are intersected.
    auto maskOf = [&](int index) -> uint64_t {
        if (index < 0)
            return ~uint64_t(0);
        // A mask index the part has no table entry for selects no bones.
        return entry.maskTable != nullptr && index < entry.maskCount ? entry.maskTable[index] : 0;
    };
    for (int i = 0; i < mTrackCount && count < kMaxAnimTracks; ++i) {
        const cAnimTrack& t = mTracks[i];
        if (!(t.weight >= kEvalMinWeight))
            continue;
        const uint64_t mask = maskOf(t.maskA) & maskOf(t.maskB);
        // A rejected track may have written to the slots at count; the next one reuses them, since
        // count advances only at the end of the loop body.
        if (mask == 0 || !EvalFindChannel(t, entry.part, &clips[count], &channels[count]))
            continue;
        if (t.layerId < layer) {
            // Closes the higher layer. If it held weight 0.25, covered becomes 0.25, and a single
            // track of weight 1 in the layer below gets the factor 0.75 and so leaves a quarter of
            // the upper pose visible.
            for (int g = 0; g < groupCount; ++g) {
                float k = groups[g].covered + (1.0f - groups[g].covered) * groups[g].sum;
                groups[g].covered = k > 1.0f ? 1.0f : k;
                groups[g].sum = 0.0f;
            }
            layer = t.layerId;
        }
        // Groups split off in this loop already have factor 0 for this track, so only those that
        // existed before it are visited.
        const int existing = groupCount;
        for (int g = 0; g < existing; ++g) {
            Group& grp = groups[g];
            const uint64_t touched = grp.mask & mask;
            const uint64_t rest = grp.mask & ~mask;
            if (touched == 0) {
                grp.factor[count] = 0.0f;
                continue;
            }
            // With group mask 1111 and track mask 0011, the group keeps 0011 and the new one takes
            // 1100, along with a copy of covered, sum and the earlier factors.
            if (rest != 0 && groupCount < kMaxBoneGroups) {
                Group& split = groups[groupCount++];
                split = grp;
                split.mask = rest;
                split.factor[count] = 0.0f;
                grp.mask = touched;
            }
            grp.sum += t.weight;
            // The first track to reach a group gets weight / weight = 1 here and replaces the bind
            // values. Under a fully covered group the factor is 0, and Blend then skips the bone.
            float f = (1.0f - grp.covered) * t.weight / grp.sum;
            if (f < kEvalMinWeight)
                f = 0.0f;
            else if (f >= 1.0f - kEvalMinWeight)
                f = 1.0f;
            grp.factor[count] = f;
        }
        prepared[count++] = i;
    }
    // Factors are spread over the bones only now, when the groups are final. Groups never overlap,
    // so a bone has one weight per track.
    float weights[kMaxAnimTracks][kMaxPartBones];
    for (int j = 0; j < count; ++j)
        for (int g = 0; g < groupCount; ++g)
            for (int b = 0; b < entry.part->boneCount; ++b)
                if ((groups[g].mask >> b) & 1)
                    weights[j][b] = groups[g].factor[j];
    for (int j = 0; j < count; ++j) {
        const cAnimTrack& t = mTracks[prepared[j]];
        const EvalPartSampler s{entry.part, &entry.boneMap, clips[j], channels[j], AnimFrameAt(*clips[j], t.time),
                                t.mirror != 0, mRig->scale};
        s.Blend(mPose->local.data(), 0.0f, weights[j]);
    }
}

// Writes the fallback to *out first, so that each early return leaves a usable value. The track's
// weight and masks play no part.
void cAnimEvaluator::SampleRootTranslation(bVector4* out, const cAnimTrack& track, int partIndex, const cRig& rig)
{
    if (partIndex < 0 || size_t(partIndex) >= rig.parts.size()) {
        *out = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const cRig::PartEntry& entry = rig.parts[partIndex];
    *out = entry.part->boneCount > 0 ? rig.localBind[entry.boneMap[0]].translation : bVector4{0, 0, 0, 1};
    const AnimClip* clip;
    const AnimChannel* channel;
    const size_t count = entry.part->map[kChannelTrans].size();
    // The size check must come last, because clip and channel are set only once EvalFindChannel
    // has succeeded.
    if (count == 0 || !EvalFindChannel(track, entry.part, &clip, &channel) ||
        !EvalAttrHolds(channel->trans, size_t(clip->frameCount) * count, 12))
        return;
    const AnimFrameSample fs = AnimFrameAt(*clip, track.time);
    float a[3];
    EvalRead3(channel->trans, size_t(fs.frame) * count, a);
    bVector4 v = track.mirror ? MakeBoneTransMirrored(a, rig.scale) : MakeBoneTrans(a, rig.scale);
    if (fs.interpolate) {
        // The buffer can be reused because v already holds the decoded first frame.
        EvalRead3(channel->trans, size_t(fs.nextFrame) * count, a);
        v = EvalLerp(v, track.mirror ? MakeBoneTransMirrored(a, rig.scale) : MakeBoneTrans(a, rig.scale), fs.fraction);
    }
    *out = v;
}

// Follows SampleRootTranslation, but reads only the 12-byte rot encoding; without it the bind
// rotation stays.
void cAnimEvaluator::SampleRootRotation(bVector4* out, const cAnimTrack& track, int partIndex, const cRig& rig)
{
    if (partIndex < 0 || size_t(partIndex) >= rig.parts.size()) {
        *out = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const cRig::PartEntry& entry = rig.parts[partIndex];
    *out = entry.part->boneCount > 0 ? rig.localBind[entry.boneMap[0]].rotation : bVector4{0, 0, 0, 1};
    const AnimClip* clip;
    const AnimChannel* channel;
    const size_t count = entry.part->map[kChannelRot].size();
    if (count == 0 || !EvalFindChannel(track, entry.part, &clip, &channel) ||
        !EvalAttrHolds(channel->rot, size_t(clip->frameCount) * count, 12))
        return;
    const AnimFrameSample fs = AnimFrameAt(*clip, track.time);
    float a[3];
    EvalRead3(channel->rot, size_t(fs.frame) * count, a);
    bVector4 v = track.mirror ? DecodeBoneRotMirrored(a) : DecodeBoneRot(a);
    if (fs.interpolate) {
        EvalRead3(channel->rot, size_t(fs.nextFrame) * count, a);
        QuatNlerp(track.mirror ? DecodeBoneRotMirrored(a) : DecodeBoneRot(a), v, fs.fraction);
    }
    *out = v;
}
