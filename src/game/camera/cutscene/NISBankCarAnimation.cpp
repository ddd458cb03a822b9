/*
 * Answers, for one scene car and a time, the body's position and rotation, two driver-control
 * positions and two engine-sound positions. Sample, SampleMeta and SampleAudio all end in
 * SamplePart, which finds the clip by hash and reads it through the instance's rig or straight
 * from the channel data. Instance makes the entity on first use and remembers only its key, so the
 * animation system is asked for it again at each use. No bank pointer is kept between samples.
 */
#include "game/camera/cutscene/NISBankCarAnimation.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimEvaluator.h"
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/anim/SkeletonPart.h"

#include <cstdio>
#include <cstring>

namespace {

// Scene cars' instances have a key category of their own: not the world's, so the animation
// system's task never advances them, and not the scene characters'.
constexpr uint32_t kSceneCarCategory = 0x05000000u;
uint32_t gSceneCarCounter = 0;

// The car's skeleton: one single-bone part per channel the car controller reads.
const char* const kCarParts[] = {"CarBody", "CarMeta", "CarMetaB", "CarAudio", "CarAudioB"};
constexpr int kCarPartCount = int(sizeof kCarParts / sizeof kCarParts[0]);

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
    // dataBytes / 12 counts whole frames: a clip of 10 frames needs 120 bytes, while 119 gives 9
    // and is turned down. Read3 indexes by frame without a check of its own and relies on this
    // one.
    if (e == nullptr || e->data == nullptr || size_t(clip.frameCount) > e->dataBytes / 12)
        return nullptr;
    return &channel;
}

void Read3(const AnimAttrEntry* e, int frame, float out[3]) { std::memcpy(out, e->data + size_t(frame) * 12, 12); }

// Blends linearly between the two frames around the time: 2 and 6 at fraction 0.25 give 3. The
// channel must have passed PartChannel for translation.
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

bVector4 SampleRot(const AnimClip& clip, const AnimChannel& channel, float time)
{
    const AnimFrameSample fs = AnimFrameAt(clip, time);
    float a[3];
    Read3(channel.rot, fs.frame, a);
    // The 3 stored floats become a quaternion first; the blend works on quaternions and leaves its
    // result in q.
    bVector4 q = DecodeBoneRot(a);
    if (fs.interpolate) {
        Read3(channel.rot, fs.nextFrame, a);
        QuatNlerp(DecodeBoneRot(a), q, fs.fraction);
    }
    return q;
}

} // namespace

// Hashes the three names once, so car 2 looks for Car2, CarMeta2 and CarAudio2. The bank is not
// touched here and may be loaded later.
NISBankCarAnimation::NISBankCarAnimation(uint32_t bankHash, int carNumber)
    : mBankHash(bankHash), mCarNumber(carNumber), mBodyAnim(CarAnimHash("Car%d", carNumber)),
      mMetaAnim(CarAnimHash("CarMeta%d", carNumber)), mAudioAnim(CarAnimHash("CarAudio%d", carNumber))
{
}

NISBankCarAnimation::~NISBankCarAnimation() { ReleaseInstance(); }

void NISBankCarAnimation::ReleaseInstance()
{
    AnimSys* system = AnimSys::Get();
    // The system may be gone or may have destroyed the entity already, so the key is looked up
    // before the release. It is cleared in every case, which lets Instance make a new entity.
    if (mInstanceKey != 0 && system != nullptr && system->PeekEntity(mInstanceKey) != nullptr)
        system->ReleaseEntity(mInstanceKey);
    mInstanceKey = 0;
}

cAnimEntity* NISBankCarAnimation::Instance() const
{
    AnimSys* system = AnimSys::Get();
    if (system == nullptr)
        return nullptr;
    // Once a key exists no second entity is made: if the system has destroyed the first, this
    // answers null and SamplePart reads the clip directly until ReleaseInstance clears the key.
    if (mInstanceKey != 0)
        return system->PeekEntity(mInstanceKey);
    const cSkeletonRegistry* skeletons = cSkeletonRegistry::Get();
    if (skeletons == nullptr)
        return nullptr;
    uint32_t parts[kCarPartCount];
    for (int i = 0; i < kCarPartCount; ++i) {
        parts[i] = AnimSys::Hash(kCarParts[i]);
        // One missing part is enough to go without an instance. No key is stored, so the next call
        // tries again.
        if (skeletons->FindById(parts[i]) == nullptr)
            return nullptr;
    }
    // The low 20 bits count and the category bits stay fixed, so a key is never 0, the value of
    // mInstanceKey that stands for no instance.
    const uint32_t key = (++gSceneCarCounter & 0x000FFFFFu) | kSceneCarCategory;
    cAnimEntity* entity = system->CreateEntity(key, parts, kCarPartCount);
    if (entity != nullptr)
        mInstanceKey = key;
    return entity;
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

bool NISBankCarAnimation::SamplePart(uint32_t animHash, const char* partName, float time, bVector3* position,
                                     bVector4* rotation) const
{
    const cBxaSingleton* banks = cBxaSingleton::Get();
    const AnimRecord* anim = banks != nullptr ? banks->FindAnim(mBankHash, animHash) : nullptr;
    const AnimClip* clip = Clip(animHash);
    const AnimChannel* channel = clip != nullptr ? PartChannel(*clip, partName, false) : nullptr;
    if (channel == nullptr)
        return false;
    // Decides the rotation on both paths below, so a clip without a usable rotation channel gives
    // the identity turn even where the rig would supply a bind value.
    const bool turns = PartChannel(*clip, partName, true) != nullptr;
    cAnimEntity* instance = Instance();
    const int part = instance != nullptr ? instance->rig->FindPart(partName) : -1;
    if (part < 0) {
        *position = SampleTrans(*clip, *channel, time);
        *rotation = turns ? SampleRot(*clip, *channel, time) : bVector4{0.0f, 0.0f, 0.0f, 1.0f};
        return true;
    }
    // The instance's track of this animation's first clip; the rig maps the clip's channel to
    // the part's bone and reads its bind values where the clip leaves a channel out.
    cAnimTrack track;
    // Clip succeeded above through the same lookup, so anim is non-null and has a first entry
    // here.
    track.bankHash = mBankHash;
    track.clipIndex = anim->entries[0].clipIndex;
    track.time = time;
    track.weight = 1.0f;
    bVector4 t, q;
    cAnimEvaluator::SampleRootTranslation(&t, track, part, *instance->rig);
    cAnimEvaluator::SampleRootRotation(&q, track, part, *instance->rig);
    *position = bVector3{t.x, t.y, t.z};
    *rotation = turns ? q : bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    return true;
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
    // A body without a rotation channel keeps the scene's heading.
    return SamplePart(mBodyAnim, "CarBody", time, position, rotation);
}

bool NISBankCarAnimation::SamplePair(uint32_t animHash, const char* first, const char* second, float time,
                                     bVector3* a, bVector3* b) const
{
    bVector4 unused;
    const bool hasA = SamplePart(animHash, first, time, a, &unused);
    const bool hasB = SamplePart(animHash, second, time, b, &unused);
    // SamplePart writes nothing when it fails, so the zeros have to be filled in here.
    if (!hasA)
        *a = bVector3{0.0f, 0.0f, 0.0f};
    if (!hasB)
        *b = bVector3{0.0f, 0.0f, 0.0f};
    return hasA || hasB;
}

bool NISBankCarAnimation::SampleMeta(float time, bVector3* meta, bVector3* metaB) const
{
    return SamplePair(mMetaAnim, "CarMeta", "CarMetaB", time, meta, metaB);
}

bool NISBankCarAnimation::SampleAudio(float time, bVector3* audio, bVector3* audioB) const
{
    return SamplePair(mAudioAnim, "CarAudio", "CarAudioB", time, audio, audioB);
}
