/*
 * Turns loaded chunks into registered animation data and runs the skeletons built from it. A chunk
 * handler finds the aligned payload and hands it to the one AnimSys instance, which decodes it
 * into the part, bank or descriptor registry; unloading finds the entry again by payload address
 * or by key. Entities are assembled from registered parts, so the parts must be loaded first, and
 * are shared by key through reference counts. On each task tick the world entities go from
 * controllers to tracks, to a local pose, through the axis conversion and on to world space.
 */
#include "game/camera/anim/AnimSys.h"

#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimHash.h"
#include "game/camera/anim/AnimPayload.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Defined ahead of the loaders because objects in one source file are constructed in order: the
// instance pointer is set before any handler below is registered.
AnimSys gAnimSys;

bChunkLoader gAnimDataLoader(kAnimDataChunkId, &LoadAnimDataChunk, &UnloadAnimDataChunk);
bChunkLoader gSkeletonLoader(kSkeletonPartChunkId, &LoadSkeletonChunk, &UnloadSkeletonChunk);
bChunkLoader gBankLoader(kAnimBankChunkId, &LoadBankChunk, &UnloadBankChunk);
bChunkLoader gModelDescLoader(kModelDescChunkId, &LoadModelDescChunk, &UnloadModelDescChunk);

// Get() is null once the instance has been destroyed, so the message is still printed but nothing
// is counted.
void AnimRefuse(const std::string& why)
{
    host::DebugOutput(("AnimSys: chunk refused: " + why + "\n").c_str());
    if (AnimSys* sys = AnimSys::Get())
        ++sys->refusedChunks;
}

// The payload of a leaf chunk: from the first 16-byte boundary after its header to its end.
void AnimLeafPayload(bChunk* chunk, const uint8_t** data, size_t* size)
{
    uint8_t* begin = chunk->GetData();
    uint8_t* aligned = chunk->GetAlignedData();
    // A short chunk can end before the boundary; the comparison then gives size 0 where the
    // unsigned subtraction would wrap. With pad 8, a 108-byte chunk leaves 100 bytes and a 4-byte
    // chunk none.
    const size_t pad = size_t(aligned - begin);
    *data = aligned;
    *size = chunk->GetSize() > pad ? chunk->GetSize() - pad : 0;
}

// Calls f(child) for every child of a container, stopping at the first step that leaves it.
template <class F>
bool AnimForEachChild(bChunk* container, F&& f)
{
    const uint8_t* start = container->GetData();
    const size_t size = container->GetSize();
    size_t at = 0;
    while (at < size) {
        // A step of 0 means the child does not fit, and stopping also keeps the loop from standing
        // still. Children before it have already been passed to f, so a false result does not mean
        // that nothing was done.
        const uint32_t step = bChunkStep(start, size, at);
        if (step == 0)
            return false;
        f(bChunk::At(const_cast<uint8_t*>(start + at)));
        at += step;
    }
    return true;
}

} // namespace

// ---- entities ----

cAnimEntity::cAnimEntity(uint32_t k, SkeletonPart* const* parts, int n) : key(k)
{
    root.scale = {1.0f, 1.0f, 1.0f, 1.0f};
    root.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    root.translation = {0.0f, 0.0f, 0.0f, 0.0f};
    // Each object is built on the one before: the pose on the rig, the evaluator and the matrices
    // on the pose. A constructor cannot return failure, so CreateEntity checks rig->IsValid()
    // afterwards.
    rig = new cRig(parts, n, 1.0f);
    pose = new cRigPose(rig);
    evaluator = new cAnimEvaluator(pose);
    const int32_t ids[1] = {0};
    layers = AnimSys::NewLayerMan(ids, 1);
    // The layer manager owns this definition from the next line on, which is why the destructor
    // does not delete it.
    cAnimControllerDef* cycle = MakeControllerDefA(nullptr, 1);
    layers->AddControllerDef(AnimHash("Cycle"), cycle);
    matrices = new cModelMatrixTable(rig->boneCount, pose);
    matrices->BuildInverseBind();
    // Bone names are hashed with bStringHash but controller names with AnimHash; a hash given to
    // FindBoneByHash must come from the former.
    matrices->BuildNameMap(&bStringHash);
}

// Users go before what they use: matrices and evaluator hold on to the pose, and the pose was
// built on the rig, so the rig goes last.
cAnimEntity::~cAnimEntity()
{
    delete matrices;
    delete layers;
    delete evaluator;
    delete pose;
    delete rig;
}

// Controllers advance before their tracks are gathered, so the pose belongs to the end of the
// step. Only the local pose is produced; model and world space are left to the caller.
void cAnimEntity::Update(float dt)
{
    cAnimTrack tracks[kMaxAnimTracks];
    layers->Update(dt);
    const int n = layers->CollectTracks(tracks, kMaxAnimTracks);
    evaluator->SetTracks(tracks, n);
    evaluator->Evaluate();
    // The tracks live in this stack frame, so the evaluator is given an empty list before they
    // vanish.
    evaluator->SetTracks(nullptr, 0);
}

void cAnimEntity::PoseToWorld(const bBoneTransform& rootTransform)
{
    pose->LocalToModel();
    pose->ModelToWorld(rootTransform);
}

// The axis map is a reflection, which reverses the sense of rotations; hence the negated w. It
// must run once per evaluated pose, as it does not undo itself: translation (1, 2, 3) becomes (-2,
// 3, 1), and a second pass would give (-3, 1, -2).
void cAnimEntity::ConvertAxes()
{
    for (bBoneTransform& b : pose->local) {
        const bVector4 r = b.rotation, t = b.translation;
        b.rotation = {-r.y, r.z, r.x, -r.w};
        b.translation = {-t.y, t.z, t.x, t.w};
    }
}

// ---- the system ----

AnimSys::AnimSys() { sInstance = this; }

AnimSys::~AnimSys()
{
    // At process exit the task list may be gone before this object; the task dies with it.
    taskHandle = 0;
    Shutdown();
    // The constructor makes the newest instance current, so an older one being destroyed must
    // leave the pointer alone.
    if (sInstance == this)
        sInstance = nullptr;
}

// Can be called repeatedly: a registry is created only when neither this object nor its singleton
// has one. Shutdown deletes it in either case.
void AnimSys::CreateRegistries()
{
    if (skeletons == nullptr)
        skeletons = cSkeletonRegistry::Get() != nullptr ? cSkeletonRegistry::Get() : new cSkeletonRegistry();
    if (banks == nullptr)
        banks = cBxaSingleton::Get() != nullptr ? cBxaSingleton::Get() : new cBxaSingleton();
}

void AnimSys::Shutdown()
{
    // Entities go first, while the parts and banks they were built from still exist. Reference
    // counts are ignored here, so pointers still held by owners become invalid; PeekEntity on the
    // key then answers null.
    mEntities.ForEach([](UIntHashMap::Node* n) {
        auto* e = reinterpret_cast<Entry*>(n->value);
        delete e->entity;
        delete e;
    });
    mEntities.Clear();
    mModelDescs.ForEach([](UIntHashMap::Node* n) { delete reinterpret_cast<AnimModelDesc*>(n->value); });
    mModelDescs.Clear();
    delete banks;
    banks = nullptr;
    delete skeletons;
    skeletons = nullptr;
    mEntitiesMade = 0;
    refusedChunks = 0;
    mMostParts = 0;
    mMostBanks = 0;
    if (taskHandle != 0)
        Stop();
}

void AnimSys::Start()
{
    // A second task would overwrite the first handle, and Stop could no longer remove the first.
    if (taskHandle != 0)
        return;
    taskHandle = Sim::AddTask(2, 1.0f, this, 0.0f, Sim::TASK_PER_TICK);
    char line[200];
    std::snprintf(line, sizeof line,
                  "animation: task %d started with %zu skeleton part(s), %zu clip bank(s), %zu model descriptor(s) "
                  "and %zu entit(ies)\n",
                  int(taskHandle), skeletons != nullptr ? skeletons->Count() : size_t(0),
                  banks != nullptr ? banks->BankCount() : size_t(0), mModelDescs.Size(), mEntities.Size());
    host::DebugOutput(line);
}

void AnimSys::Stop()
{
    Sim::RemoveTask(taskHandle);
    taskHandle = 0;
}

bool AnimSys::OnTask(int32_t task, float dt)
{
    // The handle is 0 while stopped, so without the first test a task number of 0 would match it.
    if (task == 0 || task != taskHandle)
        return false;
    UpdateAll(dt);
    return true;
}

void AnimSys::UpdateAll(float dt)
{
    mEntities.ForEach([dt](UIntHashMap::Node* n) {
        // The mask drops the low 20 bits and the top four. Key 0x04012345 gives 0x04000000 and is
        // advanced; 0x06000001 gives 0x06000000 and is left to its owner.
        if ((n->key & kAnimKeyCategoryMask) != kAnimWorldCategory)
            return;
        cAnimEntity* e = reinterpret_cast<Entry*>(n->value)->entity;
        e->Update(dt);
        // The conversion works on local transforms, so it has to come after they are evaluated and
        // before LocalToModel combines them.
        e->ConvertAxes();
        e->pose->LocalToModel();
        e->pose->ModelToWorld(e->root);
    });
}

uint32_t AnimSys::Hash(const char* name) { return AnimHash(name); }

cAnimEntity* AnimSys::CreateEntity(uint32_t key, const uint32_t* partHashes, int n)
{
    // A known key yields the existing entity with one more reference, and the part list is not
    // looked at. Each successful call needs its own ReleaseEntity.
    if (UIntHashMap::Node* node = mEntities.FindNode(key)) {
        auto* e = reinterpret_cast<Entry*>(node->value);
        ++e->refs;
        return e->entity;
    }
    // The upper bound protects the fixed array below. A null list is accepted only with n = 0.
    if (n < 0 || n > kMaxRigParts || (n > 0 && partHashes == nullptr))
        return nullptr;
    SkeletonPart* parts[kMaxRigParts];
    for (int i = 0; i < n; ++i) {
        parts[i] = skeletons != nullptr ? skeletons->FindById(partHashes[i]) : nullptr;
        if (parts[i] == nullptr) {
            host::DebugOutput("AnimSys: an entity names a skeleton part that is not loaded; not created\n");
            return nullptr;
        }
    }
    auto* entity = new cAnimEntity(key, parts, n);
    if (!entity->rig->IsValid()) {
        delete entity;
        return nullptr;
    }
    // Registered only after the rig has passed its check, with the caller holding the first
    // reference.
    mEntities.Insert(key, reinterpret_cast<uintptr_t>(new Entry{entity, 1}));
    ++mEntitiesMade;
    return entity;
}

cAnimEntity* AnimSys::CreateEntityFromDesc(uint32_t key, uint32_t descHash)
{
    // The descriptor is looked up first, so an unknown one gives null even when the key already
    // has an entity.
    const AnimModelDesc* d = FindModelDesc(descHash);
    if (d == nullptr)
        return nullptr;
    return CreateEntity(key, d->partHashes.data(), int(d->partHashes.size()));
}

// Takes a reference that the caller must give back with ReleaseEntity; PeekEntity does not.
cAnimEntity* AnimSys::FindEntity(uint32_t key)
{
    UIntHashMap::Node* node = mEntities.FindNode(key);
    if (node == nullptr)
        return nullptr;
    auto* e = reinterpret_cast<Entry*>(node->value);
    ++e->refs;
    return e->entity;
}

cAnimEntity* AnimSys::PeekEntity(uint32_t key) const
{
    UIntHashMap::Node* node = mEntities.FindNode(key);
    return node != nullptr ? reinterpret_cast<Entry*>(node->value)->entity : nullptr;
}

void AnimSys::ReleaseEntity(uint32_t key)
{
    UIntHashMap::Node* node = mEntities.FindNode(key);
    if (node == nullptr)
        return;
    auto* e = reinterpret_cast<Entry*>(node->value);
    if (--e->refs > 0)
        return;
    // The key is removed before the entity is destroyed, so no lookup can return one that is half
    // gone.
    mEntities.Erase(key);
    delete e->entity;
    delete e;
}

int AnimSys::ReferenceCount(uint32_t key) const
{
    UIntHashMap::Node* node = mEntities.FindNode(key);
    return node != nullptr ? reinterpret_cast<Entry*>(node->value)->refs : 0;
}

const AnimModelDesc* AnimSys::FindModelDesc(uint32_t hash) const
{
    UIntHashMap::Node* node = mModelDescs.FindNode(hash);
    return node != nullptr ? reinterpret_cast<const AnimModelDesc*>(node->value) : nullptr;
}

bool AnimSys::AddModelDesc(AnimModelDesc* desc)
{
    if (desc == nullptr)
        return false;
    // The map keeps the value already stored and reports false in second. The caller must not
    // touch desc after a false result.
    if (!mModelDescs.Insert(desc->hash, reinterpret_cast<uintptr_t>(desc)).second) {
        host::DebugOutput("AnimSys: a model descriptor with this key is loaded already; the first stays\n");
        delete desc;
        return false;
    }
    return true;
}

// Pointers obtained from FindModelDesc are invalid afterwards. Entities made from the descriptor
// are unaffected, since only its part hashes were used to build them.
void AnimSys::RemoveModelDesc(uint32_t hash)
{
    UIntHashMap::Node* node = mModelDescs.FindNode(hash);
    if (node == nullptr)
        return;
    delete reinterpret_cast<AnimModelDesc*>(node->value);
    mModelDescs.Erase(hash);
}

bool AnimSys::AddBank(const uint8_t* payload, size_t size)
{
    CreateRegistries();
    auto* bank = new cAnimBank(payload, size);
    std::string error;
    if (!bank->Load(&error)) {
        delete bank;
        AnimRefuse(error);
        return false;
    }
    // False can also come from the registry here; unlike a failed Load, that is not added to
    // refusedChunks.
    const bool added = banks->AddBank(bank);
    mMostBanks = std::max(mMostBanks, banks->BankCount());
    return added;
}

void AnimSys::UnloadBank(const uint8_t* payload, size_t size)
{
    if (banks == nullptr || size < 8)
        return;
    // Banks are identified by payload address, so this must be the same pointer that AddBank
    // received.
    cAnimBank* bank = banks->FindBank(payload);
    if (bank == nullptr)
        return;
    banks->RemoveBank(bank);
    bank->Clear();
    delete bank;
}

bool AnimSys::AddSkeletonPart(const uint8_t* payload, size_t size)
{
    CreateRegistries();
    std::string error;
    SkeletonPart* part = SkeletonPart::Relocate(payload, size, &error);
    if (part == nullptr) {
        AnimRefuse(error);
        return false;
    }
    const bool added = skeletons->Add(part);
    mMostParts = std::max(mMostParts, skeletons->Count());
    return added;
}

void AnimSys::UnloadSkeletonPart(const uint8_t* payload, size_t size)
{
    if (skeletons == nullptr || size < kSkeletonPartHeaderSize)
        return;
    uint32_t id;
    // The registry is searched by id, which is read back from byte 68 of the payload; the payload
    // must therefore still be intact when its chunk is unloaded.
    std::memcpy(&id, payload + 68, 4);
    SkeletonPart* part = skeletons->FindById(id);
    // Only the part this payload registered goes; a rig still holding it keeps its own reference.
    if (part != nullptr && part->payload == payload)
        skeletons->Remove(part);
}

// ---- chunk handlers ----

int LoadSkeletonChunk(bChunk* chunk)
{
    if (chunk->GetID() != kSkeletonPartChunkId)
        return 0;
    const uint8_t* data;
    size_t size;
    AnimLeafPayload(chunk, &data, &size);
    // The result is dropped because the returned 1 only says that the id was recognised. A part
    // that fails to decode shows up in refusedChunks.
    AnimSys::Get()->AddSkeletonPart(data, size);
    return 1;
}

int UnloadSkeletonChunk(bChunk* chunk)
{
    if (chunk->GetID() != kSkeletonPartChunkId)
        return 0;
    const uint8_t* data;
    size_t size;
    AnimLeafPayload(chunk, &data, &size);
    AnimSys::Get()->UnloadSkeletonPart(data, size);
    return 1;
}

int LoadBankChunk(bChunk* chunk)
{
    if (chunk->GetID() != kAnimBankChunkId)
        return 0;
    const uint8_t* data;
    size_t size;
    AnimLeafPayload(chunk, &data, &size);
    AnimSys::Get()->AddBank(data, size);
    return 1;
}

int UnloadBankChunk(bChunk* chunk)
{
    if (chunk->GetID() != kAnimBankChunkId)
        return 0;
    const uint8_t* data;
    size_t size;
    // Computes the same aligned address as at loading, which is what UnloadBank matches on.
    AnimLeafPayload(chunk, &data, &size);
    AnimSys::Get()->UnloadBank(data, size);
    return 1;
}

int LoadAnimDataChunk(bChunk* chunk)
{
    if (chunk->GetID() != kAnimDataChunkId)
        return 0;
    // The bank handler is tried only when the skeleton handler answers 0, and children with other
    // ids are passed over. Those loaded before a bad child stay loaded.
    const bool whole = AnimForEachChild(chunk, [](bChunk* child) {
        LoadSkeletonChunk(child) || LoadBankChunk(child);
    });
    if (!whole)
        AnimRefuse("animation data: a child chunk leaves its container");
    return 1;
}

int UnloadAnimDataChunk(bChunk* chunk)
{
    if (chunk->GetID() != kAnimDataChunkId)
        return 0;
    // The walk stops at the same bad child as it did at loading, so the children that were handled
    // then are reached again.
    AnimForEachChild(chunk, [](bChunk* child) { UnloadSkeletonChunk(child) || UnloadBankChunk(child); });
    return 1;
}

AnimModelDesc* GatherModelDesc(bChunk* container, std::string* error)
{
    const uint8_t* data[4] = {};
    size_t size[4] = {};
    const bool whole = AnimForEachChild(container, [&](bChunk* child) {
        const uint32_t id = child->GetID();
        if (id >= kModelDescHeaderChunkId && id <= kModelDescListFChunkId) {
            // The child ids are consecutive, so the difference is the slot: 0x00A3400C gives 0 for
            // the header, 0x00A3400D gives 1 for the part list, and the two lists follow.
            const int k = int(id - kModelDescHeaderChunkId);
            AnimLeafPayload(child, &data[k], &size[k]);
        }
    });
    if (!whole) {
        *error = "model descriptor: a child chunk leaves its container";
        return nullptr;
    }
    const AnimPayload header{data[0], size[0]};
    uint32_t hash = 0, count = 0;
    if (data[0] == nullptr || !header.U32(0, &hash) || !header.U32(8, &count)) {
        *error = "model descriptor: no header";
        return nullptr;
    }
    // The first test keeps count within what CreateEntity accepts. Three parts need 12 bytes;
    // without a part list size[1] is 0, so only a count of 0 passes.
    if (count > uint32_t(kMaxRigParts) || size_t(count) * 4 > size[1]) {
        *error = "model descriptor: more skeleton parts than its part list holds";
        return nullptr;
    }
    auto* d = new AnimModelDesc();
    d->hash = hash;
    d->header = data[0];
    d->headerBytes = size[0];
    d->partHashes.resize(count);
    if (count > 0)
        std::memcpy(d->partHashes.data(), data[1], size_t(count) * 4);
    // Part hashes are copied, but the header and both lists point into the chunk, so they are
    // valid only while it stays loaded. A list that is absent stays null with 0 bytes and is no
    // error.
    d->listE = data[2];
    d->listEBytes = size[2];
    d->listF = data[3];
    d->listFBytes = size[3];
    return d;
}

int LoadModelDescChunk(bChunk* chunk)
{
    if (chunk->GetID() != kModelDescChunkId)
        return 0;
    std::string error;
    AnimModelDesc* d = GatherModelDesc(chunk, &error);
    if (d == nullptr)
        AnimRefuse(error);
    else
        AnimSys::Get()->AddModelDesc(d);
    return 1;
}

int UnloadModelDescChunk(bChunk* chunk)
{
    if (chunk->GetID() != kModelDescChunkId)
        return 0;
    uint32_t hash = 0;
    bool found = false;
    AnimForEachChild(chunk, [&](bChunk* child) {
        if (found || child->GetID() != kModelDescHeaderChunkId)
            return;
        const uint8_t* data;
        size_t size;
        AnimLeafPayload(child, &data, &size);
        found = AnimPayload{data, size}.U32(0, &hash);
    });
    // Without a readable hash GatherModelDesc would have refused this container, so there is no
    // entry of its own to remove.
    if (!found)
        return 1;
    AnimSys* sys = AnimSys::Get();
    const AnimModelDesc* d = sys->FindModelDesc(hash);
    // Unloading either of two containers of one key removes the entry; later loads may count on
    // that order, so it stays, and is reported when it is not this container's own.
    if (d != nullptr && d->header != nullptr && d->header != chunk->GetAlignedData() &&
        !(d->header > chunk->GetData() && d->header < chunk->GetData() + chunk->GetSize()))
        host::DebugOutput("AnimSys: unloading a model descriptor removes another container's entry of its key\n");
    sys->RemoveModelDesc(hash);
    return 1;
}
