#pragma once
// The combined rig of an entity (every bone of its skeleton parts numbered, rig bone 0 a synthetic
// root), its three-stage pose (local, model and world bone transforms) and the table of skinning
// matrices renderers read.
#include "game/camera/anim/AnimMath.h"
#include "game/camera/anim/SkeletonPart.h"
#include "game/camera/anim/UIntHashMap.h"

#include <cstdint>
#include <vector>

constexpr int kMaxRigParts = 64;

class cRig {
public:
    struct PartEntry {
        std::vector<int32_t> boneMap;        // part bone -> rig bone
        const uint64_t* maskTable = nullptr; // bone masks by mask index (none by default)
        int maskCount = 0;
        SkeletonPart* part = nullptr;        // one reference held by the rig
    };

    // Parts are ordered parent part first; null parts, parts beyond 64 and bones whose parent part
    // is not in the rig are refused (IsValid() false, the rig is the root alone).
    cRig(SkeletonPart* const* parts, int n, float scale);
    ~cRig();
    cRig(const cRig&) = delete;
    cRig& operator=(const cRig&) = delete;

    bool IsValid() const { return mValid; }
    int FindBone(const char* name) const;
    int FindPart(const char* name) const;
    int FindBoneInPart(const char* partName, const char* boneName) const;

    std::vector<PartEntry> parts;
    int boneCount = 1;
    std::vector<int32_t> parents;
    std::vector<bBoneTransform> localBind;
    std::vector<bBoneTransform> modelBind;
    float scale = 1.0f;

private:
    bool mValid = true;
};

class cRigPose {
public:
    explicit cRigPose(const cRig* rig);
    virtual ~cRigPose() = default;
    void LocalToModel();
    void ModelToWorld(const bBoneTransform& root);

    const cRig* rig;
    std::vector<bBoneTransform> local, model, world;
};

class cModelMatrixTable {
public:
    using HashFunction = uint32_t (*)(const char*);

    cModelMatrixTable(int n, cRigPose* pose);
    void BuildInverseBind();
    void BuildNameMap(HashFunction hash);
    void Build();
    int FindBoneByHash(uint32_t hash) const;
    const bMatrix4* Matrices() const { return skin.data(); }

    int boneCount;
    cRigPose* pose;
    std::vector<bMatrix4> skin;
    std::vector<const bBoneTransform*> bones;
    std::vector<bMatrix4> inverseBind;
    UIntHashMap nameMap; // name hash -> bone record name
    HashFunction hash = nullptr;
};
