/*
 * Numbers the bones of several skeleton parts as one rig and carries poses from local to model to
 * world space and on to skinning matrices. The cRig constructor sorts the parts so that a parent
 * bone has a lower rig index than its children, which lets each pose pass run once in ascending
 * order. A pose starts from the bind pose; after its local transforms change, LocalToModel must
 * run before ModelToWorld or the table's Build. The table points into the pose, and the pose into
 * the rig, without owning them, so the rig must live longest.
 */
#include "game/camera/anim/Rig.h"

#include "game/camera/anim/AnimHash.h"
#include "host/DebugOutput.h"

#include <cstring>

namespace {

// -1 when a holds the parent part of some bone of b.
int ComparePartParent(const SkeletonPart* a, const SkeletonPart* b)
{
    // This is no full ordering: 1 means only that no direct link from b to a was found, so
    // unrelated parts give 1 both ways round.
    for (const SkeletonBone& bone : b->bones)
        if (bone.parentPartId == a->id && bone.parentBone >= 0)
            return -1;
    return 1;
}

void SortPartsParentFirst(SkeletonPart** parts, int n)
{
    if (n < 2)
        return;
    std::swap(parts[0], parts[n / 2]);
    int last = 0;
    // Parts that hold a parent of the pivot gather in front of it. Only direct links count, so a
    // grandparent may end up on the wrong side.
    for (int i = 1; i < n; ++i)
        if (ComparePartParent(parts[i], parts[0]) < 0)
            std::swap(parts[++last], parts[i]);
    std::swap(parts[0], parts[last]);
    SortPartsParentFirst(parts, last);
    SortPartsParentFirst(parts + last + 1, n - last - 1);
}

} // namespace

cRig::cRig(SkeletonPart* const* in, int n, float rigScale) : scale(rigScale)
{
    std::vector<SkeletonPart*> sorted;
    // A count out of range leaves the synthetic root as the only bone, whereas a null entry is
    // skipped and the other parts are still numbered.
    if (n < 0 || n > kMaxRigParts) {
        mValid = false;
        n = 0;
    }
    for (int i = 0; i < n; ++i) {
        if (in[i] == nullptr)
            mValid = false;
        else
            sorted.push_back(in[i]);
    }
    // The quicksort orders a parent before a part whose bones hang from it; a short fix-up pass
    // settles chains the pivot comparison leaves out of order.
    SortPartsParentFirst(sorted.data(), int(sorted.size()));
    // The pass limit ends the loop even when parts hang from each other in a circle; the parent
    // check further down then marks the rig invalid. The pointer test keeps a part listed twice
    // from being moved before itself.
    for (size_t pass = 0; pass < sorted.size(); ++pass) {
        bool moved = false;
        for (size_t i = 0; i < sorted.size(); ++i)
            for (size_t j = i + 1; j < sorted.size(); ++j)
                if (ComparePartParent(sorted[j], sorted[i]) < 0 && sorted[j] != sorted[i]) {
                    SkeletonPart* p = sorted[j];
                    sorted.erase(sorted.begin() + long(j));
                    sorted.insert(sorted.begin() + long(i), p);
                    moved = true;
                }
        if (!moved)
            break;
    }
    // Index 0 is the root, so parts of 3 and 2 bones get 1 to 3 and 4 to 5, and boneCount becomes
    // 6.
    int counter = 1;
    for (SkeletonPart* p : sorted) {
        PartEntry e;
        e.part = p;
        // The rig takes its own reference, given back in the destructor; the caller keeps its own.
        p->AddRef();
        e.boneMap.resize(p->boneCount);
        for (int b = 0; b < p->boneCount; ++b)
            e.boneMap[b] = counter++;
        parts.push_back(std::move(e));
    }
    boneCount = counter;
    parents.assign(boneCount, 0);
    parents[0] = -1;
    localBind.assign(boneCount, IdentityBoneTransform());
    modelBind.assign(boneCount, IdentityBoneTransform());
    for (const PartEntry& e : parts) {
        for (int b = 0; b < e.part->boneCount; ++b) {
            const SkeletonBone& bone = e.part->bones[b];
            const int r = e.boneMap[b];
            localBind[r] = e.part->bindPose[b];
            // The bone keeps the preset parent 0, the root.
            if (bone.parentBone < 0)
                continue;
            int parent = -1;
            for (const PartEntry& q : parts) {
                if (q.part->id == bone.parentPartId) {
                    if (bone.parentBone < q.part->boneCount)
                        parent = q.boneMap[bone.parentBone];
                    break;
                }
            }
            // A parent that is not in the rig, or a later one, would leave the bone unplaced.
            if (parent < 0 || parent >= r) {
                mValid = false;
                parent = 0;
            }
            parents[r] = parent;
        }
    }
    if (!mValid)
        host::DebugOutput("cRig: a skeleton part is missing or hangs from a part the rig does not have\n");
    // Ascending order means the parent's modelBind is finished before a child reads it.
    // Translations are multiplied by the rig scale before they are chained, so the whole skeleton
    // grows evenly. A bone's own scale is copied and does not pass to its children.
    for (int r = 1; r < boneCount; ++r) {
        bBoneTransform& l = localBind[r];
        l.translation.x *= scale;
        l.translation.y *= scale;
        l.translation.z *= scale;
        const bBoneTransform& pm = modelBind[parents[r]];
        bBoneTransform& m = modelBind[r];
        m.rotation = QuatMul(pm.rotation, l.rotation);
        const bVector4 t = QuatRotate(pm.rotation, l.translation);
        m.translation = {pm.translation.x + t.x, pm.translation.y + t.y, pm.translation.z + t.z, 1.0f};
        m.scale = l.scale;
    }
}

cRig::~cRig()
{
    for (PartEntry& e : parts)
        e.part->Release();
}

int cRig::FindBone(const char* name) const
{
    if (name == nullptr)
        return -1;
    // A name used in several parts resolves to the first one in sorted order; FindBoneInPart picks
    // a particular part. The root has no name, so 0 is not a result.
    for (const PartEntry& e : parts)
        for (int b = 0; b < e.part->boneCount; ++b)
            if (std::strcmp(e.part->bones[b].name, name) == 0)
                return e.boneMap[b];
    return -1;
}

int cRig::FindPart(const char* name) const
{
    const uint32_t id = AnimHash(name);
    // The result indexes parts and is not a bone number.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].part->id == id)
            return int(i);
    return -1;
}

int cRig::FindBoneInPart(const char* partName, const char* boneName) const
{
    const int p = FindPart(partName);
    if (p < 0 || boneName == nullptr)
        return -1;
    const PartEntry& e = parts[p];
    for (int b = 0; b < e.part->boneCount; ++b)
        if (std::strcmp(e.part->bones[b].name, boneName) == 0)
            return e.boneMap[b];
    return -1;
}

cRigPose::cRigPose(const cRig* r) : rig(r), local(r->localBind), model(r->modelBind), world(r->modelBind) {}

void cRigPose::LocalToModel()
{
    const int n = rig->boneCount;
    // The loop starts at 1 because the root's parent is -1. Entry 0 of model is left as it is, and
    // local[0] has no effect.
    for (int r = 1; r < n; ++r) {
        const bBoneTransform& pm = model[rig->parents[r]];
        const bBoneTransform& l = local[r];
        bBoneTransform& m = model[r];
        m.rotation = QuatMul(pm.rotation, l.rotation);
        const bVector4 t = QuatRotate(pm.rotation, l.translation);
        m.translation = {pm.translation.x + t.x, pm.translation.y + t.y, pm.translation.z + t.z, 1.0f};
        m.scale = l.scale;
    }
}

void cRigPose::ModelToWorld(const bBoneTransform& root)
{
    const int n = rig->boneCount;
    world[0] = root;
    // Model transforms already contain the parent chain, so each bone is combined with the root
    // directly. With an unrotated root at (10, 0, 0), a bone at (1, 2, 0) lands at (11, 2, 0). The
    // root's scale reaches world[0] alone.
    for (int r = 1; r < n; ++r) {
        const bBoneTransform& m = model[r];
        bBoneTransform& w = world[r];
        w.rotation = QuatMul(root.rotation, m.rotation);
        const bVector4 t = QuatRotate(root.rotation, m.translation);
        w.translation = {root.translation.x + t.x, root.translation.y + t.y, root.translation.z + t.z, 1.0f};
        w.scale = m.scale;
    }
}

cModelMatrixTable::cModelMatrixTable(int n, cRigPose* p) : boneCount(n), pose(p)
{
    bMatrix4 id;
    bIdentityMatrix(&id);
    skin.assign(n, id);
    // Until BuildInverseBind fills these pointers, Build skips the bones and their skin matrices
    // stay identity.
    bones.assign(n, nullptr);
    inverseBind.assign(n, id);
}

void cModelMatrixTable::BuildInverseBind()
{
    const cRig* rig = pose->rig;
    // Dividing by the rig scale returns the bind translation to its unscaled length and shortens
    // the axis rows, so the inverse enlarges. At scale 2, a translation of 3 stored as 6 becomes 3
    // again, and offsets from the bone are doubled. A zero scale counts as 1 to avoid the
    // division.
    const float inv = rig->scale != 0.0f ? 1.0f / rig->scale : 1.0f;
    for (int i = 0; i < boneCount && i < rig->boneCount; ++i) {
        // Points into the model vector's storage, so that vector must not be resized afterwards.
        bones[i] = &pose->model[i];
        bMatrix4 b;
        BoneTransformMatrix(rig->modelBind[i], &b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                b.At(r, c) *= inv;
        InverseMatrix4(b, &inverseBind[i]);
    }
}

void cModelMatrixTable::BuildNameMap(HashFunction h)
{
    // The map stores pointers to names inside the parts, which the rig's references keep alive.
    // Where two names share a hash, Insert keeps the first.
    hash = h;
    for (const cRig::PartEntry& e : pose->rig->parts)
        for (const SkeletonBone& bone : e.part->bones)
            nameMap.Insert(h(bone.name), reinterpret_cast<uintptr_t>(bone.name));
}

void cModelMatrixTable::Build()
{
    for (int i = 0; i < boneCount; ++i) {
        if (bones[i] == nullptr)
            continue;
        bMatrix4 m, s;
        BoneTransformMatrix(*bones[i], &m);
        MultiplyMatrix4(inverseBind[i], m, &s);
        bMatrix4& out = skin[i];
        // Reorders the columns in each row: (1, 2, 3, w) is stored as (3, 1, 2, w).
        for (int r = 0; r < 4; ++r)
            out[r] = {s[r].z, s[r].x, s[r].y, s[r].w};
        out[1].w = -out[1].w;
    }
}

// h must come from the function given to BuildNameMap. The stored name is then looked up in the
// rig, so a repeated name gives its first bone.
int cModelMatrixTable::FindBoneByHash(uint32_t h) const
{
    UIntHashMap::Node* n = nameMap.FindNode(h);
    if (n == nullptr)
        return -1;
    return pose->rig->FindBone(reinterpret_cast<const char*>(n->value));
}
