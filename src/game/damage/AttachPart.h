#pragma once
// A damaged car is a tree of parts: the body at the root, doors, hood, bumpers and other pieces
// under it, each hanging on its parent through attachments. `PartTree` owns the parts and the
// attachment records, links them into the tree and keeps the parts' world transforms.
#include "game/core/math/bMatrix.h"
#include "game/damage/AttachmentRecord.h"
#include "game/damage/DeformLattice.h"
#include "game/damage/DamageSkin.h"
#include "game/damage/LatticeFrame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum AttachPartFlags : uint32_t {
    kPartFree = 0x1,            // moves on its own and is in the free list
    kPartDirty = 0x10,          // the world cache must be recomputed
    kPartVisited = 0x20,        // visited by the current tree walk
    kPartRender40 = 0x40,
    kPartDeformable = 0x80,     // its settings say "IsDeformable"
    kPartRender100 = 0x100,
    kPartHasZones = 0x200,      // a deformable body panel with zone records
    kPartNoFragment = 0x400,
    kPartFrozenAgain = 0x1000,  // was free and is frozen again
    kPartDetached = 0x2000,
    kPartSkipped = 0x4000,      // skipped by the tree walk; its children are still walked
    kPartUncounted = 0x10000,   // left out of the overall damage; posed by its parent even when free
    kPartDeformed = 0x20000,
    kPartLatched = 0x40000,
    kPartWindTearable = 0x80000,
    kPartCarried = 0x100000,    // posed by the body each tick from a stored local transform
    kPartAttachmentHit = 0x200000,
};

// Which parts a lookup by name key may return.
enum PartLookupMode { kLookupRigid = 1, kLookupDeformable = 2, kLookupAny = 3 };

// Value forms of the matrix product and inverse the part and attachment frames are built with.
namespace DamageMatrix {
inline bMatrix4 Mul(const bMatrix4& a, const bMatrix4& b)
{
    bMatrix4 out;
    bMulMatrix4(&a, &b, &out);
    return out;
}
inline bMatrix4 Inverse(const bMatrix4& m)
{
    bMatrix4 out;
    bInvertMatrix(&out, &m);
    return out;
}
} // namespace DamageMatrix

// A deformable part's response to one impact zone: per lattice particle, the direction it is
// pushed at full damage, and the damage the zone has accumulated on the part (0..1).
struct PartZoneDamage {
    uint32_t key = 0;
    float damage = 0.0f;
    bool generated = false; // made by mirroring another record
    std::vector<std::array<float, 3>> directions;
};

struct AttachPart {
    uint32_t flags = 0;
    uint8_t touch = 0;
    uint8_t previousTouch = 0;
    uint16_t renderModel = 0;
    float previousDamage = 0.0f;
    float damage = 0.0f;            // 0..3
    float lastTranslation[3] = {0, 0, 0};
    bMatrix4 own{};                 // world transform while free or carried, else the cached one
    bMatrix4 worldCache{};
    std::vector<std::array<float, 3>> boxLow, boxHigh; // per-particle deformation box
    std::unique_ptr<DeformLattice> lattice;
    uint32_t nameKey = 0;
    bMatrix4 restPose{};            // world transform in the damage geometry
    uint8_t partId = 0;             // the id reported with damage notifications
    bMatrix4 local{};               // relative to the parent
    std::vector<AttachmentRecord*> attachments; // the attachments that hold this part
    std::vector<AttachPart*> children;
    AttachPart* parent = nullptr;
    float anchor[3] = {0, 0, 0};
    AttachPart* attachedTo = nullptr; // the twin whose zone records this part reads
    std::vector<std::unique_ptr<PartZoneDamage>> zones; // by zone number; empty slots allowed
    // The handle of the world object the part becomes when it flies off (0: none). Kept as a
    // handle: the world may end the object while the part still names it.
    uint32_t fragment = 0;
    // Where that object's collision model sits (the position its bounds record holds), copied
    // when the object is made; zero without one.
    float fragmentPosition[3] = {0, 0, 0};
    // The part's own frame bound to the nearest polygon of its lattice at build time (axes of
    // length 1), so the frame can be rebuilt from the bent lattice. Unset without a lattice.
    LatticeFrameBinding frameBinding;
    // The faces its render meshes are skinned to; none for a part without a lattice or with more
    // faces than a skin can address.
    std::unique_ptr<DamageSkin> skin;

    bool HasZones() const { return (flags & kPartHasZones) != 0; }
};

bMatrix4 IdentityMatrix();

// Sizes the part's deformation box to its lattice, all zero.
void ResetDeformationBox(AttachPart& part);
// Positions of a part deformed by zone damage from its deformation box; clears its deformed
// flag. Nothing happens when the box does not match the lattice.
void ApplyPartDeformationBox(AttachPart& part);
// Adds `amount` of zone z's damage to the part: the zone's accumulated damage rises (to 1 at
// most) and the deformation box widens to the pushed particle positions. A rise below 0.02 does
// nothing. True when the box widened by more than 0.01 (the part is then flagged deformed and
// its lights and glass take damage).
bool ApplyPartZoneDamage(AttachPart& part, int zone, float amount);

// The ids of the parts an impact touched, with the bits the impact set on each part.
struct TouchedParts {
    static constexpr int kMax = 31;
    uint8_t ids[kMax] = {};
    int count = 0;
    void Clear() { count = 0; }
    void Mark(AttachPart& part, uint8_t bits);
};

// Repair: the lattice back at rest, damage and box cleared, and the part attached again.
void ResetPartDeformation(AttachPart& part);

class PartTree {
public:
    // Parts in list order; the first is the root.
    AttachPart& AddPart(uint32_t nameKey, const bMatrix4& restPose, uint32_t flags = 0);
    void SetAttachments(std::vector<AttachmentRecord> records);

    int PartCount() const { return int(mParts.size()); }
    AttachPart& Part(int i) { return *mParts[std::size_t(i)]; }
    AttachPart* Root() { return mParts.empty() ? nullptr : mParts[0].get(); }
    std::vector<AttachmentRecord>& Attachments() { return mAttachments; }
    const std::vector<AttachPart*>& FreeParts() const { return mFree; }

    // The first part with the key whose kind the mode allows; -1 when none.
    int FindPart(uint32_t key, int mode) const;
    // Links twins, attachments, parents and children, and derives local transforms from the
    // rest poses. Attachments whose parts are missing stay but attach nothing.
    void BuildTree();

    // The part's world transform, recomputed when dirty.
    const bMatrix4& PartWorldMatrix(AttachPart& part);
    // Places the part; with `moveLattice` its lattice is carried rigidly along.
    void SetPartTransform(AttachPart& part, const bMatrix4& transform, bool moveLattice);
    void SetPartFree(AttachPart& part, bool free);
    // With a transform: the part is carried at `local` × root world each tick; without: it stays
    // where it is now.
    void CarryPart(uint32_t key, const bMatrix4* local);
    void ReleaseCarriedParts();
    // Forgets every free part (their flags are left as they are).
    void ClearFreeList() { mFree.clear(); }
    // Room in the free list for every part, so freeing parts later never allocates.
    void ReserveFreeList() { mFree.reserve(mParts.size()); }
    // The free list made again from the parts without zone records that are flagged free.
    void RebuildFreeList();
    // Places every carried part from the root's world transform.
    void PoseCarriedParts();
    int CarriedCount() const { return int(mCarried.size()); }
    // Swings door 0-3 ("DOOR_LEFT", "DOOR_RIGHT", "DOOR_REAR_LEFT", "DOOR_REAR_RIGHT") open by
    // percent × 75 / 100 degrees about its hinge (left doors the other way) and carries it there.
    // -1 when the door is missing, 0 when nothing holds it, 1 when it was placed.
    int OpenDoor(int door, float percent);

private:
    void MarkSubtreeDirty(AttachPart& part);
    struct Carried {
        AttachPart* part;
        bMatrix4 local;
    };
    std::vector<std::unique_ptr<AttachPart>> mParts;
    std::vector<AttachmentRecord> mAttachments;
    std::vector<AttachPart*> mFree;
    std::vector<Carried> mCarried;
    static constexpr std::size_t kWalkReserve = 64;
    std::vector<AttachPart*> mWalkStack;
};
