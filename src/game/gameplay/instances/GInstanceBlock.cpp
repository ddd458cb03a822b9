// Building a pack's runtime instances into its block, and the sizing rule the block was made by.
#include "game/gameplay/instances/GInstanceBlock.h"

#include "game/core/attrib/Database.h"
#include "game/core/debug/bTicker.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/MainLoop.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/instances/GHandler.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/instances/GMissionConstraint.h"
#include "game/gameplay/instances/GState.h"
#include "game/gameplay/instances/GTrackLayout.h"
#include "game/gameplay/instances/GTrigger.h"

#include <new>

namespace {

// A build yields a loading frame once this many milliseconds have passed; with fixed frames, once
// this many instances are built, so the loading frames (and the frames after them) are the same
// on a slow machine as on a fast one.
constexpr float kYieldMilliseconds = 33.0f;
constexpr uint32_t kYieldInstances = 256;

constexpr uint32_t Round16(size_t n) { return static_cast<uint32_t>((n + 15) & ~size_t(15)); }

struct TypeInfo {
    const char* templateName;
    uint32_t objectSize;
    GRuntimeInstance* (*construct)(void* at, const uint32_t& key);
};

template <typename T>
GRuntimeInstance* ConstructAt(void* at, const uint32_t& key)
{
    return new (at) T(key);
}

template <typename T>
constexpr TypeInfo InfoOf()
{
    return TypeInfo{T::kTemplateName, uint32_t(sizeof(T)), &ConstructAt<T>};
}

const TypeInfo& Info(int type)
{
    static const TypeInfo table[GRuntimeInstance::kNumTypes] = {
        InfoOf<GActivity>(),
        InfoOf<GHandler>(),
        InfoOf<GState>(),
        InfoOf<GCharacter>(),
        InfoOf<GTrigger>(),
        InfoOf<GMarker>(),
        InfoOf<GMissionConstraint>(),
        InfoOf<GTrackLayout>(),
    };
    static const TypeInfo none{nullptr, 0, nullptr};
    return type >= 0 && type < GRuntimeInstance::kNumTypes ? table[type] : none;
}

uint32_t TemplateKey(int type)
{
    const char* name = Info(type).templateName;
    return name ? UCrc32::HashString(name) : 0;
}

} // namespace

uint32_t GInstanceBlock::SlotSize(int type) { return Info(type).construct ? Round16(Info(type).objectSize) : 0; }

const char* GInstanceBlock::TemplateName(int type) { return Info(type).templateName; }

int GInstanceBlock::TypeOfKind(uint32_t kind)
{
    switch (kind) {
    case 1: return GRuntimeInstance::kActivity;
    case 2: return GRuntimeInstance::kHandler;
    case 3: return GRuntimeInstance::kState;
    case 4: return GRuntimeInstance::kCharacter;
    case 5: return GRuntimeInstance::kMarker;
    case 6: return GRuntimeInstance::kTrigger;
    case 7: return GRuntimeInstance::kMissionConstraint;
    case 8: return GRuntimeInstance::kTrackLayout;
    default: return -1;
    }
}

void GInstanceBlock::CollectKeys(int type, const Attrib::Vault* vault, std::vector<uint32_t>* keys)
{
    keys->clear();
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db ? db->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    const uint32_t templateKey = TemplateKey(type);
    if (!cls || !vault || !templateKey || !Info(type).construct)
        return;
    // Class table order; the walk ends after as many keys as the table holds.
    uint32_t left = cls->GetNumCollections();
    for (uint32_t k = cls->GetFirstCollection(); k && left; k = cls->GetNextCollection(k), --left) {
        const Attrib::Collection* c = cls->GetCollection(k);
        if (c && c->IsFromVault(vault) && GRuntimeInstance::DerivesFrom(c, templateKey))
            keys->push_back(k);
    }
}

GInstanceBlock::Count GInstanceBlock::CountKind(int type, const Attrib::Vault* vault, std::vector<uint32_t>* keys)
{
    std::vector<uint32_t> own;
    std::vector<uint32_t>& list = keys ? *keys : own;
    CollectKeys(type, vault, &list);
    Count count;
    count.instances = uint32_t(list.size());
    for (uint32_t key : list)
        count.connections += GRuntimeInstance::CountConnections(key);
    count.bytes = KindBytes(count.instances, SlotSize(type), count.connections);
    return count;
}

uint32_t GInstanceBlock::MeasureVault(const Attrib::Vault* vault, uint32_t* instanceCount)
{
    uint64_t bytes = 0;
    uint32_t instances = 0;
    for (int type : kBuildOrder) {
        const Count c = CountKind(type, vault);
        bytes += c.bytes;
        instances += c.instances;
    }
    if (instanceCount)
        *instanceCount = instances;
    return bytes > 0xFFFFFFF0ull ? 0xFFFFFFF0u : uint32_t(bytes);
}

size_t GInstanceBlock::Build(const Attrib::Vault* vault)
{
    for (Kind& k : kinds)
        k = Kind{};
    // The block must hold what the sizing rule gives for the vault as it is now.
    std::vector<uint32_t> keys[GRuntimeInstance::kNumTypes];
    Count counts[GRuntimeInstance::kNumTypes];
    uint64_t need = 0;
    for (int type : kBuildOrder) {
        counts[type] = CountKind(type, vault, &keys[type]);
        need += counts[type].bytes;
    }
    if (need > size || (need && !block))
        return 0;

    uint8_t* at = block;
    uint32_t lastYield = bGetTicker();
    const bool fixedFrames = GetMainLoopFixedFrameMs() > 0.0f;
    uint32_t sinceYield = 0;
    for (int type : kBuildOrder) {
        const TypeInfo& info = Info(type);
        const uint32_t slot = SlotSize(type);
        Kind& kind = kinds[type];
        kind.base = at;
        kind.slotSize = slot;
        uint8_t* connections = at + size_t(slot) * keys[type].size();
        uint8_t* const kindEnd = at + counts[type].bytes;
        for (uint32_t key : keys[type]) {
            const uint32_t capacity = GRuntimeInstance::CountConnections(key);
            GRuntimeInstance* instance = info.construct(at + size_t(slot) * kind.count, key);
            // The connection area never runs past what the kind was measured for.
            const size_t room = size_t(kindEnd - connections) / sizeof(GConnection);
            const uint32_t granted = capacity <= room ? capacity : uint32_t(room);
            instance->SetConnectionStorage(reinterpret_cast<GConnection*>(connections), granted);
            connections += sizeof(GConnection) * granted;
            ++kind.count;
            ++sinceYield;
            if (fixedFrames ? sinceYield >= kYieldInstances
                            : bGetTickerDifference(lastYield, bGetTicker()) >= kYieldMilliseconds) {
                ServiceBlockingFrame();
                lastYield = bGetTicker();
                sinceYield = 0;
            }
        }
        at = kindEnd;
    }
    return size_t(at - block);
}

void GInstanceBlock::DestroyKind(int type)
{
    if (type < 0 || type >= GRuntimeInstance::kNumTypes)
        return;
    Kind& kind = kinds[type];
    for (uint32_t n = 0; n < kind.count; ++n)
        reinterpret_cast<GRuntimeInstance*>(kind.base + size_t(kind.slotSize) * n)->~GRuntimeInstance();
    kind = Kind{};
}

void GInstanceBlock::Destroy()
{
    // Activities first: a running activity that goes away switches off the triggers it connects
    // and walks the instances it leads to, which must still exist then. Then mission constraints,
    // track layouts, triggers, markers, characters, states, handlers: what an instance of a later
    // kind refers to is destroyed after it.
    DestroyKind(GRuntimeInstance::kActivity);
    static constexpr int kDestroyOrder[GRuntimeInstance::kNumTypes - 1] = {6, 7, 4, 5, 3, 2, 1};
    for (int type : kDestroyOrder)
        DestroyKind(type);
}
