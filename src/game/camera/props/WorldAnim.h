#pragma once
// Animated world props. A track section describes them as small trees of at most 8 nodes (chunks
// 0x37220 section header, 0x37260 tree, 0x37250 node, 0x37240 keyframes; 0x37270 is accepted and
// carries nothing used). Each tree becomes one WorldAnim: a SpaceNode and a world model per node,
// moved once per simulation frame by the tree's keyframe controller or the node's procedural
// animator, and offered to the world's triggers through one WorldAnimNodeInterface per node.
// Trees several places share come once, as templates, from the 'X' section (id / 1000 = 23) and
// are copied into the trees that reference them. The node records are decoded from the chunk bytes
// into native records; keyframes are copied, so nothing points into a section that may unload.
#include "game/camera/props/WorldAnimCtrl.h"
#include "game/core/list/bList.h"
#include "game/core/math/bMatrix.h"
#include "game/world/PropPlacement.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class bChunk;
class SpaceNode;
class WorldModel;

namespace WorldAnimChunks {
constexpr uint32_t kSection = 0x37220;
constexpr uint32_t kKeyframes = 0x37240;
constexpr uint32_t kNode = 0x37250;
constexpr uint32_t kTree = 0x37260;
constexpr uint32_t kUnused = 0x37270;
constexpr uint32_t kNodeSize = 136;
constexpr uint32_t kSectionHeaderSize = 16;
constexpr uint32_t kTemplateSectionLetter = 23; // id / 1000 of the template section ('X')
} // namespace WorldAnimChunks

// One 136-byte node record, decoded.
struct WorldAnimNodeRecord {
    static constexpr uint8_t kRootParent = 255;
    static constexpr uint8_t kFlagTemplateRef = 0x02;
    static constexpr uint8_t kFlagInheritParent = 0x04;

    bMatrix4 rest{};           // 0: rows x, y, z axes and translation
    uint32_t key = 0;          // 64
    uint8_t parent = kRootParent; // 68
    uint8_t rate = 0;          // 69: low 4 bits / 15 + high 4 bits
    uint8_t flags = 0;         // 70
    uint32_t solids[4] = {};   // 72
    uint32_t triggerId = 0;    // 88
    uint32_t value = 0;        // 92
    bVector3 procVector{};     // 96
    uint32_t keyframeCount = 0; // 108
    uint32_t controllerFlags = 0; // 112: bit 30 ping-pong, bit 31 loop
    float procAmount = 0.0f;   // 116
    int16_t procParameter = 0; // 120
    uint16_t procPauseMs = 0;  // 122
    uint16_t motionType = 0;   // 124: 1 keyframed, 2 rotate, 3 swing, 4 bounce
    uint16_t sectionId = 0;    // 126
    uint32_t inheritApplies = 0; // 128: non-zero lets flag bit 2 act
    uint32_t firstModel = 0;   // 132: the model shown first (0-3)

    // False when fewer than 136 bytes are given.
    static bool Decode(const uint8_t* bytes, size_t size, WorldAnimNodeRecord* out);
    bool OwnsKeyframes() const
    {
        return keyframeCount != 0 && (flags & (kFlagTemplateRef | kFlagInheritParent)) == 0;
    }
};

// A tree as loaded: its nodes and each node's keyframes (empty: none).
struct SWorldAnimTree {
    static constexpr int kMaxNodes = 8;
    int count = 0;
    WorldAnimNodeRecord nodes[kMaxNodes];
    std::vector<bMatrix4> keyframes[kMaxNodes];
};

class WorldAnim;

// What the world's triggers see of one prop node.
class WorldAnimNodeInterface final : public Props::IAnimator {
public:
    WorldAnimNodeInterface(WorldAnim* owner, int node) : mOwner(owner), mNode(node) {}
    // The node's world matrix and two of its space node's vectors in the simulation convention;
    // false without a space node.
    bool GetTransform(bMatrix4* matrix, bVector3* a, bVector3* b) override;
    // Command 0: the node's model shown (value != 0) or hidden. Command 1: value 0 starts the
    // tree's controller; any other value shows every model of the tree and stops it.
    void SetVisible(int command, int value) override;
    // 0: the node's model is visible; 1: the controller is not playing.
    bool IsVisible(int what) override;

private:
    WorldAnim* mOwner;
    int mNode;
};

class WorldAnim : public bTNode<WorldAnim> {
public:
    struct Node {
        WorldAnimNodeRecord record;
        bMatrix4 inverseRest{};
        std::vector<bMatrix4> keyframes;
        SpaceNode* space = nullptr;
        WorldModel* model = nullptr;
        Props::AnimHandle* handle = nullptr;
        std::unique_ptr<WorldAnimNodeInterface> iface;
        int procType = 0;
        std::unique_ptr<BaseProperty> proc;
    };

    explicit WorldAnim(int nodeCount);
    ~WorldAnim();
    WorldAnim(const WorldAnim&) = delete;
    WorldAnim& operator=(const WorldAnim&) = delete;

    // Copies the tree's entries and builds the nodes; `treeIndex` (the tree's place in its section)
    // seeds the procedural animators together with the section id and the node index.
    void Build(const SWorldAnimTree& tree, uint32_t treeIndex);
    // Moves the nodes by one frame of dt seconds (nothing while the controller is stopped).
    void Update(float dt);

    int NodeCount() const { return mCount; }
    Node& GetNode(int i) { return mNodes[size_t(i)]; }
    const Node& GetNode(int i) const { return mNodes[size_t(i)]; }
    WorldAnimCtrl& Controller() { return mCtrl; }
    const WorldAnimCtrl& Controller() const { return mCtrl; }
    uint16_t SectionId() const { return mCount > 0 ? mNodes[0].record.sectionId : 0; }
    // The node's local matrix as last set.
    const bMatrix4& LocalMatrix(int i) const;
    void SetAllVisible();

private:
    int mCount = 0;
    std::vector<Node> mNodes;
    WorldAnimCtrl mCtrl;
};

// The program-wide pool of live trees.
class WorldAnimTreePool {
public:
    static constexpr int kSlots = 256;
    static WorldAnimTreePool& Get();

    // The first free slot gets a new WorldAnim of n nodes; null when 256 are live.
    WorldAnim* Create(int n);
    void Clear();
    // Steps every live tree, unless the props are frozen (a cinematic's freeze frame).
    void UpdateAll(float dt);
    void SetFrozen(bool frozen) { mFrozen = frozen; }
    bool Frozen() const { return mFrozen; }
    // Deletes every tree whose root carries the section id; the number deleted.
    int RemoveSection(uint16_t sectionId);
    int LiveCount() const { return mLive; }
    // Since start-up: trees made, their nodes, frames stepped with at least one live tree.
    int CreatedCount() const { return mCreated; }
    int CreatedNodeCount() const { return mCreatedNodes; }
    int SteppedFrameCount() const { return mSteppedFrames; }
    WorldAnim* Slot(int i) const { return (i >= 0 && i < kSlots) ? mSlots[i] : nullptr; }

private:
    WorldAnim* mSlots[kSlots] = {};
    int mLive = 0;
    int mCreated = 0;
    int mCreatedNodes = 0;
    int mSteppedFrames = 0;
    bool mFrozen = false;
};

// The section loader and unloader of the five chunk ids (1 when the chunk is one of them).
int LoadWorldAnimChunk(bChunk* chunk);
int UnloadWorldAnimChunk(bChunk* chunk);
// Registers both with the chunk loader table (a repeated call does nothing).
void RegisterWorldAnimChunkLoaders();
// Drops the loader's pending state and the template trees (a track load starts afresh).
void ResetWorldAnimLoader();
// The template trees of the loaded 'X' section (0 while none is loaded).
int WorldAnimTemplateCount();
// Trees the loader refused since start-up (malformed data).
int WorldAnimRefusedCount();
