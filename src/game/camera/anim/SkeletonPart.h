#pragma once
// Skeleton parts (payload of chunk 0x00A34009) and the registry of loaded parts.
//
// A part is decoded at load into a native, reference-counted record: its id, bone records (name,
// parent part id, parent bone index), bind pose and the six channel bone maps, every offset, count
// and bone index checked against the payload. The registry holds one reference and every rig built
// from the part another, so a rig never outlives the data it numbers, whenever the bundle goes.
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/UIntHashMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSkeletonPartChunkId = 0x00A34009u;
constexpr int kMaxPartBones = 64;
constexpr size_t kSkeletonPartHeaderSize = 144;
constexpr size_t kSkeletonBoneRecordSize = 124;

struct SkeletonBone {
    char name[64];          // at most 63 characters, compared case-sensitively
    uint32_t parentPartId;  // AnimHash of the part holding the parent
    int32_t parentBone;     // index within that part, -1 for the rig root
};

// The channel kinds a clip animates, in the order their bone maps are stored.
enum eBoneChannel { kChannelTrans = 0, kChannelRot = 1, kChannelScale = 2, kChannelKinds = 3 };

class SkeletonPart {
public:
    // Decodes a payload; null (and a reason in *error) for a payload that does not check out.
    static SkeletonPart* Relocate(const uint8_t* payload, size_t size, std::string* error);

    void AddRef() { ++mRefs; }
    void Release();

    uint32_t id = 0;
    uint64_t boneMask = 0;    // the low n bits set
    int boneCount = 0;
    std::vector<SkeletonBone> bones;
    std::vector<bBoneTransform> bindPose;
    // Per kind: channel bone i drives part bone map[i]; mirrored tracks use the mirrored map (the
    // plain map where the part has no mirrored one).
    std::vector<int32_t> map[kChannelKinds];
    std::vector<int32_t> mirroredMap[kChannelKinds];
    const uint8_t* payload = nullptr; // where the part was loaded from (never read after load)

    int ChannelCount(eBoneChannel kind) const { return int(map[kind].size()); }

private:
    SkeletonPart() = default;
    int mRefs = 1;
};

class cSkeletonRegistry {
public:
    cSkeletonRegistry();
    ~cSkeletonRegistry();
    static cSkeletonRegistry* Get() { return sInstance; }

    // Registers the part (taking over the caller's reference); false when its id is registered,
    // in which case the first part stays and this one is released.
    bool Add(SkeletonPart* part);
    SkeletonPart* FindById(uint32_t id) const;
    // The registered part loaded from this payload, or null.
    SkeletonPart* Find(const uint8_t* payload) const;
    void Remove(SkeletonPart* part);
    size_t Count() const { return mParts.Size(); }

private:
    static inline cSkeletonRegistry* sInstance = nullptr;
    UIntHashMap mParts; // id -> SkeletonPart*
};
