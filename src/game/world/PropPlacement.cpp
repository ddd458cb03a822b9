/*
 * Turns streamed prop chunks into placement records, builds their models and carries the smashed
 * state of each section from one load to the next. Loading decodes a chunk and, when the
 * simulation exists, builds or hides its props; unloading writes the smash bits before it deletes
 * models and links. The section list, the disabled-group mask and the handle table are shared by
 * the loading, group and animation functions. Models and handles are given pointers to placements,
 * so a section's placement vector must not grow or move once its props are built.
 */
#include "game/world/PropPlacement.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/PropScenery.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace Props {

namespace {

// Bits of a scenery instance's flag word: the code here sets and clears kHidden but only reads
// kRemoved.
constexpr uint16_t kHidden = 0x8;
constexpr uint16_t kRemoved = 0x10;

std::vector<Section*> gSections;
// Outlives the sections, so a section streamed in later has its props in these groups hidden as
// well.
uint32_t gDisabledGroups = 0;
std::map<uint32_t, AnimHandle*> gHandles;
RunCounts gRunCounts;

// The simulation's named service "SceneryModel": its start and its stop both forget every smash.
void ClearSmashesOnStart() { SmashMemory::Get().Clear(); }
void ClearSmashesOnStop(uint32_t) { SmashMemory::Get().Clear(); }
Sim::SystemRegistration gSceneryModelService("SceneryModel", &ClearSmashesOnStart, &ClearSmashesOnStop);

// These readers copy bytes instead of casting the pointer, so a field needs no alignment; values
// are taken in the host's byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
int16_t S16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool InstanceFlags(int32_t instance, uint16_t* flags)
{
    *flags = 0;
    return Seam<IRenderWorld>::Get().GetSceneryInstanceFlags(instance, flags);
}

// An instance whose flags cannot be read counts as not removed, so InstantiateProp still tries to
// build its model.
bool InstanceRemoved(int32_t instance)
{
    uint16_t flags;
    return InstanceFlags(instance, &flags) && (flags & kRemoved) != 0;
}

// Both links are cut before the delete, so neither side can be reached through the other while the
// destructor runs.
void DeleteModel(Placement& p)
{
    if (p.model != nullptr) {
        Scenery* model = p.model;
        p.model = nullptr;
        model->SetPlacement(nullptr);
        delete model;
    }
}

// The section record's place in the chunk; null, with a message, when the chunk cannot hold the
// header and the placements it counts.
uint8_t* SectionRecord(bChunk* chunk, int16_t* count)
{
    uint8_t* payload = chunk->GetAlignedData();
    // The alignment padding counts against the chunk's size: 8 bytes of it and two placements need
    // 8 + 16 + 160 = 184 bytes.
    const uint64_t skip = uint64_t(payload - chunk->GetData());
    const uint64_t size = chunk->GetSize();
    if (skip + kSectionHeaderSize > size) {
        host::DebugOutput("nightrun: prop section chunk too short for its header; refused\n");
        return nullptr;
    }
    const int16_t n = S16(payload + 10);
    // A negative count must be caught before the cast, which would turn it into a huge unsigned
    // number.
    if (n < 0 || skip + kSectionHeaderSize + uint64_t(n) * kPlacementSize > size) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "nightrun: prop section %d counts %d placements, more than its chunk holds; refused\n",
                      int(S16(payload + 8)), int(n));
        host::DebugOutput(message);
        return nullptr;
    }
    *count = n;
    return payload;
}

// Reads only the file's fields; the model and handle links stay null, and LoadPropSection fills in
// the section and index.
Placement Decode(const uint8_t* r)
{
    Placement p;
    p.orientation = bVector4{F32(r), F32(r + 4), F32(r + 8), F32(r + 12)};
    p.position = bVector3{F32(r + 16), F32(r + 20), F32(r + 24)};
    p.collisionKey = U32(r + 32);
    p.attributeKey = U32(r + 36);
    p.instance = int32_t(U32(r + 40));
    p.animationKey = U32(r + 44);
    p.groupMask = U32(r + 48);
    p.flags = r[52];
    p.smackValue = int32_t(U32(r + 64));
    return p;
}

Section* FindSection(const bChunk* chunk)
{
    for (Section* s : gSections)
        if (s->chunk == chunk)
            return s;
    return nullptr;
}

// No race status means false, so the time limit on smash memories applies.
bool KeepsSmashMemories()
{
    IRaceStatus* status = Seam<IGameplay>::Get().RaceStatus();
    return status != nullptr && status->KeepsSmashMemories();
}

void BuildProps(Section& section)
{
    SmashRecord* record = SmashMemory::Get().Find(section.id);
    // A record made at time 100 still holds at 280 and lapses just after. Its bits are zeroed too,
    // so a later Find cannot bring the old smashes back.
    if (record != nullptr && !KeepsSmashMemories() && record->time + kSmashMemorySeconds < Sim::GetTime()) {
        std::memset(record->bits, 0, sizeof(record->bits));
        record = nullptr;
    }
    bool anySmashed = false;
    if (record != nullptr)
        for (uint32_t w : record->bits)
            anySmashed = anySmashed || w != 0;
    if (!anySmashed)
        Seam<IGameplay>::Get().MarkSectionObjects(section.id);
    for (Placement& p : section.placements) {
        // The handle comes first because HidePlacement works through it when there is one; if none
        // can be had, hiding falls back to the scenery instance.
        if (p.handle == nullptr && (p.flags & 1) != 0)
            p.handle = GetAnimHandle(p.animationKey, &p, nullptr);
        if (record != nullptr && record->Test(p.index))
            HidePlacement(p);
        else if ((p.groupMask & gDisabledGroups) != 0)
            HidePlacement(p);
        else if (!InstantiateProp(p))
            HidePlacement(p);
    }
}

} // namespace

// ---- animation handles ----

int AnimHandle::Count() { return int(gHandles.size()); }

// The prop and its animator may ask in either order: each passes its own side and null for the
// other, which leaves the stored link alone. The limit refuses new keys only.
AnimHandle* GetAnimHandle(uint32_t key, Placement* target, IAnimator* animator)
{
    AnimHandle* handle = nullptr;
    auto it = gHandles.find(key);
    if (it != gHandles.end()) {
        handle = it->second;
    } else {
        if (int(gHandles.size()) >= AnimHandle::kMaxHandles)
            return nullptr;
        handle = new AnimHandle(key);
        gHandles[key] = handle;
    }
    if (animator != nullptr)
        handle->animator = animator;
    if (target != nullptr)
        handle->target = target;
    return handle;
}

// The handle may delete itself here, so the caller must not touch it afterwards. While a prop
// still holds it, UnloadPropSection does the deleting.
void AnimHandle::OnAnimatorGone()
{
    animator = nullptr;
    if (target == nullptr)
        delete this;
}

void AnimHandle::FireEvents(const uint32_t* ids, int count)
{
    // A placement without a model has no sequence to receive events, so they are dropped, not
    // queued.
    if (target == nullptr || ids == nullptr || count <= 0 || target->model == nullptr)
        return;
    EventSequencer::IEngine* engine = target->model->GetEngine();
    if (engine == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        engine->Stimulus(ids[i], target->model);
}

AnimHandle::~AnimHandle()
{
    auto it = gHandles.find(key);
    if (it != gHandles.end() && it->second == this)
        gHandles.erase(it);
}

// ---- showing and hiding ----

bool IsPlacementShown(const Placement& p)
{
    // For an animated prop the animator alone decides; with a handle but no animator it counts as
    // not shown.
    if (p.handle != nullptr)
        return p.handle->animator != nullptr && p.handle->animator->IsVisible(0);
    // Either bit is enough: flags of 0x10 mean not shown even though kHidden is clear.
    uint16_t flags;
    return InstanceFlags(p.instance, &flags) && (flags & (kHidden | kRemoved)) == 0;
}

void ShowPlacement(const Placement& p)
{
    if (p.handle != nullptr) {
        if (p.handle->animator != nullptr)
            p.handle->animator->SetVisible(0, 1);
        return;
    }
    uint16_t flags;
    if (InstanceFlags(p.instance, &flags))
        Seam<IRenderWorld>::Get().SetSceneryInstanceFlags(p.instance, uint16_t(~kHidden), 0);
}

void HidePlacement(const Placement& p)
{
    if (p.handle != nullptr) {
        if (p.handle->animator != nullptr)
            p.handle->animator->SetVisible(0, 0);
        return;
    }
    uint16_t flags;
    if (InstanceFlags(p.instance, &flags))
        Seam<IRenderWorld>::Get().SetSceneryInstanceFlags(p.instance, uint16_t(~kHidden), kHidden);
}

// Calling this again is harmless, since an existing model is kept. On false nothing is hidden
// here; BuildProps does that itself.
bool InstantiateProp(Placement& p)
{
    if (p.model != nullptr)
        return true;
    if (InstanceRemoved(p.instance))
        return false;
    Attrib::Collection* collection = FindSmackableCollection(p.attributeKey);
    if (collection == nullptr)
        return false;
    p.model = CreateSceneryModel(&p, collection);
    gRunCounts.modelsBuilt += p.model != nullptr ? 1 : 0;
    return p.model != nullptr;
}

const RunCounts& GetRunCounts() { return gRunCounts; }

// ---- the chunk ----

const std::vector<Section*>& LoadedSections() { return gSections; }

int LoadPropSection(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kPropChunkId)
        return 0;
    if (FindSection(chunk) != nullptr)
        return 1;
    int16_t count = 0;
    uint8_t* record = SectionRecord(chunk, &count);
    // A refused chunk still returns 1 because its id was recognised; it gets no section, so
    // unloading it later finds nothing to do.
    if (record == nullptr) {
        ++gRunCounts.sectionsRefused;
        return 1;
    }
    ++gRunCounts.sectionsLoaded;
    gRunCounts.placements += uint32_t(count);
    auto* section = new Section;
    section->chunk = chunk;
    section->id = S16(record + 8);
    section->placements.reserve(size_t(count));
    for (int16_t i = 0; i < count; ++i) {
        Placement p = Decode(record + kSectionHeaderSize + size_t(i) * kPlacementSize);
        p.section = section;
        p.index = uint32_t(i);
        section->placements.push_back(p);
    }
    // No pointer to a placement is handed out before this point, when the vector already holds
    // them all.
    gSections.push_back(section);
    if (S16(record + 12) == 0) {
        const uint16_t one = 1;
        std::memcpy(record + 12, &one, 2);
    }
    // Without a simulation the section is listed but has no models; RestoreAllProps can build them
    // later.
    if (Sim::GetSystem() != nullptr)
        BuildProps(*section);
    return 1;
}

int UnloadPropSection(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kPropChunkId)
        return 0;
    Section* section = FindSection(chunk);
    if (section == nullptr)
        return 1;
    SmashRecord* record = nullptr;
    // Without a simulation there is no record, and the section goes without changing any smash
    // memory.
    if (Sim::GetSystem() != nullptr) {
        record = SmashMemory::Get().FindOrCreate(section->id);
        record->time = Sim::GetTime();
    }
    for (Placement& p : section->placements) {
        if (record != nullptr && p.index < 2048) {
            bool smashed = false;
            // This must run before DeleteModel, since the attribute is read through the model. A
            // prop whose model is already gone cannot claim the exemption.
            if (!IsPlacementShown(p)) {
                const bool keep = p.model != nullptr && p.model->ReadBool(BaseModel::kNeverSmashed);
                smashed = !keep && !InstanceRemoved(p.instance);
            }
            // Index 37 is bit 5 of word 1: 37 >> 5 is 1 and 37 & 31 is 5. The 64 words end at
            // index 2047, hence the test above.
            const uint32_t bit = 1u << (p.index & 31);
            if (smashed)
                record->bits[p.index >> 5] |= bit;
            else
                record->bits[p.index >> 5] &= ~bit;
        }
        DeleteModel(p);
        // An animator that is still attached keeps the handle alive with no target; otherwise
        // nobody is left to free it.
        if (p.handle != nullptr) {
            AnimHandle* handle = p.handle;
            p.handle = nullptr;
            handle->target = nullptr;
            if (handle->animator == nullptr)
                delete handle;
        }
    }
    gSections.erase(std::find(gSections.begin(), gSections.end(), section));
    delete section;
    return 1;
}

void RegisterPropChunkLoader()
{
    // The local static is built on the first call only, so calling again adds no second loader.
    static bChunkLoader loader(kPropChunkId, &LoadPropSection, &UnloadPropSection);
}

// ---- groups and resets ----

uint32_t DisabledGroups() { return gDisabledGroups; }

void DisableGroups(uint32_t mask)
{
    // Leaves early only when every bit is already off: with 0x6 disabled, 0x4 does nothing, while
    // 0x5 goes on because bit 0 is new.
    if ((mask & ~gDisabledGroups) == 0)
        return;
    gDisabledGroups |= mask;
    for (Section* s : gSections)
        for (Placement& p : s->placements)
            if ((p.groupMask & mask) != 0) {
                DeleteModel(p);
                HidePlacement(p);
            }
}

int EnableGroups(uint32_t mask, bool recreate)
{
    if ((mask & gDisabledGroups) == 0)
        return 0;
    gDisabledGroups &= ~mask;
    // Without recreate only the mask changes, and the props wait for RestoreAllProps or their
    // section's next load.
    if (recreate)
        for (Section* s : gSections)
            for (Placement& p : s->placements)
                if ((p.groupMask & mask) != 0 && p.model == nullptr && !InstanceRemoved(p.instance))
                    if (Attrib::Collection* collection = FindSmackableCollection(p.attributeKey))
                        p.model = CreateSceneryModel(&p, collection);
    return 1;
}

void RestoreAllProps()
{
    for (Section* s : gSections)
        for (Placement& p : s->placements) {
            if ((p.groupMask & gDisabledGroups) != 0)
                continue;
            // A live model is reset in place, keeping its links; only a missing one is built.
            if (p.model != nullptr)
                p.model->Reset();
            else
                InstantiateProp(p);
        }
}

void RemoveWorldRemovedProps()
{
    for (Section* s : gSections)
        for (Placement& p : s->placements)
            if (InstanceRemoved(p.instance)) {
                DeleteModel(p);
                HidePlacement(p);
            }
}

// ---- smash memory ----

SmashMemory& SmashMemory::Get()
{
    static SmashMemory memory;
    return memory;
}

void SmashMemory::Clear()
{
    for (SmashRecord& r : fRecords)
        r = SmashRecord{};
    fCount = 0;
    // With the head at -1 the next Push lands in slot 0, matching fTail.
    fHead = -1;
    fTail = 0;
}

// A ring: with 96 records and the head at 95, the next goes to slot 0 over the oldest, and the
// tail moves to 1.
SmashRecord* SmashMemory::Push(const SmashRecord& r)
{
    fHead = fHead + 1 >= kCapacity ? 0 : fHead + 1;
    if (fCount + 1 > kCapacity)
        fTail = fTail + 1 >= kCapacity ? 0 : fTail + 1;
    else
        ++fCount;
    fRecords[fHead] = r;
    return &fRecords[fHead];
}

// Walks back from the head, so the first match is the newest even when an older copy of the
// section is still stored.
SmashRecord* SmashMemory::Find(int32_t section)
{
    int at = fHead;
    for (int i = 0; i < fCount; ++i) {
        if (fRecords[at].section == section)
            return &fRecords[at];
        at = at == 0 ? kCapacity - 1 : at - 1;
    }
    return nullptr;
}

SmashRecord* SmashMemory::FindOrCreate(int32_t section)
{
    if (SmashRecord* found = Find(section)) {
        const SmashRecord copy = *found;
        // The oldest goes first, so the old copy stays behind the new one.
        fTail = fTail + 1 >= kCapacity ? 0 : fTail + 1;
        // Making room first keeps the count level: 96 drops to 95 and Push restores it without
        // moving the tail again.
        --fCount;
        return Push(copy);
    }
    SmashRecord fresh;
    fresh.section = section;
    return Push(fresh);
}

void ResetPropsForTest()
{
    while (!gSections.empty())
        UnloadPropSection(gSections.back()->chunk);
    // Handles whose animator is still attached survive the unloading. They are copied out because
    // each destructor erases its own map entry, which would invalidate a loop over the map.
    std::vector<AnimHandle*> handles;
    for (auto& [key, handle] : gHandles)
        handles.push_back(handle);
    for (AnimHandle* h : handles)
        delete h;
    gHandles.clear();
    gDisabledGroups = 0;
    // Comes after the unloading, which itself writes smash records.
    SmashMemory::Get().Clear();
}

} // namespace Props
