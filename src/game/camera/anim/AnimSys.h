#pragma once
// The skeletal animation system: the registries of loaded animation data (skeleton parts, clip
// banks, model descriptors), their chunk handlers, and the registry of live animated skeletons
// (cAnimEntity) found by key with reference counts. Entities whose key category (bits 20..27) is
// 0x04000000 belong to the world and are advanced by the system's simulation task each tick; all
// other entities are advanced by their owners. Main thread only.
#include "game/camera/anim/AnimEvaluator.h"
#include "game/camera/anim/AnimLayerMan.h"
#include "game/camera/anim/Rig.h"
#include "game/camera/anim/UIntHashMap.h"
#include "game/engine/sim/SimTask.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;
class cBxaSingleton;

constexpr uint32_t kAnimDataChunkId = 0x80A3400Au;
constexpr uint32_t kModelDescChunkId = 0x80A3400Bu;
constexpr uint32_t kModelDescHeaderChunkId = 0x00A3400Cu;
constexpr uint32_t kModelDescPartsChunkId = 0x00A3400Du;
constexpr uint32_t kModelDescListEChunkId = 0x00A3400Eu;
constexpr uint32_t kModelDescListFChunkId = 0x00A3400Fu;
constexpr uint32_t kAnimKeyCategoryMask = 0x0FF00000u;
constexpr uint32_t kAnimWorldCategory = 0x04000000u;
constexpr uint32_t kAnimSceneCategory = 0x06000000u;
// The animation key of the rig instance of the world model `worldId`: a key of the world
// category, so the animation system advances it every simulation tick (the world id's low 20 bits).
constexpr uint32_t AnimRigInstanceKey(uint32_t worldId) { return kAnimWorldCategory | (worldId & 0x000FFFFFu); }

// A model descriptor, decoded from its container: the skeleton parts an entity is built from and
// the two lists the cut-scene character entity reads (spans of the loaded payloads).
struct AnimModelDesc {
    uint32_t hash = 0;
    std::vector<uint32_t> partHashes;
    const uint8_t* header = nullptr;
    size_t headerBytes = 0;
    const uint8_t* listE = nullptr;
    size_t listEBytes = 0;
    const uint8_t* listF = nullptr;
    size_t listFBytes = 0;
};

class cAnimEntity {
public:
    cAnimEntity(uint32_t key, SkeletonPart* const* parts, int n);
    ~cAnimEntity();
    cAnimEntity(const cAnimEntity&) = delete;
    cAnimEntity& operator=(const cAnimEntity&) = delete;

    // Controllers advance, their tracks are gathered (at most 32) and the local pose evaluated.
    void Update(float dt);
    void PoseToModel() { pose->LocalToModel(); }
    void PoseToWorld(const bBoneTransform& rootTransform);
    void BuildSkinMatrices() { matrices->Build(); }
    const bMatrix4* GetSkinMatrices() const { return matrices->Matrices(); }
    int FindBoneByHash(uint32_t hash) const { return matrices->FindBoneByHash(hash); }
    // World-category data is authored in another axis convention: rotation (x, y, z, w) becomes
    // (-y, z, x, -w) and translation (x, y, z, w) becomes (-y, z, x, w).
    void ConvertAxes();

    cModelMatrixTable* matrices;
    cRig* rig;
    cRigPose* pose;
    cAnimEvaluator* evaluator;
    cAnimLayerMan* layers;
    uint32_t key;
    bBoneTransform root;
};

class AnimSys : public Sim::ITaskable {
public:
    AnimSys();
    ~AnimSys() override;
    static AnimSys* Get() { return sInstance; }

    void CreateRegistries();
    // Destroys every entity, descriptor and registry and clears the counts of the run's report
    // (tests; process exit).
    void Shutdown();
    void Start();
    void Stop();
    bool OnTask(int32_t task, float dt) override;
    void UpdateAll(float dt);
    static uint32_t Hash(const char* name);

    // Null when a part hash is not registered or the parts do not form a rig.
    cAnimEntity* CreateEntity(uint32_t key, const uint32_t* partHashes, int n);
    cAnimEntity* CreateEntityFromDesc(uint32_t key, uint32_t descHash);
    cAnimEntity* FindEntity(uint32_t key);
    // The entity under the key without taking a reference (null when none), for owners that keep
    // only the key and must see an entity the system destroyed.
    cAnimEntity* PeekEntity(uint32_t key) const;
    void ReleaseEntity(uint32_t key);
    int ReferenceCount(uint32_t key) const;
    size_t EntityCount() const { return mEntities.Size(); }
    // How many entities were made since the process started (for the run's report).
    int EntitiesMade() const { return mEntitiesMade; }
    size_t ModelDescCount() const { return mModelDescs.Size(); }
    // The most skeleton parts and clip banks registered at once so far.
    size_t MostParts() const { return mMostParts; }
    size_t MostBanks() const { return mMostBanks; }

    const AnimModelDesc* FindModelDesc(uint32_t hash) const;
    // Takes ownership; false (the descriptor freed) when the hash is registered.
    bool AddModelDesc(AnimModelDesc* desc);
    void RemoveModelDesc(uint32_t hash);
    static cAnimLayerMan* NewLayerMan(const int32_t* ids, int n) { return new cAnimLayerMan(ids, n); }
    // Decodes and registers a clip bank; false when it is refused.
    bool AddBank(const uint8_t* payload, size_t size);
    bool AddSkeletonPart(const uint8_t* payload, size_t size);
    void UnloadBank(const uint8_t* payload, size_t size);
    void UnloadSkeletonPart(const uint8_t* payload, size_t size);

    cSkeletonRegistry* skeletons = nullptr;
    cBxaSingleton* banks = nullptr;
    int32_t taskHandle = 0;

    // What the loaders refused since the system started or was last shut down (for the run's
    // report and tests).
    int refusedChunks = 0;

private:
    struct Entry {
        cAnimEntity* entity;
        int32_t refs;
    };
    static inline AnimSys* sInstance = nullptr;
    UIntHashMap mEntities;   // key -> Entry*
    UIntHashMap mModelDescs; // hash -> AnimModelDesc*
    int mEntitiesMade = 0;
    size_t mMostParts = 0;
    size_t mMostBanks = 0;
};

// The chunk handlers: 1 when the id is theirs, else 0.
int LoadAnimDataChunk(bChunk* chunk);
int UnloadAnimDataChunk(bChunk* chunk);
int LoadSkeletonChunk(bChunk* chunk);
int UnloadSkeletonChunk(bChunk* chunk);
int LoadBankChunk(bChunk* chunk);
int UnloadBankChunk(bChunk* chunk);
int LoadModelDescChunk(bChunk* chunk);
int UnloadModelDescChunk(bChunk* chunk);
// Decodes a descriptor container's children; null (and the reason) when they do not check out.
AnimModelDesc* GatherModelDesc(bChunk* container, std::string* error);
