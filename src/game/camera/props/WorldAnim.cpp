/*
 * Turns a track section's chunks into animated prop trees and steps those trees frame by frame.
 * The loader expects a section header, then each tree chunk followed by its nodes, with a node's
 * keyframes right after that node; gState carries the half-built tree from one call to the next. A
 * tree is finished on its last node, before that node's keyframes have come, so a "late" target
 * remembers where they belong. Trees of the template section are kept in gTemplates and must be
 * loaded before the trees that refer to them, because references are resolved once, when a tree is
 * finished. Other trees become WorldAnims owned by the pool, which updates them until their
 * section unloads or the pool is cleared.
 */
#include "game/camera/props/WorldAnim.h"

#include "game/camera/anim/AxisConversion.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "host/DebugOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// memcpy reads the value at whatever alignment the chunk bytes have; the bytes are taken in the
// machine's own order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The payload of a chunk (first 16-byte boundary after its header) and its size; false when the
// boundary lies beyond the chunk's end.
bool Payload(bChunk* chunk, const uint8_t** data, size_t* size)
{
    uint8_t* start = chunk->GetData();
    uint8_t* aligned = chunk->GetAlignedData();
    const size_t skip = size_t(aligned - start);
    // Without this test the unsigned subtraction below would wrap to a huge size. A skip of 8 in a
    // 72-byte chunk leaves 64 bytes; a skip equal to the size passes and leaves 0, so callers
    // check the size themselves.
    if (skip > chunk->GetSize())
        return false;
    *data = aligned;
    *size = chunk->GetSize() - skip;
    return true;
}

// Swaps the axes from the world to the simulation convention: (1, 2, 3) becomes (-2, 3, 1).
bVector3 WorldToSim(const bVector3& v) { return bVector3{-v.y, v.z, v.x}; }

// ---- loader state ----

struct LoaderState {
    uint32_t sectionId = 0;
    // Set by a valid section header; while it is false, tree chunks are refused.
    bool inSection = false;
    bool templateSection = false;
    // Taken from the header that starts the template list; FinishTree refuses templates beyond it.
    uint32_t templateCapacity = 0;
    uint32_t treeIndex = 0;      // trees seen in the current section
    // The tree being collected: its declared node count and the nodes recorded so far.
    bool collecting = false;
    // Counts down with each node chunk, including unreadable ones, so a broken tree still ends at
    // the right chunk.
    int expected = 0;
    SWorldAnimTree tree;
    bool treeBroken = false;
    // A node whose keyframe chunk may come next.
    int keyframeNode = -1;
    // Where the keyframes of the last node of a finished tree go when they follow it.
    WorldAnim* lateAnim = nullptr;
    // An index into gTemplates rather than a pointer, because push_back may move the vector's
    // storage.
    int lateTemplate = -1;
    int lateNode = -1;
    uint32_t lateTree = 0;
};

// Shared by the load and unload functions and the pool, which clears the late target when it
// deletes the tree that target points to.
LoaderState gState;
std::vector<SWorldAnimTree> gTemplates;
bool gTemplatesExist = false;
int gRefused = 0;

// Counts and logs one refusal but stops nothing; the caller has to return or mark the tree broken
// itself. Overlong text is cut to the buffer.
void Refuse(const char* why)
{
    ++gRefused;
    char text[160];
    std::snprintf(text, sizeof(text), "nightrun: world prop tree in section %u refused: %s\n", unsigned(gState.sectionId),
                  why);
    host::DebugOutput(text);
}

// Closes the window in which a keyframe chunk may still reach a finished tree. Without it, later
// keyframes could land in the wrong tree or in a deleted one.
void ClearLate()
{
    gState.lateAnim = nullptr;
    gState.lateTemplate = -1;
    gState.lateNode = -1;
}

// Fills out with count matrices, or returns false and leaves it as it was.
bool CopyKeyframes(bChunk* chunk, uint32_t count, std::vector<bMatrix4>* out)
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Dividing the size instead of multiplying the count keeps a huge count from overflowing. With
    // 64-byte matrices, 200 bytes hold 3, so a count of 4 fails.
    if (!Payload(chunk, &data, &size) || count == 0 || size / sizeof(bMatrix4) < count)
        return false;
    out->resize(count);
    std::memcpy(out->data(), data, size_t(count) * sizeof(bMatrix4));
    return true;
}

// Resolves template references and inherited parameters of an instance tree; false when the
// tree would exceed 8 nodes or a reference is malformed.
bool ResolveInstanceTree(SWorldAnimTree* tree)
{
    // The loop covers the tree's own nodes; nodes appended from a template are not resolved again.
    const int own = tree->count;
    int total = own;
    for (int j = 0; j < own; ++j) {
        WorldAnimNodeRecord& node = tree->nodes[j];
        if ((node.flags & WorldAnimNodeRecord::kFlagTemplateRef) != 0) {
            const SWorldAnimTree* found = nullptr;
            for (const SWorldAnimTree& t : gTemplates) {
                // A template is found by its root's key, matched against the node's first two
                // solids; the first match wins. With no match the node stays as loaded and the
                // tree is still accepted.
                if (t.count > 0 && (t.nodes[0].key == node.solids[0] || t.nodes[0].key == node.solids[1])) {
                    found = &t;
                    break;
                }
            }
            if (found != nullptr) {
                // The template's root is not added as a node; it lends its vector and amount to
                // the referencing node, and the nodes behind it are appended.
                node.procVector = found->nodes[0].procVector;
                node.procAmount = found->nodes[0].procAmount;
                const int extra = found->count - 1;
                // On failure the tree may already be partly changed, so the caller must drop it.
                if (total + extra > SWorldAnimTree::kMaxNodes) {
                    Refuse("more than 8 nodes with its template's");
                    return false;
                }
                const int base = total;
                for (int t = 1; t < found->count; ++t) {
                    WorldAnimNodeRecord copy = found->nodes[t];
                    // Template parents are template indexes: its root is the referencing node,
                    // its other nodes sit behind the tree's own.
                    if (copy.parent != WorldAnimNodeRecord::kRootParent)
                        copy.parent = copy.parent == 0 ? uint8_t(j) : uint8_t(base + copy.parent - 1);
                    // Example: in a tree of 3 nodes, node 1 refers to a template of 3. Template
                    // node 1 (parent 0) lands at index 3 with parent 1, and template node 2
                    // (parent 1) lands at index 4 with parent 3 + 1 - 1 = 3.
                    tree->nodes[total] = copy;
                    tree->keyframes[total] = found->keyframes[t];
                    ++total;
                }
            }
        } else if ((node.flags & WorldAnimNodeRecord::kFlagInheritParent) != 0 && node.inheritApplies != 0 &&
                   node.parent != WorldAnimNodeRecord::kRootParent && node.parent < j) {
            // The parent comes earlier and is already resolved, so inherited values pass down a
            // chain of nodes. The node's own keyframeCount is kept, and Update needs at least that
            // many inherited matrices to move it.
            const WorldAnimNodeRecord& parent = tree->nodes[node.parent];
            node.procVector = parent.procVector;
            node.procAmount = parent.procAmount;
            tree->keyframes[j] = tree->keyframes[node.parent];
        }
    }
    tree->count = total;
    return true;
}

// Each parent must be the root marker or a strictly smaller index, since Build creates the space
// nodes in order and looks the parent's up as it goes.
bool ParentsValid(const SWorldAnimTree& tree)
{
    for (int i = 0; i < tree.count; ++i) {
        const uint8_t p = tree.nodes[i].parent;
        if (p != WorldAnimNodeRecord::kRootParent && int(p) >= i)
            return false;
    }
    return true;
}

// The tree's nodes are all recorded: it becomes a template or a WorldAnim.
void FinishTree()
{
    gState.collecting = false;
    gState.keyframeNode = -1;
    // The index advances for broken trees too, so a refused tree does not shift the numbers that
    // seed the trees after it.
    const uint32_t treeIndex = gState.treeIndex++;
    if (gState.treeBroken)
        return;
    SWorldAnimTree& tree = gState.tree;
    const int lastOwn = tree.count - 1;
    // Worked out before template nodes are appended, so lastOwn keeps naming the last node read
    // from the section. The keyframes can be present already when a following header or tree chunk
    // ended the tree early.
    const bool lastAwaits = lastOwn >= 0 && tree.nodes[lastOwn].OwnsKeyframes() && tree.keyframes[lastOwn].empty();
    if (gState.templateSection) {
        if (!ParentsValid(tree)) {
            Refuse("a parent index does not name an earlier node");
            return;
        }
        if (gTemplates.size() >= gState.templateCapacity) {
            Refuse("more templates than the section header lists");
            return;
        }
        gTemplates.push_back(tree);
        if (lastAwaits) {
            gState.lateTemplate = int(gTemplates.size()) - 1;
            gState.lateNode = lastOwn;
        }
        return;
    }
    if (!ParentsValid(tree)) {
        Refuse("a parent index does not name an earlier node");
        return;
    }
    if (!ResolveInstanceTree(&tree))
        return;
    if (!ParentsValid(tree)) {
        Refuse("a template node's parent index does not name an earlier node");
        return;
    }
    // With no nodes or no free slot this gives null, and the tree is dropped without counting as
    // refused.
    WorldAnim* anim = WorldAnimTreePool::Get().Create(tree.count);
    if (anim == nullptr)
        return;
    anim->Build(tree, treeIndex);
    // Build copied the empty keyframe list, so the late chunk has to be written into the WorldAnim
    // itself.
    if (lastAwaits) {
        gState.lateAnim = anim;
        gState.lateNode = lastOwn;
        gState.lateTree = treeIndex;
    }
}

void LoadHeader(bChunk* chunk)
{
    // A tree that got fewer nodes than declared is finished here, before the section state is
    // overwritten, so it is still treated as part of its own section. ClearLate follows because
    // FinishTree may have just opened a late window.
    if (gState.collecting)
        FinishTree();
    ClearLate();
    const uint8_t* data = nullptr;
    size_t size = 0;
    gState.inSection = false;
    if (!Payload(chunk, &data, &size) || size < WorldAnimChunks::kSectionHeaderSize) {
        host::DebugOutput("nightrun: world prop section header too short; its trees are ignored\n");
        return;
    }
    gState.inSection = true;
    gState.sectionId = ReadU32(data + 8);
    // The thousands of the id name the section's letter: 23005 / 1000 = 23 is the template
    // section.
    gState.templateSection = gState.sectionId / 1000 == WorldAnimChunks::kTemplateSectionLetter;
    gState.treeIndex = 0;
    // A further template header adds to the existing list under the first header's capacity, until
    // an unload or a reset clears the flag.
    if (gState.templateSection && !gTemplatesExist) {
        gTemplatesExist = true;
        gTemplates.clear();
        gState.templateCapacity = ReadU32(data + 12);
    }
}

void LoadTree(bChunk* chunk)
{
    if (gState.collecting)
        FinishTree();
    ClearLate();
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!gState.inSection || !Payload(chunk, &data, &size) || size < 4) {
        // The refused tree still uses up its index, as it would in FinishTree.
        ++gState.treeIndex;
        Refuse("no section header or a short tree chunk");
        return;
    }
    const uint32_t n = ReadU32(data);
    gState.tree = SWorldAnimTree{};
    gState.treeBroken = false;
    gState.collecting = true;
    // The clamp keeps the count positive as an int; 3000000000 would turn negative and end the
    // tree at its first node.
    gState.expected = int(n > 1000u ? 1000u : n);
    // An oversized tree is marked broken but still collected, so its node chunks are counted off
    // and discarded with it. An empty one is finished at once, since no node chunk would do so.
    if (n == 0 || n > uint32_t(SWorldAnimTree::kMaxNodes)) {
        gState.treeBroken = true;
        Refuse(n == 0 ? "no nodes" : "more than 8 nodes");
        if (n == 0)
            FinishTree();
    }
}

void LoadNode(bChunk* chunk)
{
    // A new node chunk means the finished tree's last node had no keyframes following it.
    if (gState.lateNode >= 0)
        ClearLate();
    if (!gState.collecting)
        return;
    SWorldAnimTree& tree = gState.tree;
    const uint8_t* data = nullptr;
    size_t size = 0;
    WorldAnimNodeRecord record;
    if (!Payload(chunk, &data, &size) || !WorldAnimNodeRecord::Decode(data, size, &record)) {
        // One refusal is counted per broken tree, however many of its nodes are unreadable.
        if (!gState.treeBroken)
            Refuse("a node chunk is shorter than 136 bytes");
        gState.treeBroken = true;
    } else if (tree.count < SWorldAnimTree::kMaxNodes) {
        tree.nodes[tree.count] = record;
        // Nodes that refer to a template or inherit do not take a keyframe chunk of their own.
        gState.keyframeNode = record.OwnsKeyframes() ? tree.count : -1;
        ++tree.count;
    }
    // The last node finishes the tree right here, which is why its keyframes go through the late
    // path in LoadKeyframes.
    if (--gState.expected <= 0)
        FinishTree();
}

void LoadKeyframes(bChunk* chunk)
{
    // While a tree is being collected, the chunk belongs to the node just read. One chunk is taken
    // per node, and a failed copy leaves that node without keyframes.
    if (gState.collecting && gState.keyframeNode >= 0) {
        const int i = gState.keyframeNode;
        (void)CopyKeyframes(chunk, gState.tree.nodes[i].keyframeCount, &gState.tree.keyframes[i]);
        gState.keyframeNode = -1;
        return;
    }
    // The keyframes of the last node of the tree just finished.
    if (gState.lateTemplate >= 0 && size_t(gState.lateTemplate) < gTemplates.size()) {
        SWorldAnimTree& t = gTemplates[size_t(gState.lateTemplate)];
        (void)CopyKeyframes(chunk, t.nodes[gState.lateNode].keyframeCount, &t.keyframes[gState.lateNode]);
    } else if (gState.lateAnim != nullptr) {
        WorldAnimTreePool& pool = WorldAnimTreePool::Get();
        for (int s = 0; s < WorldAnimTreePool::kSlots; ++s) {
            // The late pointer is compared with the live slots before it is used, so a tree that
            // has left the pool is not touched.
            if (pool.Slot(s) == gState.lateAnim) {
                WorldAnim::Node& node = gState.lateAnim->GetNode(gState.lateNode);
                (void)CopyKeyframes(chunk, node.record.keyframeCount, &node.keyframes);
                // Nodes that take this node's keyframes as their parent's come later in the
                // tree; none exists for the last own node, but appended template nodes keep theirs.
                break;
            }
        }
    }
    ClearLate();
}

bool gRegistered = false;

} // namespace

// ---- node record ----

bool WorldAnimNodeRecord::Decode(const uint8_t* b, size_t size, WorldAnimNodeRecord* out)
{
    // Bytes beyond the 136 are ignored, and out is written only on success.
    if (b == nullptr || size < WorldAnimChunks::kNodeSize)
        return false;
    WorldAnimNodeRecord r;
    std::memcpy(&r.rest, b, 64);
    r.key = ReadU32(b + 64);
    r.parent = b[68];
    r.rate = b[69];
    r.flags = b[70];
    for (int i = 0; i < 4; ++i)
        r.solids[i] = ReadU32(b + 72 + 4 * i);
    r.triggerId = ReadU32(b + 88);
    r.value = ReadU32(b + 92);
    r.procVector = bVector3{ReadF32(b + 96), ReadF32(b + 100), ReadF32(b + 104)};
    r.keyframeCount = ReadU32(b + 108);
    r.controllerFlags = ReadU32(b + 112);
    r.procAmount = ReadF32(b + 116);
    // Read as unsigned and then reinterpreted, so 0xFFFF becomes -1.
    r.procParameter = int16_t(ReadU16(b + 120));
    r.procPauseMs = ReadU16(b + 122);
    r.motionType = ReadU16(b + 124);
    r.sectionId = ReadU16(b + 126);
    r.inheritApplies = ReadU32(b + 128);
    r.firstModel = ReadU32(b + 132);
    *out = r;
    return true;
}

// ---- node interface ----

bool WorldAnimNodeInterface::GetTransform(bMatrix4* matrix, bVector3* a, bVector3* b)
{
    WorldAnim::Node& node = mOwner->GetNode(mNode);
    if (node.space == nullptr)
        return false;
    // Each output is optional; a null pointer skips it.
    if (matrix != nullptr)
        bConvertToSimMatrix(matrix, &node.space->GetWorldMatrix());
    if (a != nullptr)
        *a = WorldToSim(node.space->worldPosition);
    if (b != nullptr)
        *b = WorldToSim(node.space->extra);
    return true;
}

void WorldAnimNodeInterface::SetVisible(int command, int value)
{
    WorldAnim::Node& node = mOwner->GetNode(mNode);
    if (command == 0) {
        if (node.model != nullptr)
            node.model->SetVisible(value != 0);
    } else if (command == 1) {
        if (value == 0) {
            mOwner->Controller().Start();
        } else {
            mOwner->SetAllVisible();
            mOwner->Controller().Stop();
        }
    }
}

bool WorldAnimNodeInterface::IsVisible(int what)
{
    if (what == 0) {
        const WorldModel* model = mOwner->GetNode(mNode).model;
        return model != nullptr && model->IsVisible();
    }
    // Mirrors command 1 of SetVisible, where a non-zero value stops the controller.
    if (what == 1)
        return !mOwner->Controller().IsPlaying();
    return false;
}

// ---- WorldAnim ----

WorldAnim::WorldAnim(int nodeCount) : mCount(nodeCount), mNodes(size_t(nodeCount)) {}

WorldAnim::~WorldAnim()
{
    for (Node& node : mNodes) {
        // The handle may have been given another animator since; it is told only if it still
        // points at this node's interface. This must happen before the interface is destroyed
        // below.
        if (node.handle != nullptr && node.handle->animator == node.iface.get())
            node.handle->OnAnimatorGone();
        node.handle = nullptr;
        // The model was built on the space node, so it goes before that node is released.
        delete node.model;
        node.model = nullptr;
        node.iface.reset();
        node.proc.reset();
    }
    // Children first, so every node goes with its last reference.
    for (auto it = mNodes.rbegin(); it != mNodes.rend(); ++it) {
        if (it->space != nullptr)
            it->space->Release();
        it->space = nullptr;
    }
    mCtrl.Reset();
}

void WorldAnim::Build(const SWorldAnimTree& tree, uint32_t treeIndex)
{
    // Never writes past the nodes allocated by the constructor, even if the tree has more.
    const int n = tree.count < mCount ? tree.count : mCount;
    for (int i = 0; i < n; ++i) {
        Node& node = mNodes[size_t(i)];
        node.record = tree.nodes[i];
        node.keyframes = tree.keyframes[i];
        const WorldAnimNodeRecord& r = node.record;
        // Kept so that Update need not invert the rest matrix each frame.
        bInvertMatrix(&node.inverseRest, &r.rest);
        SpaceNode* parent = (r.parent != WorldAnimNodeRecord::kRootParent && r.parent < i)
                                ? mNodes[r.parent].space
                                : nullptr;
        node.space = SpaceNode::Create(parent);
        if (node.space != nullptr) {
            node.space->SetLocalMatrix(r.rest);
            node.space->MarkDirty();
            node.model = new WorldModel(node.space, r.solids, 0, 0);
            // The node names the model it shows first; one it does not hold leaves the first
            // loaded one current.
            if (r.firstModel < 4)
                node.model->SetCurrent(int(r.firstModel));
            node.model->SetOwnerValue(r.value);
        }
        node.iface = std::make_unique<WorldAnimNodeInterface>(this, i);
        if (r.triggerId != 0)
            node.handle = Props::GetAnimHandle(r.triggerId, nullptr, node.iface.get());
        node.procType = r.motionType;
        if (r.motionType == 1) {
            // The tree has one controller, so each keyframed node overwrites these settings and
            // the last one wins: nodes with 30 and then 60 keyframes leave a length of 60.
            mCtrl.length = float(r.keyframeCount);
            mCtrl.rate = WorldAnimCtrl::RateFromByte(r.rate);
            mCtrl.pingPong = (r.controllerFlags & WorldAnimCtrl::kPingPongBit) != 0;
            mCtrl.loop = (r.controllerFlags & WorldAnimCtrl::kLoopBit) != 0;
        } else {
            const bVector3 rest{r.rest.v3.x, r.rest.v3.y, r.rest.v3.z};
            // The pause is converted to seconds (1500 ms gives 1.5). The seed uses the root's
            // section id for every node, because nodes copied from a template keep the id in their
            // own record.
            node.proc = CreateProcAnimator(r.motionType, r.procVector, rest, r.procAmount, r.procParameter,
                                           float(r.procPauseMs) * 0.001f,
                                           WorldAnimSeed(tree.nodes[0].sectionId, treeIndex, uint32_t(i)));
        }
    }
    SetAllVisible();
    mCtrl.state = WorldAnimCtrl::kPlaying;
}

void WorldAnim::SetAllVisible()
{
    for (Node& node : mNodes)
        if (node.model != nullptr)
            node.model->SetVisible(true);
}

const bMatrix4& WorldAnim::LocalMatrix(int i) const
{
    const Node& node = mNodes[size_t(i)];
    return node.space != nullptr ? node.space->LocalMatrix() : node.record.rest;
}

void WorldAnim::Update(float dt)
{
    if (!mCtrl.IsPlaying() || mCount == 0)
        return;
    // The keyframe position advances only if the root has a keyframe count; procedural nodes move
    // by dt either way.
    if (mNodes[0].record.keyframeCount != 0)
        mCtrl.Advance(dt);
    const float whole = std::floor(mCtrl.position);
    const float w = mCtrl.position - whole;
    // Converting an infinite or NaN float to an integer is undefined, so the frame index falls
    // back to 0.
    const int64_t f = std::isfinite(whole) ? int64_t(whole) : 0;
    for (Node& node : mNodes) {
        bMatrix4 m;
        if (node.procType == 1) {
            const uint32_t count = node.record.keyframeCount;
            // A node short of keyframes keeps the matrix it last had.
            if (count == 0 || node.keyframes.size() < count)
                continue;
            // Wraps the shared frame to this node's own count, also for negative frames: with 30
            // keyframes, frame 45 gives 15 and frame -1 gives 29.
            const int64_t k = ((f % int64_t(count)) + int64_t(count)) % int64_t(count);
            bMatrix4 key = node.keyframes[size_t(k)];
            // Only the translation is blended; the axes hold keyframe k until the next one. At
            // position 2.25, x values of 4 and 8 give 5. The last keyframe is held, not blended
            // back towards the first.
            if (k + 1 < int64_t(count)) {
                const bVector4& a = node.keyframes[size_t(k)].v3;
                const bVector4& b = node.keyframes[size_t(k + 1)].v3;
                key.v3.x = a.x + (b.x - a.x) * w;
                key.v3.y = a.y + (b.y - a.y) * w;
                key.v3.z = a.z + (b.z - a.z) * w;
            }
            bMulMatrix4(&key, &node.inverseRest, &m);
        } else if (node.proc != nullptr) {
            // The animator is handed the rest matrix each frame, not the result of the frame
            // before.
            m = node.record.rest;
            node.proc->Update(&m, dt);
        } else {
            continue;
        }
        if (node.space != nullptr) {
            node.space->SetLocalMatrix(m);
            if (!node.space->Dirty())
                node.space->MarkDirty();
        }
    }
}

// ---- pool ----

WorldAnimTreePool& WorldAnimTreePool::Get()
{
    static WorldAnimTreePool pool;
    return pool;
}

WorldAnim* WorldAnimTreePool::Create(int n)
{
    // Keeps a WorldAnim from having no root; SectionId and RemoveSection read the section from
    // node 0.
    if (n <= 0 || n > SWorldAnimTree::kMaxNodes)
        return nullptr;
    for (int i = 0; i < kSlots; ++i) {
        if (mSlots[i] == nullptr) {
            mSlots[i] = new WorldAnim(n);
            ++mLive;
            ++mCreated;
            mCreatedNodes += n;
            return mSlots[i];
        }
    }
    return nullptr;
}

// Also lifts the freeze and drops the late target, which may point at a deleted tree. The created
// and stepped totals and the templates stay.
void WorldAnimTreePool::Clear()
{
    for (WorldAnim*& slot : mSlots) {
        delete slot;
        slot = nullptr;
    }
    mLive = 0;
    mFrozen = false;
    ClearLate();
}

void WorldAnimTreePool::UpdateAll(float dt)
{
    if (mFrozen)
        return;
    if (mLive > 0)
        ++mSteppedFrames;
    for (WorldAnim* slot : mSlots)
        if (slot != nullptr)
            slot->Update(dt);
}

int WorldAnimTreePool::RemoveSection(uint16_t sectionId)
{
    int removed = 0;
    for (WorldAnim*& slot : mSlots) {
        if (slot != nullptr && slot->SectionId() == sectionId) {
            // Must come before the delete, or a following keyframe chunk would be matched against
            // a dangling pointer.
            if (slot == gState.lateAnim)
                ClearLate();
            delete slot;
            slot = nullptr;
            --mLive;
            ++removed;
        }
    }
    return removed;
}

// ---- chunk loading ----

int LoadWorldAnimChunk(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    const uint32_t id = chunk->GetID();
    switch (id) {
    case WorldAnimChunks::kSection:
        LoadHeader(chunk);
        return 1;
    case WorldAnimChunks::kTree:
        LoadTree(chunk);
        return 1;
    case WorldAnimChunks::kNode:
        LoadNode(chunk);
        return 1;
    case WorldAnimChunks::kKeyframes:
        LoadKeyframes(chunk);
        return 1;
    case WorldAnimChunks::kUnused:
        // Carries no data used here, but it still ends the wait for late keyframes.
        ClearLate();
        return 1;
    default:
        return 0;
    }
}

int UnloadWorldAnimChunk(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    const uint32_t id = chunk->GetID();
    if (id != WorldAnimChunks::kSection && id != WorldAnimChunks::kKeyframes && id != WorldAnimChunks::kNode &&
        id != WorldAnimChunks::kTree && id != WorldAnimChunks::kUnused)
        return 0;
    // Only the header names the section, so the whole unload hangs on it; the other chunks are
    // just acknowledged.
    if (id != WorldAnimChunks::kSection)
        return 1;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!Payload(chunk, &data, &size) || size < WorldAnimChunks::kSectionHeaderSize)
        return 1;
    const uint32_t sectionId = ReadU32(data + 8);
    ClearLate();
    if (sectionId / 1000 == WorldAnimChunks::kTemplateSectionLetter) {
        // Live trees are unaffected, since they hold copies of the template nodes. Clearing the
        // flag lets the next template header set a new capacity.
        gTemplates.clear();
        gTemplates.shrink_to_fit();
        gTemplatesExist = false;
    } else if (sectionId <= 0xFFFFu) {
        // Node records hold 16-bit section ids, so a wider id is skipped: cast down, 65537 would
        // remove the trees of section 1.
        WorldAnimTreePool::Get().RemoveSection(uint16_t(sectionId));
    }
    if (gState.sectionId == sectionId) {
        gState.inSection = false;
        // A half-collected tree of this section is thrown away, not finished.
        gState.collecting = false;
    }
    return 1;
}

void RegisterWorldAnimChunkLoaders()
{
    if (gRegistered)
        return;
    gRegistered = true;
    // Function-level statics are constructed when control first reaches them and then last until
    // the program ends.
    static bChunkLoader section(WorldAnimChunks::kSection, &LoadWorldAnimChunk, &UnloadWorldAnimChunk);
    static bChunkLoader keyframes(WorldAnimChunks::kKeyframes, &LoadWorldAnimChunk, &UnloadWorldAnimChunk);
    static bChunkLoader node(WorldAnimChunks::kNode, &LoadWorldAnimChunk, &UnloadWorldAnimChunk);
    static bChunkLoader tree(WorldAnimChunks::kTree, &LoadWorldAnimChunk, &UnloadWorldAnimChunk);
    static bChunkLoader unused(WorldAnimChunks::kUnused, &LoadWorldAnimChunk, &UnloadWorldAnimChunk);
}

void ResetWorldAnimLoader()
{
    // Trees already in the pool stay alive, and the refusal count goes on. Tree chunks are refused
    // until the next section header.
    gState = LoaderState{};
    gTemplates.clear();
    gTemplatesExist = false;
}

int WorldAnimTemplateCount() { return int(gTemplates.size()); }
int WorldAnimRefusedCount() { return gRefused; }

namespace {
// Registers the loaders during static initialisation. gRegistered has a constant initial value, so
// it is already valid by then, and a later explicit call returns at once.
[[maybe_unused]] const bool gWorldAnimLoadersRegistered = (RegisterWorldAnimChunkLoaders(), true);
} // namespace
