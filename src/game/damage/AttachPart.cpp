/*
 * Keeps the poses of a car's parts in step and turns zone damage into limits for bending a part's
 * lattice. World matrices are lazy: placing a part marks its descendants dirty, and
 * PartWorldMatrix climbs through the parents to recompute a pose when it is next read. Vectors are
 * rows, so a part's world is local × parent world. Parts and attachments go in before BuildTree
 * links them; carried parts bypass the parent chain and wait for PoseCarriedParts. For bending,
 * ApplyPartZoneDamage widens the box that ApplyPartDeformationBox later hands to the lattice.
 */
#include "game/damage/AttachPart.h"

#include "game/damage/NameKey.h"

#include <algorithm>
#include <cmath>

bMatrix4 IdentityMatrix()
{
    bMatrix4 m{};
    bIdentityMatrix(&m);
    return m;
}

namespace {

using DamageMatrix::Inverse;
using DamageMatrix::Mul;

} // namespace

// Parts are allocated one by one, so the returned reference and the pointers between parts stay
// valid while the list grows. Until BuildTree runs, the part is its own twin and its local is the
// identity.
AttachPart& PartTree::AddPart(uint32_t nameKey, const bMatrix4& restPose, uint32_t flags)
{
    auto part = std::make_unique<AttachPart>();
    part->nameKey = nameKey;
    part->restPose = restPose;
    part->own = restPose;
    part->worldCache = restPose;
    part->local = IdentityMatrix();
    part->flags = flags;
    part->attachedTo = part.get();
    mParts.push_back(std::move(part));
    return *mParts.back();
}

// After BuildTree the parts hold raw pointers into this vector, so replacing the records calls for
// another BuildTree before the tree is used.
void PartTree::SetAttachments(std::vector<AttachmentRecord> records) { mAttachments = std::move(records); }

int PartTree::FindPart(uint32_t key, int mode) const
{
    for (std::size_t i = 0; i < mParts.size(); ++i) {
        const AttachPart& p = *mParts[i];
        if (p.nameKey != key)
            continue;
        const bool allowed = p.HasZones() ? (mode & kLookupDeformable) != 0 : (mode & kLookupRigid) != 0;
        if (allowed)
            return int(i);
    }
    return -1;
}

void PartTree::BuildTree()
{
    mWalkStack.reserve(std::max<std::size_t>(kWalkReserve, 2 * mParts.size() + mAttachments.size()));
    for (auto& p : mParts) {
        p->flags &= ~uint32_t(kPartVisited);
        p->children.clear();
        p->attachments.clear();
        p->parent = nullptr;
    }
    // A rigid piece and its deformable panel of the same name point at each other.
    for (auto& p : mParts) {
        const int twin = FindPart(p->nameKey, p->HasZones() ? kLookupRigid : kLookupDeformable);
        p->attachedTo = twin >= 0 ? mParts[std::size_t(twin)].get() : p.get();
    }
    for (AttachmentRecord& r : mAttachments) {
        const int mode = (r.flags & kAttachRigid) ? kLookupRigid : kLookupDeformable;
        const int anchor = FindPart(r.anchorPartKey, mode);
        const int held = FindPart(r.heldPartKey, mode);
        r.anchorPart = nullptr;
        r.heldPart = nullptr;
        if (anchor < 0 || held < 0)
            continue;
        AttachPart* a = mParts[std::size_t(anchor)].get();
        AttachPart* h = mParts[std::size_t(held)].get();
        r.anchorPart = a;
        r.heldPart = h;
        if (std::find(a->children.begin(), a->children.end(), h) == a->children.end() && a != h)
            a->children.push_back(h);
        // The first record that holds a part decides its parent, and the root never gets one.
        // Later anchors still list the part as a child, so it can be reached by more than one
        // path.
        if (!h->parent && a != h && h != mParts[0].get())
            h->parent = a;
        h->attachments.push_back(&r);
        // The hinge frame rides on the anchor part.
        r.localTransform = Mul(r.restTransform, Inverse(a->restPose));
        r.transform = r.restTransform;
        r.inverseTransform = Inverse(r.restTransform);
    }
    // The root is left out and keeps the identity from AddPart. Without rotation, a part resting
    // at x = 3 under a parent at x = 1 gets local x = 2; a parent moved to x = 11 then puts it at
    // x = 13.
    for (std::size_t i = 1; i < mParts.size(); ++i) {
        AttachPart& p = *mParts[i];
        p.local = p.parent ? Mul(p.restPose, Inverse(p.parent->restPose)) : IdentityMatrix();
    }
}

void PartTree::MarkSubtreeDirty(AttachPart& part)
{
    // Iterative walk over a stack kept from one call to the next, so that the per-tick placing
    // of the root allocates nothing once the tree is built. The shape comes from data: a walk
    // that would outgrow the stack's reserved room or run too long (a cycle) stops there.
    std::vector<AttachPart*>& stack = mWalkStack;
    stack.clear();
    auto push = [&stack](const AttachPart& p) {
        for (AttachPart* c : p.children)
            if (stack.size() < stack.capacity() || stack.size() < kWalkReserve)
                stack.push_back(c);
    };
    // The part itself is not marked unless a loop in the links leads back to it, so callers that
    // clear its dirty flag do so after this call.
    push(part);
    int guard = 0;
    while (!stack.empty() && guard++ < 4096) {
        AttachPart* p = stack.back();
        stack.pop_back();
        p->flags |= kPartDirty;
        push(*p);
    }
}

const bMatrix4& PartTree::PartWorldMatrix(AttachPart& part)
{
    if (!(part.flags & kPartDirty) || (part.flags & kPartCarried))
        return part.own;
    if (!(part.flags & kPartFree) || (part.flags & kPartUncounted)) {
        if (part.parent)
            part.own = Mul(part.local, PartWorldMatrix(*part.parent));
    }
    // A free part keeps the pose last given to it; its lattice frames refine it when present.
    part.worldCache = part.own;
    // The new pose makes the children's poses stale. The flag is cleared last because updating the
    // parent above has marked this part dirty again.
    MarkSubtreeDirty(part);
    part.flags &= ~uint32_t(kPartDirty);
    return part.own;
}

void PartTree::SetPartTransform(AttachPart& part, const bMatrix4& transform, bool moveLattice)
{
    if (moveLattice && part.lattice)
        part.lattice->Carry(Mul(Inverse(part.restPose), transform), 1.0f, 1.0f);
    part.worldCache = transform;
    part.own = transform;
    MarkSubtreeDirty(part);
    part.flags &= ~uint32_t(kPartDirty);
}

void PartTree::SetPartFree(AttachPart& part, bool free)
{
    const bool isFree = (part.flags & kPartFree) != 0;
    if (free && !isFree) {
        part.flags &= ~uint32_t(kPartFrozenAgain | kPartSkipped);
        part.flags |= kPartFree;
        mFree.push_back(&part);
        // Worked out from the parent instead of read from own, which may be stale while the part
        // is dirty; a part without a parent keeps own.
        const bMatrix4 pose = part.parent ? Mul(part.local, PartWorldMatrix(*part.parent)) : part.own;
        if (part.lattice)
            part.lattice->Carry(Mul(Inverse(part.restPose), pose), 0.0f, 0.0f);
        part.own = pose;
        part.worldCache = pose;
        for (AttachPart* c : part.children)
            c->flags &= ~uint32_t(kPartFrozenAgain);
    } else if (!free && isFree) {
        // The pose is left alone: the part holds it until it is marked dirty from above, and then
        // follows its parent again.
        part.flags &= ~uint32_t(kPartFree);
        part.flags |= kPartFrozenAgain;
        mFree.erase(std::remove(mFree.begin(), mFree.end(), &part), mFree.end());
    }
}

// The transform is copied and a repeated call replaces it, so a part has one entry at most.
// Nothing moves until PoseCarriedParts runs.
void PartTree::CarryPart(uint32_t key, const bMatrix4* local)
{
    const int index = FindPart(key, kLookupAny);
    if (index < 0)
        return;
    AttachPart& part = *mParts[std::size_t(index)];
    auto it = std::find_if(mCarried.begin(), mCarried.end(), [&](const Carried& c) { return c.part == &part; });
    if (local) {
        if (it == mCarried.end())
            mCarried.push_back({&part, *local});
        else
            it->local = *local;
        part.flags |= kPartCarried;
        return;
    }
    if (it != mCarried.end()) {
        part.own = part.worldCache;
        part.flags &= ~uint32_t(kPartCarried);
        mCarried.erase(it);
    }
}

void PartTree::PoseCarriedParts()
{
    AttachPart* root = Root();
    if (!root)
        return;
    // A copy, since the loop writes to own and the root could itself be carried. Reading it may
    // mark carried parts dirty, which PartWorldMatrix ignores while kPartCarried is set.
    const bMatrix4 rootWorld = PartWorldMatrix(*root);
    for (Carried& c : mCarried) {
        c.part->own = Mul(c.local, rootWorld);
        c.part->worldCache = c.part->own;
        MarkSubtreeDirty(*c.part);
    }
}

void PartTree::ReleaseCarriedParts()
{
    for (Carried& c : mCarried) {
        c.part->own = c.part->worldCache;
        MarkSubtreeDirty(*c.part);
        // With the dirty flag gone too, PartWorldMatrix goes on returning this pose, until
        // something above marks the part, instead of posing it from its parent.
        c.part->flags &= ~uint32_t(kPartCarried | kPartDirty);
    }
    mCarried.clear();
}

int PartTree::OpenDoor(int door, float percent)
{
    static const char* const kDoors[4] = {"DOOR_LEFT", "DOOR_RIGHT", "DOOR_REAR_LEFT", "DOOR_REAR_RIGHT"};
    if (door < 0 || door > 3)
        return -1;
    const uint32_t key = MakeNameKey(kDoors[door]);
    const int index = FindPart(key, kLookupAny);
    if (index < 0)
        return -1;
    AttachPart& part = *mParts[std::size_t(index)];
    if (part.attachments.empty())
        return 0;
    const AttachmentRecord* hinge = nullptr;
    for (const AttachmentRecord* a : part.attachments)
        if (!(a->flags & kAttachHasLatch)) {
            hinge = a;
            break;
        }
    if (!hinge)
        return 0;
    // Measured from the rest pose, so repeated calls do not add up. Door 2 at 40 percent: 30
    // degrees, negated to -30, about -0.524 radians.
    float degrees = percent * 75.0f / 100.0f;
    if (door == 0 || door == 2)
        degrees = -degrees;
    const float angle = degrees * 3.14159265f / 180.0f;

    // Rotation by `angle` about the hinge's axis (right-handed, row vectors) through its point.
    float ax = hinge->restTransform.At(2, 0), ay = hinge->restTransform.At(2, 1), az = hinge->restTransform.At(2, 2);
    // Row 2 of the hinge frame serves as the axis. The rotation formula needs unit length; a zero
    // row falls back to the y axis.
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    if (len > 0.0f)
        ax /= len, ay /= len, az /= len;
    else
        ax = 0.0f, ay = 1.0f, az = 0.0f;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    bMatrix4 r = IdentityMatrix();
    // Column-vector rotation R, stored transposed for row vectors.
    const float col[3][3] = {{t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay},
                             {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax},
                             {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.At(i, j) = col[j][i];
    const float px = hinge->restTransform.At(3, 0), py = hinge->restTransform.At(3, 1), pz = hinge->restTransform.At(3, 2);
    bMatrix4 toHinge = IdentityMatrix(), fromHinge = IdentityMatrix();
    toHinge.At(3, 0) = -px, toHinge.At(3, 1) = -py, toHinge.At(3, 2) = -pz;
    fromHinge.At(3, 0) = px, fromHinge.At(3, 1) = py, fromHinge.At(3, 2) = pz;
    // Read left to right for row vectors: hinge point to the origin, rotate, move back. Points on
    // the axis stay put.
    const bMatrix4 swing = Mul(Mul(toHinge, r), fromHinge);
    const bMatrix4 rootRest = Root()->restPose;
    // Relative to the root's rest pose, because PoseCarriedParts multiplies by the root's world
    // and not by that of the door's parent.
    const bMatrix4 local = Mul(Mul(part.restPose, swing), Inverse(rootRest));
    CarryPart(key, &local);
    return 1;
}

// Without a lattice the boxes become empty. ApplyPartZoneDamage moves the sides outward from zero,
// so low ≤ 0 ≤ high holds.
void ResetDeformationBox(AttachPart& part)
{
    const std::size_t n = part.lattice ? std::size_t(part.lattice->ParticleCount()) : 0;
    part.boxLow.assign(n, {0.0f, 0.0f, 0.0f});
    part.boxHigh.assign(n, {0.0f, 0.0f, 0.0f});
}

void ApplyPartDeformationBox(AttachPart& part)
{
    part.flags &= ~uint32_t(kPartDeformed);
    if (!part.lattice)
        return;
    const std::size_t n = std::size_t(part.lattice->ParticleCount());
    if (part.boxLow.size() != n || part.boxHigh.size() != n)
        return;
    part.lattice->ApplyDeformationBox(reinterpret_cast<const float(*)[3]>(part.boxLow.data()),
                                      reinterpret_cast<const float(*)[3]>(part.boxHigh.data()));
}

// Works without the tree: kPartFree and kPartCarried leave the flags, but the tree's free and
// carried lists keep their entries, which the caller has to clear. Dropping kPartNoFragment lets
// DetachPart ask for a fragment again.
void ResetPartDeformation(AttachPart& part)
{
    if (part.lattice)
        part.lattice->ResetDeformation();
    part.damage = part.previousDamage = 0.0f;
    part.touch = part.previousTouch = 0;
    ResetDeformationBox(part);
    constexpr uint32_t kCleared = kPartFree | kPartVisited | kPartRender40 | kPartNoFragment | kPartDetached |
                                  kPartSkipped | 0x8000u | kPartDeformed | kPartCarried;
    part.flags = (part.flags & ~kCleared) | kPartDirty | kPartFrozenAgain;
}

bool ApplyPartZoneDamage(AttachPart& part, int zone, float amount)
{
    if (zone < 0 || std::size_t(zone) >= part.zones.size() || !part.zones[std::size_t(zone)])
        return false;
    PartZoneDamage& record = *part.zones[std::size_t(zone)];
    const float before = record.damage;
    // Damage 0.99 plus 0.5 is clamped to 1, a rise of 0.01, and is dropped. Dropped amounts are
    // not saved up: two hits of 0.015 leave a fresh record at 0. Negative amounts are dropped as
    // well.
    const float b = std::clamp(before + amount, 0.0f, 1.0f);
    if (b - before < 0.02f)
        return false;
    record.damage = b;
    const std::size_t n = std::min({record.directions.size(), part.boxLow.size(), part.boxHigh.size()});
    float widest = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            // Scaled by the total damage, not by the rise: direction -0.5 at damage 0.4 gives
            // -0.2. Zones share the box, so it keeps the farthest push among them.
            const float e = record.directions[i][std::size_t(c)] * b;
            float& lo = part.boxLow[i][std::size_t(c)];
            float& hi = part.boxHigh[i][std::size_t(c)];
            if (e < lo) {
                widest = std::max(widest, lo - e);
                lo = e;
            }
            if (e > hi) {
                widest = std::max(widest, e - hi);
                hi = e;
            }
        }
    if (widest > 0.01f) {
        part.flags |= kPartDeformed;
        return true;
    }
    return false;
}

void TouchedParts::Mark(AttachPart& part, uint8_t bits)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == part.partId) {
            part.touch |= bits;
            return;
        }
    // The first mark since Clear saves the bits from before the impact; later marks of a listed
    // part leave previousTouch alone.
    part.previousTouch = part.touch;
    if (count < kMax)
        ids[count++] = part.partId;
    part.touch |= bits;
}

void PartTree::RebuildFreeList()
{
    mFree.clear();
    // Follows part order and skips panels with zones, unlike SetPartFree, which lists whatever
    // part it is given.
    for (auto& p : mParts)
        if ((p->flags & kPartFree) && !p->HasZones())
            mFree.push_back(p.get());
}
