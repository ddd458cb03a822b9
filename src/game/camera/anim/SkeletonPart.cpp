/*
 * Decodes a skeleton part from its payload into a reference-counted object and keeps loaded parts
 * in a registry keyed by id. Relocate checks counts and offsets before it reads through them and
 * copies what it needs, so the result does not depend on the payload bytes. The new part carries
 * one reference, which cSkeletonRegistry::Add takes over. Lookups return borrowed pointers, so a
 * user that keeps a part must call AddRef.
 */
#include "game/camera/anim/SkeletonPart.h"

#include "game/camera/anim/AnimPayload.h"

#include <cstring>

namespace {

bool SkeletonFail(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// Reads one bone map: `count` part bone indices at a payload offset; every index must name a bone.
bool ReadSkeletonBoneMap(const AnimPayload& p, uint32_t count, uint32_t offset, int boneCount,
                         std::vector<int32_t>* out, std::string* error)
{
    out->clear();
    // An empty map is accepted whatever its offset; with entries, offset 0 means the map is absent
    // and is refused.
    if (count == 0)
        return true;
    if (offset == 0 || !p.Has(offset, size_t(count) * 4))
        return SkeletonFail(error, "skeleton part: a bone map lies outside the part");
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v = 0;
        p.I32(offset + 4 * i, &v);
        if (v < 0 || v >= boneCount)
            return SkeletonFail(error, "skeleton part: a bone map names a bone the part does not have");
        (*out)[i] = v;
    }
    return true;
}

} // namespace

SkeletonPart* SkeletonPart::Relocate(const uint8_t* payload, size_t size, std::string* error)
{
    const AnimPayload p{payload, size};
    // This one check covers the fixed header reads below, the last of which takes bytes 140 to 143
    // of 144.
    if (!p.Has(0, kSkeletonPartHeaderSize)) {
        SkeletonFail(error, "skeleton part: shorter than its header");
        return nullptr;
    }
    uint32_t id = 0, n = 0, bonesAt = 0;
    p.U32(68, &id);
    p.U32(80, &n);
    p.U32(84, &bonesAt);
    // The limit matches the 64 bits of boneMask and must hold before n sizes anything.
    if (n > uint32_t(kMaxPartBones)) {
        SkeletonFail(error, "skeleton part: more than 64 bones");
        return nullptr;
    }
    if (n > 0 && (bonesAt == 0 || !p.Has(bonesAt, size_t(n) * kSkeletonBoneRecordSize))) {
        SkeletonFail(error, "skeleton part: the bone records lie outside the part");
        return nullptr;
    }
    SkeletonPart* part = new SkeletonPart();
    part->id = id;
    part->boneCount = int(n);
    // Shifting a 64-bit value by 64 is undefined, so a full part gets its mask separately. With n
    // = 3 the result is (1 << 3) - 1 = 7.
    part->boneMask = n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1);
    part->payload = payload;
    part->bones.resize(n);
    part->bindPose.resize(n);
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; ++i) {
        const size_t at = bonesAt + size_t(i) * kSkeletonBoneRecordSize;
        const char* name = p.String(at, 63);
        if (name == nullptr) {
            ok = SkeletonFail(error, "skeleton part: a bone name is not terminated");
            break;
        }
        SkeletonBone& bone = part->bones[i];
        // Zeroing the array first supplies the terminator, as the copy below leaves it out.
        std::memset(bone.name, 0, sizeof(bone.name));
        std::memcpy(bone.name, name, std::strlen(name));
        p.U32(at + 64, &bone.parentPartId);
        p.I32(at + 68, &bone.parentBone);
        // A parent in another part can only be range-checked here; cRig later compares it with
        // that part's real bone count.
        if (bone.parentBone < -1 || bone.parentBone >= kMaxPartBones) {
            ok = SkeletonFail(error, "skeleton part: a parent bone index is out of range");
            break;
        }
        // A parent in the same part must come before its child.
        if (bone.parentPartId == id && bone.parentBone >= int32_t(i)) {
            ok = SkeletonFail(error, "skeleton part: a bone comes before its parent");
            break;
        }
        bBoneTransform& b = part->bindPose[i];
        // Each pointer is used as four consecutive floats. The three groups start at bytes 76, 92
        // and 108 of the record, and the last float ends at 124, the record size.
        float* lanes[3] = {&b.translation.x, &b.rotation.x, &b.scale.x};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 4; ++c)
                p.F32(at + 76 + 16 * k + 4 * c, &lanes[k][c]);
    }
    // One row per channel kind in eBoneChannel order: the header offsets of the count, the map
    // offset and the mirrored map offset.
    static constexpr size_t kMapWords[kChannelKinds][3] = {{104, 108, 112}, {116, 120, 124}, {128, 132, 136}};
    for (int k = 0; k < kChannelKinds && ok; ++k) {
        uint32_t count = 0, at = 0, mirroredAt = 0;
        p.U32(kMapWords[k][0], &count);
        p.U32(kMapWords[k][1], &at);
        p.U32(kMapWords[k][2], &mirroredAt);
        if (count > uint32_t(kMaxPartBones)) {
            ok = SkeletonFail(error, "skeleton part: a channel carries more bones than a part has");
            break;
        }
        ok = ReadSkeletonBoneMap(p, count, at, int(n), &part->map[k], error);
        // Both maps share one count, so mirrored and plain tracks have the same number of
        // channels. Offset 0 means no mirrored map.
        if (ok && mirroredAt != 0)
            ok = ReadSkeletonBoneMap(p, count, mirroredAt, int(n), &part->mirroredMap[k], error);
        else if (ok)
            part->mirroredMap[k] = part->map[k];
    }
    if (ok) {
        // Only the range of this array is checked; bindPose was filled from the bone records
        // above.
        uint32_t bindAt = 0;
        p.U32(140, &bindAt);
        if (bindAt != 0 && !p.Has(bindAt, size_t(n) * sizeof(bBoneTransform)))
            ok = SkeletonFail(error, "skeleton part: the bind-pose array lies outside the part");
    }
    if (!ok) {
        // Drops the sole reference, which deletes the half-filled part.
        part->Release();
        return nullptr;
    }
    return part;
}

void SkeletonPart::Release()
{
    // The caller must not use its pointer after this unless it holds another reference.
    if (--mRefs == 0)
        delete this;
}

cSkeletonRegistry::cSkeletonRegistry() { sInstance = this; }

cSkeletonRegistry::~cSkeletonRegistry()
{
    // The references go first because Clear frees the nodes that hold the pointers, not the parts
    // themselves.
    mParts.ForEach([](UIntHashMap::Node* n) { reinterpret_cast<SkeletonPart*>(n->value)->Release(); });
    mParts.Clear();
    // A registry constructed later may have replaced this one as the instance and must then stay.
    if (sInstance == this)
        sInstance = nullptr;
}

bool cSkeletonRegistry::Add(SkeletonPart* part)
{
    if (part == nullptr)
        return false;
    // The reference is consumed in either case, so after false the caller's pointer may already be
    // deleted.
    if (!mParts.Insert(part->id, reinterpret_cast<uintptr_t>(part)).second) {
        part->Release();
        return false;
    }
    return true;
}

SkeletonPart* cSkeletonRegistry::FindById(uint32_t id) const
{
    UIntHashMap::Node* n = mParts.FindNode(id);
    return n != nullptr ? reinterpret_cast<SkeletonPart*>(n->value) : nullptr;
}

SkeletonPart* cSkeletonRegistry::Find(const uint8_t* payload) const
{
    SkeletonPart* found = nullptr;
    // The map is keyed by id, so a search by payload address visits all parts.
    mParts.ForEach([&](UIntHashMap::Node* n) {
        auto* part = reinterpret_cast<SkeletonPart*>(n->value);
        if (part->payload == payload)
            found = part;
    });
    return found;
}

void cSkeletonRegistry::Remove(SkeletonPart* part)
{
    // Comparing the pointer as well as the id keeps another part with the same id from evicting
    // the registered one.
    if (part == nullptr || FindById(part->id) != part)
        return;
    // Erase comes before Release because part->id must still be readable.
    mParts.Erase(part->id);
    part->Release();
}
