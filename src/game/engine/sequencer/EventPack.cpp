/*
 * Decodes a binary pack of nested definitions into linked objects held by a Pack, and looks
 * entries up in them by key. Decode hands the block to a PackDecoder, whose tree walk first
 * collects the leaves; a pass over them then decodes each by its kind. References lead from
 * engines to systems, states, actions and event lists, and mDecoded keeps one result per leaf, so
 * shared targets are decoded once. Key tables are sorted during decoding because the lookups use
 * binary search. The first failure clears mOk, and Decode then returns null instead of a partial
 * pack.
 */
#include "game/engine/sequencer/EventPack.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace EventSequencer {

// The index also selects the matching entry of lists, because ActionAt appends the stimulus lists
// first and in key order. Among duplicate keys the first is found; -1 means no match.
int ActionDefinition::FindStimulus(uint32_t key) const
{
    auto it = std::lower_bound(stimulusKeys.begin(), stimulusKeys.end(), key);
    return it != stimulusKeys.end() && *it == key ? int(it - stimulusKeys.begin()) : -1;
}

const Transition* StateDefinition::FindTransition(uint32_t stimulus) const
{
    auto it = std::lower_bound(transitions.begin(), transitions.end(), stimulus,
                               [](const Transition& t, uint32_t k) { return t.stimulus < k; });
    return it != transitions.end() && it->stimulus == stimulus ? &*it : nullptr;
}

// Null has two causes: no such key, or a key whose state reference did not resolve when SystemAt
// built the table.
const StateDefinition* SystemDefinition::FindState(uint32_t key) const
{
    auto it = std::lower_bound(stateKeys.begin(), stateKeys.end(), key);
    return it != stateKeys.end() && *it == key ? states[size_t(it - stateKeys.begin())] : nullptr;
}

int EngineDefinition::FindSystem(uint32_t key) const
{
    auto it = std::lower_bound(systemKeys.begin(), systemKeys.end(), key);
    return it != systemKeys.end() && *it == key ? int(it - systemKeys.begin()) : -1;
}

// Decodes one pack: collects the leaves with a tree walk, then hands each leaf to the resolver
// of its kind. References are decoded on demand, each leaf once.
class PackDecoder : public UGroup::Processor {
public:
    PackDecoder(const UGroup::Block& block, Pack& pack) : mBlock(block), mPack(pack) {}

    bool OnGroup(const UGroup::Block&, uint32_t) override { return true; }
    bool OnItem(const UGroup::Block& block, uint32_t, uint32_t item) override
    {
        UGroup::Record r;
        block.ReadRecord(item, r);
        Leaf leaf{r.id, r.flags, UGroup::ItemData(block, item), item};
        mByKey.emplace(r.id, mLeaves.size()); // the first leaf of a key wins
        mLeaves.push_back(leaf);
        return true;
    }
    void OnGroupDone(const UGroup::Block&, uint32_t) override {}

    bool Run(uint32_t root);

    // Resolvers, one per record kind.
    bool ResolveEngine(size_t leaf);
    bool ResolveSystem(size_t leaf);
    bool ResolveState(size_t leaf);
    bool ResolveAction(size_t leaf);
    bool ResolveList(size_t leaf);

private:
    // Key and flags together give the leaf's kind through FoldKey. For string blocks the flags
    // also carry the byte length, above their low 8 bits.
    struct Leaf {
        uint32_t key;
        uint32_t flags;
        uint32_t data; // position, or kNone
        uint32_t position;
    };

    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Words(uint32_t position, uint64_t count, std::vector<uint32_t>& out);
    const char* Text(uint32_t position);
    const Leaf* LeafFor(uint32_t reference, uint32_t kind);
    size_t IndexOf(const Leaf* leaf) const { return size_t(leaf - mLeaves.data()); }

    const EngineDefinition* EngineAt(size_t leaf);
    const SystemDefinition* SystemAt(size_t leaf);
    const StateDefinition* StateAt(size_t leaf);
    const ActionDefinition* ActionAt(size_t leaf);
    const EventList* ListAt(size_t leaf);
    bool DecodeEntry(uint32_t entryPosition, EventEntry& out);
    bool Strings(size_t leaf);

    // The cast is unchecked. It holds because a leaf's folded kind is matched first, in LeafFor or
    // in the resolver table, so a leaf is stored and read back as one type.
    template <class T> T* Memo(size_t leaf) { return static_cast<T*>(mDecoded[leaf]); }

    const UGroup::Block& mBlock;
    Pack& mPack;
    std::vector<Leaf> mLeaves;
    std::unordered_map<uint32_t, size_t> mByKey;
    // Runs parallel to mLeaves; null means not decoded yet. The pointers refer to elements owned
    // by mPack, so its containers must keep element addresses stable while they grow.
    std::vector<void*> mDecoded;
    bool mOk = true;
};

namespace {

using Resolver = bool (PackDecoder::*)(size_t leaf);

struct ResolverEntry {
    uint32_t kind;
    Resolver resolve;
};

constexpr int kResolverRoom = 16;
ResolverEntry gResolvers[kResolverRoom];
// Zero doubles as the mark for "not registered yet", which lets repeated RegisterResolvers calls
// return at once.
int gResolverCount = 0;

const ResolverEntry* FindResolver(uint32_t kind)
{
    auto end = gResolvers + gResolverCount;
    auto it = std::lower_bound(gResolvers, end, kind, [](const ResolverEntry& e, uint32_t k) { return e.kind < k; });
    return it != end && it->kind == kind ? it : nullptr;
}

float FloatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

void RegisterResolvers()
{
    if (gResolverCount != 0)
        return;
    gResolvers[gResolverCount++] = {kKindEngine, &PackDecoder::ResolveEngine};
    gResolvers[gResolverCount++] = {kKindSystem, &PackDecoder::ResolveSystem};
    gResolvers[gResolverCount++] = {kKindState, &PackDecoder::ResolveState};
    gResolvers[gResolverCount++] = {kKindAction, &PackDecoder::ResolveAction};
    gResolvers[gResolverCount++] = {kKindList, &PackDecoder::ResolveList};
    // FindResolver searches with lower_bound, so the table has to be in kind order before its
    // first use.
    std::sort(gResolvers, gResolvers + gResolverCount,
              [](const ResolverEntry& a, const ResolverEntry& b) { return a.kind < b.kind; });
}

void PackDecoder::Fail(const char* format, ...)
{
    char text[256];
    int n = std::snprintf(text, sizeof text, "EventSequencer: pack refused: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - size_t(n), format, args);
    va_end(args);
    // Only the first failure is printed; later ones are usually its consequences. Nothing sets mOk
    // back to true, so one failure refuses the whole pack.
    if (mOk)
        host::DebugOutput(text);
    mOk = false;
}

bool PackDecoder::Words(uint32_t position, uint64_t count, std::vector<uint32_t>& out)
{
    // The product is compared in 64 bits before it is narrowed for At: a count of 0x40000000 would
    // otherwise become 0 bytes and pass. A count of 0 skips At, so an empty table may sit at the
    // very end of the pack.
    if (position == UGroup::kNone || count * 4 > mBlock.Size() ||
        (count != 0 && mBlock.At(position, uint32_t(count * 4)) == nullptr)) {
        Fail("%llu words at position %u lie outside the pack\n", (unsigned long long)count, position);
        return false;
    }
    out.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        mBlock.ReadWord(uint32_t(position + 4 * i), out[size_t(i)]);
    return true;
}

const char* PackDecoder::Text(uint32_t position)
{
    const uint8_t* start = mBlock.At(position, 1);
    if (start == nullptr) {
        Fail("text at position %u lies outside the pack\n", position);
        return nullptr;
    }
    for (uint32_t i = 0;; ++i) {
        const uint8_t* c = mBlock.At(position + i, 1);
        // Bytes at consecutive positions must also be adjacent in memory, because callers run
        // strlen on the returned pointer. Text that continues at an unrelated address is refused
        // even if each position is valid.
        if (c == nullptr || c != start + i) {
            Fail("text at position %u has no end inside the pack\n", position);
            return nullptr;
        }
        if (*c == 0)
            return reinterpret_cast<const char*>(start);
    }
}

// Finds the leaf a reference names; kind 0 accepts any kind. The values 0 and 0xFFFFFFFF, an
// unknown key and a leaf of another kind all give null without failing the pack, so callers treat
// them as an absent target.
const PackDecoder::Leaf* PackDecoder::LeafFor(uint32_t reference, uint32_t kind)
{
    if (reference == 0 || reference == 0xFFFFFFFFu)
        return nullptr;
    auto it = mByKey.find(reference);
    if (it == mByKey.end())
        return nullptr;
    const Leaf& leaf = mLeaves[it->second];
    if (kind != 0 && FoldKey(leaf.key, leaf.flags) != kind)
        return nullptr;
    return &leaf;
}

// The five resolvers give the ...At methods one signature for the table. The definition is not
// returned because it stays in mDecoded, where Run picks up engines.
bool PackDecoder::ResolveEngine(size_t leaf)
{
    EngineAt(leaf);
    return mOk;
}

bool PackDecoder::ResolveSystem(size_t leaf)
{
    SystemAt(leaf);
    return mOk;
}

bool PackDecoder::ResolveState(size_t leaf)
{
    StateAt(leaf);
    return mOk;
}

bool PackDecoder::ResolveAction(size_t leaf)
{
    ActionAt(leaf);
    return mOk;
}

bool PackDecoder::ResolveList(size_t leaf)
{
    ListAt(leaf);
    return mOk;
}

// Layout: name reference, count n, value, then n system keys followed by n system references. The
// name points into the block's memory, so that memory must outlive the definition; without a name,
// nameKey is 0.
const EngineDefinition* PackDecoder::EngineAt(size_t leaf)
{
    if (auto* done = Memo<EngineDefinition>(leaf))
        return done;
    std::vector<uint32_t> head, rest;
    // When the head cannot be read, || stops before head[1] is used, as the vector would be empty.
    // The widening to 64 bits keeps a large count from wrapping when doubled.
    if (!Words(mLeaves[leaf].data, 3, head) || !Words(uint32_t(mLeaves[leaf].data + 12u), uint64_t(head[1]) * 2, rest))
        return nullptr;
    EngineDefinition& e = mPack.mEngines.emplace_back();
    mDecoded[leaf] = &e;
    if (const Leaf* name = LeafFor(head[0], 0))
        e.name = Text(name->data);
    e.nameKey = e.name != nullptr ? UCrc32::HashString(e.name) : 0;
    e.value = head[2];
    const uint32_t n = head[1];
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes instead of keys so that each key keeps its reference: keys {9, 4} with
    // references {A, B} give order {1, 0}, hence keys {4, 9} with {B, A}. Equal keys stay in pack
    // order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rest[a] < rest[b]; });
    for (size_t i : order) {
        const Leaf* sys = LeafFor(rest[n + i], kKindSystem);
        e.systemKeys.push_back(rest[i]);
        // An unresolved reference still adds a null, since systems must stay parallel to
        // systemKeys.
        e.systems.push_back(sys != nullptr ? SystemAt(IndexOf(sys)) : nullptr);
    }
    return &e;
}

// Layout: initial state key, count n, n state keys, then n state references, sorted in pairs as in
// EngineAt.
const SystemDefinition* PackDecoder::SystemAt(size_t leaf)
{
    if (auto* done = Memo<SystemDefinition>(leaf))
        return done;
    std::vector<uint32_t> head, rest;
    if (!Words(mLeaves[leaf].data, 2, head) || !Words(uint32_t(mLeaves[leaf].data + 8u), uint64_t(head[1]) * 2, rest))
        return nullptr;
    SystemDefinition& s = mPack.mSystems.emplace_back();
    mDecoded[leaf] = &s;
    s.initialState = head[0];
    const uint32_t n = head[1];
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rest[a] < rest[b]; });
    for (size_t i : order) {
        const Leaf* st = LeafFor(rest[n + i], kKindState);
        s.stateKeys.push_back(rest[i]);
        s.states.push_back(st != nullptr ? StateAt(IndexOf(st)) : nullptr);
    }
    return &s;
}

// Layout: count n, default action reference, default flags, n stimuli, then n pairs of target and
// action reference. With n = 2, the second transition takes its stimulus from rest[1], its target
// from rest[4] and its action from rest[5].
const StateDefinition* PackDecoder::StateAt(size_t leaf)
{
    if (auto* done = Memo<StateDefinition>(leaf))
        return done;
    std::vector<uint32_t> head, rest;
    if (!Words(mLeaves[leaf].data, 3, head) || !Words(uint32_t(mLeaves[leaf].data + 12u), uint64_t(head[0]) * 3, rest))
        return nullptr;
    StateDefinition& s = mPack.mStates.emplace_back();
    mDecoded[leaf] = &s;
    if (const Leaf* action = LeafFor(head[1], kKindAction))
        s.defaultAction = ActionAt(IndexOf(action));
    s.defaultFlags = head[2];
    const uint32_t n = head[0];
    for (uint32_t i = 0; i < n; ++i) {
        Transition t;
        t.stimulus = rest[i];
        t.target = rest[n + 2 * i];
        if (const Leaf* action = LeafFor(rest[n + 2 * i + 1], kKindAction))
            t.action = ActionAt(IndexOf(action));
        s.transitions.push_back(t);
    }
    std::stable_sort(s.transitions.begin(), s.transitions.end(),
                     [](const Transition& a, const Transition& b) { return a.stimulus < b.stimulus; });
    return &s;
}

// Layout: one word, stimulus count s, time count t, duration bits, then s keys, t times, s list
// references and t list references. With s = 2 and t = 1, the list for the time is rest[5]. In
// lists, the timed ones start at index s.
const ActionDefinition* PackDecoder::ActionAt(size_t leaf)
{
    if (auto* done = Memo<ActionDefinition>(leaf))
        return done;
    std::vector<uint32_t> head, rest;
    if (!Words(mLeaves[leaf].data, 4, head) ||
        !Words(uint32_t(mLeaves[leaf].data + 16u), (uint64_t(head[1]) + head[2]) * 2, rest))
        return nullptr;
    ActionDefinition& a = mPack.mActions.emplace_back();
    mDecoded[leaf] = &a;
    a.word = head[0];
    a.duration = FloatOf(head[3]);
    const uint32_t s = head[1], t = head[2];
    std::vector<size_t> order(s);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return rest[x] < rest[y]; });
    auto list = [&](size_t r) -> const EventList* {
        const Leaf* l = LeafFor(rest[size_t(s) + t + r], kKindList);
        return l != nullptr ? ListAt(IndexOf(l)) : nullptr;
    };
    for (size_t i : order) {
        a.stimulusKeys.push_back(rest[i]);
        a.lists.push_back(list(i));
    }
    // Times keep their pack order; only the stimulus part is sorted.
    for (uint32_t i = 0; i < t; ++i) {
        a.times.push_back(FloatOf(rest[s + i]));
        a.lists.push_back(list(s + i));
    }
    return &a;
}

const EventList* PackDecoder::ListAt(size_t leaf)
{
    if (auto* done = Memo<EventList>(leaf))
        return done;
    std::vector<uint32_t> head;
    const uint32_t data = mLeaves[leaf].data;
    if (!Words(data, 4, head))
        return nullptr;
    std::vector<uint32_t> entriesWords;
    // This read is a bounds check for the whole entry table. DecodeEntry reads the words again
    // from the block, because it needs each entry's position to locate the record.
    if (!Words(uint32_t(data + 16u), uint64_t(head[0]) * 4, entriesWords))
        return nullptr;
    EventList& l = mPack.mLists.emplace_back();
    mDecoded[leaf] = &l;
    l.words[0] = head[1];
    l.words[1] = head[2];
    l.words[2] = head[3];
    for (uint32_t i = 0; i < head[0] && mOk; ++i) {
        EventEntry e;
        if (DecodeEntry(uint32_t(data + 16u + 16u * i), e))
            l.entries.push_back(e);
    }
    return &l;
}

bool PackDecoder::DecodeEntry(uint32_t at, EventEntry& out)
{
    uint32_t offset = 0;
    mBlock.ReadWord(at, out.typeKey);
    mBlock.ReadWord(at + 4, out.word1);
    mBlock.ReadWord(at + 8, offset);
    mBlock.ReadWord(at + 12, out.word3);
    const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(out.typeKey);
    if (type == nullptr)
        return true; // kept without a record; skipped when the list fires
    // The offset counts from the entry itself, not from the list or the pack. The sum wraps at 32
    // bits, so 0xFFFFFFF0 names a record 16 bytes before the entry.
    const uint32_t recordAt = at + offset;
    // At least 4 bytes are needed, as the record's first word is compared with the type key below.
    const uint32_t size = type->recordSize < 4 ? 4 : type->recordSize;
    const uint8_t* bytes = mBlock.At(recordAt, size);
    if (bytes == nullptr) {
        Fail("record of event 0x%08x at position %u lies outside the pack\n", out.typeKey, recordAt);
        return false;
    }
    uint32_t key;
    std::memcpy(&key, bytes, 4);
    if (key != out.typeKey) {
        Fail("record at position %u starts with 0x%08x, not its type 0x%08x\n", recordAt, key, out.typeKey);
        return false;
    }
    // The copy: the record, then the texts its reference fields name.
    std::vector<uint8_t> copy(bytes, bytes + size);
    // Fields start behind the 4-byte type key and follow one another without padding, so the
    // descriptors' order and sizes alone fix each position.
    uint32_t field = 4;
    for (uint32_t f = 0; f < type->fieldCount; ++f) {
        const EventSys::EventFieldDescriptor& d = type->fields[f];
        if (uint64_t(field) + d.size > size)
            break;
        if ((d.flags & 2) && d.size == 4) {
            uint32_t reference;
            std::memcpy(&reference, copy.data() + field, 4);
            // A text field holds the distance from the field to the text (0: none), so "none"
            // (0xFFFFFFFF) becomes 0 as well.
            uint32_t distance = 0;
            if (const Leaf* leaf = LeafFor(reference, 0)) {
                const char* text = Text(leaf->data);
                if (text == nullptr)
                    return false;
                // In a 12-byte record with text fields at 4 and 8, a first text "ab" gets distance
                // 12 - 4 = 8 and grows the copy to 15 bytes; the second gets 15 - 8 = 7. Distances
                // stay valid when the copy is moved, which pointers would not.
                distance = uint32_t(copy.size()) - field;
                copy.insert(copy.end(), text, text + std::strlen(text) + 1);
            }
            std::memcpy(copy.data() + field, &distance, 4);
        }
        field += d.size;
    }
    // Whole 64-bit words give the record 8-byte alignment; 15 bytes take two words. Moving the
    // owner into mRecords leaves the array in place, so out.record stays valid as long as the pack
    // keeps it. recordSize leaves out the appended texts.
    auto storage = std::make_unique<uint64_t[]>((copy.size() + 7) / 8);
    std::memcpy(storage.get(), copy.data(), copy.size());
    out.record = reinterpret_cast<const uint8_t*>(storage.get());
    out.recordSize = size;
    mPack.mRecords.push_back(std::move(storage));
    return true;
}

bool PackDecoder::Strings(size_t leaf)
{
    const Leaf& l = mLeaves[leaf];
    // Flags of 0x00000C05 mean 12 bytes of text; the low 8 bits are not part of the length.
    const uint32_t length = l.flags >> 8;
    if (length == 0)
        return true;
    const uint8_t* bytes = l.data == UGroup::kNone ? nullptr : mBlock.At(l.data, length);
    if (bytes == nullptr) {
        Fail("string block of %u bytes at leaf %u lies outside the pack\n", length, l.position);
        return false;
    }
    // A zero last byte guarantees that each strlen below ends inside the block. Two zeros in a row
    // yield an empty string, which is kept as an entry of its own.
    if (bytes[length - 1] != 0) {
        Fail("string block at leaf %u does not end with a terminated string\n", l.position);
        return false;
    }
    for (uint32_t i = 0; i < length;) {
        const char* s = reinterpret_cast<const char*>(bytes + i);
        mPack.mStrings.push_back(s);
        i += uint32_t(std::strlen(s)) + 1;
    }
    return true;
}

bool PackDecoder::Run(uint32_t root)
{
    UGroup::Record r;
    if (!mBlock.ReadRecord(root, r)) {
        Fail("root node at position %u lies outside the pack\n", root);
        return false;
    }
    if (!UGroup::Relocate(mBlock, root) || !UGroup::Visit(mBlock, root, *this)) {
        Fail("its node tree is malformed\n");
        return false;
    }
    // Has to follow the walk, when the number of leaves is final, and precede the first resolver,
    // which indexes this table.
    mDecoded.assign(mLeaves.size(), nullptr);
    RegisterResolvers();
    // Goes in leaf order, so mEngineOrder lists engines as the walk met them. Leaves already
    // decoded through a reference return from the memo at once, and kinds without a resolver are
    // passed over.
    for (size_t i = 0; i < mLeaves.size() && mOk; ++i) {
        const uint32_t kind = FoldKey(mLeaves[i].key, mLeaves[i].flags);
        if (kind == kKindStrings) {
            Strings(i);
            continue;
        }
        if (const ResolverEntry* resolver = FindResolver(kind))
            (this->*(resolver->resolve))(i);
        if (kind == kKindEngine && mOk && mDecoded[i] != nullptr)
            mPack.mEngineOrder.push_back(static_cast<const EngineDefinition*>(mDecoded[i]));
    }
    return mOk;
}

// The decoder only borrows the block and the pack, and its leaf tables vanish on return. On
// failure the unique_ptr destroys whatever was decoded so far.
std::unique_ptr<Pack> Pack::Decode(const UGroup::Block& block, uint32_t root)
{
    auto pack = std::make_unique<Pack>();
    pack->mBase = block.SegmentCount() != 0 ? block.GetSegment(0).base : nullptr;
    pack->mRoot = root;
    PackDecoder decoder(block, *pack);
    if (!decoder.Run(root))
        return nullptr;
    return pack;
}

} // namespace EventSequencer
