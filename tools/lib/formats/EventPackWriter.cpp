/*
 * Turns a PackDescription into the bytes of a pack. Each engine, text, system, state, action and
 * list becomes a byte payload that Leaf wraps under a key made from its index. Engines, texts and
 * the joined string block gather in the root node, the other kinds in a second node that becomes
 * the root's child once both are sorted. WriteGroup then lays out the tree, and
 * WriteEventPackChunk passes the same bytes on to a ChunkWriter.
 */
#include "formats/EventPackWriter.h"

#include "formats/GroupWriter.h"

#include <algorithm>

namespace nrtools {
namespace {

constexpr uint32_t kIndexed = 1u << 0;
constexpr uint32_t kSorted = 1u << 3;
constexpr uint32_t kStrings = 0x53747273;

GroupItem Leaf(uint32_t key, std::vector<uint8_t> payload, uint32_t flags = kIndexed)
{
    GroupItem it;
    it.id = key;
    it.flags = flags;
    it.payload = std::move(payload);
    return it;
}

// Orders the leaves by key and only then sets kSorted, so the flag holds as long as no leaf is
// added afterwards. Leaves with equal keys keep the order in which they were added.
void SortLeaves(GroupNode& node)
{
    std::stable_sort(node.items.begin(), node.items.end(),
                     [](const GroupItem& a, const GroupItem& b) { return a.id < b.id; });
    node.flags |= kSorted;
}

std::vector<uint8_t> ListPayload(const PackEventList& list)
{
    std::vector<uint8_t> out;
    PutLE32(out, uint32_t(list.events.size()));
    for (uint32_t w : list.words)
        PutLE32(out, w);
    const size_t entries = out.size();
    // Room for all entries is made first, so that records can be appended behind them while the
    // loop fills the entries in place.
    out.resize(entries + 16 * list.events.size());
    size_t recordAt = out.size();
    for (size_t k = 0; k < list.events.size(); ++k) {
        const PackEvent& e = list.events[k];
        const size_t entryAt = entries + 16 * k;
        std::vector<uint8_t> entry;
        PutLE32(entry, e.typeKey);
        PutLE32(entry, e.word1);
        // The offset counts from the entry itself, not from the payload start. With two events and
        // a first record of 8 bytes, the entries lie at 16 and 32 and the records at 48 and 56, so
        // the offsets are 32 and 24.
        PutLE32(entry, uint32_t(recordAt - entryAt));
        PutLE32(entry, e.word3);
        std::copy(entry.begin(), entry.end(), out.begin() + long(entryAt));
        out.insert(out.end(), e.record.begin(), e.record.end());
        // Zero padding keeps the next record at a multiple of 4 from the payload start; recordAt
        // is taken after it for that reason.
        while (out.size() % 4)
            out.push_back(0);
        recordAt = out.size();
    }
    return out;
}

} // namespace

std::vector<uint8_t> WriteEventPack(const PackDescription& pack)
{
    GroupNode root;
    root.id = 0x5061636B; // "Pack"
    GroupNode records;
    records.id = 0x5265636F; // "Reco"

    for (size_t i = 0; i < pack.engines.size(); ++i) {
        const PackEngine& e = pack.engines[i];
        std::vector<uint8_t> p;
        PutLE32(p, e.name);
        PutLE32(p, uint32_t(e.systems.size()));
        PutLE32(p, e.value);
        // The pairs are stored as two columns, all keys and then all references in the same order,
        // so entry k of one belongs to entry k of the other.
        for (auto& s : e.systems)
            PutLE32(p, s.first);
        for (auto& s : e.systems)
            PutLE32(p, s.second);
        root.items.push_back(Leaf(PackEngineKey(uint32_t(i)), p));
    }
    std::vector<uint8_t> block;
    for (size_t i = 0; i < pack.texts.size(); ++i) {
        std::vector<uint8_t> p(pack.texts[i].begin(), pack.texts[i].end());
        p.push_back(0);
        block.insert(block.end(), p.begin(), p.end());
        root.items.push_back(Leaf(PackTextKey(uint32_t(i)), p));
    }
    // This leaf has no kIndexed flag; its flags word carries the block's byte count from bit 8 up,
    // so 10 bytes give 0xA00. Without texts the leaf is left out.
    if (!block.empty())
        root.items.push_back(Leaf(kStrings, block, uint32_t(block.size()) << 8));

    for (size_t i = 0; i < pack.systems.size(); ++i) {
        const PackSystem& s = pack.systems[i];
        std::vector<uint8_t> p;
        PutLE32(p, s.initialState);
        PutLE32(p, uint32_t(s.states.size()));
        for (auto& st : s.states)
            PutLE32(p, st.first);
        for (auto& st : s.states)
            PutLE32(p, st.second);
        records.items.push_back(Leaf(PackSystemKey(uint32_t(i)), p));
    }
    for (size_t i = 0; i < pack.states.size(); ++i) {
        const PackState& s = pack.states[i];
        std::vector<uint8_t> p;
        PutLE32(p, uint32_t(s.transitions.size()));
        PutLE32(p, s.defaultAction);
        PutLE32(p, s.defaultFlags);
        for (auto& t : s.transitions)
            PutLE32(p, t.stimulus);
        // Here only the stimuli form a column of their own; target and action stay side by side
        // for each transition.
        for (auto& t : s.transitions) {
            PutLE32(p, t.target);
            PutLE32(p, t.action);
        }
        records.items.push_back(Leaf(PackStateKey(uint32_t(i)), p));
    }
    for (size_t i = 0; i < pack.actions.size(); ++i) {
        const PackAction& a = pack.actions[i];
        std::vector<uint8_t> p;
        PutLE32(p, a.word);
        PutLE32(p, uint32_t(a.stimuli.size()));
        PutLE32(p, uint32_t(a.timed.size()));
        PutLEFloat(p, a.duration);
        for (auto& s : a.stimuli)
            PutLE32(p, s.first);
        for (auto& t : a.timed)
            PutLEFloat(p, t.first);
        for (auto& s : a.stimuli)
            PutLE32(p, s.second);
        for (auto& t : a.timed)
            PutLE32(p, t.second);
        records.items.push_back(Leaf(PackActionKey(uint32_t(i)), p));
    }
    for (size_t i = 0; i < pack.lists.size(); ++i)
        records.items.push_back(Leaf(PackListKey(uint32_t(i)), ListPayload(pack.lists[i])));

    // The leaves were added by kind, not by key. Sorting puts the string block (0x5374...) before
    // the texts (0x5478...) and the engines (0x6545...), and in the other node the actions
    // (0x6541...) before the systems (0x6553...).
    SortLeaves(root);
    SortLeaves(records);
    root.children.push_back(std::move(records));
    return WriteGroup(root, 16);
}

void WriteEventPackChunk(ChunkWriter& out, const PackDescription& pack)
{
    out.AlignedChunk(0x0003B811, WriteEventPack(pack));
}

} // namespace nrtools
