/*
 * Decodes trigger packs and typed placement chunks as they load, and answers which triggers hold a
 * point. LoadSectionTriggers checks and decodes a whole pack into a private SectionTriggers and
 * publishes it only at the end, so a refused pack leaves no trace but the count and message.
 * TriggerStore owns the decoded packs, while the manager's two lists and the section's user-info
 * slot hold plain pointers to them. A query goes from section number to pack, to one tree leaf, to
 * the sphere test. Unloading finds data by chunk address, so a chunk must unload from where it was
 * loaded.
 */
#include "game/render/world/SectionTrigger.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/VisibleSection.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Copies the bytes out, so p needs no alignment for T; the caller must have checked that sizeof(T)
// bytes are there.
template <class T>
T TriggerRead(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The payload of the chunk at `chunk` (its first 16-byte boundary after the header) and its length
// inside the chunk; false when the boundary lies past the chunk's end.
bool TriggerPayload(const uint8_t* chunk, uint32_t chunkBytes, const uint8_t** payload, size_t* length)
{
    // The boundary is one of memory addresses, not of offsets in the chunk. A 0x2C-byte chunk at
    // 0x1004 has its body at 0x100C, its payload at 0x1010 and its end at 0x1030, so the length is
    // 32.
    const uintptr_t body = reinterpret_cast<uintptr_t>(chunk) + 8;
    const uintptr_t aligned = (body + 15) & ~uintptr_t(15);
    const uintptr_t end = reinterpret_cast<uintptr_t>(chunk) + chunkBytes;
    if (aligned > end)
        return false;
    *payload = reinterpret_cast<const uint8_t*>(aligned);
    *length = size_t(end - aligned);
    return true;
}

// Sole owner of the decoded packs. Erasing an entry frees it, so pointers in the manager's lists
// must go first or not be used again.
std::vector<std::unique_ptr<SectionTriggers>>& TriggerStore()
{
    static std::vector<std::unique_ptr<SectionTriggers>> store;
    return store;
}

} // namespace

SectionTriggerManager& SectionTriggerManager::Get()
{
    static SectionTriggerManager manager;
    return manager;
}

void SectionTriggerManager::Reset()
{
    // The section numbers are read through pointers into the store, so the slots are released
    // before the store is cleared.
    for (SectionTriggers* t : mComplete)
        VisibleSectionManager::Get().ReleaseUserInfo(t->sectionNumber);
    for (SectionTriggers* t : mIncomplete)
        VisibleSectionManager::Get().ReleaseUserInfo(t->sectionNumber);
    mComplete.clear();
    mIncomplete.clear();
    TriggerStore().clear();
    for (auto& list : mPlacements)
        list.clear();
}

bool SectionTriggerManager::LoadSectionTriggers(const uint8_t* chunk, size_t size)
{
    // Every refusal runs through here, so the count and the message stay together. The unpublished
    // triggers are freed by their unique_ptr on return.
    auto refuse = [this](const char* why) {
        ++mRefused;
        host::DebugOutput((std::string("SectionTriggers: pack refused: ") + why + "\n").c_str());
        return false;
    };
    if (chunk == nullptr || size < 8)
        return refuse("shorter than a chunk header");
    const uint32_t bodySize = TriggerRead<uint32_t>(chunk + 4);
    // Compared by subtraction because size is known to be at least 8 here, while adding 8 to a
    // huge body size could wrap.
    if (bodySize > size - 8)
        return refuse("longer than its bytes");
    const uint8_t* body = chunk + 8;
    auto triggers = std::make_unique<SectionTriggers>();
    bool sawHeader = false;
    bool first = true;
    for (size_t at = 0; at < bodySize;) {
        // A step of 0 means no valid sub-chunk at this offset; going on with it would also loop
        // forever.
        const uint32_t step = bChunkStep(body, bodySize, at);
        if (step == 0)
            return refuse("sub-chunks do not tile the pack");
        const uint8_t* sub = body + at;
        const uint32_t id = TriggerRead<uint32_t>(sub);
        const uint8_t* payload = nullptr;
        size_t length = 0;
        // Null chunks are padding, so their payload is not looked at. They still count as a first
        // sub-chunk, and a pack that opens with one is refused just below.
        if (id != BCHUNK_NULL && !TriggerPayload(sub, step, &payload, &length))
            return refuse("a sub-chunk payload leaves its chunk");
        if (first && id != kChunkTriggerHeader)
            return refuse("the first sub-chunk is not the trigger header");
        first = false;
        if (id == kChunkTriggerHeader) {
            if (length < kTriggerHeaderBytes)
                return refuse("trigger header is short");
            // Tested before the section number is read, since the later fields are relied on only
            // for version 2.
            if (TriggerRead<int32_t>(payload + 8) != kSectionTriggerVersion)
                return true; // another version: accepted, nothing attached
            triggers->sectionNumber = TriggerRead<int32_t>(payload + 12);
            triggers->hasTriggers = TriggerRead<int32_t>(payload + 16) != 0;
            if (!IsValidSectionNumber(triggers->sectionNumber))
                return refuse("section number outside 0..25999");
            sawHeader = true;
        } else if (id == kChunkTriggerTree) {
            if (length < kTriggerTreeHeaderBytes)
                return refuse("trigger tree is short");
            const int32_t nodes = TriggerRead<int32_t>(payload + 4);
            // Dividing the room instead of multiplying the count avoids overflow. A 160-byte
            // payload leaves 144 after its header, so up to 3 nodes pass.
            if (nodes <= 0 || size_t(nodes) > (length - kTriggerTreeHeaderBytes) / kTriggerTreeNodeBytes)
                return refuse("trigger tree node count does not fit its chunk");
            triggers->tree.resize(size_t(nodes));
            for (int32_t i = 0; i < nodes; ++i) {
                const uint8_t* n = payload + kTriggerTreeHeaderBytes + size_t(i) * kTriggerTreeNodeBytes;
                SectionTriggerTreeNode& node = triggers->tree[size_t(i)];
                for (int k = 0; k < 3; ++k) {
                    node.min[k] = TriggerRead<float>(n + 4 * k);
                    node.max[k] = TriggerRead<float>(n + 16 + 4 * k);
                }
                const int16_t count = TriggerRead<int16_t>(n + 14);
                node.leaf = count < 0;
                // The sign only marks a leaf: -4 is a leaf with 4 triggers, 4 an inner node with 4
                // children. A count of 0 gives an inner node without children, where a search just
                // ends.
                const int c = count < 0 ? -count : count;
                // Ten 2-byte indices from offset 28 end at byte 48, exactly the node size, so this
                // limit also keeps the reads inside the node.
                if (c > kTriggerTreeMaxIndices)
                    return refuse("a trigger tree node holds more than 10 indices");
                for (int k = 0; k < c; ++k) {
                    const int16_t index = TriggerRead<int16_t>(n + 28 + 2 * k);
                    // Children must follow their parent so every walk of the tree ends.
                    if (!node.leaf && (index <= i || index >= nodes))
                        return refuse("a trigger tree child index is out of order or range");
                    node.indices.push_back(index);
                }
            }
        } else if (id == kChunkTriggerRecords) {
            // Leftover bytes that do not fill a record are ignored: 100 bytes give 3 records.
            const size_t count = length / kTriggerRecordBytes;
            triggers->records.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* r = payload + i * kTriggerRecordBytes;
                SectionTriggerRecord& t = triggers->records[i];
                t.typeMask = TriggerRead<uint32_t>(r + 4);
                for (int k = 0; k < 3; ++k)
                    t.position[k] = TriggerRead<float>(r + 16 + 4 * k);
                t.radius = TriggerRead<float>(r + 28);
            }
        }
        at += step;
    }
    if (!sawHeader)
        return refuse("no trigger header");
    // Leaf indices are checked only after all sub-chunks are read, because the records may come
    // after the tree. RaiseTriggersNear relies on this and indexes the records without a test.
    for (const SectionTriggerTreeNode& node : triggers->tree)
        if (node.leaf)
            for (int16_t index : node.indices)
                if (index < 0 || size_t(index) >= triggers->records.size())
                    return refuse("a trigger index is out of range");
    // One pack per section, which lets Find return the first match. Testing before the slot is
    // acquired means a duplicate has nothing to release.
    if (Find(triggers->sectionNumber) != nullptr)
        return refuse("the section already has triggers");
    SectionUserInfo* slot = VisibleSectionManager::Get().AcquireUserInfo(triggers->sectionNumber);
    if (slot == nullptr)
        return refuse("no section slot");
    triggers->loaded = true;
    // A pack missing any of the three is still attached and found by section number, but goes on
    // the incomplete list.
    triggers->complete = triggers->hasTriggers && !triggers->tree.empty() && !triggers->records.empty();
    triggers->chunk = chunk;
    // The slot and the list take the raw pointer before the move below empties the unique_ptr; the
    // object itself does not move in memory.
    slot->words[SectionUserInfo::kTriggerWord] = triggers.get();
    (triggers->complete ? mComplete : mIncomplete).push_back(triggers.get());
    TriggerStore().push_back(std::move(triggers));
    return true;
}

// Undoes a load in reverse: lists, slot word, slot, then the object. A chunk that attached
// nothing, being refused or of another version, matches no entry and still reports success.
bool SectionTriggerManager::UnloadSectionTriggers(const uint8_t* chunk, size_t size)
{
    (void)size;
    for (auto it = TriggerStore().begin(); it != TriggerStore().end(); ++it) {
        SectionTriggers* t = it->get();
        if (t->chunk != chunk)
            continue;
        for (auto* list : {&mComplete, &mIncomplete})
            list->erase(std::remove(list->begin(), list->end(), t), list->end());
        if (SectionUserInfo* slot = VisibleSectionManager::Get().UserInfo(t->sectionNumber))
            slot->words[SectionUserInfo::kTriggerWord] = nullptr;
        VisibleSectionManager::Get().ReleaseUserInfo(t->sectionNumber);
        // Frees t and invalidates the iterator, so it comes last and the function returns at once.
        TriggerStore().erase(it);
        return true;
    }
    return true;
}

const SectionTriggers* SectionTriggerManager::Find(int32_t sectionNumber) const
{
    for (const auto* list : {&mComplete, &mIncomplete})
        for (const SectionTriggers* t : *list)
            if (t->sectionNumber == sectionNumber)
                return t;
    return nullptr;
}

int SectionTriggerManager::CompleteCount() const { return int(mComplete.size()); }
int SectionTriggerManager::IncompleteCount() const { return int(mIncomplete.size()); }

int SectionTriggerManager::FindLeaf(const SectionTriggers& triggers, const float p[3]) const
{
    if (triggers.tree.empty())
        return -1;
    // Faces count as inside, so a point on a face shared by two boxes passes both, and the leaf
    // visited first wins.
    auto inside = [p](const SectionTriggerTreeNode& n) {
        for (int k = 0; k < 3; ++k)
            if (p[k] < n.min[k] || p[k] > n.max[k])
                return false;
        return true;
    };
    // Depth first; children always follow their parent, so the stack stays below the node count.
    std::vector<int> stack = {0};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const SectionTriggerTreeNode& node = triggers.tree[size_t(i)];
        if (!inside(node))
            continue;
        if (node.leaf)
            return i;
        // Pushed in reverse so the first child is popped first: children {1, 2} go on as 2, 1 and
        // node 1 is searched first. If its branch has no leaf around p, the search goes on with
        // node 2.
        for (auto it = node.indices.rbegin(); it != node.indices.rend(); ++it)
            stack.push_back(*it);
    }
    return -1;
}

// Only one leaf is searched, so a sphere that reaches p but is not listed in p's leaf raises
// nothing. out is terminated on every path, including the early returns.
int SectionTriggerManager::RaiseTriggersNear(const float p[3], int32_t sectionNumber, WorldEvent** out)
{
    out[0] = nullptr;
    const SectionTriggers* triggers = Find(sectionNumber);
    if (triggers == nullptr)
        return 0;
    const int leaf = FindLeaf(*triggers, p);
    if (leaf < 0)
        return 0;
    int raised = 0;
    for (int16_t index : triggers->tree[size_t(leaf)].indices) {
        if (raised >= kMaxTriggerEventsPerQuery)
            break;
        const SectionTriggerRecord& t = triggers->records[size_t(index)];
        const float dx = p[0] - t.position[0], dy = p[1] - t.position[1], dz = p[2] - t.position[2];
        // Squared distances save the root, and the test is strict: with radius 5, an offset of (3,
        // 4, 0) gives 25 < 25 and raises nothing.
        if (dx * dx + dy * dy + dz * dz < t.radius * t.radius) {
            WorldEvent* e = NewWorldEvent(t.typeMask);
            // When no event can be had the loop stops, and those already raised are still
            // returned.
            if (e == nullptr)
                break;
            // Points into the pack's own records, so it is valid only until the section's triggers
            // are unloaded or the manager is reset.
            e->trigger = &t;
            out[raised++] = e;
        }
    }
    out[raised] = nullptr;
    return raised;
}

// Files each record under its type without copying it: a Placement points into the chunk, whose
// memory must stay until UnloadTypedPlacements drops the entries.
bool SectionTriggerManager::LoadTypedPlacements(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    const uint32_t bodySize = TriggerRead<uint32_t>(chunk + 4);
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (bodySize > size - 8 || !TriggerPayload(chunk, 8 + bodySize, &payload, &length) || length < 16) {
        ++mRefused;
        host::DebugOutput("TypedPlacements: chunk refused: too short\n");
        return false;
    }
    if (TriggerRead<int32_t>(payload + 8) != 2)
        return true;
    const int32_t count = TriggerRead<int32_t>(payload + 12);
    // A payload of 344 bytes has 328 after its 16-byte header, room for 2 records of 164; a count
    // of 3 is refused before anything is filed.
    if (count < 0 || size_t(count) > (length - 16) / kTypedPlacementBytes) {
        ++mRefused;
        host::DebugOutput("TypedPlacements: chunk refused: the record count does not fit\n");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = payload + 16 + size_t(i) * kTypedPlacementBytes;
        int32_t type = TriggerRead<int32_t>(r + 72);
        // Type 0 with a zero float at offset 104 is filed as type 5. This comes before the range
        // test, and a type outside 0..8 skips just that record.
        if (type == 0 && TriggerRead<float>(r + 104) == 0.0f)
            type = 5;
        if (type < 0 || type >= kTypedPlacementTypes)
            continue;
        mPlacements[type].push_back({chunk, type, r});
    }
    return true;
}

bool SectionTriggerManager::UnloadTypedPlacements(const uint8_t* chunk, size_t size)
{
    (void)size;
    // One chunk can have entries under several types, so each list is swept.
    for (auto& list : mPlacements)
        list.erase(std::remove_if(list.begin(), list.end(), [chunk](const Placement& p) { return p.chunk == chunk; }),
                   list.end());
    return true;
}

int SectionTriggerManager::TypedPlacementCount(int type) const
{
    return type >= 0 && type < kTypedPlacementTypes ? int(mPlacements[type].size()) : 0;
}

// The return value tells only whether the id matched: a refused pack also gives 1, and the
// manager's count and message report the refusal. GetSize leaves out the 8-byte header, hence the
// 8 added here and in the functions below.
int LoadSectionTriggers(bChunk* chunk)
{
    if (chunk->GetID() != kChunkSectionTriggers)
        return 0;
    SectionTriggerManager::Get().LoadSectionTriggers(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
int UnloadSectionTriggers(bChunk* chunk)
{
    if (chunk->GetID() != kChunkSectionTriggers)
        return 0;
    SectionTriggerManager::Get().UnloadSectionTriggers(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
int LoadTypedPlacements(bChunk* chunk)
{
    if (chunk->GetID() != kChunkTypedPlacements)
        return 0;
    SectionTriggerManager::Get().LoadTypedPlacements(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
int UnloadTypedPlacements(bChunk* chunk)
{
    if (chunk->GetID() != kChunkTypedPlacements)
        return 0;
    SectionTriggerManager::Get().UnloadTypedPlacements(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}

namespace {
// Built during static initialisation, these tie each chunk id to its load and unload functions.
bChunkLoader gSectionTriggerLoader(kChunkSectionTriggers, &LoadSectionTriggers, &UnloadSectionTriggers);
bChunkLoader gTypedPlacementLoader(kChunkTypedPlacements, &LoadTypedPlacements, &UnloadTypedPlacements);
} // namespace
