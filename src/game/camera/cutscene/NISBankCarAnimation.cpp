#include "game/camera/cutscene/NISBankCarAnimation.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimEvaluator.h"
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/AnimSys.h"

#include <cstdio>
#include <cstring>

namespace {

uint32_t CarAnimHash(const char* format, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return AnimSys::Hash(name);
}

// The channel of the part in the clip, with its attribute holding a value (3 floats) for every
// frame; null otherwise.
const AnimChannel* PartChannel(const AnimClip& clip, const char* partName, bool rotation)
{
    const int c = clip.FindChannel(AnimSys::Hash(partName));
    if (c < 0 || clip.frameCount < 1)
        return nullptr;
    const AnimChannel& channel = clip.channels[size_t(c)];
    const AnimAttrEntry* e = rotation ? channel.rot : channel.trans;
    if (e == nullptr || e->data == nullptr || size_t(clip.frameCount) > e->dataBytes / 12)
        return nullptr;
    return &channel;
}

void Read3(const AnimAttrEntry* e, int frame, float out[3]) { std::memcpy(out, e->data + size_t(frame) * 12, 12); }

bVector3 SampleTrans(const AnimClip& clip, const AnimChannel& channel, float time)
{
    const AnimFrameSample fs = AnimFrameAt(clip, time);
    float a[3];
    Read3(channel.trans, fs.frame, a);
    bVector3 v{a[0], a[1], a[2]};
    if (fs.interpolate) {
        Read3(channel.trans, fs.nextFrame, a);
        v = bVector3{v.x + (a[0] - v.x) * fs.fraction, v.y + (a[1] - v.y) * fs.fraction,
                     v.z + (a[2] - v.z) * fs.fraction};
    }
    return v;
}

} // namespace

NISBankCarAnimation::NISBankCarAnimation(uint32_t bankHash, int carNumber)
    : mBankHash(bankHash), mCarNumber(carNumber), mBodyAnim(CarAnimHash("Car%d", carNumber)),
      mMetaAnim(CarAnimHash("CarMeta%d", carNumber)), mAudioAnim(CarAnimHash("CarAudio%d", carNumber))
{
}

const AnimClip* NISBankCarAnimation::Clip(uint32_t animHash) const
{
    const cBxaSingleton* banks = cBxaSingleton::Get();
    if (banks == nullptr)
        return nullptr;
    const AnimRecord* anim = banks->FindAnim(mBankHash, animHash);
    if (anim == nullptr || anim->entries.empty())
        return nullptr;
    return banks->FindClip(mBankHash, anim->entries[0].clipIndex);
}

bool NISBankCarAnimation::HasBody() const
{
    const AnimClip* clip = Clip(mBodyAnim);
    return clip != nullptr && PartChannel(*clip, "CarBody", false) != nullptr;
}

float NISBankCarAnimation::Duration() const
{
    const AnimClip* clip = Clip(mBodyAnim);
    return clip != nullptr ? clip->Duration() : 0.0f;
}

bool NISBankCarAnimation::Sample(float time, bVector3* position, bVector4* rotation) const
{
    const AnimClip* clip = Clip(mBodyAnim);
    const AnimChannel* body = clip != nullptr ? PartChannel(*clip, "CarBody", false) : nullptr;
    if (body == nullptr)
        return false;
    *position = SampleTrans(*clip, *body, time);
    // A body without a rotation channel keeps the scene's heading.
    bVector4 q{0.0f, 0.0f, 0.0f, 1.0f};
    if (PartChannel(*clip, "CarBody", true) != nullptr) {
        const AnimFrameSample fs = AnimFrameAt(*clip, time);
        float a[3];
        Read3(body->rot, fs.frame, a);
        q = DecodeBoneRot(a);
        if (fs.interpolate) {
            Read3(body->rot, fs.nextFrame, a);
            QuatNlerp(DecodeBoneRot(a), q, fs.fraction);
        }
    }
    *rotation = q;
    return true;
}

// Two position channels of one animation at `time`; a missing one reads as zeros, both missing
// as false.
bool SamplePair(const AnimClip* clip, const char* first, const char* second, float time, bVector3* a, bVector3* b)
{
    if (clip == nullptr)
        return false;
    const AnimChannel* m = PartChannel(*clip, first, false);
    const AnimChannel* n = PartChannel(*clip, second, false);
    if (m == nullptr && n == nullptr)
        return false;
    *a = m != nullptr ? SampleTrans(*clip, *m, time) : bVector3{0.0f, 0.0f, 0.0f};
    *b = n != nullptr ? SampleTrans(*clip, *n, time) : bVector3{0.0f, 0.0f, 0.0f};
    return true;
}

bool NISBankCarAnimation::SampleMeta(float time, bVector3* meta, bVector3* metaB) const
{
    return SamplePair(Clip(mMetaAnim), "CarMeta", "CarMetaB", time, meta, metaB);
}

bool NISBankCarAnimation::SampleAudio(float time, bVector3* audio, bVector3* audioB) const
{
    return SamplePair(Clip(mAudioAnim), "CarAudio", "CarAudioB", time, audio, audioB);
}
